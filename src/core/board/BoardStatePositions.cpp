// Card places and the per-column and per-lane lists derived from them.

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/CompletionRevision.h"
#include "core/model/UuidText.h"
#include "core/persistence/PersistenceQueue.h"

#include <algorithm>

// ---- tasks

void BoardState::insertTask(const WorkItemPtr& task) {
    if (!task) return;
    if (!m_tasks.contains(task->id())) ++m_taskIdsVersion;
    m_tasks.insert(task->id(), task);
    m_tasksLastGiven.reset();
    dropCountedTasks();
    markPlaceChanged(task->id());
}

void BoardState::removeTask(const QString& taskId) {
    if (m_tasks.remove(taskId) == 0) return;
    m_tasksLastGiven.reset();
    dropCountedTasks();
    // Cards after it in its cell now store at an index one less.
    m_persistenceQueue->forgetSentRuns();
    ++m_taskIdsVersion;
    markPlaceChanged(taskId);
}

void BoardState::setTasks(const TaskMap& tasks) {
    m_tasks = tasks;
    m_tasksLastGiven.reset();
    dropCountedTasks();
    m_persistenceQueue->forgetSentRuns();
    ++m_taskIdsVersion;
    setNeedsRecalculation(true);
}

// ---- places

std::optional<TaskPosition> BoardState::taskPosition(const QString& taskId) const {
    const auto it = m_taskPositions.constFind(taskId);
    if (it == m_taskPositions.cend()) return std::nullopt;
    return *it;
}

void BoardState::setTaskPosition(const TaskPosition& position) {
    emit willChange();
    const std::optional<TaskPosition> from = taskPosition(position.taskId);
    m_taskPositions.insert(position.taskId, position);
    markPlaceChanged(position.taskId);
    emit taskPlaceChanged({position.taskId, from, position});
    emit taskPositionsChanged();
}

void BoardState::removeTaskPosition(const QString& taskId) {
    // Its stored row may go too; should the card come back, its row is written.
    m_persistenceQueue->forgetSent(taskId);
    const std::optional<TaskPosition> from = taskPosition(taskId);
    if (!from) return;
    emit willChange();
    m_taskPositions.remove(taskId);
    markPlaceChanged(taskId);
    emit taskPlaceChanged({taskId, from, std::nullopt});
    emit taskPositionsChanged();
}

void BoardState::setTaskPositions(const PositionMap& positions) {
    m_placesBeingRead = false;
    emit willChange();
    m_persistenceQueue->forgetSent();
    m_taskPositions = positions;
    setNeedsRecalculation(true);
    emit taskPositionsReset();
    emit taskPositionsChanged();
}

void BoardState::setTaskPositions(const PositionMap& positions, QHash<CellKey, QStringList> cells) {
    m_placesBeingRead = false;
    emit willChange();
    m_persistenceQueue->forgetSent();
    m_taskPositions = positions;
    m_cells = std::move(cells);
    m_countedCells.clear();
    m_cellTaskLists.clear();
    m_cellOf.clear();
    m_cellOfValid = false;
    m_dirtyTaskIds.clear();
    m_cellsValid = true;
    m_needsRecalculation = false;
    m_cellsAsPlaced = true;
    emit taskPositionsReset();
    emit taskPositionsChanged();
}

// ---- derived lists

void BoardState::markPlaceChanged(const QString& taskId) {
    m_needsRecalculation = true;
    m_cellsAsPlaced = false;
    if (m_cellsValid) m_dirtyTaskIds.insert(taskId);
}

void BoardState::setNeedsRecalculation(bool needed) {
    if (!needed) {
        rebuildDerivedCollections();
        return;
    }
    // Someone changed what the lists derive from without saying what: rebuild all.
    m_needsRecalculation = true;
    m_cellsAsPlaced = false;
    m_cellsValid = false;
    m_dirtyTaskIds.clear();
}

bool BoardState::cellLess(const QString& a, const QString& b) const {
    const qint64 pa = m_taskPositions.constFind(a)->position;
    const qint64 pb = m_taskPositions.constFind(b)->position;
    if (pa != pb) return pa < pb;
    // Equal positions have no defined order; the task id keeps it the same every time.
    return a < b;
}

void BoardState::rebuildDerivedCollections() {
    // A few changed places are re-filed in their cells; anything larger (or a
    // change nobody described) rebuilds every cell. Both give the same lists.
    const qsizetype limit = std::max<qsizetype>(64, m_taskPositions.size() / 8);
    if (m_cellsValid && m_dirtyTaskIds.size() <= limit)
        applyDirtyCells();
    else
        rebuildAllCells();
    m_dirtyTaskIds.clear();
    m_cellsValid = true;
    m_needsRecalculation = false;
}

void BoardState::rebuildAllCells() {
    m_cells.clear();
    m_countedCells.clear();
    m_cellTaskLists.clear();
    // The cell of each id is indexed again only when a few places change
    // next; a whole reload needs no such index.
    m_cellOf.clear();
    m_cellOfValid = false;
    // Sorted by (position, id), the order of cellLess, without looking the
    // places up again for every comparison. The ids are the map's own keys,
    // pointed at while the map stands still, so no id is copied twice.
    QHash<CellKey, QList<std::pair<qint64, const QString*>>> filed;
    for (auto it = m_taskPositions.cbegin(); it != m_taskPositions.cend(); ++it) {
        if (!m_tasks.contains(it.key())) continue;
        filed[{it->swimLaneId, it->columnId}].append({it->position, &it.key()});
    }
    for (auto it = filed.begin(); it != filed.end(); ++it) {
        std::sort(it->begin(), it->end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : *a.second < *b.second;
        });
        QStringList& ids = m_cells[it.key()];
        ids.reserve(it->size());
        for (const auto& entry : std::as_const(*it)) ids.append(*entry.second);
    }
}

void BoardState::ensureCellIndex() {
    if (m_cellOfValid) return;
    m_cellOf.clear();
    for (auto cell = m_cells.cbegin(); cell != m_cells.cend(); ++cell)
        for (const QString& id : *cell) m_cellOf.insert(id, cell.key());
    m_cellOfValid = true;
}

void BoardState::applyDirtyCells() {
    if (m_dirtyTaskIds.isEmpty()) return;
    ensureCellIndex();
    // The open counts of the cells a card leaves or joins follow it: a move
    // looks up the moved cards, not every card of the two cells again.
    const quint64 revision = completion_revision::current();
    const auto countedTask = [this](const QString& id) -> const WorkItem* {
        const auto task = m_tasks.constFind(id);
        return task != m_tasks.cend() ? task->get() : nullptr;
    };
    const auto adjustOpen = [revision](CountedTasks& counted, const WorkItem* task, int by) {
        if (counted.open >= 0 && counted.completionRevision == revision && !task->isComplete()) counted.open += by;
    };
    for (const QString& id : std::as_const(m_dirtyTaskIds)) {
        const auto filed = m_cellOf.constFind(id);
        if (filed == m_cellOf.cend()) continue;
        const WorkItem* task = countedTask(id);
        if (const auto counted = m_countedCells.find(*filed); counted != m_countedCells.end()) {
            if (task && counted->tasks.removeOne(task)) adjustOpen(*counted, task, -1);
        }
        if (const auto listed = m_cellTaskLists.find(*filed); listed != m_cellTaskLists.end() && task) {
            const auto at = std::find_if(listed->cbegin(), listed->cend(),
                                         [task](const WorkItemPtr& shown) { return shown.get() == task; });
            if (at != listed->cend()) listed->removeAt(at - listed->cbegin());
        }
        auto cell = m_cells.find(*filed);
        if (cell != m_cells.end()) {
            cell->removeOne(id);
            if (cell->isEmpty()) m_cells.erase(cell);
        }
        m_cellOf.remove(id);
    }
    for (const QString& id : std::as_const(m_dirtyTaskIds)) {
        const auto place = m_taskPositions.constFind(id);
        if (place == m_taskPositions.cend() || !m_tasks.contains(id)) continue;
        const CellKey key{place->swimLaneId, place->columnId};
        const WorkItem* task = countedTask(id);
        if (const auto counted = m_countedCells.find(key); counted != m_countedCells.end()) {
            if (task) {
                counted->tasks.append(task);
                adjustOpen(*counted, task, +1);
            }
        }
        QStringList& cell = m_cells[key];
        const auto at = std::upper_bound(cell.cbegin(), cell.cend(), id,
                                         [this](const QString& a, const QString& b) { return cellLess(a, b); });
        const qsizetype index = at - cell.cbegin();
        if (const auto listed = m_cellTaskLists.find(key); listed != m_cellTaskLists.end()) {
            // Each of the cell's ids has its task in the list while the two
            // are as long; otherwise the list is looked up again when asked.
            if (task && listed->size() == cell.size())
                listed->insert(index, *m_tasks.constFind(id));
            else
                m_cellTaskLists.erase(listed);
        }
        cell.insert(index, id);
        m_cellOf.insert(id, key);
    }
}

QStringList BoardState::cellIds(const CellKey& key) const {
    QStringList ids = m_cells.value(key);
    ids.removeIf([this](const QString& id) { return !m_tasks.contains(id); });
    return ids;
}

QStringList BoardState::cellTaskIds(const QUuid& columnId, const QUuid& swimLaneId) {
    if (m_needsRecalculation) rebuildDerivedCollections();
    return cellIds({swimLaneId, columnId});
}

BoardState::TasksByColumn BoardState::tasksByColumn() {
    if (m_needsRecalculation) rebuildDerivedCollections();
    TasksByColumn result;
    for (const Column& column : columns()) result.insert(column.id, {});

    // A column's list is one run per lane: the board's lanes in order, then
    // lanes the board does not know, by id.
    QHash<QUuid, int> laneRank;
    const QList<SwimLane>& lanes = swimLanes();
    for (int i = 0; i < lanes.size(); ++i) laneRank.insert(lanes.at(i).id, i);
    QList<CellKey> keys = m_cells.keys();
    std::sort(keys.begin(), keys.end(), [&](const CellKey& a, const CellKey& b) {
        const int ra = laneRank.value(a.first, int(lanes.size())), rb = laneRank.value(b.first, int(lanes.size()));
        if (ra != rb) return ra < rb;
        if (a.first != b.first) return uuidText(a.first) < uuidText(b.first);
        return uuidText(a.second) < uuidText(b.second);
    });
    for (const CellKey& key : keys) {
        QList<WorkItemPtr>& list = result[key.second];
        for (const QString& id : m_cells.value(key))
            if (const WorkItemPtr task = m_tasks.value(id)) list.append(task);
    }
    return result;
}

BoardState::TasksBySwimLane BoardState::tasksBySwimLane() {
    if (m_needsRecalculation) rebuildDerivedCollections();
    TasksBySwimLane result;
    for (const SwimLane& lane : swimLanes()) {
        QHash<QUuid, QList<WorkItemPtr>>& byColumn = result[lane.id];
        for (const Column& column : columns()) byColumn.insert(column.id, {});
    }
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const auto lane = result.find(it.key().first);
        if (lane == result.end()) continue;  // a lane that is not on the board lists nowhere
        QList<WorkItemPtr>& list = (*lane)[it.key().second];
        for (const QString& id : *it)
            if (const WorkItemPtr task = m_tasks.value(id)) list.append(task);
    }
    return result;
}

void BoardState::setTasksBySwimLane(const TasksBySwimLane& lanes) {
    warning(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using updated mechanism"));
    for (auto lane = lanes.cbegin(); lane != lanes.cend(); ++lane) {
        for (auto column = lane->cbegin(); column != lane->cend(); ++column) {
            for (qsizetype i = 0; i < column->size(); ++i) {
                const WorkItemPtr& task = column->at(i);
                if (!task) continue;
                insertTask(task);
                setTaskPosition({task->id(), column.key(), lane.key(), qint64(i)});
            }
        }
    }
    m_needsRecalculation = true;
}

void BoardState::initializeSwimLaneTaskMap(const QUuid& swimLaneId) {
    QHash<QUuid, QList<WorkItemPtr>> empty;
    for (const Column& column : columns()) empty.insert(column.id, {});
    TasksBySwimLane lanes = tasksBySwimLane();
    lanes.insert(swimLaneId, empty);
    setTasksBySwimLane(lanes);
}

// ---- placing and storing

std::optional<QUuid> BoardState::defaultSwimLaneId() const {
    if (const auto lane = m_swimLaneManager->defaultLane()) return lane->id;
    return std::nullopt;
}

void BoardState::addTaskToColumn(const WorkItemPtr& task, const QUuid& columnId,
                                 const std::optional<QUuid>& swimLaneId, const std::optional<qint64>& position) {
    info(QStringLiteral("addTaskToColumn called - delegating to single source of truth method"));
    if (!task) return;

    std::optional<QUuid> lane;
    if (swimLaneId) {
        for (const SwimLane& l : swimLanes())
            if (l.id == *swimLaneId) lane = l.id;
    }
    if (!lane) {
        lane = defaultSwimLaneId();
        if (!lane) {
            error(QStringLiteral("Default swimlane not found"));
            return;
        }
        if (swimLaneId)
            warning(QStringLiteral("Specified swimlane %1 not found, using default").arg(uuidText(*swimLaneId)));
    }

    const QString taskId = task->id();
    insertTask(task);

    qint64 chosen = 0;
    if (position) {
        chosen = *position;
    } else {
        bool any = false;
        qint64 highest = 0;
        for (auto it = m_taskPositions.cbegin(); it != m_taskPositions.cend(); ++it) {
            if (it.key() == taskId || it->columnId != columnId || it->swimLaneId != *lane) continue;
            highest = any ? std::max(highest, it->position) : it->position;
            any = true;
        }
        chosen = any ? highest + positionGap : 0;
    }

    setTaskPosition({taskId, columnId, *lane, chosen});
    refreshSearchableText(taskId);

    const QList<Column>& board = columns();
    const auto column = std::find_if(board.begin(), board.end(), [&](const Column& c) { return c.id == columnId; });
    if (column == board.end() || column->type != ColumnType::completed) updateTaskPositions(columnId, *lane);
}

void BoardState::updateTaskPositions(const QUuid& columnId, const std::optional<QUuid>& swimLaneId) {
    if (swimLaneId) {
        reindexTaskPositions(columnId, *swimLaneId);
        return;
    }
    if (m_needsRecalculation) rebuildDerivedCollections();
    PersistenceOperation operation;
    for (const SwimLane& lane : swimLanes()) {
        const QStringList ids = cellIds({lane.id, columnId});
        for (qsizetype i = 0; i < ids.size(); ++i) {
            TaskPositionUpdate update{ids.at(i), columnId, qint64(i) * positionGap, lane.id};
            if (!m_persistenceQueue->sentAlready(update)) operation.taskPositionUpdates.append(std::move(update));
        }
    }
    if (operation.taskPositionUpdates.isEmpty()) return;
    info(QStringLiteral("Batch updating %1 task positions with gaps across all swimlanes")
             .arg(operation.taskPositionUpdates.size()));
    enqueueBatch(operation);
}

void BoardState::reindexTaskPositions(const QUuid& columnId, const QUuid& swimLaneId) {
    const QList<Column>& board = columns();
    const auto column = std::find_if(board.begin(), board.end(), [&](const Column& c) { return c.id == columnId; });
    const QList<SwimLane>& lanes = swimLanes();
    const auto lane = std::find_if(lanes.begin(), lanes.end(), [&](const SwimLane& l) { return l.id == swimLaneId; });
    if (column == board.end() || lane == lanes.end()) {
        error(QStringLiteral("Cannot reindex positions - column or swimlane not found"));
        return;
    }
    if (m_needsRecalculation) rebuildDerivedCollections();
    // Only the rows whose stored place differs are written: after a card
    // leaves or joins, the cards before it keep their index and their row.
    // The cell's cards with a task are read in place, as cellIds() gives them.
    const QStringList cards = m_cells.value({swimLaneId, columnId});
    // The cards from the first up to the first one that changed since the
    // cell was last stored are read from the queue's run, not one by one.
    const qsizetype kept = m_persistenceQueue->sentRunLength(columnId, swimLaneId, cards);
    PersistenceOperation operation;
    qint64 index = kept;
    // The run stands up to the first card without a task: the index of
    // every card after it is one less than its place in the list.
    qsizetype runLength = cards.size();
    for (qsizetype i = kept; i < cards.size(); ++i) {
        const QString& id = cards.at(i);
        if (!m_tasks.contains(id)) {
            runLength = std::min(runLength, i);
            continue;
        }
        TaskPositionUpdate update{id, columnId, index++ * positionGap, swimLaneId};
        if (!m_persistenceQueue->sentAlready(update)) operation.taskPositionUpdates.append(std::move(update));
    }
    if (!operation.taskPositionUpdates.isEmpty()) {
        info(QStringLiteral("Reindexing %1 tasks with gapped positions in '%2'/'%3'")
                 .arg(logging::argText(operation.taskPositionUpdates.size()), logging::argText(column->name),
                      logging::argText(lane->name)));
        enqueueBatch(operation);
    }
    m_persistenceQueue->noteSentRun(columnId, swimLaneId, cards, runLength, positionGap);
}

void BoardState::removeTaskFromColumn(const QString& taskId, const QUuid& columnId,
                                      const std::optional<QUuid>& swimLaneId) {
    info(QStringLiteral("removeTaskFromColumn called - using single source of truth method"));
    const auto place = taskPosition(taskId);
    if (place && place->columnId == columnId && (!swimLaneId || place->swimLaneId == *swimLaneId))
        removeTaskPosition(taskId);
    m_needsRecalculation = true;
}

void BoardState::updateTaskInColumn(const WorkItemPtr& task, const QUuid& /*columnId*/,
                                    const std::optional<QUuid>& /*swimLaneId*/) {
    if (!task) return;
    debug(QStringLiteral("Updating task in column using single source of truth: ") + task->id());
    emit willChange();
    insertTask(task);
    emit taskUpdated(task->id());
}
