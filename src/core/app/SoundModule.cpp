/*
 * Makes sound players through a shared library that is opened when the first player is asked for.
 * The factory and its copies share one LoadedModule, which remembers whether loading was tried
 * and, if it worked, the function that makes players. After a failed load the factory returns null
 * for each request.
 */
#include "core/app/SoundModule.h"

#include "core/services/Loggable.h"
#include "platform/ModuleLibrary.h"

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
        // Marks the attempt before its result is known, so a missing module is searched for and
        // logged once rather than for each sound.
        tried = true;
        QString problem;
        ModuleLibrary module =
            ModuleLibrary::load(paths, SoundModule::fileName, SoundModule::interfaceSymbol,
                                SoundModule::interfaceVersion, SoundModule::makePlayerSymbol,
                                QStringLiteral("sound module"), &problem);
        if (!module.entry) {
            SoundModuleLog::warning(QStringLiteral("Sounds are off: ") + problem);
            return;
        }
        library = std::move(module.library);
        // The cast checks nothing: a change to MakePlayer's signature needs a new
        // interfaceVersion, so that a module built for the old one is refused.
        makePlayer = reinterpret_cast<SoundModule::MakePlayer>(module.entry);
    }
};

}  // namespace

QStringList SoundModule::searchPaths() { return ModuleLibrary::placesOf(fileName); }

SoundPlayer::Factory SoundModule::factory(const QStringList& paths) {
    // Shared because std::function copies its target: with a state of its own, each copy would
    // load the module again.
    auto module = std::make_shared<LoadedModule>();
    return [module, paths](const QUrl& url) -> std::unique_ptr<SoundPlayer> {
        if (!module->tried) module->load(paths);
        if (!module->makePlayer) return nullptr;
        return std::unique_ptr<SoundPlayer>(module->makePlayer(url));
    };
}
