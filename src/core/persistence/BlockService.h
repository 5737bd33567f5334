/*
 * Pairs a block repository with the manager whose queue its operations run on.
 */
#pragma once

#include "core/persistence/BlockRepository.h"

class PersistenceManager;

// Blocked flags and reasons; operations run on the database executor.
class BlockService {
public:
    explicit BlockService(PersistenceManager* manager);

    BlockRepository& repository() { return m_repository; }

    bool setTaskBlocked(const QString& taskId, bool isBlocked, const std::optional<QString>& reason);
    DbResult<QStringList> loadBlockedTaskIds();
    DbResult<QHash<QString, QString>> loadBlockReasons();

private:
    BlockRepository m_repository;
    // Not owned: nothing here deletes it, and it must outlive the service.
    PersistenceManager* m_manager;
};
