/*
 * Passes each call to the repository through the manager's onQueue and returns its result.
 */
#include "core/persistence/BlockService.h"

#include "core/persistence/PersistenceManager.h"

BlockService::BlockService(PersistenceManager* manager) : m_repository(manager), m_manager(manager) {}

bool BlockService::setTaskBlocked(const QString& taskId, bool isBlocked, const std::optional<QString>& reason) {
    // The closure borrows the arguments by reference, so onQueue must have finished it before
    // returning, which the returned bool also needs.
    return m_manager->onQueue([&] { return m_repository.setBlocked(taskId, isBlocked, reason); });
}

DbResult<QStringList> BlockService::loadBlockedTaskIds() {
    return m_manager->onQueue([&] { return m_repository.findAllBlockedTaskIds(); });
}

DbResult<QHash<QString, QString>> BlockService::loadBlockReasons() {
    return m_manager->onQueue([&] { return m_repository.findAllBlockReasons(); });
}
