#include "core/updates/NetworkModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace {

// What was loaded, and from where. Ending a QLibrary object does not unload
// its module, and a module once loaded stays: its requests may still run.
struct Loaded {
    QMutex mutex;
    QStringList chosenPaths;
    std::unique_ptr<QLibrary> library;
    NetworkModule::StartGet start = nullptr;
};

Loaded& loaded() {
    static Loaded state;
    return state;
}

}  // namespace

QStringList NetworkModule::searchPaths() {
    {
        Loaded& state = loaded();
        QMutexLocker lock(&state.mutex);
        if (!state.chosenPaths.isEmpty()) return state.chosenPaths;
    }
    const QString program = QCoreApplication::applicationDirPath();
    return {QDir(program).filePath(QLatin1String(fileName)),
            QDir::cleanPath(program + QStringLiteral("/../lib/brevant/") + QLatin1String(fileName))};
}

void NetworkModule::setSearchPaths(const QStringList& paths) {
    Loaded& state = loaded();
    QMutexLocker lock(&state.mutex);
    state.chosenPaths = paths;
    state.start = nullptr;
}

NetworkModule::StartGet NetworkModule::start(QString* problem) {
    const QStringList paths = searchPaths();
    Loaded& state = loaded();
    QMutexLocker lock(&state.mutex);
    if (state.start) return state.start;
    QStringList problems;
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path)) continue;
        auto candidate = std::make_unique<QLibrary>(path);
        if (!candidate->load()) {
            problems.append(candidate->errorString());
            continue;
        }
        const auto version = reinterpret_cast<Interface>(candidate->resolve(interfaceSymbol));
        const auto startGet = reinterpret_cast<StartGet>(candidate->resolve(startGetSymbol));
        if (!version || !startGet || version() != interfaceVersion) {
            problems.append(path + QStringLiteral(" is not a network module of this version of Brevant"));
            candidate->unload();
            continue;
        }
        state.library = std::move(candidate);
        state.start = startGet;
        return startGet;
    }
    if (problems.isEmpty())
        problems.append(
            QStringLiteral("%1 was not found in %2").arg(QLatin1String(fileName), paths.join(QStringLiteral(", "))));
    if (problem) *problem = problems.join(QStringLiteral("; "));
    return nullptr;
}
