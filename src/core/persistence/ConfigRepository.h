#pragma once

#include "core/model/Column.h"
#include "core/model/SwimLane.h"
#include "core/persistence/DbResult.h"
#include "core/persistence/Repository.h"
#include "core/services/Loggable.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The SQL of the columns and swimLanes tables. A save makes the board's rows
// those given, in one transaction: rows still there are updated in place, so
// columns a later version added keep their values. A load answers the
// board's rows by position, absent when it has none.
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
    // Removes the board's rows of `table` whose ids are not among `kept`.
    bool removeRowsNotKept(const QString& table, const QUuid& boardId, const QList<QUuid>& kept);
    void recordLastBoardId(const QUuid& boardId);
};
