#pragma once

#include "core/sources/TaskManagerProtocol.h"

#include <functional>

// A source that the repository loads through a forced reload instead of
// fetchTasks() (the plain-text source: its reload first empties its cache
// and checks its stored rows).
class ReloadableTaskSource {
public:
    virtual ~ReloadableTaskSource() = default;
    virtual QFuture<WorkItemList> forceReloadTasks() = 0;
    // The same, telling `progress` how far the reload is (0 to 1) where the
    // source can say; called on the main thread while the reload runs.
    virtual QFuture<WorkItemList> forceReloadTasksTelling(const std::function<void(double)>& progress) {
        (void)progress;
        return forceReloadTasks();
    }
};
