/*
 * Keeps two tables in memory, the priority assigned to each task id and the open tasks grouped by
 * priority. Both are replaced as a whole through a setter, which emits willChange before the new
 * value and the matching changed signal after it. An edit changes the table, then calls the store,
 * then posts the notification. Grouping reads the priority from the task and not from the
 * assignments, so syncPriorities has to run first for stored assignments to show in the groups.
 */
#include "core/board/PriorityManager.h"

#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PriorityService.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QStringList>

PriorityManager::PriorityManager(PersistenceManager& persistenceManager, QObject* parent)
    : QObject(parent), m_persistenceManager(persistenceManager) {
    // The signals this load emits reach nobody, since nothing can be connected yet; readers take
    // the first assignments from the getter.
    loadPriorityAssignments();
}

QString PriorityManager::title(EisenhowerPriority priority) {
    switch (priority) {
    case EisenhowerPriority::doNow: return QStringLiteral("Do Now");
    case EisenhowerPriority::schedule: return QStringLiteral("Schedule");
    case EisenhowerPriority::delegate: return QStringLiteral("Delegate");
    case EisenhowerPriority::eliminate: return QStringLiteral("Eliminate");
    case EisenhowerPriority::unsorted: return QStringLiteral("Unsorted");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a missing case.
    return {};
}

void PriorityManager::setTasksByPriority(Groups groups) {
    // Goes out before the move, so a listener still reads the former groups here.
    emit willChange();
    m_tasksByPriority = std::move(groups);
    emit tasksByPriorityChanged();
}

void PriorityManager::setPriorityAssignments(Assignments assignments) {
    emit willChange();
    m_priorityAssignments = std::move(assignments);
    emit priorityAssignmentsChanged();
}

// Replaces the whole table on success, so an entry that is in memory but not in the store is gone
// afterwards.
void PriorityManager::loadPriorityAssignments() {
    const DbResult<Assignments> stored = m_persistenceManager.priorityService().loadAllPriorities();
    // A failed read is not an empty store: keep what we have rather than
    // letting the next placement reset every task to unsorted.
    if (stored.failed()) {
        warning(QStringLiteral("Could not read priority assignments; keeping the %1 in memory")
                    .arg(m_priorityAssignments.size()));
        return;
    }
    setPriorityAssignments(stored.value());
    if (!m_priorityAssignments.isEmpty())
        debug(QStringLiteral("Loaded %1 priority assignments from database").arg(m_priorityAssignments.size()));
}

void PriorityManager::assignPriority(const QString& taskId, EisenhowerPriority priority) {
    // The edit is made on a copy, so the published table changes once, between the two signals of
    // the setter. An earlier priority of the same task is overwritten.
    Assignments assignments = m_priorityAssignments;
    assignments.insert(taskId, priority);
    setPriorityAssignments(std::move(assignments));
    m_persistenceManager.priorityService().savePriority(taskId, priority);
    debug(QStringLiteral("Assigned priority %1 to task %2").arg(caseName(priority), taskId));
    // Posted last, because an observer that answers with syncPriorities reads the store again and
    // the save has to be issued before that.
    NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
}

void PriorityManager::removePriority(const QString& taskId) {
    // Only the table and its signals depend on this check. The delete and the notification below
    // run in either case, so a row that is stored but not in memory is deleted as well.
    if (m_priorityAssignments.contains(taskId)) {
        Assignments assignments = m_priorityAssignments;
        assignments.remove(taskId);
        setPriorityAssignments(std::move(assignments));
    }
    m_persistenceManager.priorityService().deletePriority(taskId);
    debug(QStringLiteral("Removed priority assignment from task ") + taskId);
    NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
}

void PriorityManager::updateTaskCategorization(const QList<WorkItemPtr>& tasks) {
    // The null list selects the mode in which completed tasks lose their assignments.
    categorize({tasks}, nullptr);
}

void PriorityManager::updateTaskCategorization(const QList<QList<WorkItemPtr>>& runs,
                                               QList<WorkItemPtr>& completed) {
    categorize(runs, &completed);
}

// Builds the groups in a local table and publishes them after the loop. For example, with A open
// at schedule, B completed and C open without a priority, schedule gets A and unsorted gets C. B
// is appended to `completed` when that list is given, else its assignment is removed.
void PriorityManager::categorize(const QList<QList<WorkItemPtr>>& runs, QList<WorkItemPtr>* completed) {
    Groups groups;
    for (EisenhowerPriority priority : allCases<EisenhowerPriority>()) groups.insert(priority, {});
    for (const QList<WorkItemPtr>& run : runs) {
        for (const WorkItemPtr& task : run) {
            // Null entries are tolerated and land in no group.
            if (!task) continue;
            if (task->isComplete()) {
                if (completed) {
                    completed->append(task);
                    continue;
                }
                // Without this check every completed task would cause a database delete and a
                // notification at each categorisation. While removePriority signals here,
                // m_tasksByPriority still holds the former groups.
                if (m_priorityAssignments.contains(task->id())) {
                    debug(QStringLiteral("Removing completed task from priority assignments: ") + task->id());
                    removePriority(task->id());
                }
                continue;
            }
            groups[task->eisenhowerPriority().value_or(EisenhowerPriority::unsorted)].append(task);
        }
    }
    setTasksByPriority(std::move(groups));
    emit willChange();

    QStringList counts;
    for (EisenhowerPriority priority : allCases<EisenhowerPriority>())
        counts.append(QStringLiteral("%1: %2").arg(caseName(priority), logging::argText(m_tasksByPriority.value(priority).size())));
    debug(QStringLiteral("Updated task categorization: ") + counts.join(QStringLiteral(", ")));
}

void PriorityManager::syncPriorities(const QList<WorkItemPtr>& tasks) {
    // When the read fails, the assignments already in memory are the ones written into the tasks
    // below.
    loadPriorityAssignments();
    for (const WorkItemPtr& task : tasks) {
        if (!task) continue;
        // An unchanged priority is not written: its observers would only redraw the same card.
        const EisenhowerPriority priority = m_priorityAssignments.isEmpty()
                                                ? EisenhowerPriority::unsorted
                                                : m_priorityAssignments.value(task->id(), EisenhowerPriority::unsorted);
        // An absent priority differs from unsorted in this comparison, so a task without one is
        // set to unsorted explicitly, once.
        if (task->eisenhowerPriority() != priority) task->setEisenhowerPriority(priority);
    }
    debug(QStringLiteral("Synced priorities for %1 tasks").arg(tasks.size()));
}

void PriorityManager::handleTaskCompletion(const QString& taskId) {
    // The check spares a task without an assignment the delete and the notification that
    // removePriority would issue regardless.
    if (m_priorityAssignments.contains(taskId)) {
        debug(QStringLiteral("Handling completion for task %1 - removing priority assignment").arg(taskId));
        removePriority(taskId);
    } else {
        debug(QStringLiteral("No priority assignment found for completed task ") + taskId);
    }
}

void PriorityManager::cleanupOrphanedAssignments(const QSet<QString>& currentTaskIds,
                                                 const std::function<bool(const QString&)>& mayRemove) {
    // Only this overload has the empty-board guard. The one taking a predicate cannot tell that
    // the board is empty, so its caller must make sure that tasks are there.
    if (currentTaskIds.isEmpty()) {
        debug(QStringLiteral("Skipping orphaned priority clean-up: the board holds no tasks"));
        return;
    }
    cleanupOrphanedAssignments([&currentTaskIds](const QString& id) { return currentTaskIds.contains(id); },
                               mayRemove);
}

// `isCurrent` must be callable, while an empty `mayRemove` allows every removal. `mayRemove` is
// asked only about ids that are not current: with a, b and c assigned, a current and b refused,
// only c goes.
void PriorityManager::cleanupOrphanedAssignments(const std::function<bool(const QString&)>& isCurrent,
                                                 const std::function<bool(const QString&)>& mayRemove) {
    QStringList orphans;
    for (auto it = m_priorityAssignments.cbegin(); it != m_priorityAssignments.cend(); ++it) {
        if (isCurrent(it.key())) continue;
        if (mayRemove && !mayRemove(it.key())) continue;
        orphans.append(it.key());
    }
    if (orphans.isEmpty()) {
        debug(QStringLiteral("No orphaned priority assignments found"));
        return;
    }
    QStringList quoted;
    for (const QString& id : orphans) quoted.append(QLatin1Char('"') + id + QLatin1Char('"'));
    debug(QStringLiteral("Found %1 orphaned priority assignments: [%2]")
              .arg(logging::argText(orphans.size()), logging::argText(quoted.join(QStringLiteral(", ")))));
    // All orphans leave one copy that is published once. Calling removePriority for each would
    // signal and post once per orphan, and every post may set off a new placement.
    Assignments assignments = m_priorityAssignments;
    for (const QString& id : orphans) {
        assignments.remove(id);
        m_persistenceManager.priorityService().deletePriority(id);
    }
    setPriorityAssignments(std::move(assignments));
    debug(QStringLiteral("Cleaned up %1 orphaned priority assignments").arg(orphans.size()));
    NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
}

// The revert uses the ordinary edit methods, so it is stored and posts the priority update before
// the failure is posted. `toPriority` is only reported, never applied.
void PriorityManager::handleDragDropFailure(const QString& taskId, std::optional<EisenhowerPriority> fromPriority,
                                            EisenhowerPriority toPriority, const QString& errorDescription) {
    error(QStringLiteral("Drag/drop operation failed for task %1: %2").arg(taskId, errorDescription));
    if (!fromPriority) {
        debug(QStringLiteral("Reverting task %1 to unsorted").arg(taskId));
        removePriority(taskId);
    } else {
        debug(QStringLiteral("Reverting task %1 to original priority: %2").arg(taskId, caseName(*fromPriority)));
        assignPriority(taskId, *fromPriority);
    }
    // The payload carries display titles, not enum values, and an absent earlier priority reads as
    // "Unsorted".
    NotificationCenter::defaultCenter().post(
        NotificationNames::priorityAssignmentFailed, {},
        {{QStringLiteral("taskId"), taskId},
         {QStringLiteral("error"), errorDescription},
         {QStringLiteral("fromPriority"), title(fromPriority.value_or(EisenhowerPriority::unsorted))},
         {QStringLiteral("toPriority"), title(toPriority)}});
}
