#pragma once

#include <memory>

class WorkItem;

// What completing a task left in its source. A repeating task may carry on:
// the occurrence done is then a completed task of its own, and the task
// itself stays open at its next occurrence.
struct TaskCompletion {
    bool applied = false;
    std::shared_ptr<WorkItem> completedOccurrence;  // none unless the task carries on
    std::shared_ptr<WorkItem> continuingTask;       // the task open again, when it carries on

    bool carriesOn() const { return completedOccurrence && continuingTask; }
};
