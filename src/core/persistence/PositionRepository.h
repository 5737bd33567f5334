#pragma once

#include "core/persistence/DbResult.h"
#include "core/persistence/PersistentTaskPosition.h"
#include "core/persistence/Repository.h"
#include "core/services/Loggable.h"

#include <QFuture>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

// The SQL of the taskPositions table. Runs on the caller's thread, which is
// always the database executor.
class PositionRepository : public Repository, public Loggable<PositionRepository> {
public:
    using Repository::Repository;

    // How an upsert treats the block of a row that already exists.
    enum class StoredBlock { overwrite, keep };

    bool insert(const PersistentTaskPosition& position);
    bool update(const PersistentTaskPosition& position);
    // Inserts, or replaces the row of the same id; answers whether a row changed.
    bool upsert(const PersistentTaskPosition& position, StoredBlock block = StoredBlock::overwrite);
    // Upserts every row with one prepared statement; stops at the first row
    // that fails or changes nothing and answers its id.
    std::optional<QString> upsertAll(const QList<PersistentTaskPosition>& positions, StoredBlock block);
    // Inserts `row` once for each of `taskIds`, in order, leaving out an id
    // that has a row already, with one prepared statement: the rows inserted
    // take the positions `first`, `first + step`, ... Answers the ids
    // inserted, or nothing when a row could not be written.
    std::optional<QStringList> insertNew(const QStringList& taskIds, PersistentTaskPosition row, qint64 first,
                                         qint64 step);
    DbResult<std::optional<PersistentTaskPosition>> findById(const QString& taskId);
    // Every row, by column id text, then position.
    DbResult<QList<PersistentTaskPosition>> findAll();
    // The same read beside the executor's work (see PersistenceManager::readAlongside);
    // `read`, when given, is shown the rows of a read that succeeded.
    QFuture<DbResult<QList<PersistentTaskPosition>>> findAllAlongside(
        const std::function<void(const QList<PersistentTaskPosition>&)>& read = {});
    // How many rows name each column, counted in the database; rows that
    // findAll() leaves out are not counted.
    DbResult<QHash<QUuid, qint64>> countByColumn();
    // The rows of one cell by position, selected by stable ids when known.
    DbResult<QList<PersistentTaskPosition>> findAll(const QUuid& columnId, const std::optional<QUuid>& swimLaneId);
    // How many rows findAll(columnId, swimLaneId) gives, counted in the database.
    DbResult<qint64> countCell(const QUuid& columnId, const std::optional<QUuid>& swimLaneId);
    // The positions of `take` of the rows findAll(columnId, swimLaneId)
    // gives, from the `skip`th on, counted from the cell's first row or
    // backwards from its last; nothing else of the rows is read.
    enum class From { first, last };
    DbResult<QList<qint64>> cellPositions(const QUuid& columnId, const std::optional<QUuid>& swimLaneId, From from,
                                          qint64 skip, qint64 take);

    // "plaintext", "reminders" or "omnifocus", by exact id prefix.
    static QString taskSource(const QString& taskId);

private:
    // What the rows of a whole table's read made of their repeated values
    // (the first few distinct ones of each: a board has few columns and
    // lanes): a later row with the same bytes shares it, in whatever order
    // the rows come.
    struct RepeatedValues {
        static constexpr qsizetype kept = 16;
        class Uuid {
        public:
            std::optional<QUuid> uuid(QByteArrayView bytes);

        private:
            QList<std::pair<QByteArray, std::optional<QUuid>>> m_seen;
        };
        class Text {
        public:
            std::optional<QString> text(QByteArrayView bytes);

        private:
            QList<std::pair<QByteArray, QString>> m_seen;
        };
        Uuid column, lane;
        Text stableColumn, stableLane;
    };

    // The condition that selects one cell's rows (by stable ids when the
    // configuration knows them), with its values.
    struct CellCondition {
        QString where;
        QVariantList binds;
    };
    DbResult<CellCondition> cellCondition(const QUuid& columnId, const std::optional<QUuid>& swimLaneId);
    // The same, narrowed to the rows findAll(columnId, swimLaneId) keeps of
    // what that condition selects.
    DbResult<CellCondition> keptCellCondition(const QUuid& columnId, const std::optional<QUuid>& swimLaneId);

    static const QString& upsertSql(StoredBlock block);
    static std::optional<PersistentTaskPosition> parsePosition(sqlite3_stmt* statement);
    static std::optional<PersistentTaskPosition> parseRepeatedPosition(sqlite3_stmt* statement,
                                                                       RepeatedValues* repeated);
    static std::function<std::optional<PersistentTaskPosition>(sqlite3_stmt*)> wholeTableReader();
};
