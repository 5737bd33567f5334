/*
 * Puts a board-id default and the hop to the database executor in front of a ConfigRepository that
 * it owns.
 */
#pragma once

#include "core/model/Column.h"
#include "core/model/SwimLane.h"
#include "core/persistence/ConfigRepository.h"
#include "core/persistence/DbResult.h"

#include <QList>
#include <QUuid>

#include <optional>

class PersistenceManager;

// The board configuration operations; an absent board id means the default board.
class ConfigService {
public:
    explicit ConfigService(PersistenceManager* manager);

    // Calls made through this reference get neither the default board nor the hop, so saveColumns
    // called on it must already be on the database executor.
    ConfigRepository& repository() { return m_repository; }

    bool saveColumns(const QList<Column>& columns, const std::optional<QUuid>& boardId = std::nullopt);
    DbResult<std::optional<QList<Column>>> loadColumns(const std::optional<QUuid>& boardId = std::nullopt);
    bool saveSwimLanes(const QList<SwimLane>& swimLanes, const std::optional<QUuid>& boardId = std::nullopt);
    DbResult<std::optional<QList<SwimLane>>> loadSwimLanes(const std::optional<QUuid>& boardId = std::nullopt);

private:
    ConfigRepository m_repository;
    PersistenceManager* m_manager;
};
