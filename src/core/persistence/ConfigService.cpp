/*
 * Each call fills in the default board where no id is given and passes the work to the repository,
 * by way of the manager's onQueue except for saveSwimLanes.
 */
#include "core/persistence/ConfigService.h"

#include "core/persistence/PersistenceManager.h"

ConfigService::ConfigService(PersistenceManager* manager) : m_repository(manager), m_manager(manager) {}

bool ConfigService::saveColumns(const QList<Column>& columns, const std::optional<QUuid>& boardId) {
    // The lambda may capture by reference because onQueue hands back its result, so it has
    // finished before the arguments go.
    return m_manager->onQueue(
        [&] { return m_repository.saveColumns(columns, boardId.value_or(m_manager->defaultBoardId())); });
}

DbResult<std::optional<QList<Column>>> ConfigService::loadColumns(const std::optional<QUuid>& boardId) {
    return m_manager->onQueue([&] { return m_repository.loadColumns(boardId.value_or(m_manager->defaultBoardId())); });
}

bool ConfigService::saveSwimLanes(const QList<SwimLane>& swimLanes, const std::optional<QUuid>& boardId) {
    // No onQueue here: the repository's saveSwimLanes runs its own work on the executor.
    return m_repository.saveSwimLanes(swimLanes, boardId.value_or(m_manager->defaultBoardId()));
}

DbResult<std::optional<QList<SwimLane>>> ConfigService::loadSwimLanes(const std::optional<QUuid>& boardId) {
    return m_manager->onQueue(
        [&] { return m_repository.loadSwimLanes(boardId.value_or(m_manager->defaultBoardId())); });
}
