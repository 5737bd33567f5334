// Task operations: flag, name and completion of one task object, its
// Eisenhower priority, and its blocked flag and reason.

#include "core/board/BoardState.h"
#include "core/board/PriorityManager.h"
#include "core/model/BaseWorkItem.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/ReminderWorkItem.h"

// ---- property updates

TaskUpdateResult BoardState::updateTaskProperty(const QString& taskId, const std::function<void(WorkItem&)>& change) {
    // Observers redraw whether or not the task turns out to be here.
    emit willChange();
    // value() gives a null pointer for an unknown id, which ends in an empty result.
    const WorkItemPtr task = m_tasks.value(taskId);
    if (!task) return {};
    WorkItem* item = task.get();
    // The change is applied to these four classes alone; an object of another class is left
    // untouched and answered like a missing task.
    const bool known = dynamic_cast<OmniFocusTask*>(item) || dynamic_cast<ReminderWorkItem*>(item) ||
                       dynamic_cast<BaseWorkItem*>(item) || dynamic_cast<PlainTextWorkItem*>(item);
    if (!known) return {};
    change(*item);
    // Just an object that is a BaseWorkItem is told to save itself here, after the change has been
    // applied.
    if (auto* base = dynamic_cast<BaseWorkItem*>(item)) base->saveChanges();
    // Done for each kind of change, since the method cannot know which property the callback
    // touched.
    refreshSearchableText(taskId);
    return {true, task};
}

TaskUpdateResult BoardState::updateTaskFlagStatus(const QString& taskId, bool isFlagged) {
    return updateTaskProperty(taskId, [&](WorkItem& task) { task.setIsFlagged(isFlagged); });
}

TaskUpdateResult BoardState::updateTaskName(const QString& taskId, const QString& name) {
    return updateTaskProperty(taskId, [&](WorkItem& task) { task.setName(name); });
}

// Reopening clears the completion date. Completing without a date sets none here, so a caller who
// needs a certain date has to pass it.
TaskUpdateResult BoardState::updateTaskCompletionStatus(const QString& taskId, bool isComplete,
                                                        const std::optional<QDateTime>& completionDate) {
    const TaskUpdateResult result = updateTaskProperty(taskId, [&](WorkItem& task) {
        task.setIsComplete(isComplete);
        if (!isComplete)
            task.setCompletionDate(std::nullopt);
        else if (completionDate)
            task.setCompletionDate(completionDate);
    });
    // The priority manager hears of completions alone, while the recount follows a reopening too,
    // as both directions change the number of open cards.
    if (result.success && isComplete) m_priorityManager->handleTaskCompletion(taskId);
    if (result.success) scheduleWIPRecount();
    return result;
}

// ---- Eisenhower priorities

void BoardState::assignEisenhowerPriority(const QString& taskId, EisenhowerPriority priority) {
    // The priority is kept on the task object and in the manager's assignments, and both are
    // written before the regrouping. An id without a task here is still passed to the manager.
    if (const WorkItemPtr task = m_tasks.value(taskId)) task->setEisenhowerPriority(priority);
    m_priorityManager->assignPriority(taskId, priority);
    updateEisenhowerTaskCategorization();
    debug(QStringLiteral("Assigned Eisenhower priority %1 to task %2").arg(caseName(priority), taskId));
}

void BoardState::removeEisenhowerPriority(const QString& taskId) {
    // On the task itself, removal is stored as the value unsorted, while the manager is asked to
    // drop its assignment.
    if (const WorkItemPtr task = m_tasks.value(taskId)) task->setEisenhowerPriority(EisenhowerPriority::unsorted);
    m_priorityManager->removePriority(taskId);
    updateEisenhowerTaskCategorization();
    debug(QStringLiteral("Removed Eisenhower priority from task ") + taskId);
}

void BoardState::updateEisenhowerTaskCategorization() {
    // These arguments include the completed columns and leave completed tasks in the leftover run,
    // so no task is held back from the regrouping.
    updateEisenhowerTaskCategorization(orderedTaskRuns(true, false, nullptr));
}

void BoardState::updateEisenhowerTaskCategorization(const QList<QList<WorkItemPtr>>& boardOrder) {
    // The open tasks are grouped and the completed ones handed back in one pass.
    QList<WorkItemPtr> completed;
    m_priorityManager->updateTaskCategorization(boardOrder, completed);
    for (const WorkItemPtr& task : completed) {
        // Completed tasks without an assignment, or with unsorted, are passed over. The lookup is
        // repeated for each task because removePriority, called below, may invalidate an iterator
        // kept from an earlier round.
        const auto assigned = m_priorityManager->priorityAssignments().constFind(task->id());
        if (assigned == m_priorityManager->priorityAssignments().cend() || *assigned == EisenhowerPriority::unsorted)
            continue;
        debug(QStringLiteral("Removing completed task from Eisenhower priorities: ") + task->id());
        m_priorityManager->removePriority(task->id());
    }
}

int BoardState::getTaskCount(EisenhowerPriority priority) const {
    // A priority without a group counts as zero, because value() then gives an empty list.
    return int(m_priorityManager->tasksByPriority().value(priority).size());
}

// ---- blocking

WorkItemPtr BoardState::blockableTask(const QString& taskId) const {
    WorkItemPtr task = m_tasks.value(taskId);
    // A missing task gives a null pointer, on which each cast fails, so an unknown id and an
    // unsupported class both come back as null.
    WorkItem* item = task.get();
    // Reminders have no blocked state of their own to keep it in.
    if (dynamic_cast<OmniFocusTask*>(item) || dynamic_cast<BaseWorkItem*>(item) ||
        dynamic_cast<PlainTextWorkItem*>(item))
        return task;
    return nullptr;
}

TaskUpdateResult BoardState::updateTaskBlockedStatus(const QString& taskId, bool isBlocked) {
    emit willChange();
    const WorkItemPtr task = blockableTask(taskId);
    if (!task) return {};
    // Sets the flag alone; a reason stays on the task until updateTaskBlockReason is called with
    // nullopt.
    task->setIsBlocked(isBlocked);
    return {true, task};
}

TaskUpdateResult BoardState::updateTaskBlockReason(const QString& taskId, const std::optional<QString>& reason) {
    emit willChange();
    const WorkItemPtr task = blockableTask(taskId);
    if (!task) return {};
    task->setBlockReason(reason);
    // The reason is part of the task's search text.
    refreshSearchableText(taskId);
    return {true, task};
}
