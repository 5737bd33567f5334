#pragma once

#include "core/model/WorkItem.h"

// The answer of a board operation on one task: whether it took and, when it
// did, the board's own task object after the change.
struct TaskUpdateResult {
    bool success = false;
    WorkItemPtr task;
};
