#pragma once

#include "core/model/Column.h"
#include "core/model/SwimLane.h"
#include "core/persistence/DbResult.h"
#include "core/persistence/Repository.h"
#include "core/services/Loggable.h"

#include <QList>
#include <QUuid>

#include <optional>

// The SQL of the columns and swimLanes tables. A save replaces every row of
// the board in one transaction; a load answers the board's rows by position,
// absent when it has none.
class ConfigRepository : public Repository, public Loggable<ConfigRepository> {
public:
    using Repository::Repository;

    // Runs on the caller's thread, which must be the database executor.
    bool saveColumns(const QList<Column>& columns, const QUuid& boardId);
    DbResult<std::optional<QList<Column>>> loadColumns(const QUuid& boardId);

    // Runs its work on the executor.
    bool saveSwimLanes(const QList<SwimLane>& swimLanes, const QUuid& boardId);
    bool saveSwimLane(const SwimLane& swimLane, const QUuid& boardId);
    DbResult<std::optional<QList<SwimLane>>> loadSwimLanes(const QUuid& boardId);

private:
    bool saveColumnOnQueue(const Column& column, const QUuid& boardId);
    void recordLastBoardId(const QUuid& boardId);
};
