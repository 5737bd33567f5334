#pragma once

#include "core/board/TaskPosition.h"
#include "core/model/Column.h"
#include "core/model/SwimLane.h"
#include "core/model/WorkItem.h"
#include "core/persistence/PersistentTaskPosition.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

// The stored rows of one organisation run, indexed once. The indexes point
// into `rows`, so no row is copied.
struct LookupMaps {
    QList<PersistentTaskPosition> rows;  // every stored row, in store order
    // Every row under its task id; of two rows of one id the later wins.
    QHash<QString, qsizetype> rowByTaskId;
    // Every row under its column id, in store order.
    QHash<QUuid, QList<qsizetype>> rowsByColumnId;
    // The type of every column of the board.
    QHash<QUuid, ColumnType> columnTypeById;

    // The stored row of a task, if it has one.
    const PersistentTaskPosition* positionFor(const QString& taskId) const {
        const auto it = rowByTaskId.constFind(taskId);
        return it == rowByTaskId.cend() ? nullptr : &rows.at(*it);
    }
};

// The run's task ids against the ids that have a stored row; counted only
// while debug lines are written, the only place they show.
struct TaskAnalysis {
    qsizetype savedCount = 0;        // ids with a stored row
    qsizetype matchingCount = 0;     // run tasks with a stored row
    qsizetype missingCount = 0;      // stored rows whose task is not in the run
};

struct TaskPlacementResult {
    QSet<QString> placedTaskIds;  // left empty when the caller asks for the rest only
    QList<WorkItemPtr> unplacedTasks;  // the tasks the step did not place, in order
    qsizetype withStoredRow = 0;  // tasks that have a stored row, placed from it or not
    qsizetype placedCount = 0;
    qsizetype folderRouted = 0;  // stored rows without a lane on the board
};

// Stored rows of tasks that are not part of a run.
struct StaleTaskIds {
    QStringList ids;  // in store order, each once
    int completed = 0;
    int other = 0;
};

// The placement of one organisation run: gives every task of the run a
// column, a swim lane and a position number from the stored rows and the
// board's rules, working on a map of places of its own that the board
// publishes when the run is done. Knows nothing of the database.
//
// The step functions are in the run's order: placeSavedTasks,
// placeUnplacedCompletedTasks, placeRemainingTasksWithSavedPositions,
// placeNewTasksInQueue, sortTasksWithinColumns. Every step places only tasks
// not yet in `placedTaskIds` and adds those it places, so each task is placed
// at most once.
class TaskPlacement {
public:
    using PositionMap = QHash<QString, TaskPosition>;
    // The lane of a task placed by rule, given the default lane's id.
    using LaneChooser = std::function<QUuid(const WorkItem& task, const QUuid& defaultLaneId)>;

    TaskPlacement(QList<Column> columns, QList<SwimLane> lanes);

    static LookupMaps prepareLookupMaps(const QList<PersistentTaskPosition>& allSavedPositions,
                                        const QList<Column>& columns);
    static TaskAnalysis analyzeTaskPlacement(const QList<WorkItemPtr>& tasks, const LookupMaps& lookupMaps);
    // Puts the stored blocked flags and reasons onto the tasks; never clears one.
    static void applyTaskProperties(const QList<WorkItemPtr>& tasks, const QStringList& blockedTaskIds,
                                    const QHash<QString, QString>& blockReasons);

    // `listPlacedIds` false leaves placedTaskIds empty: the later steps then
    // get the unplaced tasks and a set of their own, which saves a set of
    // every id on a large board.
    TaskPlacementResult placeSavedTasks(const QList<WorkItemPtr>& tasks, const LookupMaps& lookupMaps,
                                        bool listPlacedIds = true);

    // What placing tasks from their stored rows reads of a task, taken
    // beforehand on the task's thread.
    struct TaskKey {
        QString id;
        bool complete = false;
    };
    // The same from keys taken beforehand (keys[i] of tasks[i]), reading no
    // task object, so that it can run where the stored rows are read. Lists
    // no placed ids, writes no line (summarySaved does) and never writes
    // the per-task debug lines: for runs without debug logging only.
    TaskPlacementResult placeSavedTasks(const QList<WorkItemPtr>& tasks, const QList<TaskKey>& keys,
                                        const LookupMaps& lookupMaps);
    // The summary line of placeSavedTasks.
    static void summarySaved(const TaskPlacementResult& result);
    void placeUnplacedCompletedTasks(const QList<WorkItemPtr>& tasks, QSet<QString>& placedTaskIds,
                                     const LaneChooser& chooseLane);
    void placeRemainingTasksWithSavedPositions(const QList<WorkItemPtr>& tasks, QSet<QString>& placedTaskIds,
                                               const LookupMaps& lookupMaps);
    // Tasks whose stored row has no lane (routed by folder each run) keep
    // the order of their stored places among themselves when given the rows.
    void placeNewTasksInQueue(const QList<WorkItemPtr>& tasks, QSet<QString>& placedTaskIds,
                              const LaneChooser& chooseLane, const LookupMaps* lookupMaps = nullptr);
    // Renumbers the cells of queue and active columns whose gaps fall outside 2...2048.
    void sortTasksWithinColumns();

    // Rows of tasks outside the run. Rows that `spare` claims are left out:
    // they belong to a source whose tasks could not be loaded.
    static StaleTaskIds findStaleTaskIds(const QList<PersistentTaskPosition>& allSavedPositions,
                                         const QSet<QString>& availableTaskIds,
                                         const QHash<QUuid, ColumnType>& columnTypeById,
                                         const std::function<bool(const QString& taskId)>& spare = {});
    // The same, asking whether a task is part of the run.
    static StaleTaskIds findStaleTaskIds(const QList<PersistentTaskPosition>& allSavedPositions,
                                         const std::function<bool(const QString& taskId)>& isAvailable,
                                         const QHash<QUuid, ColumnType>& columnTypeById,
                                         const std::function<bool(const QString& taskId)>& spare);

    // The lane that rule-based placement falls back to: the lane whose stable
    // id is "default_swimlane", else the board's first lane.
    std::optional<SwimLane> defaultLane() const;
    bool hasLane(const QUuid& laneId) const { return m_laneIndex.contains(laneId); }
    const QList<Column>& columns() const { return m_columns; }
    const QList<SwimLane>& lanes() const { return m_lanes; }

    const PositionMap& positions() const { return m_positions; }
    PositionMap takePositions() { return std::exchange(m_positions, {}); }

    // One cell's cards in order (position, then id): their ids and tasks.
    struct Cell {
        QStringList ids;
        QList<WorkItemPtr> tasks;
    };
    using CellKey = std::pair<QUuid, QUuid>;  // (column id, lane id)
    using Cells = QHash<CellKey, Cell>;
    // Every card of the run filed under its cell, completed columns too, as
    // sortTasksWithinColumns left them; absent when that step has not run or
    // a task was placed twice. Saves the board looking every card up again.
    std::optional<Cells> takeCells() { return std::exchange(m_cells, std::nullopt); }

    // Gap rule of one cell: every neighbouring difference within 2...2048.
    static bool isProperlyGapped(const QList<qint64>& sortedPositions);

    // Whether a debug line would reach anyone; the steps skip building
    // per-task lines otherwise.
    static bool debugEnabled();

private:
    // A card as placed, with its task; kept in placement order beside the
    // map, so the cells are filed without walking the map or looking a task up.
    struct PlacedCard {
        WorkItemPtr task;
        QString id;
        QUuid columnId;
        QUuid laneId;
        qint64 position = 0;
    };

    // The steps of sortTasksWithinColumns: every card filed under its cell
    // (its number, its id pointed at, its index in m_placed or -1); the
    // cells of queue and active columns sorted and renumbered where their
    // gaps fail (answers the cells sorted); the cards moved into m_cells.
    struct CellEntry {
        qint64 position;
        const QString* id;
        qsizetype card;
    };
    using FiledCells = QHash<CellKey, QList<CellEntry>>;
    FiledCells fileCardsIntoCells() const;
    QSet<CellKey> renumberCells(FiledCells& cells);
    void renumberCell(const Column& column, const SwimLane& lane, const QList<CellEntry>& entries);
    void moveIntoCellLists(FiledCells& cells, const QSet<CellKey>& sorted);

    template <typename Key>
    TaskPlacementResult placeSaved(const QList<WorkItemPtr>& tasks, Key keyOf, const LookupMaps& lookupMaps,
                                   bool listPlacedIds, bool verbose);
    const Column* columnById(const QUuid& id) const;
    const Column* firstColumnOfType(ColumnType type) const;
    const SwimLane* laneById(const QUuid& id) const;
    void place(const WorkItemPtr& task, const TaskPosition& position);
    // The largest position of the cell plus 1024; 0 for an empty cell.
    qint64 endOfCell(const QUuid& columnId, const QUuid& laneId);

    QList<Column> m_columns;
    QList<SwimLane> m_lanes;
    QHash<QUuid, qsizetype> m_columnIndex;  // first column of each id
    QHash<QUuid, qsizetype> m_laneIndex;    // first lane of each id
    PositionMap m_positions;
    QHash<CellKey, qint64> m_cellMax;  // largest position per cell, once known
    bool m_cellMaxKnown = false;
    QList<PlacedCard> m_placed;
    bool m_placedTracked = true;  // false once a task was placed twice
    std::optional<Cells> m_cells;
};
