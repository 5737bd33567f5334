/*
 * Stores a board's columns and swimlanes and reads them back in position order. A save replaces
 * the whole set in one transaction: rows missing from the new list are deleted, the rest are
 * inserted or updated by id, and a failure of either step rolls both back. After the commit the
 * board is recorded as the last one in the application configuration. A load ends in a failure, in
 * no rows or in a list, so a caller can tell a database error from a board with nothing stored.
 */
#include "core/persistence/ConfigRepository.h"

#include "core/model/ColumnType.h"
#include "core/model/WIPLimitType.h"
#include "core/persistence/PersistenceManager.h"
#include "core/model/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Folds an empty string into nullopt, so NULL and '' in an optional column read back as the same
// absent value.
std::optional<QString> nonEmptyText(sqlite3_stmt* s, int column) {
    auto text = PersistenceManager::columnText(s, column);
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

// Works on the calling thread, without the onQueue that saveSwimLanes uses. The list is the
// complete new state, so a stored column that is not in it is removed.
bool ConfigRepository::saveColumns(const QList<Column>& columns, const QUuid& boardId) {
    PersistenceManager* m = manager();
    if (!m->beginTransaction()) {
        error(QStringLiteral("Failed to begin transaction for saving columns"));
        return false;
    }
    QList<QUuid> kept;
    for (const Column& column : columns) kept.append(column.id);
    // With A, B and C stored and A and C given, this deletes B; A and C stay and are updated in
    // place below.
    if (!removeRowsNotKept(QStringLiteral("columns"), boardId, kept)) {
        error(QStringLiteral("Failed to clear existing columns for board ") + uuidText(boardId));
        m->rollbackTransaction();
        return false;
    }
    for (const Column& column : columns) {
        if (!saveColumnOnQueue(column, boardId)) {
            error(QStringLiteral("Failed to persist column ") + uuidText(column.id));
            // Undoes the delete and the columns already written, so the board keeps its former
            // set.
            m->rollbackTransaction();
            return false;
        }
    }
    if (!m->commitTransaction()) {
        error(QStringLiteral("Failed to commit columns for board ") + uuidText(boardId));
        return false;
    }
    // Left until after the commit, so a save that failed does not change the last board. Its own
    // outcome does not affect the result.
    recordLastBoardId(boardId);
    return true;
}

// Opens no transaction of its own; saveColumns supplies it. A column id already stored under
// another board moves to this one, because the conflict branch also sets boardId.
bool ConfigRepository::saveColumnOnQueue(const Column& column, const QUuid& boardId) {
    return manager()->executeSQL(
        QStringLiteral("INSERT INTO columns(\n"
                       "    id, boardId, name, type, position, wipLimit, wipLimitType, colorHex, stableId, updatedAt\n"
                       ")\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                       "ON CONFLICT(id) DO UPDATE SET\n"
                       "    boardId = excluded.boardId,\n"
                       "    name = excluded.name,\n"
                       "    type = excluded.type,\n"
                       "    position = excluded.position,\n"
                       "    wipLimit = excluded.wipLimit,\n"
                       "    wipLimitType = excluded.wipLimitType,\n"
                       "    colorHex = excluded.colorHex,\n"
                       "    stableId = excluded.stableId,\n"
                       "    updatedAt = excluded.updatedAt;"),
        {column.id, boardId, column.name, rawValue(column.type), QVariant::fromValue(column.position),
         PersistenceManager::param(column.wipLimit), rawValue(column.wipLimitType),
         PersistenceManager::param(column.colorHex), PersistenceManager::param(column.stableId),
         PersistenceManager::nowRef()});
}

DbResult<std::optional<QList<Column>>> ConfigRepository::loadColumns(const QUuid& boardId) {
    const auto rows = manager()->query<Column>(
        QStringLiteral("SELECT id, name, type, position, wipLimit, wipLimitType, colorHex, stableId, updatedAt\n"
                       "FROM columns\n"
                       "WHERE boardId = ?\n"
                       "ORDER BY position ASC"),
        {boardId}, [](sqlite3_stmt* s) -> std::optional<Column> {
            const auto idText = PersistenceManager::columnText(s, 0);
            const auto name = PersistenceManager::columnText(s, 1);
            const auto typeText = PersistenceManager::columnText(s, 2);
            if (!idText || !name || !typeText) return std::nullopt;
            const auto id = parseUuidText(*idText);
            const auto type = fromRawValue<ColumnType>(*typeText);
            // A malformed id or unknown type yields no column for this row rather than one with
            // made-up values.
            if (!id || !type) return std::nullopt;
            Column column;
            column.id = *id;
            column.name = *name;
            column.type = *type;
            column.position = sqlite3_column_int64(s, 3);
            // sqlite3_column_int64 returns 0 for NULL, so without this test a column with no limit
            // would read as a limit of 0.
            if (!PersistenceManager::columnIsNull(s, 4)) column.wipLimit = sqlite3_column_int64(s, 4);
            // Only the exact text "Column" selects the column limit; NULL and every other text
            // fall to swimlane.
            column.wipLimitType = PersistenceManager::columnText(s, 5) == QStringLiteral("Column")
                                      ? WIPLimitType::column
                                      : WIPLimitType::swimlane;
            column.colorHex = nonEmptyText(s, 6);
            column.stableId = nonEmptyText(s, 7);
            return column;
        });
    if (rows.failed()) return DbResult<std::optional<QList<Column>>>::failure();
    if (rows.value().isEmpty()) return std::optional<QList<Column>>();
    return std::optional<QList<Column>>(rows.value());
}

bool ConfigRepository::saveSwimLanes(const QList<SwimLane>& swimLanes, const QUuid& boardId) {
    info(QStringLiteral("[ConfigRepository] saveSwimLanes: Saving %1 swimlanes for boardId: %2")
             .arg(logging::argText(swimLanes.size()), uuidText(boardId)));
    PersistenceManager* m = manager();
    // The whole transaction is one closure, so begin, writes and commit run as one piece of queue
    // work. The returns inside leave the closure, not this function, and their bool becomes saved.
    const bool saved = m->onQueue([&]() -> bool {
        if (!m->beginTransaction()) {
            error(QStringLiteral("[ConfigRepository] Failed to begin transaction for saving swimlanes"));
            return false;
        }
        QList<QUuid> kept;
        for (const SwimLane& lane : swimLanes) kept.append(lane.id);
        if (!removeRowsNotKept(QStringLiteral("swimLanes"), boardId, kept)) {
            error(QStringLiteral("[ConfigRepository] Failed to delete existing swimlanes - SQL error"));
            m->rollbackTransaction();
            return false;
        }
        for (const SwimLane& lane : swimLanes) {
            // Stops at the first lane that fails: with the second of three failing, the rollback
            // also undoes the first and the delete.
            if (!saveSwimLane(lane, boardId)) {
                error(QStringLiteral("[ConfigRepository] Failed to save swimlane: ") + lane.name);
                m->rollbackTransaction();
                return false;
            }
        }
        if (!m->commitTransaction()) {
            error(QStringLiteral("[ConfigRepository] Failed to commit swimlanes"));
            return false;
        }
        return true;
    });
    if (saved) recordLastBoardId(boardId);
    return saved;
}

bool ConfigRepository::saveSwimLane(const SwimLane& lane, const QUuid& boardId) {
    // The lane also moves to the saving board, so a lane saved once under
    // another board is not stored where no load finds it.
    const auto count = manager()->executeSQLWithRowCount(
        QStringLiteral("INSERT INTO swimLanes(id, boardId, name, icon, position, colorHex, isExpanded, stableId, "
                       "height, updatedAt)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                       "ON CONFLICT(id) DO UPDATE SET\n"
                       "    boardId = excluded.boardId,\n"
                       "    name = excluded.name,\n"
                       "    icon = excluded.icon,\n"
                       "    position = excluded.position,\n"
                       "    colorHex = excluded.colorHex,\n"
                       "    isExpanded = excluded.isExpanded,\n"
                       "    stableId = excluded.stableId,\n"
                       "    height = excluded.height,\n"
                       "    updatedAt = excluded.updatedAt;"),
        {lane.id, boardId, lane.name, PersistenceManager::param(lane.icon), QVariant::fromValue(lane.position),
         PersistenceManager::param(lane.colorHex), lane.isExpanded, lane.stableId, lane.height,
         PersistenceManager::nowRef()});
    // Needs a written row as well as a count: an empty count or a count of zero fails the lane,
    // and with it the whole save.
    return count && *count >= 1;
}

DbResult<std::optional<QList<SwimLane>>> ConfigRepository::loadSwimLanes(const QUuid& boardId) {
    const auto rows = manager()->query<SwimLane>(
        QStringLiteral("SELECT id, name, icon, position, colorHex, isExpanded, stableId, height\n"
                       "FROM swimLanes\n"
                       "WHERE boardId = ?\n"
                       "ORDER BY position ASC"),
        {boardId}, [](sqlite3_stmt* s) -> std::optional<SwimLane> {
            const auto idText = PersistenceManager::columnText(s, 0);
            const auto name = PersistenceManager::columnText(s, 1);
            if (!idText || !name) return std::nullopt;
            const auto id = parseUuidText(*idText);
            if (!id) return std::nullopt;
            SwimLane lane;
            lane.id = *id;
            lane.name = *name;
            lane.icon = nonEmptyText(s, 2);
            lane.position = sqlite3_column_int64(s, 3);
            lane.colorHex = nonEmptyText(s, 4);
            // NULL reads as 0, so it gives a collapsed lane, as does any number but 1.
            lane.isExpanded = sqlite3_column_int64(s, 5) == 1;
            // Just NULL becomes "default"; an empty stableId stays empty, unlike the optional
            // texts read with nonEmptyText.
            lane.stableId = PersistenceManager::columnText(s, 6).value_or(QStringLiteral("default"));
            lane.height = sqlite3_column_double(s, 7);
            return lane;
        });
    if (rows.failed()) return DbResult<std::optional<QList<SwimLane>>>::failure();
    if (rows.value().isEmpty()) return std::optional<QList<SwimLane>>();
    return std::optional<QList<SwimLane>>(rows.value());
}

// The ids are compared as text, so uuidText must write them in the form the table holds, or rows
// meant to stay would be deleted. For an empty list the array is [], NOT IN is true for each row,
// and all of the board's rows go.
bool ConfigRepository::removeRowsNotKept(const QString& table, const QUuid& boardId, const QList<QUuid>& kept) {
    // One array keeps the statement at two parameters however long the list is, clear of SQLite's
    // limit on bound variables.
    QJsonArray ids;
    for (const QUuid& id : kept) ids.append(uuidText(id));
    // The table name is one of ours; the ids go in as one bound JSON array.
    return manager()->executeSQL(
        QStringLiteral("DELETE FROM %1 WHERE boardId = ? AND id NOT IN (SELECT value FROM json_each(?))").arg(table),
        {boardId, QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))});
}

void ConfigRepository::recordLastBoardId(const QUuid& boardId) {
    // Loaded first and changed in one field, so the sync setting and zoom level are written back
    // as loaded.
    AppConfiguration configuration = manager()->loadAppConfiguration();
    configuration.lastBoardId = boardId;
    manager()->saveAppConfiguration(configuration);
}
