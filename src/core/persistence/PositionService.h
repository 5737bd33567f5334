#pragma once

#include "core/persistence/DatabaseStamp.h"
#include "core/persistence/DbResult.h"
#include "core/persistence/PersistentTaskPosition.h"
#include "core/persistence/PositionRepository.h"
#include "core/services/Loggable.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <mutex>
#include <optional>

class PersistenceManager;

// Where every card sits. Cards of a cell are ordered by ascending position,
// gapped by 1024 so most inserts fall between neighbours; a cell is
// renumbered only when two neighbours are less than 2 apart.
//
// Public operations run on the database executor (inline when already there).
class PositionService : public Loggable<PositionService> {
public:
    static constexpr qint64 gap = 1024;

    explicit PositionService(PersistenceManager* manager);

    PositionRepository& repository() { return m_repository; }

    // Careful: `position` is the stored order key when the task already has a
    // row, but the index at which the card enters the cell when it has none.
    bool saveTaskPosition(const QString& taskId, const QUuid& columnId, qint64 position,
                          const std::optional<QUuid>& swimLaneId);
    // The inner step of saveTaskPosition, with the stable ids already looked up.
    bool updatePosition(const QString& taskId, const QUuid& columnId, qint64 position,
                        const std::optional<QUuid>& swimLaneId, const std::optional<QString>& stableColumnId,
                        const std::optional<QString>& stableSwimLaneId);
    // The order key of a card entering the cell at `index`; renumbers the
    // cell first when its neighbours there are too close. Joins the caller's
    // transaction when it holds one. Absent when the cell could not be read
    // or renumbered: the card is not placed then.
    std::optional<qint64> insertionPosition(const QUuid& columnId, const std::optional<QUuid>& swimLaneId,
                                            qint64 index);
    // Renumbers one cell to 0, 1024, 2048, ... in its current order; false
    // when the cell could not be read or a row not written.
    bool reindexColumn(const QUuid& columnId, const std::optional<QUuid>& swimLaneId);

    // Places the tasks at the end of one cell, in the given order, in one
    // transaction: each where saveTaskPosition() at the cell's count puts a
    // task that has no row, one after another. A task that has a row keeps
    // it. Answers the ids placed, or nothing when the cell could not be read
    // or a row not written; nothing is written then.
    std::optional<QStringList> appendToCell(const QStringList& taskIds, const QUuid& columnId,
                                            const std::optional<QUuid>& swimLaneId);

    // All rows in one transaction; the first failure rolls the batch back.
    bool batchSavePositions(const QList<PersistentTaskPosition>& positions,
                            PositionRepository::StoredBlock block = PositionRepository::StoredBlock::overwrite);

    DbResult<std::optional<PersistentTaskPosition>> loadPosition(const QString& taskId);
    // Every row, in place order. A read when nothing in the database has
    // changed since the last whole read (of this connection or another
    // program's) answers that read's rows again without reading them.
    DbResult<QList<PersistentTaskPosition>> loadAllPositions();
    // The same read, beside the work queued on the executor after it: it
    // sees every write queued before the call and none queued after.
    QFuture<DbResult<QList<PersistentTaskPosition>>> loadAllPositionsAlongside();
    // Lets go of the last whole read (the connection is opened anew).
    void forgetWholeRead();
    DbResult<QList<PersistentTaskPosition>> loadPositions(const QUuid& columnId, const std::optional<QUuid>& swimLaneId);
    // How many rows loadPositions() gives, counted without reading them.
    DbResult<qint64> countPositions(const QUuid& columnId, const std::optional<QUuid>& swimLaneId);
    // How many stored places name each column id, without reading the places.
    DbResult<QHash<QUuid, qint64>> countPositionsByColumn();
    // The same count, answered once the database's thread gets to it.
    QFuture<DbResult<QHash<QUuid, qint64>>> countPositionsByColumnLater();
    bool deletePosition(const QString& taskId);
    bool deleteColumnPositions(const QUuid& columnId);

    // The stable ids of a column and lane in the stored board configuration
    // (absent when it is not there), or a failure when it could not be read.
    DbResult<std::optional<QString>> findStableColumnId(const QUuid& columnId);
    DbResult<std::optional<QString>> findStableSwimLaneId(const std::optional<QUuid>& swimLaneId);
    // The same, taking a failed read as absent.
    std::optional<QString> stableColumnId(const QUuid& columnId);
    std::optional<QString> stableSwimLaneId(const std::optional<QUuid>& swimLaneId);

private:
    bool superseding(bool written, const QSet<QString>& taskIds);
    // Keeps the rows of a whole read made when the database stood at `stamp`.
    void keepWholeRead(const DatabaseStamp& stamp, const QList<PersistentTaskPosition>& rows);

    PositionRepository m_repository;
    PersistenceManager* m_manager;
    // The last whole read and the database's stamp taken before it (the
    // reader's thread writes it too).
    std::mutex m_wholeReadMutex;
    DatabaseStamp m_wholeReadStamp;
    QList<PersistentTaskPosition> m_wholeRead;
};
