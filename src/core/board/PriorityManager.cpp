#include "core/board/PriorityManager.h"

#include "core/persistence/PersistenceManager.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <algorithm>

void PriorityManager::syncPriorities(const QList<WorkItemPtr>& tasks) {
    const auto stored = m_persistenceManager.loadEisenhowerPriorities();
    if (stored.ok()) {
        m_priorityAssignments = stored.value();
        emit priorityAssignmentsChanged();
        debug(QStringLiteral("Loaded %1 priority assignments from database").arg(m_priorityAssignments.size()));
    }
    for (const WorkItemPtr& task : tasks)
        if (task) task->setEisenhowerPriority(m_priorityAssignments.value(task->id(), EisenhowerPriority::unsorted));
    debug(QStringLiteral("Synced priorities for %1 tasks").arg(tasks.size()));
}

void PriorityManager::cleanupOrphanedAssignments(const QSet<QString>& currentTaskIds) {
    QStringList orphans;
    for (auto it = m_priorityAssignments.cbegin(); it != m_priorityAssignments.cend(); ++it)
        if (!currentTaskIds.contains(it.key())) orphans.append(it.key());
    if (orphans.isEmpty()) {
        debug(QStringLiteral("No orphaned priority assignments found"));
        return;
    }
    std::sort(orphans.begin(), orphans.end());
    debug(QStringLiteral("Found %1 orphaned priority assignments: %2")
              .arg(orphans.size())
              .arg(orphans.join(QStringLiteral(", "))));
    for (const QString& id : std::as_const(orphans)) {
        m_priorityAssignments.remove(id);
        m_persistenceManager.deleteEisenhowerPriority(id);
    }
    emit priorityAssignmentsChanged();
    debug(QStringLiteral("Cleaned up %1 orphaned priority assignments").arg(orphans.size()));
    NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
}
