/*
 * Stores each task's place on the board as a row of taskPositions and reads the places back, as a
 * whole table, by id or for one cell. A write of at least one row first asks the manager whether
 * stored places may change, then binds the ten values that values() lays out in one fixed order.
 * Row reads share selectColumns and one parser that takes columns by index, so the two must change
 * together. Whole-table reads add a memory of repeated ids and sort in memory afterwards. Cell
 * reads pick their condition from the board configuration, and counts and pages narrow it in SQL
 * to match what the row parser would keep.
 */
#include "core/persistence/PositionRepository.h"

#include "core/model/UuidText.h"
#include "core/persistence/DatabaseSchema.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/ReferenceDate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// The order is a contract with parseRepeatedPosition(), which takes columns 0 to 8 by index. The
// closing newline lets a caller append its WHERE clause directly.
const QString selectColumns = QStringLiteral(
    "SELECT id, columnId, position, lastUpdated, stableColumnId, swimLaneId,\n"
    "       stableSwimLaneId, isBlocked, blockReason\n"
    "FROM taskPositions\n");

// The whole table is read in its stored order and put in place order after:
// sorting every row in SQLite, a copy of each row made and read back, costs
// a large board nearly as much as the read itself.
// The rows by column, as the column ids' upper-case text sorts, then by
// position; rows alike in both keep their order.
void inPlaceOrder(QList<PersistentTaskPosition>& rows) {
    // Arrays compare element by element and the bytes are unsigned, so the first differing byte
    // decides the column order. The position matters only between rows of the same column.
    struct Key {
        std::array<uchar, 16> column;
        qint64 position;
        bool operator<(const Key& other) const {
            return column != other.column ? column < other.column : position < other.position;
        }
    };
    // keys[i] belongs to rows[i] until the end, which is what lets the sort work on indices alone.
    std::vector<Key> keys;
    keys.reserve(std::size_t(rows.size()));
    for (const PersistentTaskPosition& row : std::as_const(rows)) {
        // Big-endian bytes sort as the upper-case hexadecimal text does.
        const QUuid& id = row.columnId;
        Key key{{}, row.position};
        // Writes the low bytes of the value, highest first, whatever the machine's own byte order:
        // put(4, 0x1234, 2) sets byte 4 to 0x12 and byte 5 to 0x34.
        const auto put = [&key](std::size_t at, quint64 value, std::size_t bytes) {
            for (std::size_t i = 0; i < bytes; ++i) key.column[at + i] = uchar(value >> (8 * (bytes - 1 - i)));
        };
        put(0, id.data1, 4);
        put(4, id.data2, 2);
        put(6, id.data3, 2);
        // The last eight bytes of a QUuid are an array already in text order, so they need no
        // shifting. The three calls above filled bytes 0 to 7.
        std::memcpy(key.column.data() + 8, id.data4, 8);
        keys.push_back(key);
    }
    // A table already in order is left as it is, with no row moved.
    if (std::is_sorted(keys.cbegin(), keys.cend())) return;
    // Indices are sorted in place of the rows, so each row moves only once. Keys (B,2), (A,5),
    // (A,1) give the order 2, 1, 0.
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // The sort must be stable: rows equal in column and position would otherwise come out in an
    // arbitrary order.
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
    QList<PersistentTaskPosition> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once in the order, so no row is moved from twice.
    for (const qsizetype at : order) sorted.append(std::move(rows[at]));
    rows = std::move(sorted);
}

// How many rows a read of the whole table gives, for its list to be sized once.
constexpr const char* countAll = "SELECT COUNT(*) FROM taskPositions";

// Ten values in the column order of the INSERT statements. update() relies on the id being first,
// and insertNew() overwrites places 0, 1, 2, 5 and 9 by number, so a new or moved column means
// changing those too. The last value is derived from the id, not taken from the position.
QVariantList values(const PersistentTaskPosition& p) {
    return {p.id,
            p.columnId,
            QVariant::fromValue(p.position),
            ReferenceDate::secondsSinceReference(p.lastUpdated),
            PersistenceManager::param(p.stableColumnId),
            PersistenceManager::param(p.swimLaneId),
            PersistenceManager::param(p.stableSwimLaneId),
            p.isBlocked,
            PersistenceManager::param(p.blockReason),
            PositionRepository::taskSource(p.id)};
}

}  // namespace

// The source follows from the id's prefix alone. An id with neither prefix counts as "omnifocus",
// so a new kind of task needs its own test ahead of the last line.
QString PositionRepository::taskSource(const QString& taskId) {
    if (taskId.startsWith(QLatin1String(DatabaseSchema::plainTextPrefix))) return QStringLiteral("plaintext");
    if (taskId.startsWith(QLatin1String(DatabaseSchema::remindersPrefix))) return QStringLiteral("reminders");
    return QStringLiteral("omnifocus");
}

// There is no conflict clause, so an id already in the table makes the statement fail and leaves
// the stored row alone. Use upsert() where the row may exist.
bool PositionRepository::insert(const PersistentTaskPosition& p) {
    if (!manager()->mayChangeStoredPlaces(QStringLiteral("Storing the position of task ") + p.id)) return false;
    const auto count = manager()->executeSQLWithRowCount(
        QStringLiteral("INSERT INTO taskPositions (id, columnId, position, lastUpdated, stableColumnId,\n"
                       "                           swimLaneId, stableSwimLaneId, isBlocked, blockReason, taskSource)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        values(p));
    return count && *count >= 1;
}

// Changes an existing row only: when no row has the id, nothing is written and the answer is
// false.
bool PositionRepository::update(const PersistentTaskPosition& p) {
    if (!manager()->mayChangeStoredPlaces(QStringLiteral("Storing the position of task ") + p.id)) return false;
    // values() begins with the id, as the INSERT wants it, but here the nine SET columns come
    // first and the id fills the tenth placeholder, in the WHERE clause.
    QVariantList parameters = values(p);
    parameters.append(parameters.takeFirst());  // the id goes last
    const auto count = manager()->executeSQLWithRowCount(
        QStringLiteral("UPDATE taskPositions\n"
                       "SET columnId = ?, position = ?, lastUpdated = ?, stableColumnId = ?,\n"
                       "    swimLaneId = ?, stableSwimLaneId = ?, isBlocked = ?, blockReason = ?, taskSource = ?\n"
                       "WHERE id = ?"),
        parameters);
    return count && *count >= 1;
}

// Both forms take the same ten values, so callers bind alike. They differ only when the row
// exists: with StoredBlock::keep a new row still gets the block given, while a stored one keeps
// its own. The texts are static, so the returned reference stays valid.
const QString& PositionRepository::upsertSql(StoredBlock block) {
    static const QString head = QStringLiteral(
        "INSERT INTO taskPositions(id, columnId, position, lastUpdated, stableColumnId, swimLaneId, stableSwimLaneId, "
        "isBlocked, blockReason, taskSource)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT(id) DO UPDATE SET\n"
        "    columnId = excluded.columnId,\n"
        "    position = excluded.position,\n"
        "    lastUpdated = excluded.lastUpdated,\n"
        "    stableColumnId = excluded.stableColumnId,\n"
        "    swimLaneId = excluded.swimLaneId,\n"
        "    stableSwimLaneId = excluded.stableSwimLaneId,\n");
    static const QString overwriting = head + QStringLiteral(
                                                  "    isBlocked = excluded.isBlocked,\n"
                                                  "    blockReason = excluded.blockReason,\n"
                                                  "    taskSource = excluded.taskSource");
    // A card's place changes; its block is the user's and stays as stored.
    static const QString keeping = head + QStringLiteral("    taskSource = excluded.taskSource");
    return block == StoredBlock::keep ? keeping : overwriting;
}

bool PositionRepository::upsert(const PersistentTaskPosition& p, StoredBlock block) {
    if (!manager()->mayChangeStoredPlaces(QStringLiteral("Storing the position of task ") + p.id)) return false;
    const auto count = manager()->executeSQLWithRowCount(upsertSql(block), values(p));
    return count && *count >= 1;
}

// Answers the id of the first position that could not be stored, and nullopt when all were; in
// insertNew() nullopt means failure instead. Writing stops at the first failure, and no
// transaction is opened here, so a caller that needs all or nothing has to provide one.
std::optional<QString> PositionRepository::upsertAll(const QList<PersistentTaskPosition>& positions,
                                                     StoredBlock block) {
    // When the change is refused nothing has been written, so the first id is the one that failed.
    // An empty list skips the question, as it has no first id to answer.
    if (!positions.isEmpty() &&
        !manager()->mayChangeStoredPlaces(QStringLiteral("Storing %1 task positions").arg(positions.size())))
        return positions.first().id;
    PersistenceManager::PreparedStatement statement(manager(), upsertSql(block));
    for (const PersistentTaskPosition& p : positions) {
        const auto count = statement.execute(values(p));
        if (!count || *count < 1) return p.id;
    }
    return std::nullopt;
}

// Gives new tasks consecutive places in one cell, leaves tasks that already have a row untouched,
// and answers the ids really inserted. With ids a, b, c, where b is stored, first 1000 and step
// 10, a gets 1000, c gets 1010 and the answer is a, c. On a failed statement the answer is
// nullopt, even if earlier ids went in.
std::optional<QStringList> PositionRepository::insertNew(const QStringList& taskIds, PersistentTaskPosition row,
                                                        qint64 first, qint64 step) {
    if (taskIds.isEmpty()) return QStringList();
    if (!manager()->mayChangeStoredPlaces(QStringLiteral("Storing %1 task positions").arg(taskIds.size())))
        return std::nullopt;
    PersistenceManager::PreparedStatement statement(
        manager(), QStringLiteral("INSERT INTO taskPositions (id, columnId, position, lastUpdated, stableColumnId,\n"
                                  "    swimLaneId, stableSwimLaneId, isBlocked, blockReason, taskSource)\n"
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                                  "ON CONFLICT(id) DO NOTHING"));
    // What every row shares is put together once, its ids as the text
    // binding them would make; per row only the id, the position and the
    // source change.
    row.id = taskIds.first();
    QVariantList parameters = values(row);
    parameters[1] = uuidText(row.columnId);
    if (row.swimLaneId) parameters[5] = uuidText(*row.swimLaneId);
    QStringList inserted;
    qint64 position = first;
    for (const QString& id : taskIds) {
        // These are the places of id, position and source in values(). The rest stays as set
        // above, so the whole batch shares one lastUpdated.
        parameters[0] = id;
        parameters[2] = QVariant::fromValue(position);
        parameters[9] = taskSource(id);
        const auto count = statement.execute(parameters);
        if (!count) return std::nullopt;
        // No row written means the id was there already, perhaps from earlier in this same list.
        // The position is not advanced, so skipped ids leave no gap.
        if (*count < 1) continue;
        inserted.append(id);
        position += step;
    }
    return inserted;
}

// The same parse with no memory of earlier values, for reads of one row or one cell.
std::optional<PersistentTaskPosition> PositionRepository::parsePosition(sqlite3_stmt* s) {
    return parseRepeatedPosition(s, nullptr);
}

// Turns the current row into a position, or nullopt when the row has no usable id or column. With
// a memory given, repeated ids are looked up there instead of being converted again; the result is
// the same either way. The block flag counts only when stored as 1.
std::optional<PersistentTaskPosition> PositionRepository::parseRepeatedPosition(sqlite3_stmt* s,
                                                                              RepeatedValues* repeated) {
    const auto id = PersistenceManager::columnText(s, 0);
    // The UUIDs are read from the stored bytes; text is made only for a warning.
    const QByteArrayView columnBytes = PersistenceManager::columnBytes(s, 1);
    // A missing id or column drops the row silently; only a column id that is present but
    // unreadable is logged.
    if (!id || columnBytes.isNull()) return std::nullopt;
    const auto columnId = repeated ? repeated->column.uuid(columnBytes) : parseUuidUtf8(columnBytes);
    if (!columnId) {
        warning(QStringLiteral("Invalid column UUID in database: ") + QString::fromUtf8(columnBytes));
        return std::nullopt;
    }
    // Unlike the column, a lane that does not parse does not cost the row: it is read as having no
    // lane.
    std::optional<QUuid> lane;
    if (const QByteArrayView bytes = PersistenceManager::columnBytes(s, 5); !bytes.isNull())
        lane = repeated ? repeated->lane.uuid(bytes) : parseUuidUtf8(bytes);
    std::optional<QString> blockReason = PersistenceManager::columnText(s, 8);
    // An empty reason reads the same as none, so callers have one case to test.
    if (blockReason && blockReason->isEmpty()) blockReason.reset();
    // The member pointer picks which memory to use, so stable column ids and stable lane ids each
    // keep their own list.
    const auto text = [s, repeated](int column, RepeatedValues::Text RepeatedValues::*kept) {
        return repeated ? (repeated->*kept).text(PersistenceManager::columnBytes(s, column))
                        : PersistenceManager::columnText(s, column);
    };
    // Every field is given, so the default time stamp is never worked out.
    return PersistentTaskPosition{*id,
                                  *columnId,
                                  sqlite3_column_int64(s, 2),
                                  ReferenceDate::dateFromReferenceSeconds(sqlite3_column_double(s, 3)),
                                  text(4, &RepeatedValues::stableColumn),
                                  lane,
                                  text(6, &RepeatedValues::stableLane),
                                  sqlite3_column_int64(s, 7) == 1,
                                  std::move(blockReason)};
}

// Tells a failed read from a missing row: failure in the first case, an empty optional in the
// second. A row that does not parse also answers as missing.
DbResult<std::optional<PersistentTaskPosition>> PositionRepository::findById(const QString& taskId) {
    const auto rows = manager()->query<PersistentTaskPosition>(selectColumns + QStringLiteral("WHERE id = ?"), {taskId},
                                                               &PositionRepository::parsePosition);
    if (rows.failed()) return DbResult<std::optional<PersistentTaskPosition>>::failure();
    if (rows.value().isEmpty()) return std::optional<PersistentTaskPosition>();
    return std::optional<PersistentTaskPosition>(rows.value().first());
}

DbResult<QList<PersistentTaskPosition>> PositionRepository::findAll() {
    // The count also covers rows the parser drops, so it can exceed the number of rows returned.
    DbResult<QList<PersistentTaskPosition>> rows =
        manager()->query<PersistentTaskPosition>(selectColumns, {}, wholeTableReader(), countAll);
    if (rows.ok()) inPlaceOrder(rows.value());
    return rows;
}

// The callback sees the rows after they are put in order, and may be empty. It is captured by
// copy, since the caller's function object may be gone by the time the rows arrive.
QFuture<DbResult<QList<PersistentTaskPosition>>> PositionRepository::findAllAlongside(
    const std::function<void(const QList<PersistentTaskPosition>&)>& read) {
    return manager()->readAlongside<PersistentTaskPosition>(
        selectColumns, wholeTableReader(), countAll, [read](QList<PersistentTaskPosition>& rows) {
            inPlaceOrder(rows);
            if (read) read(rows);
        });
}

// Copies of a std::function must share one memory, hence the shared pointer. The memory changes
// with each row and has no lock, so one reader must not serve two reads at the same time.
std::function<std::optional<PersistentTaskPosition>(sqlite3_stmt*)> PositionRepository::wholeTableReader() {
    // Each read has its own: the columns and lanes repeat within one table.
    auto repeated = std::make_shared<RepeatedValues>();
    return [repeated](sqlite3_stmt* s) { return parseRepeatedPosition(s, repeated.get()); };
}

// Counts per column the rows findAll() would return, without building them. A column with no rows
// has no entry in the hash.
DbResult<QHash<QUuid, qint64>> PositionRepository::countByColumn() {
    using Count = std::pair<QUuid, qint64>;
    const auto rows = manager()->query<Count>(
        QStringLiteral("SELECT columnId, COUNT(*) FROM taskPositions WHERE id IS NOT NULL GROUP BY columnId"), {},
        [](sqlite3_stmt* s) -> std::optional<Count> {
            const QByteArrayView columnBytes = PersistenceManager::columnBytes(s, 0);
            // Rows without a column id form a group of their own, dropped silently as the row
            // parser does.
            if (columnBytes.isNull()) return std::nullopt;
            const qint64 count = sqlite3_column_int64(s, 1);
            const auto columnId = parseUuidUtf8(columnBytes);
            if (!columnId) {
                // One line per row, as a read of the rows themselves gives.
                for (qint64 i = 0; i < count; ++i)
                    warning(QStringLiteral("Invalid column UUID in database: ") + QString::fromUtf8(columnBytes));
                return std::nullopt;
            }
            return Count{*columnId, count};
        });
    if (rows.failed()) return DbResult<QHash<QUuid, qint64>>::failure();
    QHash<QUuid, qint64> counts;
    // SQLite groups by the stored value, so one UUID written in upper and in lower case arrives as
    // two groups. Adding them up matters: 3 rows of one and 2 of the other give 5, where assigning
    // would keep only the last.
    for (const Count& row : rows.value()) counts[row.first] += row.second;
    return counts;
}

// Chooses how a cell is looked up. Stable ids are used when the configuration gives one for
// everything asked for; otherwise the UUIDs are. Without a lane the condition covers the whole
// column, in whatever lane its rows lie.
DbResult<PositionRepository::CellCondition> PositionRepository::cellCondition(const QUuid& columnId,
                                                                            const std::optional<QUuid>& swimLaneId) {
    PersistenceManager* m = manager();
    // Which form finds the cell depends on the configuration: when it cannot
    // be read, neither can the cell.
    const auto columnsRead = m->loadBoardConfiguration();
    if (columnsRead.failed()) return DbResult<CellCondition>::failure();
    // Stays empty when no columns are stored or this one is not among them, which leads to the
    // look-up by UUID below.
    std::optional<QString> stableColumnId;
    if (const auto& columns = columnsRead.value()) {
        for (const Column& c : *columns)
            if (c.id == columnId) {
                stableColumnId = c.stableId;
                break;
            }
    }
    std::optional<QString> stableLaneId;
    if (swimLaneId) {
        const auto lanesRead = m->loadSwimLaneConfiguration();
        if (lanesRead.failed()) return DbResult<CellCondition>::failure();
        if (const auto& lanes = lanesRead.value()) {
            for (const SwimLane& l : *lanes)
                if (l.id == *swimLaneId) {
                    stableLaneId = l.stableId;
                    break;
                }
        }
    }
    // Both stable ids are needed here. If only one is known, the lane case further down matches
    // both column and lane by UUID; the two kinds are not mixed.
    if (stableColumnId && swimLaneId && stableLaneId)
        return CellCondition{QStringLiteral("WHERE stableColumnId = ? AND stableSwimLaneId = ?"),
                             {*stableColumnId, *stableLaneId}};
    if (stableColumnId && !swimLaneId) return CellCondition{QStringLiteral("WHERE stableColumnId = ?"), {*stableColumnId}};
    if (swimLaneId)
        return CellCondition{QStringLiteral("WHERE columnId = ? AND swimLaneId = ?"), {columnId, *swimLaneId}};
    return CellCondition{QStringLiteral("WHERE columnId = ?"), {columnId}};
}

// Reads one cell ordered by position. An absent lane means the whole column, not the rows without
// a lane.
DbResult<QList<PersistentTaskPosition>> PositionRepository::findAll(const QUuid& columnId,
                                                                    const std::optional<QUuid>& swimLaneId) {
    const auto condition = cellCondition(columnId, swimLaneId);
    if (condition.failed()) return DbResult<QList<PersistentTaskPosition>>::failure();
    DbResult<QList<PersistentTaskPosition>> rows = manager()->query<PersistentTaskPosition>(
        selectColumns + condition.value().where + QStringLiteral("\nORDER BY position"), condition.value().binds,
        &PositionRepository::parsePosition);
    // A row matched by its stable lane id may still hold another lane UUID, or one that does not
    // parse. Only rows whose parsed lane equals the one asked for are kept, and
    // keptCellCondition() has to mirror this test.
    if (rows.failed() || !swimLaneId) return rows;
    QList<PersistentTaskPosition> inLane;
    for (const auto& p : rows.value())
        if (p.swimLaneId == swimLaneId) inLane.append(p);
    return inLane;
}

// Narrows the cell's condition until SQL selects the rows findAll() would return, so that counting
// and paging can be done in the database. A change to the parser's tests or to that lane filter
// must be repeated here.
DbResult<PositionRepository::CellCondition> PositionRepository::keptCellCondition(
    const QUuid& columnId, const std::optional<QUuid>& swimLaneId) {
    DbResult<CellCondition> condition = cellCondition(columnId, swimLaneId);
    if (condition.failed()) return condition;
    // What parsePosition() takes, in SQL: an id, and a column id in the
    // canonical form in either case (a row found by stable ids may hold any
    // text there). Then the lane filter of findAll(): the lane's id in that
    // form (NOCASE folds ASCII letters only), whether stored as text or bytes.
    // The ids' own upper-case text is tried first: most rows hold it, and
    // matching the pattern row by row costs more than the rest of the read.
    static const QString canonicalUuid = [] {
        // Builds 36 places, with dashes after 8, 12, 16 and 20 digits. GLOB must match the whole
        // value, so longer text fails, and it is case-sensitive, so both cases are listed.
        QString pattern;
        for (int i = 0; i < 36; ++i)
            pattern += i == 8 || i == 13 || i == 18 || i == 23 ? QStringLiteral("-") : QStringLiteral("[0-9A-Fa-f]");
        return pattern;
    }();
    CellCondition& kept = condition.value();
    // The brackets around the OR are needed: AND binds tighter, and without them any row with a
    // well-formed column id would match, whatever its cell.
    kept.where += QStringLiteral("\n  AND id IS NOT NULL AND (columnId = ? OR columnId GLOB '") + canonicalUuid +
                  QStringLiteral("')");
    // Binds follow the placeholders from left to right: the cell's own, then the column, then the
    // lane twice. A lane cell therefore has five, and cellPositions() adds its two after them.
    kept.binds.append(columnId);
    if (swimLaneId) {
        kept.where += QStringLiteral("\n  AND (swimLaneId = ? OR CAST(swimLaneId AS TEXT) = ? COLLATE NOCASE)");
        kept.binds << *swimLaneId << *swimLaneId;
    }
    return condition;
}

// Equals the size of findAll() for the same cell, with no rows built.
DbResult<qint64> PositionRepository::countCell(const QUuid& columnId, const std::optional<QUuid>& swimLaneId) {
    const auto condition = keptCellCondition(columnId, swimLaneId);
    if (condition.failed()) return DbResult<qint64>::failure();
    const auto counted = manager()->query<qint64>(
        QStringLiteral("SELECT COUNT(*) FROM taskPositions\n") + condition.value().where, condition.value().binds,
        [](sqlite3_stmt* s) -> std::optional<qint64> { return sqlite3_column_int64(s, 0); });
    // COUNT(*) gives exactly one row even for an empty cell, so any other number is treated as a
    // failed read, not as zero.
    if (counted.failed() || counted.value().size() != 1) return DbResult<qint64>::failure();
    return counted.value().first();
}

// Answers a page of the cell's positions, counted from either end. For positions 10, 20, 30, 40
// with skip 1 and take 2, From::first gives 20, 30 and the other end gives 30, 20: the page comes
// in the order it was read, not turned back to ascending.
DbResult<QList<qint64>> PositionRepository::cellPositions(const QUuid& columnId, const std::optional<QUuid>& swimLaneId,
                                                          From from, qint64 skip, qint64 take) {
    const auto condition = keptCellCondition(columnId, swimLaneId);
    if (condition.failed()) return DbResult<QList<qint64>>::failure();
    QVariantList binds = condition.value().binds;
    // The take comes before the skip because LIMIT precedes OFFSET in the statement.
    binds << QVariant::fromValue(take) << QVariant::fromValue(skip);
    // Ordered as findAll() orders the cell; rows of equal position differ in
    // nothing read here.
    return manager()->query<qint64>(
        QStringLiteral("SELECT position FROM taskPositions\n") + condition.value().where +
            (from == From::first ? QStringLiteral("\nORDER BY position") : QStringLiteral("\nORDER BY position DESC")) +
            QStringLiteral("\nLIMIT ? OFFSET ?"),
        binds, [](sqlite3_stmt* s) -> std::optional<qint64> { return sqlite3_column_int64(s, 0); });
}

// A linear search through the few values remembered. Bytes that do not parse are remembered too,
// so a bad id is parsed once, though the caller still logs it for each row.
std::optional<QUuid> PositionRepository::RepeatedValues::Uuid::uuid(QByteArrayView bytes) {
    for (const auto& [seen, uuid] : std::as_const(m_seen))
        if (bytes == QByteArrayView(seen)) return uuid;
    std::optional<QUuid> uuid = parseUuidUtf8(bytes);
    // The bytes belong to SQLite and last only as long as the current row, so a copy is stored.
    // Once the list is full nothing is replaced; later new values are simply parsed each time.
    if (m_seen.size() < kept) m_seen.append({bytes.toByteArray(), uuid});
    return uuid;
}

std::optional<QString> PositionRepository::RepeatedValues::Text::text(QByteArrayView bytes) {
    // This test must come before the search: a null view compares equal to an empty one, so a NULL
    // column could otherwise answer a remembered empty text.
    if (bytes.isNull()) return std::nullopt;
    for (const auto& [seen, text] : std::as_const(m_seen))
        if (bytes == QByteArrayView(seen)) return text;
    QString text = QString::fromUtf8(bytes);
    // QString shares its data between copies, so rows answered from this list hold one text
    // between them instead of one each.
    if (m_seen.size() < kept) m_seen.append({bytes.toByteArray(), text});
    return text;
}
