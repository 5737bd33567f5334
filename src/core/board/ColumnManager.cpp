/*
 * Keeps the board's ordered list of columns in memory and in step with the stored configuration.
 * Loading takes the saved list if there is one, otherwise rebuilds columns from the task positions
 * that name them, and falls back to the default columns when there are none or they cannot be
 * read. Stable ids, texts split at underscores, carry the type, name and order that the rebuild
 * needs. Edits work on a copy of the list, place a column beside others of its type, renumber the
 * copy and store it. Adding and removing only return the new list, while updating also publishes
 * it through setColumns.
 */
#include "core/board/ColumnManager.h"

#include "core/model/UuidText.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "platform/ContextContinuation.h"

#include <QMap>

#include <algorithm>

namespace {
// These texts are compared with stable ids already in the store, so changing one would leave
// existing default columns unrecognised. Each type has two accepted spellings; the rebuild writes
// only the queue, active and completed ones for columns it adds.
const QString kDefaultQueue = QStringLiteral("default_queue");
const QString kDefaultTodo = QStringLiteral("default_todo");
const QString kDefaultActive = QStringLiteral("default_active");
const QString kDefaultDoing = QStringLiteral("default_doing");
const QString kDefaultCompleted = QStringLiteral("default_completed");
const QString kDefaultDone = QStringLiteral("default_done");

// Empty pieces are dropped, so "queue__1" gives two pieces and "_" gives none; callers must handle
// an empty list before taking the first or last piece.
QStringList stablePieces(const QString& text) { return text.split(QLatin1Char('_'), Qt::SkipEmptyParts); }

// A decimal integer with an optional sign and nothing else.
std::optional<qint64> strictInteger(const QString& piece) {
    if (piece.isEmpty()) return std::nullopt;
    int start = (piece.at(0) == QLatin1Char('+') || piece.at(0) == QLatin1Char('-')) ? 1 : 0;
    if (start == piece.size()) return std::nullopt;
    // toLongLong alone would accept surrounding white space, so each character is checked first. A
    // number too large for 64 bits passes this loop and is turned away by the ok flag below.
    for (int i = start; i < piece.size(); ++i)
        if (piece.at(i) < QLatin1Char('0') || piece.at(i) > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Only active columns get a work limit, five per swimlane. The position is not set here; it comes
// from updatePositions once the list is complete.
Column makeColumn(const QUuid& id, const QString& name, ColumnType type, const std::optional<QString>& stableId) {
    Column c;
    c.id = id;
    c.name = name;
    c.type = type;
    c.wipLimit = type == ColumnType::active ? std::optional<qint64>(5) : std::nullopt;
    c.wipLimitType = WIPLimitType::swimlane;
    c.stableId = stableId;
    return c;
}

// The text of p + 1 without overflow at the largest integer.
QString nextNumberText(qint64 p) {
    if (p == std::numeric_limits<qint64>::max()) return QStringLiteral("9223372036854775808");
    return QString::number(p + 1);
}
}  // namespace

// The list is loaded during construction, so the signals sent by this first load reach nobody who
// connects later; such users must read the current list themselves.
ColumnManager::ColumnManager(PersistenceManager& persistenceManager, QObject* parent)
    : QObject(parent), m_persistenceManager(persistenceManager) {
    loadColumns();
}

QFuture<void> ColumnManager::checkStoredPlaces() {
    // The flag is cleared before counting begins, so the check runs at most once per load of a
    // saved list. A count that fails is not repeated until loadColumns sets the flag again.
    if (!std::exchange(m_storedPlacesUnchecked, false)) return QtFuture::makeReadyFuture();
    PositionService& positions = m_persistenceManager.positionService();
    return thenIn(positions.countPositionsByColumnLater(), this,
                  [this](QFuture<DbResult<QHash<QUuid, qint64>>> counted) {
                      try {
                          const DbResult<QHash<QUuid, qint64>> referenced = counted.result();
                          if (!referenced.failed()) reportOrphanedPlaces(referenced.value());
                      } catch (...) {
                          // The database closed meanwhile: nothing to tell.
                      }
                  });
}

// Only writes to the log; neither the columns nor the stored places change. The comparison uses
// the list as it is when the count arrives, which may differ from the one present when counting
// started.
void ColumnManager::reportOrphanedPlaces(const QHash<QUuid, qint64>& referenced) {
    QSet<QUuid> savedIds;
    for (const Column& c : m_columns) savedIds.insert(c.id);
    QList<QUuid> orphaned;
    for (auto it = referenced.cbegin(); it != referenced.cend(); ++it)
        if (!savedIds.contains(it.key())) orphaned.append(it.key());
    if (orphaned.isEmpty()) {
        debug(QStringLiteral("Loaded %1 columns from persistence - all column references valid").arg(m_columns.size()));
        return;
    }
    // Hash order can differ between runs, so the ids are sorted by text to keep the log
    // comparable.
    std::sort(orphaned.begin(), orphaned.end(),
              [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
    warning(QStringLiteral("⚠️ Found orphaned task positions referencing unknown columns!"));
    warning(QStringLiteral("   Columns table has: %1 columns").arg(savedIds.size()));
    warning(QStringLiteral("   Task positions reference: %1 column IDs").arg(referenced.size()));
    warning(QStringLiteral("   Orphaned column IDs (in taskPositions but not in columns table):"));
    for (const QUuid& id : orphaned)
        warning(QStringLiteral("     - %1 (%2 tasks)").arg(uuidText(id), logging::argText(referenced.value(id))));
    warning(QStringLiteral("   Using columns from database table (source of truth)"));
    warning(QStringLiteral("   Note: Tasks in orphaned columns will need to be repositioned"));
}

// Swaps the list in memory between the two signals, so listeners to willChange still see the old
// columns and listeners to columnsChanged the new ones. It neither stores nor renumbers, which is
// left to the caller.
void ColumnManager::setColumns(const QList<Column>& columns) {
    emit willChange();
    m_columns = columns;
    emit columnsChanged();
}

void ColumnManager::loadColumns() {
    debug(QStringLiteral("Loading columns from persistence - preserving column identities"));
    const DbResult<std::optional<QList<Column>>> saved = m_persistenceManager.loadBoardConfiguration();
    // A saved list that is empty counts as no saved list and goes on to the rebuild below.
    if (saved.value() && !saved.value()->isEmpty()) {
        // The stored places are looked at once the board has loaded: counting
        // them reads them all, which would hold up every start by the size of
        // the board.
        m_storedPlacesUnchecked = true;
        setColumns(*saved.value());
        return;
    }
    // No later check is needed on this path, since there is no saved list to hold the stored
    // places against.
    m_storedPlacesUnchecked = false;
    // Without a saved list the columns the stored places name are the list.
    PositionService& positions = m_persistenceManager.positionService();
    const DbResult<QHash<QUuid, qint64>> referenced = positions.countPositionsByColumn();
    if (saved.failed()) m_persistenceManager.holdStoredPlaces(QStringLiteral("columns"));

    QSet<QUuid> positionColumnIds;
    for (auto it = referenced.value().cbegin(); it != referenced.value().cend(); ++it) positionColumnIds.insert(it.key());

    // Remembers whether either read of the places failed. Without it, a failed read would look
    // like a first run with no places, and the defaults would be written to the store.
    bool placesUnread = referenced.failed();
    if (!positionColumnIds.isEmpty()) {
        const DbResult<QList<PersistentTaskPosition>> rows = positions.loadAllPositions();
        if (!rows.failed()) {
            // The rebuilt list is published but not stored here, so the configuration stays
            // without a list until a later edit saves one.
            setColumns(reconstructColumns(rows.value(), positionColumnIds));
            return;
        }
        placesUnread = true;
    }

    setColumns(Column::defaultColumns());
    debug(QStringLiteral("Using default columns - first run"));
    // A store that could not be read may still hold the user's columns: keep
    // the defaults in memory only, so nothing stored is overwritten.
    if (saved.failed() || placesUnread) {
        warning(QStringLiteral("Board configuration could not be read - default columns not stored"));
        return;
    }
    storeList(m_columns);
}

QList<Column> ColumnManager::reconstructColumns(const QList<PersistentTaskPosition>& rows, const QSet<QUuid>& ids) {
    info(QStringLiteral("No saved columns in database - reconstructing from %1 column IDs in taskPositions")
             .arg(ids.size()));
    // When rows of one column carry different stable ids, the last row read wins. Columns whose
    // rows have none stay out of this map and are named "Unknown Column" further down.
    QHash<QUuid, QString> columnIdToStableId;
    for (const PersistentTaskPosition& row : rows)
        if (row.stableColumnId) columnIdToStableId.insert(row.columnId, *row.stableColumnId);

    QSet<qint64> explicitPositions;
    for (const QUuid& id : ids)
        if (columnIdToStableId.contains(id))
            if (const auto p = extractPosition(columnIdToStableId.value(id))) explicitPositions.insert(*p);

    // Default ids such as "default_queue" hold no number, so they are fitted into the gaps. With
    // "queue_x_0", "default_queue" and "default_done", position 0 is taken and the two defaults
    // get 1 and 2.
    const QHash<QUuid, qint64> inferred = inferDefaultColumnPositions(ids, columnIdToStableId, explicitPositions);

    // An inferred position comes before the number in the id. Columns with neither get 999, which
    // puts them behind all columns with a smaller key.
    auto sortKey = [&](const QUuid& id) -> qint64 {
        if (inferred.contains(id)) return inferred.value(id);
        if (columnIdToStableId.contains(id))
            if (const auto p = extractPosition(columnIdToStableId.value(id))) return *p;
        return 999;
    };
    QList<QUuid> ordered(ids.begin(), ids.end());
    // Ties by stable id, then by id text so the order is the same every run.
    std::sort(ordered.begin(), ordered.end(), [&](const QUuid& a, const QUuid& b) {
        const qint64 ka = sortKey(a), kb = sortKey(b);
        if (ka != kb) return ka < kb;
        const QString sa = columnIdToStableId.value(a), sb = columnIdToStableId.value(b);
        if (sa != sb) return sa < sb;
        return uuidText(a) < uuidText(b);
    });

    QList<Column> list;
    for (const QUuid& id : ordered) {
        const std::optional<QString> stable =
            columnIdToStableId.contains(id) ? std::optional<QString>(columnIdToStableId.value(id)) : std::nullopt;
        const auto [type, name] = determineColumnTypeAndName(stable);
        list.append(makeColumn(id, name, type, stable));
        debug(QStringLiteral("Reconstructed column '%1' (type: %2) from stable ID").arg(name, rawValue(type)));
    }

    auto hasType = [&](ColumnType t) {
        return std::any_of(list.begin(), list.end(), [&](const Column& c) { return c.type == t; });
    };
    // The rebuilt list must hold at least one column of each type. The queue is checked before the
    // active type because a missing active column is placed after the last queue column. Added
    // columns get fresh random ids, so another rebuild would give them different ones; their
    // stable ids stay the same.
    if (!hasType(ColumnType::queue)) {
        warning(QStringLiteral("No queue column found - adding default"));
        list.insert(0, makeColumn(QUuid::createUuid(), QStringLiteral("To Do"), ColumnType::queue, kDefaultQueue));
    }
    if (!hasType(ColumnType::active)) {
        warning(QStringLiteral("No active column found - adding default"));
        qsizetype index = 0;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i).type == ColumnType::queue) index = i + 1;
        list.insert(index, makeColumn(QUuid::createUuid(), QStringLiteral("Doing"), ColumnType::active, kDefaultActive));
    }
    if (!hasType(ColumnType::completed)) {
        warning(QStringLiteral("No completed column found - adding default"));
        list.append(makeColumn(QUuid::createUuid(), QStringLiteral("Done"), ColumnType::completed, kDefaultCompleted));
    }
    updatePositions(list);
    info(QStringLiteral("✅ Successfully reconstructed %1 columns from taskPositions (in-memory only)").arg(list.size()));
    return list;
}

// Hands out the free positions from 0 up to one less than the number of columns, in the order
// queue, active, completed, then other "default_" ids. There can be fewer free positions than
// candidates: a single column "default_0" takes position 0 itself, so nothing is free, it gets no
// entry, and the caller falls back to the number in its id.
QHash<QUuid, qint64> ColumnManager::inferDefaultColumnPositions(const QSet<QUuid>& existingColumnIds,
                                                                const QHash<QUuid, QString>& columnIdToStableId,
                                                                const QSet<qint64>& explicitPositions) {
    QList<qint64> free;
    for (qint64 p = 0; p < existingColumnIds.size(); ++p)
        if (!explicitPositions.contains(p)) free.append(p);

    QList<QUuid> candidates;
    for (const QUuid& id : existingColumnIds)
        if (columnIdToStableId.contains(id) && columnIdToStableId.value(id).startsWith(QStringLiteral("default_")))
            candidates.append(id);
    std::sort(candidates.begin(), candidates.end(), [&](const QUuid& a, const QUuid& b) {
        const int oa = defaultColumnOrder(columnIdToStableId.value(a));
        const int ob = defaultColumnOrder(columnIdToStableId.value(b));
        if (oa != ob) return oa < ob;
        return uuidText(a) < uuidText(b);
    });

    QHash<QUuid, qint64> result;
    for (qsizetype i = 0; i < candidates.size() && i < free.size(); ++i) result.insert(candidates.at(i), free.at(i));
    return result;
}

// Both spellings of a default share a rank, so the caller needs its own tie-break when both are
// present.
int ColumnManager::defaultColumnOrder(const QString& stableId) {
    if (stableId == kDefaultQueue || stableId == kDefaultTodo) return 0;
    if (stableId == kDefaultActive || stableId == kDefaultDoing) return 1;
    if (stableId == kDefaultCompleted || stableId == kDefaultDone) return 2;
    return 3;
}

// Reads the last piece only: "queue_x_2" gives 2, while "default_queue" gives nothing. A bare "5"
// also counts, as it is its own last piece.
std::optional<qint64> ColumnManager::extractPosition(const std::optional<QString>& stableId) {
    if (!stableId) return std::nullopt;
    const QStringList pieces = stablePieces(*stableId);
    if (pieces.isEmpty()) return std::nullopt;
    return strictInteger(pieces.last());
}

std::pair<ColumnType, QString> ColumnManager::determineColumnTypeAndName(const std::optional<QString>& stableId) {
    if (!stableId) return {ColumnType::queue, QStringLiteral("Unknown Column")};
    const QString& s = *stableId;
    // The default ids must be matched whole before splitting, because their first piece is
    // "default", which the test below would turn into a queue column named "Column".
    if (s == kDefaultQueue || s == kDefaultTodo) return {ColumnType::queue, QStringLiteral("To Do")};
    if (s == kDefaultActive || s == kDefaultDoing) return {ColumnType::active, QStringLiteral("Doing")};
    if (s == kDefaultCompleted || s == kDefaultDone) return {ColumnType::completed, QStringLiteral("Done")};
    const QStringList pieces = stablePieces(s);
    if (pieces.isEmpty()) return {ColumnType::queue, QStringLiteral("Unknown Column")};

    const QString first = pieces.first().toLower();
    ColumnType type = ColumnType::queue;
    QString name = QStringLiteral("Column");
    if (first == QStringLiteral("queue")) {
        name = QStringLiteral("Queue");
    } else if (first == QStringLiteral("active")) {
        type = ColumnType::active;
        name = QStringLiteral("Active");
    } else if (first == QStringLiteral("completed")) {
        type = ColumnType::completed;
        name = QStringLiteral("Completed");
    }
    // A number is shown only for ids of three or more pieces, counted from one: "active_x_2"
    // becomes "Active 3", while "active_2" stays "Active".
    if (pieces.size() >= 3)
        if (const auto p = extractPosition(s)) name += QLatin1Char(' ') + nextNumberText(*p);
    return {type, name};
}

// Keeps columns of one type together by inserting after the last of that type. The switch is
// reached only when the type is absent: queue goes first, completed last, and active after the
// last queue column. For queue, queue, completed, a new active column lands at index 2. Positions
// are left stale, so callers run updatePositions afterwards.
void ColumnManager::insertByType(QList<Column>& columns, const Column& column) {
    qsizetype lastSame = -1;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i).type == column.type) lastSame = i;
    if (lastSame >= 0) {
        columns.insert(lastSame + 1, column);
        return;
    }
    switch (column.type) {
    case ColumnType::queue:
        columns.insert(0, column);
        break;
    case ColumnType::active: {
        qsizetype index = 0;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns.at(i).type == ColumnType::queue) index = i + 1;
        columns.insert(index, column);
        break;
    }
    case ColumnType::completed:
        columns.append(column);
        break;
    }
}

// Makes each position equal to the list index, from 0 without gaps. It must run after the last
// insertion or removal and before the list is stored.
void ColumnManager::updatePositions(QList<Column>& columns) {
    for (qsizetype i = 0; i < columns.size(); ++i) columns[i].position = i;
}

void ColumnManager::storeList(const QList<Column>& columns) { m_persistenceManager.saveBoardConfiguration(columns); }

// The new list is stored and returned together with the task map, which gains an empty entry for
// the column. The list in memory stays as it was and no signal is sent, so the caller has to pass
// the result to setColumns.
std::pair<QList<Column>, ColumnManager::TasksByColumn> ColumnManager::addColumn(const Column& column,
                                                                                 const TasksByColumn& tasksByColumn) {
    QList<Column> list = m_columns;
    insertByType(list, column);
    TasksByColumn map = tasksByColumn;
    map.insert(column.id, {});
    updatePositions(list);
    storeList(list);
    info(QStringLiteral("Added new column: %1 of type %2").arg(column.name, rawValue(column.type)));
    return {list, map};
}

std::pair<QList<Column>, ColumnManager::TasksByColumn> ColumnManager::removeColumn(
    const QUuid& id, const TasksByColumn& tasksByColumn, const AddTaskToColumnHandler& addTaskToColumnHandler) {
    const auto it = std::find_if(m_columns.begin(), m_columns.end(), [&](const Column& c) { return c.id == id; });
    // An unknown id and the last column of a type are both refused; the caller gets its task map
    // and the current list back unchanged.
    if (it == m_columns.end() || !canRemoveColumn(*it)) {
        warning(QStringLiteral("Cannot remove column - would violate constraints"));
        return {m_columns, tasksByColumn};
    }
    // Removed and target are copies, so they stay valid even if the handler called below replaces
    // the list in memory.
    const Column removed = *it;
    // canRemoveColumn guarantees another column of the same type.
    const Column target = *std::find_if(m_columns.begin(), m_columns.end(), [&](const Column& c) {
        return c.id != removed.id && c.type == removed.type;
    });

    const QList<WorkItemPtr> tasks = tasksByColumn.value(id);
    if (!tasks.isEmpty()) {
        // Tasks are handed over in their present order with indexes from 0, so three tasks are
        // passed with 0, 1 and 2, regardless of how many the target already holds.
        for (qsizetype i = 0; i < tasks.size(); ++i)
            if (addTaskToColumnHandler) addTaskToColumnHandler(tasks.at(i), target.id, qint64(i));
        info(QStringLiteral("Moved %1 tasks to column: %2").arg(logging::argText(tasks.size()), target.name));
        debug(QStringLiteral("Task positions will be updated by the addTaskToColumnHandler"));
    }

    QList<Column> list = m_columns;
    list.removeIf([&](const Column& c) { return c.id == id; });
    TasksByColumn map = tasksByColumn;
    map.remove(id);
    updatePositions(list);

    // The removed column's stored places (every row the deletion below would
    // take) go to the target column in their own lane, keeping their block
    // flag and reason.
    PositionService& positions = m_persistenceManager.positionService();
    const DbResult<QList<PersistentTaskPosition>> rows = positions.loadAllPositions();
    for (const PersistentTaskPosition& row : rows.value())
        if (row.columnId == id) positions.saveTaskPosition(row.id, target.id, row.position, row.swimLaneId);
    positions.deleteColumnPositions(id);

    storeList(list);
    info(QStringLiteral("Removed column: %1").arg(removed.name));
    return {list, map};
}

// A column that keeps its type keeps its place, while one that changes type is taken out and
// inserted again to keep the types grouped. With queue A, active B and completed C, turning B into
// a queue column removes it, leaving A and C, and puts it back right after A. The position in the
// argument is overwritten by the renumbering.
QList<Column> ColumnManager::updateColumn(const Column& column) {
    const auto index = std::find_if(m_columns.begin(), m_columns.end(), [&](const Column& c) { return c.id == column.id; }) -
                       m_columns.begin();
    // A search without a match ends at the end iterator, so the index then equals the size of the
    // list.
    if (index >= m_columns.size()) {
        warning(QStringLiteral("Cannot update column - not found: ") + uuidText(column.id));
        return m_columns;
    }
    QList<Column> list = m_columns;
    if (list.at(index).type == column.type) {
        list[index] = column;
    } else {
        list.removeAt(index);
        insertByType(list, column);
    }
    updatePositions(list);
    storeList(list);
    setColumns(list);
    return list;
}

std::optional<Column> ColumnManager::findColumn(const QUuid& id) const {
    for (const Column& c : m_columns)
        if (c.id == id) return c;
    // An id missing from the list may still be named by stored places. Their stable ids, in row
    // order without repeats, are tried against the current columns, and the first match is
    // returned, so its id differs from the one asked for.
    const DbResult<QList<PersistentTaskPosition>> rows =
        m_persistenceManager.positionService().loadPositions(id, std::nullopt);
    QStringList stableIds;
    for (const PersistentTaskPosition& row : rows.value())
        if (row.stableColumnId && !row.stableColumnId->isEmpty() && !stableIds.contains(*row.stableColumnId))
            stableIds.append(*row.stableColumnId);
    for (const QString& stable : stableIds)
        for (const Column& c : m_columns)
            if (c.stableId == stable) {
                info(QStringLiteral("Found column match using stable ID %1 for UUID %2").arg(stable, uuidText(id)));
                return c;
            }
    return std::nullopt;
}

// Counts by type, so the given column is included if it is in the list: with two queue columns
// either may go, with one it may not.
bool ColumnManager::canRemoveColumn(const Column& column) const {
    return std::count_if(m_columns.begin(), m_columns.end(), [&](const Column& c) { return c.type == column.type; }) > 1;
}

// Checks only that nothing follows a completed column except further completed ones. Active before
// queue passes, as does an empty list; queue, completed, active fails.
bool ColumnManager::validateColumnTypeOrder(const QList<ColumnType>& types) {
    bool seenCompleted = false;
    for (ColumnType t : types) {
        if (t == ColumnType::completed)
            seenCompleted = true;
        else if (seenCompleted)
            return false;
    }
    return true;
}

// Takes the same path as the first load, so a refresh can also end in a rebuilt or default list,
// and changes held only in memory are replaced.
void ColumnManager::refreshColumns() {
    debug(QStringLiteral("Refreshing columns from persistence"));
    loadColumns();
    emit willChange();
    emit columnsChanged();
}
