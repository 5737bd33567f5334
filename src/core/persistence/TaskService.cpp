/*
 * Stores, loads, counts and deletes plain-text tasks by handing each operation to the manager's
 * database executor. Most calls go through onQueue and return its result directly, while
 * saveTaskLater queues the write and reports through a future. Saving a task with its position
 * spans the task repository and the position service, so both writes share one transaction on the
 * same manager.
 */
#include "core/persistence/TaskService.h"

#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "core/services/AppError.h"

#include <sqlite3.h>

TaskService::TaskService(PersistenceManager* manager, PositionService* positionService)
    : m_repository(manager), m_positionService(positionService), m_manager(manager) {}

bool TaskService::saveTaskWithPosition(const PlainTextWorkItem& task, const QUuid& columnId, qint64 index,
                                       const std::optional<QUuid>& swimLaneId,
                                       const std::optional<QString>& stableColumnId,
                                       const std::optional<QString>& stableSwimLaneId) {
    return m_manager->onQueue([&]() -> bool {
        if (!m_manager->beginTransaction()) {
            error(QStringLiteral("Failed to save task with position, could not begin transaction"));
            return false;
        }
        // The result is kept instead of returned at once, so a failed insert still reaches one of
        // the rollbacks below.
        const bool taskSaved = m_repository.insert(task);
        // With the stored places held back the task is kept without one; the
        // next start places it as new.
        if (m_manager->storedPlacesHeld()) {
            if (taskSaved && m_manager->commitTransaction()) return true;
            m_manager->rollbackTransaction();
            error(QStringLiteral("Failed to save task ") + task.id());
            return false;
        }
        // Runs inside the transaction because finding the slot can renumber the cell, and that
        // must be undone if the save fails.
        const auto entry = m_positionService->insertionPosition(columnId, swimLaneId, index);
        if (!entry) error(QStringLiteral("Could not place task ") + task.id() + QStringLiteral(": its cell could not be read"));
        PersistentTaskPosition position;
        position.id = task.id();
        position.columnId = columnId;
        // The fallback 0 is never stored: without an entry, positionSaved is false and the insert
        // is not attempted.
        position.position = entry.value_or(0);
        position.stableColumnId = stableColumnId;
        position.swimLaneId = swimLaneId;
        position.stableSwimLaneId = stableSwimLaneId;
        const bool positionSaved = entry && m_positionService->repository().insert(position);
        // The commit is tried only when both rows were written; a commit that fails falls through
        // to the rollback.
        if (taskSaved && positionSaved && m_manager->commitTransaction()) {
            info(QStringLiteral("Saved task ") + task.id() + QStringLiteral(" with position"));
            // Comes after the commit, so a save that was rolled back never supersedes a held place
            // for this task.
            PersistenceQueue::supersedeHeld(*m_manager, {task.id()});
            return true;
        }
        // Also undoes a renumbering of the cell.
        m_manager->rollbackTransaction();
        error(QStringLiteral("Failed to save task with position, rolled back"));
        return false;
    });
}

DbResult<QList<std::shared_ptr<PlainTextWorkItem>>> TaskService::loadAllTasks() {
    return m_manager->onQueue([&] { return m_repository.findAll(); });
}

DbResult<QList<PlainTextTaskRow>> TaskService::loadAllTaskRows() {
    return m_manager->onQueue([&] { return m_repository.findAllRows(); });
}

std::optional<int> TaskService::countTasks() {
    return m_manager->onQueue([&]() -> std::optional<int> {
        // The rows a read skips (no id or no name, or a twin) are not counted.
        const auto counted = m_manager->query<int>(
            QStringLiteral("SELECT COUNT(*) FROM plainTextTasks WHERE id IS NOT NULL AND name IS NOT NULL\n"
                           "    AND NOT %1")
                .arg(QLatin1String(PlainTextTaskRepository::twinCondition)),
            {},
            [](sqlite3_stmt* s) -> std::optional<int> { return sqlite3_column_int(s, 0); });
        // COUNT(*) yields a row even for an empty table, so no tasks answers 0, and an empty
        // result is treated as a failed count.
        if (counted.failed() || counted.value().isEmpty()) return std::nullopt;
        return counted.value().first();
    });
}

bool TaskService::saveTask(const PlainTextWorkItem& task) {
    return m_manager->onQueue([&] { return m_repository.insert(task); });
}

QFuture<bool> TaskService::saveTaskLater(const PlainTextWorkItem& task) {
    // The row values are captured by value, since the task reference may no longer be valid when
    // the lambda runs. `this` is captured as a pointer, so the service must outlive the queued
    // write.
    return m_manager->dbQueue().async([this, values = PlainTextTaskRepository::rowValues(task)] {
        if (m_repository.insertRow(values)) return true;
        // What the database said, read on its own thread before any other
        // statement runs, so the user learns why the change was not kept.
        sqlite3* db = m_manager->db();
        const int code = db ? sqlite3_errcode(db) : SQLITE_OK;
        // A closed database is tested first, because its code was set to SQLITE_OK above. OK, ROW
        // and DONE are not errors, so their message would mislead and a general reason is given
        // instead.
        const QString reason = !db ? QStringLiteral("the board database is not open")
                               : code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE
                                   ? QString::fromUtf8(sqlite3_errmsg(db))
                                   : QStringLiteral("the row was not written");
        throw AppError(QStringLiteral("PlainTextTaskError"), 2, reason);
    });
}

bool TaskService::deleteTask(const QString& taskId) {
    return m_manager->onQueue([&] {
        const auto count =
            // A twin stored as bytes goes with it, or it would come back as the card.
            m_manager->executeSQLWithRowCount(QStringLiteral("DELETE FROM plainTextTasks WHERE id IN (?, CAST(? AS BLOB))"),
                                              {taskId, taskId});
        // With a twin present the count can be 2, hence "at least 1". An absent count or zero
        // deleted rows answers false.
        return count && *count >= 1;
    });
}
