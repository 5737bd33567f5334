#include "core/app/SoundModule.h"

#include "core/services/Loggable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>

namespace {

struct SoundModuleLog : Loggable<SoundModuleLog> {};

// The module's entry once loaded. Ending the QLibrary object does not unload
// the module: the players made from it may live until the program ends.
struct LoadedModule {
    bool tried = false;
    std::unique_ptr<QLibrary> library;
    SoundModule::MakePlayer makePlayer = nullptr;

    void load(const QStringList& paths) {
        tried = true;
        QStringList problems;
        for (const QString& path : paths) {
            if (!QFileInfo::exists(path)) continue;
            auto candidate = std::make_unique<QLibrary>(path);
            if (!candidate->load()) {
                problems.append(candidate->errorString());
                continue;
            }
            const auto version =
                reinterpret_cast<SoundModule::Interface>(candidate->resolve(SoundModule::interfaceSymbol));
            const auto make =
                reinterpret_cast<SoundModule::MakePlayer>(candidate->resolve(SoundModule::makePlayerSymbol));
            if (!version || !make || version() != SoundModule::interfaceVersion) {
                problems.append(path + QStringLiteral(" is not a sound module of this version of Brevant"));
                candidate->unload();
                continue;
            }
            library = std::move(candidate);
            makePlayer = make;
            return;
        }
        if (problems.isEmpty())
            problems.append(QStringLiteral("%1 was not found in %2")
                                .arg(QLatin1String(SoundModule::fileName), paths.join(QStringLiteral(", "))));
        SoundModuleLog::warning(QStringLiteral("Sounds are off: ") + problems.join(QStringLiteral("; ")));
    }
};

}  // namespace

QStringList SoundModule::searchPaths() {
    const QString program = QCoreApplication::applicationDirPath();
    return {QDir(program).filePath(QLatin1String(fileName)),
            QDir::cleanPath(program + QStringLiteral("/../lib/brevant/") + QLatin1String(fileName))};
}

SoundPlayer::Factory SoundModule::factory(const QStringList& paths) {
    auto module = std::make_shared<LoadedModule>();
    return [module, paths](const QUrl& url) -> std::unique_ptr<SoundPlayer> {
        if (!module->tried) module->load(paths);
        if (!module->makePlayer) return nullptr;
        return std::unique_ptr<SoundPlayer>(module->makePlayer(url));
    };
}
