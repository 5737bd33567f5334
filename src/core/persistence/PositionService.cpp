/*
 * Turns a card's place in a cell (a column, perhaps with a swimlane) into a stored order key and
 * keeps the rows behind it. Writes and blocking loads hop onto the database executor through
 * onQueue() and leave most SQL to m_repository. Saves and deletes then supersede the places
 * PersistenceQueue still holds for the same cards; where a transaction is used, that comes after
 * the commit. The rows of the last whole read are shared between the executor and the reader's
 * thread under m_wholeReadMutex and are handed out again while the database's stamp still matches.
 */
#include "core/persistence/PositionService.h"

#include "core/model/UuidText.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"

#include <memory>

PositionService::PositionService(PersistenceManager* manager) : m_repository(manager), m_manager(manager) {}

// A read that failed gives failure(), while a missing configuration, or a column not listed in it,
// gives a success that holds no id. Callers that write depend on the difference.
DbResult<std::optional<QString>> PositionService::findStableColumnId(const QUuid& columnId) {
    const auto columns = m_manager->loadBoardConfiguration();
    if (columns.failed()) {
        error(QStringLiteral("Could not read the columns to find the stable id of column ") + uuidText(columnId));
        return DbResult<std::optional<QString>>::failure();
    }
    if (const auto& list = columns.value())
        for (const Column& c : *list)
            if (c.id == columnId) return c.stableId;
    return std::optional<QString>();
}

// Without a swimlane there is nothing to look up, so the answer is a success with no id and the
// configuration is not read.
DbResult<std::optional<QString>> PositionService::findStableSwimLaneId(const std::optional<QUuid>& swimLaneId) {
    if (!swimLaneId) return std::optional<QString>();
    const auto lanes = m_manager->loadSwimLaneConfiguration();
    if (lanes.failed()) {
        error(QStringLiteral("Could not read the swimlanes to find the stable id of swimlane ") +
              uuidText(*swimLaneId));
        return DbResult<std::optional<QString>>::failure();
    }
    if (const auto& list = lanes.value())
        for (const SwimLane& l : *list)
            if (l.id == *swimLaneId) return std::optional<QString>(l.stableId);
    return std::optional<QString>();
}

// Failure and absence look alike in this answer, so a caller about to store the id needs
// findStableColumnId() instead, as saveTaskPosition() does.
std::optional<QString> PositionService::stableColumnId(const QUuid& columnId) {
    return findStableColumnId(columnId).value();
}

std::optional<QString> PositionService::stableSwimLaneId(const std::optional<QUuid>& swimLaneId) {
    return findStableSwimLaneId(swimLaneId).value();
}

// A place written directly is newer than any place the write queue holds
// for the same cards.
bool PositionService::superseding(bool written, const QSet<QString>& taskIds) {
    // After a failed write the held place is still the newest one, so it stays. `written` is
    // passed back unchanged, which lets callers return this call's result directly.
    if (written) PersistenceQueue::supersedeHeld(*m_manager, taskIds);
    return written;
}

bool PositionService::saveTaskPosition(const QString& taskId, const QUuid& columnId, qint64 position,
                                       const std::optional<QUuid>& swimLaneId) {
    // Both lookups and the write share one job on the executor; updatePosition() asks for the
    // queue again and then runs inline. Capturing by reference works because onQueue() hands back
    // the job's result, so the arguments are still alive while it runs.
    return m_manager->onQueue([&] {
        // A failed read of the stable ids must not write empty ones over the stored ones.
        const auto stableColumn = findStableColumnId(columnId);
        const auto stableLane = findStableSwimLaneId(swimLaneId);
        if (stableColumn.failed() || stableLane.failed()) {
            error(QStringLiteral("Position of task ") + taskId + QStringLiteral(" not saved"));
            return false;
        }
        return updatePosition(taskId, columnId, position, swimLaneId, stableColumn.value(), stableLane.value());
    });
}

// Updates the row when there is one, otherwise works out a key and inserts. With stored keys 0,
// 1024 and 2048 and `position` 1, a task that has a row gets the key 1 as given, while a new one
// enters at index 1 and gets (0 + 1024) / 2 = 512.
bool PositionService::updatePosition(const QString& taskId, const QUuid& columnId, qint64 position,
                                     const std::optional<QUuid>& swimLaneId,
                                     const std::optional<QString>& stableColumnId,
                                     const std::optional<QString>& stableSwimLaneId) {
    return m_manager->onQueue([&]() -> bool {
        const auto existing = m_repository.findById(taskId);
        // A failed read is not a missing row: going on would take the insert path and treat a
        // stored key as an index.
        if (existing.failed()) return false;
        // `row` is a copy of the stored row with its place and timestamp replaced, so whatever
        // else it carries goes back as it was read.
        if (auto row = existing.value()) {
            row->columnId = columnId;
            row->position = position;
            row->swimLaneId = swimLaneId;
            row->stableColumnId = stableColumnId;
            row->stableSwimLaneId = stableSwimLaneId;
            row->lastUpdated = QDateTime::currentDateTimeUtc();
            return superseding(m_repository.update(*row), {taskId});
        }
        warning(QStringLiteral("Position not found for task ") + taskId + QStringLiteral(", creating new"));
        PersistentTaskPosition row;
        row.id = taskId;
        row.columnId = columnId;
        // Worked out before the insert, so the index counts just the cards already in the cell.
        // This call may renumber those cards.
        const auto entry = insertionPosition(columnId, swimLaneId, position);
        if (!entry) {
            error(QStringLiteral("Could not place task ") + taskId + QStringLiteral(": its cell could not be read"));
            return false;
        }
        row.position = *entry;
        row.swimLaneId = swimLaneId;
        row.stableColumnId = stableColumnId;
        row.stableSwimLaneId = stableSwimLaneId;
        return superseding(m_repository.insert(row), {taskId});
    });
}

// With keys 0, 1024 and 2048, index 0 gives -1024, index 1 gives 512, and index 3 and index 9 both
// give 3072; an empty cell gives 0. Keys can therefore be negative until reindexColumn() starts
// the cell at 0 again.
std::optional<qint64> PositionService::insertionPosition(const QUuid& columnId,
                                                        const std::optional<QUuid>& swimLaneId, qint64 index) {
    using From = PositionRepository::From;
    // Only the cards the new one goes beside are read, not the whole cell. An
    // unreadable cell is not an empty one: placing at 0 could collide.
    const auto endOf = [&](From end) -> std::optional<qint64> {
        const auto read = m_repository.cellPositions(columnId, swimLaneId, end, 0, 1);
        if (read.failed()) return std::nullopt;
        if (read.value().isEmpty()) return 0;
        // One row was asked for, so first() is the key at whichever end was read. A full gap is
        // left outside it for later inserts.
        return end == From::first ? read.value().first() - gap : read.value().first() + gap;
    };
    // A negative index counts as the front, which also keeps the `index - 1` rows skipped below
    // from going negative.
    if (index <= 0) return endOf(From::first);
    // Starts at the card just before the slot: for index 2 it skips one row and reads the second
    // and third, the two the new card goes between.
    const auto read = m_repository.cellPositions(columnId, swimLaneId, From::first, index - 1, 2);
    if (read.failed()) return std::nullopt;
    const QList<qint64>& around = read.value();
    // Fewer than two: the cell ends before `index`, the card goes behind its last.
    if (around.size() == 1) return around.first() + gap;
    // Reached for an empty cell as well as for an index well past the end; endOf() tells the two
    // apart.
    if (around.isEmpty()) return endOf(From::last);
    const qint64 previous = around.at(0);
    const qint64 next = around.at(1);
    // Keys 5 and 6 leave no whole number between them, 5 and 7 leave 6. Equal keys end up here
    // too.
    if (next - previous < 2) {
        // Renumbering puts the cards at `index - 1` and `index` on those multiples of the gap. For
        // index 3 the new key is 2 * 1024 + 512 = 2560, between 2048 and 3072.
        if (!reindexColumn(columnId, swimLaneId)) return std::nullopt;
        // Between the renumbered neighbours, so the new card has a place of its own.
        return (index - 1) * gap + gap / 2;
    }
    // With the keys at least 2 apart the result lies strictly between them, also below zero, where
    // the division rounds toward zero: -3 and 0 give -1.
    return (previous + next) / 2;
}

// Gives the card at place i of the current order the key i * gap and skips rows that have it
// already: keys 0, 5 and 6 become 0, 1024 and 2048 with two updates.
bool PositionService::reindexColumn(const QUuid& columnId, const std::optional<QUuid>& swimLaneId) {
    return m_manager->onQueue([&] {
        const auto read = m_repository.findAll(columnId, swimLaneId);
        if (read.failed()) {
            error(QStringLiteral("Could not read column ") + uuidText(columnId) + QStringLiteral(" to reindex it"));
            return false;
        }
        const QList<PersistentTaskPosition>& cell = read.value();
        info(QStringLiteral("Reindexing %1 tasks in column %2").arg(logging::argText(cell.size()), uuidText(columnId)));
        bool complete = true;
        for (qsizetype i = 0; i < cell.size(); ++i) {
            const qint64 target = qint64(i) * gap;
            if (cell.at(i).position == target) continue;
            PersistentTaskPosition row = cell.at(i);
            row.position = target;
            if (!m_repository.update(row)) {
                error(QStringLiteral("Failed to reindex task ") + row.id);
                // One failed row does not stop the others from being renumbered, but the answer
                // turns false, and insertionPosition() then gives no key.
                complete = false;
            }
        }
        info(QStringLiteral("Reindex complete for column ") + uuidText(columnId));
        return complete;
    });
}

// For a cell ending at 2048 and the tasks a, b and c, of which b has a row already, a gets 3072, c
// gets 4096 and the answer is a and c.
std::optional<QStringList> PositionService::appendToCell(const QStringList& taskIds, const QUuid& columnId,
                                                        const std::optional<QUuid>& swimLaneId) {
    return m_manager->onQueue([&]() -> std::optional<QStringList> {
        // Nothing to place is a success with an empty list, not the absent value that stands for
        // failure, and needs no transaction.
        if (taskIds.isEmpty()) return QStringList();
        // Looked up ahead of beginTransaction(), so a failed lookup can return without a rollback.
        const auto stableColumn = findStableColumnId(columnId);
        const auto stableLane = findStableSwimLaneId(swimLaneId);
        if (stableColumn.failed() || stableLane.failed()) {
            error(QStringLiteral("Positions of %1 tasks not saved").arg(taskIds.size()));
            return std::nullopt;
        }
        if (!m_manager->beginTransaction()) {
            error(QStringLiteral("Positions of %1 tasks not saved: could not begin a transaction").arg(taskIds.size()));
            return std::nullopt;
        }
        // Read inside the transaction, so no other write comes between the
        // cell's last card and the cards placed after it.
        const auto cell = m_repository.findAll(columnId, swimLaneId);
        std::optional<QStringList> placed;
        if (cell.ok()) {
            // Carries the fields the new rows have in common; insertNew() supplies the id and the
            // position of each.
            PersistentTaskPosition row;
            row.columnId = columnId;
            row.swimLaneId = swimLaneId;
            row.stableColumnId = stableColumn.value();
            row.stableSwimLaneId = stableLane.value();
            // After the last card, as a card entering at the cell's count goes.
            const qint64 first = cell.value().isEmpty() ? 0 : cell.value().last().position + gap;
            placed = m_repository.insertNew(taskIds, row, first, gap);
        }
        // `placed` is unset when the cell could not be read and when insertNew() failed, so one
        // rollback serves both. A list left empty because the tasks had rows already is still a
        // success and is committed.
        if (!placed) {
            m_manager->rollbackTransaction();
            error(QStringLiteral("Could not place %1 tasks in column %2; rolled back")
                      .arg(logging::argText(taskIds.size()), uuidText(columnId)));
            return std::nullopt;
        }
        if (!m_manager->commitTransaction()) {
            error(QStringLiteral("Could not place %1 tasks in column %2: the transaction was not committed")
                      .arg(logging::argText(taskIds.size()), uuidText(columnId)));
            return std::nullopt;
        }
        // Comes after the commit, because until then the rows could still be undone and the held
        // places would be gone as well. Tasks that kept their old row got no new place here, so
        // their ids are left out.
        superseding(true, QSet<QString>(placed->cbegin(), placed->cend()));
        return placed;
    });
}

bool PositionService::batchSavePositions(const QList<PersistentTaskPosition>& positions,
                                         PositionRepository::StoredBlock block) {
    info(QStringLiteral("Batch saving %1 task positions").arg(positions.size()));
    return m_manager->onQueue([&]() -> bool {
        if (!m_manager->beginTransaction()) {
            error(QStringLiteral("Batch save failed, could not begin transaction"));
            return false;
        }
        // A value here means failure: it is the id of the row that failed or changed nothing. Rows
        // written before it are undone by the rollback.
        if (const auto failed = m_repository.upsertAll(positions, block)) {
            error(QStringLiteral("Failed to upsert position for task ") + *failed);
            m_manager->rollbackTransaction();
            error(QStringLiteral("Batch save failed, rolled back transaction"));
            return false;
        }
        if (!m_manager->commitTransaction()) {
            error(QStringLiteral("Batch save failed, rolled back transaction"));
            return false;
        }
        info(QStringLiteral("Successfully batch saved %1 positions").arg(positions.size()));
        // The batch is written whole or not at all, so after the commit the ids of all its rows
        // can be superseded together.
        QSet<QString> ids;
        ids.reserve(positions.size());
        for (const PersistentTaskPosition& position : positions) ids.insert(position.id);
        return superseding(true, ids);
    });
}

DbResult<std::optional<PersistentTaskPosition>> PositionService::loadPosition(const QString& taskId) {
    return m_manager->onQueue([&] { return m_repository.findById(taskId); });
}

DbResult<QList<PersistentTaskPosition>> PositionService::loadAllPositions() {
    return m_manager->onQueue([&]() -> DbResult<QList<PersistentTaskPosition>> {
        // A start reads every place up to three times (its source's load, the
        // board's placing, the save after it) with nothing written between.
        const DatabaseStamp stamp = m_manager->changeStamp();
        {
            std::lock_guard lock(m_wholeReadMutex);
            if (stamp.sameAs(m_wholeReadStamp)) return m_wholeRead;
            // Emptied before reading, so a failed read leaves no outdated rows behind. The lock
            // ends with this block because keepWholeRead() takes the same mutex, which a thread
            // cannot lock twice.
            m_wholeReadStamp = {};
            m_wholeRead = {};
        }
        DbResult<QList<PersistentTaskPosition>> rows = m_repository.findAll();
        if (rows.ok()) keepWholeRead(stamp, rows.value());
        return rows;
    });
}

QFuture<DbResult<QList<PersistentTaskPosition>>> PositionService::loadAllPositionsAlongside() {
    // The stamp is taken on the executor just ahead of the read's place
    // there: a write queued between them, or another program's change before
    // the read's snapshot, moves the database past it, and the rows are never
    // taken for a later state.
    auto stamp = std::make_shared<DatabaseStamp>();
    // This job and the callback below can run after the function has returned. The shared pointer
    // keeps the stamp alive for them, but the service itself must outlive both.
    m_manager->dbQueue().async([this, stamp] { *stamp = m_manager->changeStamp(); });
    return m_repository.findAllAlongside(
        [this, stamp](const QList<PersistentTaskPosition>& rows) { keepWholeRead(*stamp, rows); });
}

void PositionService::forgetWholeRead() {
    std::lock_guard lock(m_wholeReadMutex);
    m_wholeReadStamp = {};
    m_wholeRead = {};
}

void PositionService::keepWholeRead(const DatabaseStamp& stamp, const QList<PersistentTaskPosition>& rows) {
    // Rows without a known stamp could not be matched to a later state of the database, so they
    // are not kept.
    if (!stamp.known) return;
    std::lock_guard lock(m_wholeReadMutex);
    m_wholeReadStamp = stamp;
    m_wholeRead = rows;
}

DbResult<QHash<QUuid, qint64>> PositionService::countPositionsByColumn() {
    return m_manager->onQueue([&] { return m_repository.countByColumn(); });
}

QFuture<DbResult<QHash<QUuid, qint64>>> PositionService::countPositionsByColumnLater() {
    // The caller does not wait here, so the job captures `this` alone and no references to locals;
    // the service must still exist when it runs.
    return m_manager->dbQueue().async([this] { return m_repository.countByColumn(); });
}

DbResult<QList<PersistentTaskPosition>> PositionService::loadPositions(const QUuid& columnId,
                                                                       const std::optional<QUuid>& swimLaneId) {
    return m_manager->onQueue([&] { return m_repository.findAll(columnId, swimLaneId); });
}

DbResult<qint64> PositionService::countPositions(const QUuid& columnId, const std::optional<QUuid>& swimLaneId) {
    return m_manager->onQueue([&] { return m_repository.countCell(columnId, swimLaneId); });
}

// False covers a refused change, a failed statement and a task that had no row.
bool PositionService::deletePosition(const QString& taskId) {
    return m_manager->onQueue([&] {
        if (!m_manager->mayChangeStoredPlaces(QStringLiteral("Removing the position of task ") + taskId)) return false;
        const auto count =
            m_manager->executeSQLWithRowCount(QStringLiteral("DELETE FROM taskPositions WHERE id = ?"), {taskId});
        // Done even when no row was deleted: the queue may hold a place for a card not stored yet,
        // and writing it later would bring the card's position back.
        if (count) PersistenceQueue::supersedeHeld(*m_manager, {taskId});
        return count && *count >= 1;
    });
}

bool PositionService::deleteColumnPositions(const QUuid& columnId) {
    return m_manager->onQueue([&] {
        if (!m_manager->mayChangeStoredPlaces(QStringLiteral("Removing the positions of column ") + uuidText(columnId)))
            return false;
        const auto count =
            m_manager->executeSQLWithRowCount(QStringLiteral("DELETE FROM taskPositions WHERE columnId = ?"), {columnId});
        // The statement answers a count and not the deleted ids, so the held places are picked by
        // column, with an empty set of tasks.
        if (count) PersistenceQueue::supersedeHeld(*m_manager, {}, columnId);
        return count && *count >= 1;
    });
}
