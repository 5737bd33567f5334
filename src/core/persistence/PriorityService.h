/*
 * Declares the entry point for saving, loading and deleting task priorities, which pairs a
 * repository for the SQL with the manager whose queue the operations run on.
 */
#pragma once

#include "core/persistence/PriorityRepository.h"

class PersistenceManager;

// Eisenhower priorities; operations run on the database executor.
class PriorityService {
public:
    explicit PriorityService(PersistenceManager* manager);

    PriorityRepository& repository() { return m_repository; }

    bool savePriority(const QString& taskId, EisenhowerPriority priority);
    DbResult<QHash<QString, EisenhowerPriority>> loadAllPriorities();
    bool deletePriority(const QString& taskId);

private:
    PriorityRepository m_repository;
    PersistenceManager* m_manager;
};
