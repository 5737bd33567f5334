#include "core/app/SoundModule.h"

#include "core/services/Loggable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>

namespace {

struct SoundModuleLog : Loggable<SoundModuleLog> {};

// The module's entry once loaded; the library is never unloaded, as the
// players made from it may live until the program ends.
struct LoadedModule {
    bool tried = false;
    SoundModule::MakePlayer makePlayer = nullptr;
};

SoundModule::MakePlayer load(const QStringList& paths) {
    QStringList problems;
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path)) continue;
        auto* library = new QLibrary(path);  // kept loaded for the whole run
        if (!library->load()) {
            problems.append(library->errorString());
            delete library;
            continue;
        }
        const auto version = reinterpret_cast<SoundModule::Interface>(library->resolve(SoundModule::interfaceSymbol));
        const auto makePlayer =
            reinterpret_cast<SoundModule::MakePlayer>(library->resolve(SoundModule::makePlayerSymbol));
        if (!version || !makePlayer || version() != SoundModule::interfaceVersion) {
            problems.append(path + QStringLiteral(" is not a sound module of this version of Brevant"));
            library->unload();
            delete library;
            continue;
        }
        return makePlayer;
    }
    if (problems.isEmpty())
        problems.append(QStringLiteral("%1 was not found in %2")
                            .arg(QLatin1String(SoundModule::fileName), paths.join(QStringLiteral(", "))));
    SoundModuleLog::warning(QStringLiteral("Sounds are off: ") + problems.join(QStringLiteral("; ")));
    return nullptr;
}

} // namespace

QStringList SoundModule::searchPaths() {
    const QString program = QCoreApplication::applicationDirPath();
    return {QDir(program).filePath(QLatin1String(fileName)),
            QDir::cleanPath(program + QStringLiteral("/../lib/brevant/") + QLatin1String(fileName))};
}

SoundPlayer::Factory SoundModule::factory(const QStringList& paths) {
    auto module = std::make_shared<LoadedModule>();
    return [module, paths](const QUrl& url) -> std::unique_ptr<SoundPlayer> {
        if (!module->tried) {
            module->tried = true;
            module->makePlayer = load(paths);
        }
        if (!module->makePlayer) return nullptr;
        return std::unique_ptr<SoundPlayer>(module->makePlayer(url));
    };
}
