/*
 * Reads and writes the blocked flag and reason with plain SQL on taskPositions, without inserting
 * or deleting rows. The two finders keep a failed query apart from an empty result, so a caller
 * can tell a database error from no blocked tasks.
 */
#include "core/persistence/BlockRepository.h"

#include "core/persistence/PersistenceManager.h"

bool BlockRepository::setBlocked(const QString& taskId, bool isBlocked, const std::optional<QString>& reason) {
    // The reason is written on an unblock too; both finders filter on isBlocked = 1, so one left
    // on an unblocked row is not returned.
    const auto count = manager()->executeSQLWithRowCount(
        QStringLiteral("UPDATE taskPositions SET isBlocked = ?, blockReason = ? WHERE id = ?"),
        {isBlocked ? 1 : 0, PersistenceManager::param(reason), taskId});
    return count && *count >= 1;
}

DbResult<QStringList> BlockRepository::findAllBlockedTaskIds() {
    const auto rows = manager()->query<QString>(QStringLiteral("SELECT id FROM taskPositions WHERE isBlocked = 1"), {},
                                                [](sqlite3_stmt* s) { return PersistenceManager::columnText(s, 0); });
    if (rows.failed()) return DbResult<QStringList>::failure();
    return QStringList(rows.value());
}

DbResult<QHash<QString, QString>> BlockRepository::findAllBlockReasons() {
    using Pair = std::pair<QString, QString>;
    const auto rows = manager()->query<Pair>(
        QStringLiteral("SELECT id, blockReason FROM taskPositions WHERE isBlocked = 1 AND blockReason IS NOT NULL AND "
                       "blockReason != ''"),
        {}, [](sqlite3_stmt* s) -> std::optional<Pair> {
            const auto id = PersistenceManager::columnText(s, 0);
            const auto reason = PersistenceManager::columnText(s, 1);
            // The SQL already drops null reasons; this check also covers a null id, so both
            // dereferences below are valid.
            if (!id || !reason) return std::nullopt;
            return Pair{*id, *reason};
        });
    if (rows.failed()) return DbResult<QHash<QString, QString>>::failure();
    QHash<QString, QString> reasons;
    for (const auto& [id, reason] : rows.value()) reasons.insert(id, reason);
    return reasons;
}
