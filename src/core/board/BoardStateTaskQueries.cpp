// Task operations: the per-column and per-cell queries through the filters
// and the board search, the place queries and the list of open tasks.

#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "core/model/UuidText.h"

#include <algorithm>

// Answers which tasks a column or a single cell shows, where a task is placed, and how the whole
// board reads as one ordered list. Ids come from the cell map, whose keys pair a lane id with a
// column id, and are resolved against the task map. Column and cell queries then pass them through
// the search and the filters, while the ordered lists ignore both. The non-const queries first
// rebuild the derived collections if they are marked stale; the const ones read what is there.
QStringList BoardState::columnTaskIds(const QUuid& columnId) const {
    QStringList ids;
    forEachColumnCell(columnId, [&ids](const QStringList& cell) { ids += cell; });
    return ids;
}

// Adapter for visitors that need the ids but not the cell's key; the visits come in the order of
// the overload below.
void BoardState::forEachColumnCell(const QUuid& columnId, const std::function<void(const QStringList&)>& visit) const {
    forEachColumnCell(columnId, [&visit](const CellKey&, const QStringList& cell) { visit(cell); });
}

// Visits the column's cells in a repeatable order: lanes in board order first, then lanes the
// board does not know. With lanes Home and Work on the board and cells filed under Work, a stray
// lane and Home, the visits are Home, Work, stray. Lanes without a cell in this column are passed
// over.
void BoardState::forEachColumnCell(const QUuid& columnId,
                                   const std::function<void(const CellKey&, const QStringList&)>& visit) const {
    QSet<QUuid> boardLanes;
    for (const SwimLane& lane : swimLanes()) {
        boardLanes.insert(lane.id);
        if (const auto cell = m_cells.constFind({lane.id, columnId}); cell != m_cells.cend()) visit(cell.key(), *cell);
    }
    // Cards filed under a lane the board does not show still belong to the column.
    QList<QUuid> otherLanes;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        if (it.key().second == columnId && !boardLanes.contains(it.key().first)) otherLanes.append(it.key().first);
    // Sorting by the id's text keeps the order independent of how the map happens to iterate.
    std::sort(otherLanes.begin(), otherLanes.end(),
              [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
    for (const QUuid& lane : otherLanes) visit({lane, columnId}, m_cells.value({lane, columnId}));
}

// Keeps the order of the given ids and drops those without a task object. With neither a filter
// nor a search active, each task found is returned.
QList<WorkItemPtr> BoardState::visibleTasksOf(const QStringList& ids) const {
    const bool filtering = m_filterManager->isFilterActive();
    const bool searching = !m_normalizedSearchTokens.isEmpty();
    // The setting for done tasks has an effect just while a filter or a search narrows the board;
    // a plain view skips the filter check altogether.
    const bool excludeDone = (filtering || searching) && FilterManager::excludeDoneTasks();
    QList<WorkItemPtr> result;
    result.reserve(ids.size());
    for (const QString& id : ids) {
        const auto it = m_tasks.constFind(id);
        if (it == m_tasks.cend() || !*it) continue;
        if (searching && !searchResultTaskIds().contains(id)) continue;
        // Also asked during a search with no filter set, because this call is what receives
        // excludeDone.
        if ((filtering || searching) && !m_filterManager->isTaskVisibleWithFilters(**it, excludeDone)) continue;
        result.append(*it);
    }
    return result;
}

QList<WorkItemPtr> BoardState::tasksForColumn(const QUuid& columnId) {
    if (m_needsRecalculation) rebuildDerivedCollections();
    return visibleTasksOf(columnTaskIds(columnId));
}

QList<WorkItemPtr> BoardState::tasksForColumnAndSwimLane(const QUuid& columnId, const QUuid& swimLaneId) {
    if (m_needsRecalculation) rebuildDerivedCollections();
    const auto cell = m_cells.constFind({swimLaneId, columnId});
    if (cell == m_cells.cend()) return {};
    // A narrowed list is built anew on each call and not stored, so this method puts just
    // unfiltered lists into m_cellTaskLists.
    if (m_filterManager->isFilterActive() || !m_normalizedSearchTokens.isEmpty()) return visibleTasksOf(*cell);
    // The first unfiltered request for a cell stores its list and later ones return it, so the
    // stored list has to be dropped whenever the cell's ids or task objects change.
    auto listed = m_cellTaskLists.constFind(cell.key());
    if (listed == m_cellTaskLists.cend()) listed = m_cellTaskLists.insert(cell.key(), visibleTasksOf(*cell));
    return *listed;
}

// The pair holds the column first and the lane second, the reverse of a key in m_cells, so it
// cannot be used for a cell lookup as it stands.
std::optional<std::pair<QUuid, QUuid>> BoardState::findTaskLocation(const QString& taskId) const {
    const auto place = m_taskPositions.constFind(taskId);
    if (place == m_taskPositions.cend()) return std::nullopt;
    return std::make_pair(place->columnId, place->swimLaneId);
}

std::optional<QUuid> BoardState::findColumnContainingTask(const QString& taskId) const {
    const auto place = m_taskPositions.constFind(taskId);
    if (place == m_taskPositions.cend()) return std::nullopt;
    return place->columnId;
}

std::optional<QUuid> BoardState::findSwimLaneForTask(const QString& taskId) const {
    const auto place = m_taskPositions.constFind(taskId);
    if (place == m_taskPositions.cend()) return std::nullopt;
    return place->swimLaneId;
}

QList<WorkItemPtr> BoardState::orderedTasks(bool includeCompletedColumns, bool restOpenOnly) {
    const QList<QList<WorkItemPtr>> runs = orderedTaskRuns(includeCompletedColumns, restOpenOnly, nullptr);
    if (runs.size() == 1) return runs.first();
    QList<WorkItemPtr> result;
    result.reserve(m_tasks.size());
    for (const QList<WorkItemPtr>& run : runs) result.append(run);
    return result;
}

// Gives one run per non-empty cell, following the columns and then the lanes inside each, and a
// last run with the tasks not listed until then. restOpenOnly limits that last run alone: a
// completed task in a listed column stays in. cellTasks may be null; it offers ready lists that
// spare the lookup by id.
QList<QList<WorkItemPtr>> BoardState::orderedTaskRuns(bool includeCompletedColumns, bool restOpenOnly,
                                                      const CellTasks* cellTasks) {
    if (m_needsRecalculation) rebuildDerivedCollections();
    // The ready lists are used just while m_cellsAsPlaced holds; otherwise each cell is resolved
    // from its ids.
    if (!m_cellsAsPlaced) cellTasks = nullptr;
    QList<QList<WorkItemPtr>> runs;
    qsizetype listedCount = 0;
    QSet<QUuid> listed;
    for (const Column& column : columns()) {
        if (!includeCompletedColumns && column.type == ColumnType::completed) continue;
        listed.insert(column.id);
        forEachColumnCell(column.id, [&](const CellKey& key, const QStringList& cell) {
            if (cellTasks) {
                // Shared, not copied task by task.
                const auto tasks = cellTasks->constFind(key);
                // A ready list of another length than the cell does not match it, so two tasks
                // against three ids means resolving the cell again below.
                if (tasks != cellTasks->cend() && tasks->size() == cell.size()) {
                    if (!tasks->isEmpty()) runs.append(*tasks);
                    listedCount += tasks->size();
                    return;
                }
            }
            QList<WorkItemPtr> run;
            run.reserve(cell.size());
            for (const QString& id : cell)
                if (const auto task = m_tasks.constFind(id); task != m_tasks.cend() && *task) run.append(*task);
            // Tasks found are counted, not ids, so an id without a task object cannot make up for
            // a task that was not listed.
            listedCount += run.size();
            if (!run.isEmpty()) runs.append(std::move(run));
        });
    }
    // Each card is filed in one cell, so a task was listed exactly when its
    // cell lies in a listed column. The rest by id, so the list reads the
    // same every time.
    // Every task listed (ids are distinct): nothing is left over.
    if (listedCount == m_tasks.size()) return runs;
    // m_cellOf has to be current before the loop reads it. It is asked for just here, since a
    // complete listing has already returned.
    ensureCellIndex();
    QStringList rest;
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it) {
        if (!*it || (restOpenOnly && (*it)->isComplete())) continue;
        // The second part of the cell key is the column, so a task is left over when it has no
        // cell or when its column was skipped. With 10 tasks and 7 listed, this finds the other 3,
        // less the completed ones if restOpenOnly is set.
        const auto cell = m_cellOf.constFind(it.key());
        if (cell == m_cellOf.cend() || !listed.contains(cell->second)) rest.append(it.key());
    }
    rest.sort();
    QList<WorkItemPtr> restTasks;
    restTasks.reserve(rest.size());
    for (const QString& id : rest) restTasks.append(m_tasks.value(id));
    if (!restTasks.isEmpty()) runs.append(std::move(restTasks));
    return runs;
}

QList<WorkItemPtr> BoardState::getAllTasks() {
    // Then the open tasks of completed columns and those without a place.
    return orderedTasks(false, true);
}

QList<WorkItemPtr> BoardState::tasksInBoardOrder() { return orderedTasks(true, false); }
