#pragma once

#include "core/model/EisenhowerPriority.h"
#include "core/model/WorkItem.h"
#include "core/services/Loggable.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class PersistenceManager;

// The board's Eisenhower priority assignments over the board database. The
// priority operations of the matrix join this class as the board's task
// operations are built; the organisation run uses the two below.
class PriorityManager : public QObject, public Loggable<PriorityManager> {
    Q_OBJECT
public:
    explicit PriorityManager(PersistenceManager& persistenceManager, QObject* parent = nullptr)
        : QObject(parent), m_persistenceManager(persistenceManager) {}

    const QHash<QString, EisenhowerPriority>& priorityAssignments() const { return m_priorityAssignments; }

    // Reloads every stored assignment, then gives each task its assignment,
    // or unsorted when it has none. A failed read keeps the assignments held.
    void syncPriorities(const QList<WorkItemPtr>& tasks);
    // Removes, in memory and stored, the assignments of ids outside the set;
    // posts "EisenhowerPriorityUpdated" when it removed any.
    void cleanupOrphanedAssignments(const QSet<QString>& currentTaskIds);

signals:
    void priorityAssignmentsChanged();

protected:
    PersistenceManager& m_persistenceManager;
    QHash<QString, EisenhowerPriority> m_priorityAssignments;
};
