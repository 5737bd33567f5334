/*
 * Stores one priority per task id as text and reads the whole table back into a hash. Writes go
 * through executeSQLWithRowCount(), whose count is absent when the statement failed, so both
 * writes answer true only when a row was really touched.
 */
#include "core/persistence/PriorityRepository.h"

#include "core/persistence/PersistenceManager.h"

// Also replaces: an id that has a row gets the new priority and timestamp instead of a conflict
// error.
bool PriorityRepository::insert(const QString& taskId, EisenhowerPriority priority) {
    const auto count = manager()->executeSQLWithRowCount(
        QStringLiteral("INSERT INTO eisenhowerAssignments (id, priority, lastUpdated)\nVALUES (?, ?, ?)\n"
                       "ON CONFLICT(id) DO UPDATE SET priority = excluded.priority, lastUpdated = excluded.lastUpdated"),
        {taskId, rawValue(priority), PersistenceManager::nowRef()});
    return count && *count >= 1;
}

DbResult<QHash<QString, EisenhowerPriority>> PriorityRepository::findAll() {
    using Pair = std::pair<QString, EisenhowerPriority>;
    const auto rows = manager()->query<Pair>(
        QStringLiteral("SELECT id, priority FROM eisenhowerAssignments"), {}, [](sqlite3_stmt* s) -> std::optional<Pair> {
            const auto id = PersistenceManager::columnText(s, 0);
            const auto text = PersistenceManager::columnText(s, 1);
            if (!id || !text) return std::nullopt;
            const auto priority = fromRawValue<EisenhowerPriority>(*text);
            if (!priority) return std::nullopt;
            return Pair{*id, *priority};
        });
    // Passed on as a failure, so a caller does not take an unreadable table for one without
    // priorities.
    if (rows.failed()) return DbResult<QHash<QString, EisenhowerPriority>>::failure();
    QHash<QString, EisenhowerPriority> priorities;
    for (const auto& [id, priority] : rows.value()) priorities.insert(id, priority);
    return priorities;
}

// False when the task had no priority as well as when the statement failed.
bool PriorityRepository::remove(const QString& taskId) {
    const auto count =
        manager()->executeSQLWithRowCount(QStringLiteral("DELETE FROM eisenhowerAssignments WHERE id = ?"), {taskId});
    return count && *count >= 1;
}
