/*
 * Reads and writes the table that maps a reminder's id to its list, and checks whether the board
 * has stored a place for a reminder. The two reads pass a failed query on as a failure, so a
 * caller can tell it from an empty result. The write puts its upserts and deletes in one
 * transaction that ends in a commit or a rollback.
 */
#include "core/persistence/ReminderListRepository.h"

#include "core/persistence/PersistenceManager.h"

DbResult<QHash<QString, QString>> ReminderListRepository::findAll() {
    using Pair = std::pair<QString, QString>;
    const auto rows = manager()->query<Pair>(QStringLiteral("SELECT id, list FROM reminderLists"), {},
                                             [](sqlite3_stmt* s) -> std::optional<Pair> {
                                                 const auto id = PersistenceManager::columnText(s, 0);
                                                 const auto list = PersistenceManager::columnText(s, 1);
                                                 if (!id || !list) return std::nullopt;
                                                 return Pair{*id, *list};
                                             });
    if (rows.failed()) return DbResult<QHash<QString, QString>>::failure();
    QHash<QString, QString> lists;
    lists.reserve(rows.value().size());
    for (const auto& [id, list] : rows.value()) lists.insert(id, list);
    return lists;
}

DbResult<bool> ReminderListRepository::holdsReminderPlaces() {
    // The presence of a row is the whole answer, so the reader ignores the column and LIMIT 1 ends
    // the search at the first match.
    const auto rows = manager()->query<int>(
        QStringLiteral("SELECT 1 FROM taskPositions WHERE taskSource = 'reminders' LIMIT 1"), {},
        [](sqlite3_stmt*) -> std::optional<int> { return 1; });
    if (rows.failed()) return DbResult<bool>::failure();
    return !rows.value().isEmpty();
}

bool ReminderListRepository::record(const QHash<QString, QString>& lists, const QStringList& gone) {
    // Nothing to write counts as success, even when the database has an open problem, because this
    // test comes first.
    if (lists.isEmpty() && gone.isEmpty()) return true;
    if (manager()->openProblem()) {
        debug(QStringLiteral("The board database cannot be written; the reminders' lists are not recorded"));
        return false;
    }
    if (!manager()->beginTransaction()) return false;
    bool ok = true;
    {
        // The inner block destroys both prepared statements before the transaction is committed or
        // rolled back.
        PersistenceManager::PreparedStatement upsert(
            manager(), QStringLiteral("INSERT INTO reminderLists (id, list) VALUES (?, ?)\n"
                                      "ON CONFLICT(id) DO UPDATE SET list = excluded.list"));
        // Once a write fails, `ok` ends this loop and keeps the next one from starting.
        for (auto it = lists.cbegin(); ok && it != lists.cend(); ++it) ok = upsert.execute({it.key(), it.value()}).has_value();
        PersistenceManager::PreparedStatement remove(manager(), QStringLiteral("DELETE FROM reminderLists WHERE id = ?"));
        // Deletes run after the upserts, so an id present in both arguments ends up removed.
        for (qsizetype i = 0; ok && i < gone.size(); ++i) ok = remove.execute({gone.at(i)}).has_value();
    }
    if (!ok) {
        manager()->rollbackTransaction();
        error(QStringLiteral("Failed to record the lists of %1 reminders").arg(lists.size() + gone.size()));
        return false;
    }
    return manager()->commitTransaction();
}
