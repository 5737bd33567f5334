/*
 * Moves each priority operation onto the database executor and waits for its result, so that
 * PriorityRepository, which does no thread switching of its own, runs its SQL where the connection
 * is used.
 */
#include "core/persistence/PriorityService.h"

#include "core/persistence/PersistenceManager.h"

PriorityService::PriorityService(PersistenceManager* manager) : m_repository(manager), m_manager(manager) {}

bool PriorityService::savePriority(const QString& taskId, EisenhowerPriority priority) {
    return m_manager->onQueue([&] { return m_repository.insert(taskId, priority); });
}

DbResult<QHash<QString, EisenhowerPriority>> PriorityService::loadAllPriorities() {
    return m_manager->onQueue([&] { return m_repository.findAll(); });
}

bool PriorityService::deletePriority(const QString& taskId) {
    return m_manager->onQueue([&] { return m_repository.remove(taskId); });
}
