#pragma once

#include "core/sources/TaskManagerProtocol.h"

// A source that the repository loads through a forced reload instead of
// fetchTasks() (the plain-text source: its reload first empties its cache
// and checks its stored rows).
class ReloadableTaskSource {
public:
    virtual ~ReloadableTaskSource() = default;
    virtual QFuture<WorkItemList> forceReloadTasks() = 0;
};
