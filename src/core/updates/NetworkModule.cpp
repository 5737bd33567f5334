/*
 * Loads the network module on demand and hands out its function for starting requests. One
 * process-wide state, guarded by a mutex, holds the chosen places, the library object and the
 * resolved function. A successful start() is remembered until setSearchPaths() clears it, while a
 * failed one stores nothing, so the next call tries again.
 */
#include "core/updates/NetworkModule.h"

#include "platform/ModuleLibrary.h"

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
    return ModuleLibrary::placesOf(fileName);
}

void NetworkModule::setSearchPaths(const QStringList& paths) {
    Loaded& state = loaded();
    QMutexLocker lock(&state.mutex);
    state.chosenPaths = paths;
    state.start = nullptr;
}

NetworkModule::StartGet NetworkModule::start(QString* problem) {
    // Fetched before locking: searchPaths() takes the same mutex, which is not recursive, so
    // calling it under the lock would deadlock.
    const QStringList paths = searchPaths();
    Loaded& state = loaded();
    QMutexLocker lock(&state.mutex);
    if (state.start) return state.start;
    ModuleLibrary module = ModuleLibrary::load(paths, fileName, interfaceSymbol, interfaceVersion, startGetSymbol,
                                               QStringLiteral("network module"), problem);
    if (!module.entry) return nullptr;
    state.library = std::move(module.library);
    state.start = reinterpret_cast<StartGet>(module.entry);
    return state.start;
}
