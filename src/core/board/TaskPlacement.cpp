/*
 * Gives the cards of a board their column, lane and number within the cell that a column and a
 * lane form. Cards with a usable stored row go back to their place; the rest are put at the end of
 * a cell in a completed or queue column, in a lane picked by the caller's chooser. The passes meet
 * in place(), which writes the shared position map and keeps the list of placed cards and the
 * known cell ends in step with it. The passes skip ids already in the caller's set of placed ids,
 * so that set has to be handed from one to the next. Sorting belongs after the placing, because it
 * consumes the list of placed cards and a later place() discards the cell lists it built.
 */
#include "core/board/TaskPlacement.h"

#include "core/board/BoardState.h"
#include "core/model/UuidText.h"
#include "core/services/LogManager.h"

#include <algorithm>
#include <limits>

namespace {

// New cards go this far behind the last one, and a renumbered cell reads 0, 1024, 2048 and so on,
// which leaves room to drop a card between two others without touching them.
constexpr qint64 gap = 1024;
// Neighbours 2 apart still have one free number between them, as 5 between 4 and 6; neighbours 1
// apart have none.
constexpr qint64 smallestGap = 2;
constexpr qint64 largestGap = 2048;

// Unicode scalar order after canonical composition: the order the summary
// lines list their lanes in.
bool scalarLess(const QString& a, const QString& b) {
    // Composing first makes a letter with a separate accent equal to its single-character form.
    // Comparing code points and not UTF-16 units matters above U+FFFF: U+1F600 sorts after U+FF5E
    // here, but its first surrogate, D83D, would sort before it.
    const QList<uint> ua = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> ub = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

template <typename Map>
QStringList keysInScalarOrder(const Map& map) {
    QStringList keys = map.keys();
    std::stable_sort(keys.begin(), keys.end(), scalarLess);
    return keys;
}

qint64 saturatingAddGap(qint64 value) {
    // The test subtracts from the maximum because the sum itself could overflow, which is
    // undefined for signed numbers. Maximum minus 1024 still gives exactly the maximum; anything
    // higher stays at the maximum. Cards can then share a number, which isProperlyGapped rejects,
    // so an open cell gets renumbered.
    return value > std::numeric_limits<qint64>::max() - gap ? std::numeric_limits<qint64>::max() : value + gap;
}

}  // namespace

// True when either the general log level or the log file takes debug lines. The passes ask once
// and keep the answer, so that texts for single cards are not built in vain.
bool TaskPlacement::debugEnabled() {
    const LogManager& logs = LogManager::shared();
    return logs.minimumLogLevel() >= LogLevel::debug || logs.shouldLogToFile(LogLevel::debug);
}

TaskPlacement::TaskPlacement(QList<Column> columns, QList<SwimLane> lanes)
    : m_columns(std::move(columns)), m_lanes(std::move(lanes)) {
    // Indexed from the members, since the parameters have been moved from. If an id occurs twice
    // the first entry wins, the same one a search from the front finds.
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        if (!m_columnIndex.contains(m_columns.at(i).id)) m_columnIndex.insert(m_columns.at(i).id, i);
    for (qsizetype i = 0; i < m_lanes.size(); ++i)
        if (!m_laneIndex.contains(m_lanes.at(i).id)) m_laneIndex.insert(m_lanes.at(i).id, i);
}

const Column* TaskPlacement::columnById(const QUuid& id) const {
    const auto it = m_columnIndex.constFind(id);
    return it == m_columnIndex.cend() ? nullptr : &m_columns.at(*it);
}

// With several columns of one type the first in board order is taken; null when there is none. The
// pointer leads into m_columns and lives as long as that list is left alone.
const Column* TaskPlacement::firstColumnOfType(ColumnType type) const {
    for (const Column& column : m_columns)
        if (column.type == type) return &column;
    return nullptr;
}

const SwimLane* TaskPlacement::laneById(const QUuid& id) const {
    const auto it = m_laneIndex.constFind(id);
    return it == m_laneIndex.cend() ? nullptr : &m_lanes.at(*it);
}

// Empty only for a board without lanes, so callers that get nothing have no lane to place a card
// in.
std::optional<SwimLane> TaskPlacement::defaultLane() const {
    for (const SwimLane& lane : m_lanes)
        if (lane.stableId == QLatin1String("default_swimlane")) return lane;
    // A board whose default lane was lost still places new cards somewhere visible.
    if (!m_lanes.isEmpty()) return m_lanes.first();
    return std::nullopt;
}

void TaskPlacement::place(const WorkItemPtr& task, const TaskPosition& position) {
    // Cell lists from an earlier sort no longer match once a card is placed.
    m_cells.reset();
    if (m_placedTracked)
        m_placed.append({task, position.taskId, position.columnId, position.swimLaneId, position.position});
    if (!m_cellMaxKnown) {
        // Nothing to keep up to date yet: one write.
        const qsizetype before = m_positions.size();
        m_positions.insert(position.taskId, position);
        // A map that did not grow means the task already had a place, and m_placed now lists it
        // twice. Tracking ends, so the next sort files the cards from the map, where each id
        // occurs once.
        if (m_positions.size() == before) m_placedTracked = false;
        return;
    }
    auto existing = m_positions.find(position.taskId);
    if (existing == m_positions.end()) {
        m_positions.insert(position.taskId, position);
    } else {
        // Only a re-placed task leaves a cell: its end is found anew.
        m_cellMax.remove({existing->columnId, existing->swimLaneId});
        *existing = position;
        m_placedTracked = false;
    }
    auto it = m_cellMax.find({position.columnId, position.swimLaneId});
    if (it == m_cellMax.end())
        m_cellMax.insert({position.columnId, position.swimLaneId}, position.position);
    else
        *it = std::max(*it, position.position);
}

// Gives the number for a card to be added behind the last one: 0 for an empty cell, 2048 for a
// cell holding 0 and 1024. It reserves nothing; the caller has to place the card before asking
// again, or two cards get the same number.
qint64 TaskPlacement::endOfCell(const QUuid& columnId, const QUuid& laneId) {
    // The ends of the cells are worked out once, when the first task is
    // placed by rule, and kept up to date from then on.
    if (!m_cellMaxKnown) {
        // One pass over all positions finds the highest number of each cell, which spares a scan
        // of the map for every card placed by rule.
        m_cellMax.clear();
        for (const TaskPosition& p : std::as_const(m_positions)) {
            auto it = m_cellMax.find({p.columnId, p.swimLaneId});
            if (it == m_cellMax.end())
                m_cellMax.insert({p.columnId, p.swimLaneId}, p.position);
            else
                *it = std::max(*it, p.position);
        }
        m_cellMaxKnown = true;
    }
    const CellKey key{columnId, laneId};
    auto it = m_cellMax.constFind(key);
    if (it == m_cellMax.cend()) {
        // A cell emptied by a re-placement is scanned again.
        bool any = false;
        qint64 highest = 0;
        for (const TaskPosition& p : std::as_const(m_positions)) {
            if (p.columnId != columnId || p.swimLaneId != laneId) continue;
            // The first card found sets the value, so negative numbers count too: a cell whose
            // only card is at -500 ends at -500, not at the initial 0, and the next card gets 524.
            highest = any ? std::max(highest, p.position) : p.position;
            any = true;
        }
        // Nothing is noted for an empty cell; place() records its end when the first card goes in.
        if (!any) return 0;
        m_cellMax.insert(key, highest);
        return saturatingAddGap(highest);
    }
    return saturatingAddGap(*it);
}

// ---- lookup maps and analysis

LookupMaps TaskPlacement::prepareLookupMaps(const QList<PersistentTaskPosition>& allSavedPositions,
                                            const QList<Column>& columns) {
    LookupMaps maps;
    maps.rows = allSavedPositions;
    for (const Column& column : columns) maps.columnTypeById.insert(column.id, column.type);
    maps.rowByTaskId.reserve(allSavedPositions.size());
    for (qsizetype i = 0; i < allSavedPositions.size(); ++i) {
        const PersistentTaskPosition& row = allSavedPositions.at(i);
        // If a task has several rows, this map keeps the last one, while the lists by column keep
        // them all. The second pass over stored rows can therefore find a row that this map does
        // not point to.
        maps.rowByTaskId.insert(row.id, i);
        // Rows are kept as indexes into maps.rows, not as pointers, so they stay right when the
        // maps are copied or moved.
        maps.rowsByColumnId[row.columnId].append(i);
    }
    BoardState::debug(QStringLiteral("Loaded %1 task positions from database").arg(allSavedPositions.size()));
    return maps;
}

TaskAnalysis TaskPlacement::analyzeTaskPlacement(const QList<WorkItemPtr>& tasks, const LookupMaps& lookupMaps) {
    TaskAnalysis analysis;
    // Without debug logging the counts stay at their defaults, so no placement may depend on them.
    if (!debugEnabled()) return analysis;
    // The run's tasks have distinct ids (they come from the board's map).
    for (const WorkItemPtr& task : tasks)
        if (lookupMaps.rowByTaskId.contains(task->id())) ++analysis.matchingCount;
    // Counts distinct task ids, not rows. With 10 stored ids of which 7 belong to tasks of the
    // run, 3 are missing.
    analysis.savedCount = lookupMaps.rowByTaskId.size();
    analysis.missingCount = analysis.savedCount - analysis.matchingCount;

    BoardState::debug(QStringLiteral("Found %1 tasks with saved positions").arg(analysis.matchingCount));
    if (analysis.matchingCount < analysis.savedCount)
        BoardState::debug(QStringLiteral("Missing %1 tasks that have saved positions").arg(analysis.missingCount));
    return analysis;
}

void TaskPlacement::applyTaskProperties(const QList<WorkItemPtr>& tasks, const QStringList& blockedTaskIds,
                                        const QHash<QString, QString>& blockReasons) {
    // This step only adds blocks. A task that is marked already and absent from the list stays
    // marked, also when the list is empty.
    if (blockedTaskIds.isEmpty()) return;
    const QSet<QString> blocked(blockedTaskIds.cbegin(), blockedTaskIds.cend());
    for (const WorkItemPtr& task : tasks) {
        if (!blocked.contains(task->id())) continue;
        task->setIsBlocked(true);
        const auto reason = blockReasons.constFind(task->id());
        // A blocked task without a stored reason keeps the one its object has.
        if (reason != blockReasons.cend()) task->setBlockReason(*reason);
    }
}

// ---- tasks with a usable stored row

TaskPlacementResult TaskPlacement::placeSavedTasks(const QList<WorkItemPtr>& tasks, const LookupMaps& lookupMaps,
                                                   bool listPlacedIds) {
    // The key is read from each task as its turn comes; the overload below takes keys read
    // beforehand.
    TaskPlacementResult result = placeSaved(
        tasks, [](qsizetype, const WorkItem& task) { return TaskKey{task.id(), task.isComplete()}; }, lookupMaps,
        listPlacedIds, debugEnabled());
    summarySaved(result);
    return result;
}

TaskPlacementResult TaskPlacement::placeSavedTasks(const QList<WorkItemPtr>& tasks, const QList<TaskKey>& keys,
                                                   const LookupMaps& lookupMaps) {
    // Keys and tasks are matched by index, so both lists need the same length and order. Q_ASSERT
    // checks this only in builds with assertions on.
    Q_ASSERT(keys.size() == tasks.size());
    // With the keys given and verbose off, no property of a task is read here; the pointers are
    // only passed on. The summary line is left out too, so a caller that wants it calls
    // summarySaved.
    return placeSaved(
        tasks, [&keys](qsizetype i, const WorkItem&) -> const TaskKey& { return keys.at(i); }, lookupMaps, false,
        false);
}

void TaskPlacement::summarySaved(const TaskPlacementResult& result) {
    BoardState::info(QStringLiteral("%1 tasks placed from saved positions / %2 tasks ready for folder routing")
                         .arg(logging::argText(result.placedCount), logging::argText(result.folderRouted)));
}

// Takes each task through the same checks: a stored row, a column that still exists, a lane that
// is set, a lane on the board. The first check that fails puts the task in unplacedTasks, in the
// given order, for the later passes. A missing column is not counted as folder routing, but a
// missing or unknown lane is.
template <typename Key>
TaskPlacementResult TaskPlacement::placeSaved(const QList<WorkItemPtr>& tasks, Key keyOf,
                                              const LookupMaps& lookupMaps, bool listPlacedIds, bool verbose) {
    const Column* firstCompleted = firstColumnOfType(ColumnType::completed);
    TaskPlacementResult result;
    if (listPlacedIds) result.placedTaskIds.reserve(tasks.size());
    m_positions.reserve(tasks.size());
    if (m_placedTracked) m_placed.reserve(m_placed.size() + tasks.size());

    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const WorkItemPtr& task = tasks.at(i);
        // Depending on the caller, keyOf returns a new key or a reference to an existing one.
        // Binding to a const reference serves both: a temporary lives until the end of this turn,
        // and an existing key is not copied.
        const auto& key = keyOf(i, *task);
        const QString& id = key.id;
        const PersistentTaskPosition* found = lookupMaps.positionFor(id);
        if (!found) {
            result.unplacedTasks.append(task);
            continue;
        }
        ++result.withStoredRow;
        const PersistentTaskPosition& saved = *found;

        const Column* column = columnById(saved.columnId);
        if (!column) {
            if (verbose)
                BoardState::debug(QStringLiteral("Skipping task %1: column %2 no longer exists")
                                      .arg(id, uuidText(saved.columnId)));
            result.unplacedTasks.append(task);
            continue;
        }
        if (!saved.swimLaneId) {
            if (verbose)
                BoardState::debug(QStringLiteral("Task '%1' will be folder-routed (nil swimLaneId)").arg(task->name()));
            ++result.folderRouted;
            result.unplacedTasks.append(task);
            continue;
        }
        if (!hasLane(*saved.swimLaneId)) {
            // A card in a lane no view draws would be lost; route it instead.
            if (verbose)
                BoardState::debug(QStringLiteral("Task '%1' will be folder-routed (swimlane %2 is not on the board)")
                                      .arg(task->name(), uuidText(*saved.swimLaneId)));
            ++result.folderRouted;
            result.unplacedTasks.append(task);
            continue;
        }

        // A completed task stored in an open column moves to the first completed column but keeps
        // its lane and number: stored in the queue at 3072, it lands at 3072 there. Without a
        // completed column it stays where it was stored. An open task stored in a completed column
        // is left there.
        const Column* target = column;
        if (key.complete && column->type != ColumnType::completed && firstCompleted) target = firstCompleted;
        place(task, {id, target->id, *saved.swimLaneId, saved.position});
        if (listPlacedIds) result.placedTaskIds.insert(id);
        ++result.placedCount;
    }
    return result;
}

// ---- completed tasks without a place

void TaskPlacement::placeUnplacedCompletedTasks(const QList<WorkItemPtr>& tasks, QSet<QString>& placedTaskIds,
                                                const LaneChooser& chooseLane) {
    // The caller's set is read here and extended below, so a card placed by an earlier pass is not
    // placed again, and later passes skip the cards placed here.
    QList<WorkItemPtr> candidates;
    for (const WorkItemPtr& task : tasks)
        if (task->isComplete() && !placedTaskIds.contains(task->id())) candidates.append(task);
    if (candidates.isEmpty()) return;

    BoardState::debug(
        QStringLiteral("Placing %1 unplaced completed tasks with folder-based routing").arg(candidates.size()));
    const Column* target = firstColumnOfType(ColumnType::completed);
    if (!target) return;
    const std::optional<SwimLane> fallback = defaultLane();
    if (!fallback) return;

    QHash<QString, int> countByLane;
    for (const WorkItemPtr& task : std::as_const(candidates)) {
        // The chooser may return the default lane it is given or another one. A lane that is not
        // on the board is logged and the task stays without a place.
        const QUuid laneId = chooseLane(*task, fallback->id);
        const SwimLane* lane = laneById(laneId);
        if (!lane) {
            BoardState::error(QStringLiteral("Target swimlane not found for completed task: ") + uuidText(laneId));
            continue;
        }
        // The end is worked out before the card goes in and moves with each card: two cards sent
        // to the same empty cell get 0 and 1024, in list order.
        place(task, {task->id(), target->id, laneId, endOfCell(target->id, laneId)});
        // Counted by name and only for the log, so lanes of the same name share one line.
        countByLane[lane->name] += 1;
        placedTaskIds.insert(task->id());
    }
    for (const QString& name : keysInScalarOrder(countByLane))
        BoardState::debug(QStringLiteral("  → %1: %2 completed tasks").arg(logging::argText(name),
                                                                           logging::argText(countByLane.value(name))));
}

// ---- a second pass over stored rows, column by column

void TaskPlacement::placeRemainingTasksWithSavedPositions(const QList<WorkItemPtr>& tasks,
                                                          QSet<QString>& placedTaskIds,
                                                          const LookupMaps& lookupMaps) {
    const bool verbose = debugEnabled();
    BoardState::debug(QStringLiteral("Checking ALL columns for saved task positions..."));

    // The first stored row of each task per column, indexed once instead of
    // searching a column's rows for every task.
    QHash<QUuid, QHash<QString, const PersistentTaskPosition*>> firstRowByColumn;
    bool indexed = false;
    // The index holds pointers into lookupMaps.rows, which stays unchanged during this pass.
    // Completed columns are left out, as the search below skips them too.
    auto index = [&] {
        for (const Column& column : std::as_const(m_columns)) {
            if (column.type == ColumnType::completed || firstRowByColumn.contains(column.id)) continue;
            // The entry is created even for a column without stored rows, so that a second column
            // with the same id is recognised as done.
            QHash<QString, const PersistentTaskPosition*>& rows = firstRowByColumn[column.id];
            const auto stored = lookupMaps.rowsByColumnId.constFind(column.id);
            if (stored == lookupMaps.rowsByColumnId.cend()) continue;
            for (qsizetype index : *stored) {
                const PersistentTaskPosition& row = lookupMaps.rows.at(index);
                if (!rows.contains(row.id)) rows.insert(row.id, &row);
            }
        }
        indexed = true;
    };

    int placedCount = 0;
    int folderRouted = 0;
    for (const WorkItemPtr& task : tasks) {
        const QString id = task->id();
        if (placedTaskIds.contains(id) || task->isComplete()) continue;
        // Built when the first open task without a place turns up; a run without one never pays
        // for it.
        if (!indexed) index();

        bool found = false;
        // Columns are tried in board order, and the first one with a row for the task decides. If
        // that row has no usable lane, the search ends there and the task is left for folder
        // routing, even if a later column holds a better row.
        for (const Column& column : std::as_const(m_columns)) {
            if (column.type == ColumnType::completed) continue;
            const PersistentTaskPosition* saved = firstRowByColumn.value(column.id).value(id);
            if (!saved) continue;
            found = true;
            if (!saved->swimLaneId || !hasLane(*saved->swimLaneId)) {
                if (verbose) {
                    BoardState::debug(QStringLiteral("Task '%1' has saved position but no swimLaneId → folder-routing")
                                          .arg(task->name()));
                    BoardState::debug(QStringLiteral("Skipping task '%1' - will be folder-routed in placeNewTasksInQueue")
                                          .arg(task->name()));
                }
                ++folderRouted;
                break;
            }
            // The stored number is taken as it is. Should it clash with another card's, sorting
            // settles the order by id and renumbers the cell.
            place(task, {id, column.id, *saved->swimLaneId, saved->position});
            placedTaskIds.insert(id);
            ++placedCount;
            if (verbose) {
                const SwimLane* lane = laneById(*saved->swimLaneId);
                const QString laneName = lane ? lane->name : QStringLiteral("unknown swimlane");
                const QString stablePart = saved->stableColumnId
                                               ? QStringLiteral(" (stable ID: %1)").arg(*saved->stableColumnId)
                                               : QString();
                BoardState::debug(QStringLiteral("PLACED FROM MEMORY: Task '%1' (%2) → Column '%3'%4, SwimLane '%5' at "
                                                 "position %6")
                                      .arg(task->name(), logging::argText(id), column.name,
                                           logging::argText(stablePart), logging::argText(laneName),
                                           logging::argText(saved->position)));
            }
            break;
        }
        if (!found && verbose) BoardState::debug(QStringLiteral("No saved position found in ANY column for task: ") + id);
    }
    BoardState::debug(QStringLiteral("%1 tasks placed using stable column identifiers / %2 tasks skipped for folder "
                                     "routing")
                          .arg(logging::argText(placedCount), logging::argText(folderRouted)));
}

// ---- open tasks without a place

void TaskPlacement::placeNewTasksInQueue(const QList<WorkItemPtr>& given, QSet<QString>& placedTaskIds,
                                         const LaneChooser& chooseLane, const LookupMaps* lookupMaps) {
    // A card routed by folder goes to the end of its cell on every run; the
    // routed cards take their turns in the order of their stored places, so
    // two of them never swap. Every other task keeps its turn.
    QList<WorkItemPtr> tasks = given;
    // Routed cards swap turns only among themselves. Given A (stored at 3000), B (no row) and C
    // (stored at 1000), the turns 0 and 2 are collected, the cards sorted to C, A, and the list
    // becomes C, B, A. Without lookup maps the given order stands.
    if (lookupMaps) {
        QList<qsizetype> turns;
        QList<std::pair<qint64, WorkItemPtr>> routed;
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            const WorkItemPtr& task = tasks.at(i);
            if (placedTaskIds.contains(task->id()) || task->isComplete()) continue;
            // Only a row without a lane counts as routed here; a card whose stored lane has left
            // the board keeps its turn.
            if (const PersistentTaskPosition* row = lookupMaps->positionFor(task->id()); row && !row->swimLaneId) {
                turns.append(i);
                routed.append({row->position, task});
            }
        }
        // Stable, so cards with equal stored numbers stay in the order they were given.
        std::stable_sort(routed.begin(), routed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype k = 0; k < turns.size(); ++k) tasks[turns.at(k)] = routed.at(k).second;
    }
    const bool verbose = debugEnabled();
    const std::optional<SwimLane> fallback = defaultLane();
    if (!fallback) {
        BoardState::error(QStringLiteral("Default swimlane not found"));
        return;
    }
    const Column* queue = firstColumnOfType(ColumnType::queue);

    int placedCount = 0;
    QHash<QString, QStringList> idsByLane;
    for (const WorkItemPtr& task : tasks) {
        const QString id = task->id();
        if (placedTaskIds.contains(id) || task->isComplete()) continue;
        // Checked for each task, so every open card left without a place is named in the log.
        if (!queue) {
            BoardState::warning(QStringLiteral("No Queue column found for new task: ") + id);
            continue;
        }
        const QUuid laneId = chooseLane(*task, fallback->id);
        const SwimLane* lane = laneById(laneId);
        if (!lane) {
            BoardState::error(QStringLiteral("Target swimlane not found: ") + uuidText(laneId));
            continue;
        }
        // Asked for just before placing, so each card sees the end left by the one before it in
        // the same cell.
        const qint64 position = endOfCell(queue->id, laneId);
        place(task, {id, queue->id, laneId, position});
        placedTaskIds.insert(id);
        ++placedCount;
        idsByLane[lane->name].append(id);
        if (verbose)
            BoardState::debug(QStringLiteral("Created position for task %1: Task(%1, Column: %2, Position: %3)")
                                  .arg(logging::argText(id), uuidText(queue->id), logging::argText(position)));
    }

    BoardState::info(
        QStringLiteral("Placed %1 new tasks in Queue column with folder-based routing").arg(placedCount));
    if (verbose)
        for (const QString& name : keysInScalarOrder(idsByLane))
            BoardState::debug(QStringLiteral("  → %1: %2").arg(name, idsByLane.value(name).join(QStringLiteral(", "))));
}

// ---- stored rows of tasks outside the run

StaleTaskIds TaskPlacement::findStaleTaskIds(const QList<PersistentTaskPosition>& allSavedPositions,
                                             const QSet<QString>& availableTaskIds,
                                             const QHash<QUuid, ColumnType>& columnTypeById,
                                             const std::function<bool(const QString&)>& spare) {
    // The lambda refers to the caller's set, which is fine because the search is finished before
    // this returns.
    return findStaleTaskIds(
        allSavedPositions, [&availableTaskIds](const QString& id) { return availableTaskIds.contains(id); },
        columnTypeById, spare);
}

StaleTaskIds TaskPlacement::findStaleTaskIds(const QList<PersistentTaskPosition>& allSavedPositions,
                                             const std::function<bool(const QString&)>& isAvailable,
                                             const QHash<QUuid, ColumnType>& columnTypeById,
                                             const std::function<bool(const QString&)>& spare) {
    // Each stale id is listed once and counted by the column of its first row. For rows a
    // (completed column), a (queue) and b (unknown column) the ids are a and b, with one completed
    // and one other.
    StaleTaskIds stale;
    QSet<QString> seen;
    for (const PersistentTaskPosition& row : allSavedPositions) {
        if (isAvailable(row.id) || seen.contains(row.id)) continue;
        // An empty spare function spares nothing. Spared ids are not noted in seen, so the
        // function is asked again for each further row of the same task.
        if (spare && spare(row.id)) continue;
        seen.insert(row.id);
        stale.ids.append(row.id);
        const auto type = columnTypeById.constFind(row.columnId);
        if (type != columnTypeById.cend() && *type == ColumnType::completed)
            ++stale.completed;
        else
            ++stale.other;
    }
    return stale;
}

// ---- gaps within cells

bool TaskPlacement::isProperlyGapped(const QList<qint64>& sortedPositions) {
    // Expects ascending numbers. An empty list or a single card passes whatever its number, so a
    // lone card at 5000 is not moved to 0.
    for (qsizetype i = 1; i < sortedPositions.size(); ++i) {
        qint64 difference = 0;
        // Numbers near the ends of the range cannot be told apart safely: renumber.
        if (__builtin_sub_overflow(sortedPositions.at(i), sortedPositions.at(i - 1), &difference)) return false;
        // Both bounds are allowed: 0, 2, 2050 passes with differences of 2 and 2048, while 0, 1 is
        // too tight and 0, 2049 too wide.
        if (difference < smallestGap || difference > largestGap) return false;
    }
    return true;
}

namespace {

// Equal numbers have no order of their own; the id keeps it the same every run.
const auto entryLess = [](const auto& a, const auto& b) {
    // The ids are compared through their pointers, so the strings have to stay in place while a
    // cell is sorted.
    return a.position != b.position ? a.position < b.position : *a.id < *b.id;
};

}  // namespace

void TaskPlacement::sortTasksWithinColumns() {
    BoardState::debug(QStringLiteral("Verifying and maintaining gapped positions within columns..."));
    m_cells.reset();
    // The entries point at ids held in m_placed or in the map, so renumbering must come before
    // moveIntoCellLists, which takes those ids away. The cell lists are built only when every card
    // was tracked; otherwise m_cells stays empty and only the numbers are updated.
    FiledCells cells = fileCardsIntoCells();
    const QSet<CellKey> sorted = renumberCells(cells);
    if (m_placedTracked) moveIntoCellLists(cells, sorted);
}

TaskPlacement::FiledCells TaskPlacement::fileCardsIntoCells() const {
    // Every card filed once under its cell, instead of filtering all cards
    // per cell; the ids are pointed at, not copied. With every card tracked
    // they are filed from the list of placed cards (completed columns too, for
    // the board's cells), else from the map.
    FiledCells cells;
    // A board has a few columns and lanes: the cards are filed in a grid
    // of them first, found by comparing ids, rather than hashing the two
    // ids of every card. A cell outside the board is filed by hash.
    const qsizetype laneCount = m_lanes.size();
    // One flat list, column after column: with 3 lanes, column 2 and lane 1 share index 2 * 3 + 1
    // = 7. Its size never changes afterwards, so pointers to its cells stay valid.
    QList<QList<CellEntry>> grid(m_columns.size() * laneCount);
    const auto indexOf = [](const auto& list, const QUuid& id) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i).id == id) return i;
        return -1;
    };
    // The grid cell of the last card: neighbours often share one.
    CellKey lastKey;
    QList<CellEntry>* last = nullptr;
    const auto file = [&](const QUuid& columnId, const QUuid& laneId, const CellEntry& entry) {
        // Only cells of the grid are remembered, so a card outside the board neither uses nor
        // changes the shortcut.
        if (last && lastKey.first == columnId && lastKey.second == laneId) {
            last->append(entry);
            return;
        }
        const qsizetype c = indexOf(m_columns, columnId);
        const qsizetype l = indexOf(m_lanes, laneId);
        if (c < 0 || l < 0) {
            cells[{columnId, laneId}].append(entry);
            return;
        }
        lastKey = {columnId, laneId};
        last = &grid[c * laneCount + l];
        last->append(entry);
    };
    if (m_placedTracked) {
        for (qsizetype i = 0; i < m_placed.size(); ++i) {
            const PlacedCard& card = m_placed.at(i);
            // The index i leads back from the entry to its card, so renumbering can update the
            // card and the move can take its id and task.
            file(card.columnId, card.laneId, {card.position, &card.id, i});
        }
    } else {
        // This path files only what renumbering needs: completed columns and unknown lanes are
        // skipped. The index -1 marks an entry without a tracked card.
        for (auto it = m_positions.cbegin(); it != m_positions.cend(); ++it) {
            const Column* column = columnById(it->columnId);
            if (!column || column->type == ColumnType::completed || !hasLane(it->swimLaneId)) continue;
            file(it->columnId, it->swimLaneId, {it->position, &it.key(), -1});
        }
    }
    // indexOf returns the first match, so the grid cells of a repeated column or lane id stay
    // empty; skipping empty ones keeps them from replacing the filled cell of the same key.
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        for (qsizetype l = 0; l < laneCount; ++l)
            if (QList<CellEntry>& filed = grid[c * laneCount + l]; !filed.isEmpty())
                cells.insert({m_columns.at(c).id, m_lanes.at(l).id}, std::move(filed));
    return cells;
}

// Returns the cells it has sorted, including those whose numbers were fine, so that
// moveIntoCellLists does not sort them again.
QSet<TaskPlacement::CellKey> TaskPlacement::renumberCells(FiledCells& cells) {
    QSet<QUuid> visitedColumns;
    QSet<CellKey> sorted;
    for (const Column& column : std::as_const(m_columns)) {
        // Completed columns keep their numbers, however close or far apart they are.
        if (column.type == ColumnType::completed || visitedColumns.contains(column.id)) continue;
        visitedColumns.insert(column.id);
        QSet<QUuid> visitedLanes;
        for (const SwimLane& lane : std::as_const(m_lanes)) {
            if (visitedLanes.contains(lane.id)) continue;
            visitedLanes.insert(lane.id);
            const auto cell = cells.find({column.id, lane.id});
            if (cell == cells.end() || cell->isEmpty()) continue;
            std::sort(cell->begin(), cell->end(), entryLess);
            sorted.insert(cell.key());
            renumberCell(column, lane, *cell);
        }
    }
    return sorted;
}

void TaskPlacement::renumberCell(const Column& column, const SwimLane& lane, const QList<CellEntry>& entries) {
    // The entries arrive sorted, so the numbers are ascending, as isProperlyGapped requires.
    QList<qint64> numbers;
    numbers.reserve(entries.size());
    for (const CellEntry& entry : entries) numbers.append(entry.position);
    if (isProperlyGapped(numbers)) {
        BoardState::debug(QStringLiteral("Positions already properly gapped in column '%1' and swimlane '%2'")
                              .arg(column.name, lane.name));
        return;
    }
    BoardState::debug(QStringLiteral("Reindexing %1 tasks in column '%2' and swimlane '%3' to maintain gaps")
                          .arg(logging::argText(entries.size()), column.name, lane.name));
    // Copied first: the pointers into the map stay valid only while it is left alone.
    QStringList ids;
    ids.reserve(entries.size());
    for (const CellEntry& entry : entries) ids.append(*entry.id);
    // The order stays and only the numbers change: cards at 5, 6 and 9000 become 0, 1024 and 2048.
    // A tracked card gets the same number as the map, so the two do not drift apart.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        m_positions.insert(ids.at(i), {ids.at(i), column.id, lane.id, qint64(i) * gap});
        if (entries.at(i).card >= 0) m_placed[entries.at(i).card].position = qint64(i) * gap;
    }
    // The last card now holds the highest number. With three cards that is 2048, and the next
    // endOfCell for this cell gives 3072.
    if (m_cellMaxKnown) m_cellMax.insert({column.id, lane.id}, qint64(entries.size() - 1) * gap);
}

// Runs only while tracking is on, because every entry then has a card index of 0 or more; the
// entries filed from the map carry -1 and could not be looked up in m_placed.
void TaskPlacement::moveIntoCellLists(FiledCells& cells, const QSet<CellKey>& sorted) {
    // The renumbered cells keep their order; the others are sorted now. The
    // ids and tasks are moved over, not copied: the cards are filed once.
    Cells filed;
    filed.reserve(cells.size());
    for (auto cell = cells.begin(); cell != cells.end(); ++cell) {
        QList<CellEntry>& entries = *cell;
        // Cells that renumbering passed over, such as those of completed columns, still need their
        // order by number and id.
        if (!sorted.contains(cell.key())) std::sort(entries.begin(), entries.end(), entryLess);
        Cell& out = filed[cell.key()];
        out.ids.reserve(entries.size());
        out.tasks.reserve(entries.size());
        for (const CellEntry& entry : std::as_const(entries)) {
            // The id and task are added in the same step, so the same index in both lists means
            // the same card. The numbers are not taken along; they remain in m_positions.
            PlacedCard& card = m_placed[entry.card];
            out.ids.append(std::move(card.id));
            out.tasks.append(std::move(card.task));
        }
    }
    // Filed once: a card placed after this is not tracked.
    m_placed = {};
    // The cards have given up their ids and tasks, so the list could not serve a second sort; from
    // now on sorting files from the map.
    m_placedTracked = false;
    m_cells = std::move(filed);
}
