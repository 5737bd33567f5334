#include "platform/PlatformResources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initBrevantResources() {
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(platform_resources);
}

void PlatformResources::ensureLoaded() {
    static std::once_flag once;
    std::call_once(once, initBrevantResources);
}
