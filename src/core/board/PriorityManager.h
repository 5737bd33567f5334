#pragma once

#include "core/model/EisenhowerPriority.h"
#include "core/model/WorkItem.h"
#include "core/services/Loggable.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class PersistenceManager;

// The Eisenhower priority assignments of one board. The stored assignments
// (the board database) are the source of truth: every placement reloads them
// and writes them into the tasks (`syncPriorities`); assigning or removing
// stores first and posts "EisenhowerPriorityUpdated", on which every board
// places its tasks again. `tasksByPriority` groups the board's open tasks
// for the priority matrix. Main thread only.
class PriorityManager : public QObject, public Loggable<PriorityManager> {
    Q_OBJECT
public:
    using Groups = QHash<EisenhowerPriority, QList<WorkItemPtr>>;
    using Assignments = QHash<QString, EisenhowerPriority>;

    // Loads the stored assignments at once.
    explicit PriorityManager(PersistenceManager& persistenceManager, QObject* parent = nullptr);

    // Empty until the first categorisation; then every priority has a list.
    const Groups& tasksByPriority() const { return m_tasksByPriority; }
    const Assignments& priorityAssignments() const { return m_priorityAssignments; }

    // Open tasks grouped by their own priority (absent: unsorted), in the
    // order given; a completed task is left out and loses its assignment.
    void updateTaskCategorization(const QList<WorkItemPtr>& tasks);
    // The same, but completed tasks are handed back in `completed`, in
    // order, instead of losing their assignments here.
    // The tasks may come in runs, taken one after the other.
    void updateTaskCategorization(const QList<QList<WorkItemPtr>>& runs, QList<WorkItemPtr>& completed);
    void assignPriority(const QString& taskId, EisenhowerPriority priority);
    void removePriority(const QString& taskId);
    // Reloads the store and writes each task's assignment into it (unsorted
    // when it has none).
    void syncPriorities(const QList<WorkItemPtr>& tasks);
    // A completed task keeps no assignment.
    void handleTaskCompletion(const QString& taskId);

    // Removes the assignments of tasks that are not among `currentTaskIds`,
    // posting "EisenhowerPriorityUpdated" once when any went. An empty set
    // removes nothing: a board without tasks cannot tell a vanished task from
    // one that is merely not loaded. `mayRemove`, when given, narrows the
    // removal further (to tasks of the sources that loaded in this run).
    void cleanupOrphanedAssignments(const QSet<QString>& currentTaskIds,
                                    const std::function<bool(const QString& taskId)>& mayRemove = {});
    // The same for a board that holds tasks, asked per assigned id, so a
    // large board need not list all of its ids.
    void cleanupOrphanedAssignments(const std::function<bool(const QString& taskId)>& isCurrent,
                                    const std::function<bool(const QString& taskId)>& mayRemove);

    // Puts a task whose matrix drop did not take back to its earlier priority
    // (absent: no assignment) and posts "PriorityAssignmentFailed".
    void handleDragDropFailure(const QString& taskId, std::optional<EisenhowerPriority> fromPriority,
                               EisenhowerPriority toPriority, const QString& errorDescription);

    // "Do Now", "Schedule", "Delegate", "Eliminate", "Unsorted".
    static QString title(EisenhowerPriority priority);
    // Reads the stored assignments again (the database could not be read before).
    void reload() { loadPriorityAssignments(); }

signals:
    // Before either published field changes.
    void willChange();
    void tasksByPriorityChanged();
    void priorityAssignmentsChanged();

private:
    void loadPriorityAssignments();
    void setTasksByPriority(Groups groups);
    void categorize(const QList<QList<WorkItemPtr>>& runs, QList<WorkItemPtr>* completed);
    void setPriorityAssignments(Assignments assignments);

    Groups m_tasksByPriority;
    Assignments m_priorityAssignments;
    PersistenceManager& m_persistenceManager;
};
