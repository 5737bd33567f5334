#include "ui/board/BoardNavigator.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/SwimLaneManager.h"

#include <QStringList>

#include <algorithm>

namespace {

QString columnNameOf(const BoardState& board, const QUuid& id) {
    for (const Column& column : board.columns())
        if (column.id == id)
            return column.name;
    return QStringLiteral("unknown");
}

QString laneNameOf(const BoardState& board, const QUuid& id) {
    for (const SwimLane& lane : board.swimLanes())
        if (lane.id == id)
            return lane.name;
    return QStringLiteral("unknown");
}

}  // namespace

BoardNavigator::BoardNavigator(BoardState& board, QObject* parent) : QObject(parent), m_board(board) {}

void BoardNavigator::setFocusedTaskId(const std::optional<QString>& taskId) {
    if (taskId == m_focusedTaskId)
        return;
    m_focusedTaskId = taskId;
    emit focusedTaskIdChanged(taskId);
}

bool BoardNavigator::boardIsEmpty() const {
    return m_board.tasks().isEmpty();
}

void BoardNavigator::focusStep(const QString& taskId) {
    setFocusedTaskId(taskId);
    m_board.selectionManager().selectTask(taskId, false);
    m_board.setSelectionVersion(m_board.selectionVersion() + 1);
}

void BoardNavigator::handleTabNavigation(bool forward) {
    constexpr auto nav = LogCategory::navigation;
    constexpr auto focus = LogCategory::focusControl;
    debug(QStringLiteral("handleTabNavigation called, direction: ") +
              (forward ? QStringLiteral("forward") : QStringLiteral("backward")),
          nav);
    const QSet<QString>& selected = m_board.selectionManager().selectedTaskIds();
    debug(QStringLiteral("Current selection state:"), focus);
    QStringList selectedList(selected.begin(), selected.end());
    selectedList.sort();
    debug(QStringLiteral("Selected tasks: [") + selectedList.join(QStringLiteral(", ")) + QLatin1Char(']'), focus);
    debug(QStringLiteral("Focused task: ") + m_focusedTaskId.value_or(QStringLiteral("none")), focus);

    if (boardIsEmpty()) {
        debug(QStringLiteral("Board is empty - skipping tab navigation"), nav);
        return;
    }
    if (selected.isEmpty()) {
        debug(QStringLiteral("No tasks selected - selecting first/last task in board"), nav);
        if (forward) {
            debug(QStringLiteral("Focusing first task in board"), nav);
            focusFirstTaskInBoard();
        } else {
            debug(QStringLiteral("Focusing last task in board"), nav);
            focusLastTaskInBoard();
        }
        return;
    }
    if (!m_focusedTaskId) {
        // The first selected task in board order, so the start does not
        // depend on the set's iteration order.
        QString start;
        for (const WorkItemPtr& task : m_board.tasksInBoardOrder())
            if (task && selected.contains(task->id())) {
                start = task->id();
                break;
            }
        if (start.isEmpty())
            start = *std::min_element(selected.begin(), selected.end());
        debug(QStringLiteral("Setting focus to match selection: ") + start, focus);
        setFocusedTaskId(start);
    }
    const QString taskId = *m_focusedTaskId;
    const auto location = m_board.findTaskLocation(taskId);
    if (!location) {
        warning(QStringLiteral("No task currently focused or task location not found"), focus);
        if (forward) {
            debug(QStringLiteral("Focusing first task in board"), nav);
            focusFirstTaskInBoard();
        } else {
            debug(QStringLiteral("Focusing last task in board"), nav);
            focusLastTaskInBoard();
        }
        return;
    }
    const auto [columnId, laneId] = *location;
    debug(QStringLiteral("Current task: %1 @ %2, %3")
              .arg(taskId, columnNameOf(m_board, columnId), laneNameOf(m_board, laneId)),
          nav);
    const QList<Column>& columns = m_board.columns();
    int ci = -1;
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).id == columnId) {
            ci = i;
            break;
        }
    if (ci < 0) {
        error(QStringLiteral("Failed to find column index for column ID: ") +
                  columnId.toString(QUuid::WithoutBraces).toUpper(),
              LogCategory::columns);
        return;
    }
    const QList<WorkItemPtr> list = m_board.tasksForColumnAndSwimLane(columnId, laneId);
    const int n = int(list.size());
    debug(QStringLiteral("Current column index: %1 / %2 (contains %3 tasks)")
              .arg(QString::number(ci), QString::number(columns.size() - 1), QString::number(n)),
          nav);
    int k = -1;
    for (int i = 0; i < n; ++i)
        if (list.at(i)->id() == taskId) {
            k = i;
            break;
        }
    if (k < 0) {
        error(QStringLiteral("Failed to find task index for task ID: ") + taskId, nav);
        return;
    }
    debug(QStringLiteral("Current task is: %1 of %2 tasks").arg(QString::number(k), QString::number(n)), nav);

    if (forward) {
        debug(QStringLiteral("Forward navigation (Tab)"), nav);
        if (k < n - 1) {
            const WorkItemPtr& next = list.at(k + 1);
            debug(QStringLiteral("Moving to next task in same column: %1 (%2) at index %3")
                      .arg(next->id(), next->name(), QString::number(k + 1)),
                  nav);
            focusStep(next->id());
            debug(QStringLiteral("Focus set to task: ") + next->id(), focus);
        } else if (ci < columns.size() - 1) {
            debug(QStringLiteral("Moving to first task in next column (index %1)").arg(ci + 1), nav);
            navigateToNextColumn(ci, laneId);
        } else {
            debug(QStringLiteral("Reached end of current swimlane, attempting to navigate to next swimlane"), nav);
            navigateToNextSwimLane(laneId);
        }
    } else {
        debug(QStringLiteral("Backward navigation (Shift+Tab)"), nav);
        if (k > 0) {
            const WorkItemPtr& previous = list.at(k - 1);
            debug(QStringLiteral("Moving to previous task in same column: %1 (%2) at index %3")
                      .arg(previous->id(), previous->name(), QString::number(k - 1)),
                  nav);
            focusStep(previous->id());
            debug(QStringLiteral("Focus set to task: ") + previous->id(), focus);
        } else if (ci > 0) {
            debug(QStringLiteral("Moving to last task in previous column (index %1)").arg(ci - 1), nav);
            navigateToPreviousColumn(ci, laneId);
        } else {
            debug(QStringLiteral("Reached start of current swimlane, attempting to navigate to previous swimlane"),
                  nav);
            navigateToPreviousSwimLane(laneId);
        }
    }
}

void BoardNavigator::navigateToNextColumn(int fromColumnIndex, const QUuid& swimLaneId) {
    debug(QStringLiteral("Searching for tasks in next columns after index %1").arg(fromColumnIndex),
          LogCategory::navigation);
    const QList<Column> columns = m_board.columns();
    for (int c = fromColumnIndex + 1; c < columns.size(); ++c) {
        const Column& column = columns.at(c);
        debug(QStringLiteral("Checking column %1 (index %2)").arg(column.name, QString::number(c)),
              LogCategory::columns);
        const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, swimLaneId);
        debug(QStringLiteral("Found %1 tasks in column %2").arg(QString::number(cell.size()), column.name),
              LogCategory::columns);
        if (cell.isEmpty()) {
            debug(QStringLiteral("Column %1 is empty, checking next column").arg(column.name), LogCategory::columns);
            continue;
        }
        const WorkItemPtr& task = cell.first();
        debug(QStringLiteral("Moving to first task: %1 (%2) in column %3").arg(task->id(), task->name(), column.name),
              LogCategory::navigation);
        focusStep(task->id());
        return;
    }
    warning(QStringLiteral("No tasks found in any subsequent columns in this swimlane"), LogCategory::navigation);
}

void BoardNavigator::navigateToPreviousColumn(int fromColumnIndex, const QUuid& swimLaneId) {
    debug(QStringLiteral("Searching for tasks in previous columns before index %1").arg(fromColumnIndex),
          LogCategory::navigation);
    const QList<Column> columns = m_board.columns();
    for (int c = std::min<int>(fromColumnIndex, int(columns.size())) - 1; c >= 0; --c) {
        const Column& column = columns.at(c);
        debug(QStringLiteral("Checking column %1 (index %2)").arg(column.name, QString::number(c)),
              LogCategory::columns);
        const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, swimLaneId);
        debug(QStringLiteral("Found %1 tasks in column %2").arg(QString::number(cell.size()), column.name),
              LogCategory::columns);
        if (cell.isEmpty()) {
            debug(QStringLiteral("Column %1 is empty, checking previous column").arg(column.name),
                  LogCategory::columns);
            continue;
        }
        const WorkItemPtr& task = cell.last();
        debug(QStringLiteral("Moving to last task: %1 (%2) in column %3").arg(task->id(), task->name(), column.name),
              LogCategory::navigation);
        focusStep(task->id());
        return;
    }
    warning(QStringLiteral("No tasks found in any previous columns in this swimlane"), LogCategory::navigation);
}

void BoardNavigator::navigateToNextSwimLane(const QUuid& fromSwimLaneId) {
    debug(QStringLiteral("Searching for tasks in next swimlanes"), LogCategory::navigation);
    const QList<SwimLane> lanes = m_board.swimLanes();
    const QList<Column> columns = m_board.columns();
    int li = -1;
    for (int i = 0; i < lanes.size(); ++i)
        if (lanes.at(i).id == fromSwimLaneId)
            li = i;
    if (li < 0) {
        error(QStringLiteral("Could not find index of current swimlane"), LogCategory::swimlanes);
        return;
    }
    debug(QStringLiteral("Current swimlane: %1 at index %2").arg(lanes.at(li).name, QString::number(li)),
          LogCategory::swimlanes);
    for (int l = li + 1; l < lanes.size(); ++l) {
        const SwimLane& lane = lanes.at(l);
        debug(QStringLiteral("Checking swimlane %1 (index %2)").arg(lane.name, QString::number(l)),
              LogCategory::swimlanes);
        if (!lane.isExpanded) {
            debug(QStringLiteral("Swimlane %1 is not expanded, skipping").arg(lane.name), LogCategory::swimlanes);
            continue;
        }
        for (const Column& column : columns) {
            debug(QStringLiteral("Checking column %1 in swimlane %2").arg(column.name, lane.name),
                  LogCategory::navigation);
            const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, lane.id);
            debug(QStringLiteral("Found %1 tasks in column %2").arg(QString::number(cell.size()), column.name),
                  LogCategory::navigation);
            if (cell.isEmpty())
                continue;
            const WorkItemPtr& task = cell.first();
            debug(QStringLiteral("Moving to first task: %1 (%2) in column %3 of swimlane %4")
                      .arg(task->id(), task->name(), column.name, lane.name),
                  LogCategory::navigation);
            focusStep(task->id());
            return;
        }
        debug(QStringLiteral("No tasks found in any column of swimlane ") + lane.name, LogCategory::swimlanes);
    }
    warning(QStringLiteral("No tasks found in any subsequent swimlanes"), LogCategory::navigation);
}

void BoardNavigator::navigateToPreviousSwimLane(const QUuid& fromSwimLaneId) {
    debug(QStringLiteral("Searching for tasks in previous swimlanes"), LogCategory::navigation);
    const QList<SwimLane> lanes = m_board.swimLanes();
    const QList<Column> columns = m_board.columns();
    int li = -1;
    for (int i = 0; i < lanes.size(); ++i)
        if (lanes.at(i).id == fromSwimLaneId)
            li = i;
    if (li < 0) {
        error(QStringLiteral("Could not find index of current swimlane"), LogCategory::swimlanes);
        return;
    }
    debug(QStringLiteral("Current swimlane: %1 at index %2").arg(lanes.at(li).name, QString::number(li)),
          LogCategory::swimlanes);
    for (int l = li - 1; l >= 0; --l) {
        const SwimLane& lane = lanes.at(l);
        debug(QStringLiteral("Checking swimlane %1 (index %2)").arg(lane.name, QString::number(l)),
              LogCategory::swimlanes);
        if (!lane.isExpanded) {
            debug(QStringLiteral("Swimlane %1 is not expanded, skipping").arg(lane.name), LogCategory::swimlanes);
            continue;
        }
        for (int c = int(columns.size()) - 1; c >= 0; --c) {
            const Column& column = columns.at(c);
            debug(QStringLiteral("Checking column %1 in swimlane %2").arg(column.name, lane.name),
                  LogCategory::navigation);
            const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, lane.id);
            debug(QStringLiteral("Found %1 tasks in column %2").arg(QString::number(cell.size()), column.name),
                  LogCategory::navigation);
            if (cell.isEmpty())
                continue;
            const WorkItemPtr& task = cell.last();
            debug(QStringLiteral("Moving to last task: %1 (%2) in column %3 of swimlane %4")
                      .arg(task->id(), task->name(), column.name, lane.name),
                  LogCategory::navigation);
            focusStep(task->id());
            return;
        }
        debug(QStringLiteral("No tasks found in any column of swimlane ") + lane.name, LogCategory::swimlanes);
    }
    warning(QStringLiteral("No tasks found in any previous swimlanes"), LogCategory::navigation);
}

void BoardNavigator::focusFirstTaskInBoard() {
    debug(QStringLiteral("Attempting to focus first task in board"), LogCategory::navigation);
    if (boardIsEmpty()) {
        debug(QStringLiteral("Board is empty - skipping first task focus"), LogCategory::navigation);
        return;
    }
    const QList<Column> columns = m_board.columns();
    const QList<SwimLane> lanes = m_board.swimLanes();
    for (int c = 0; c < columns.size(); ++c) {
        const Column& column = columns.at(c);
        debug(QStringLiteral("Checking column %1 (index %2)").arg(column.name, QString::number(c)),
              LogCategory::columns);
        for (const SwimLane& lane : lanes) {
            debug(QStringLiteral("Checking swimlane ") + lane.name, LogCategory::swimlanes);
            const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, lane.id);
            if (cell.isEmpty()) {
                debug(QStringLiteral("No tasks in this swimlane"), LogCategory::swimlanes);
                continue;
            }
            debug(QStringLiteral("Found %1 tasks in this swimlane").arg(cell.size()), LogCategory::navigation);
            const WorkItemPtr& task = cell.first();
            debug(QStringLiteral("Focusing first task: %1 (%2)").arg(task->id(), task->name()),
                  LogCategory::focusControl);
            focusStep(task->id());
            return;
        }
        debug(QStringLiteral("No tasks found in any swimlanes for column ") + column.name, LogCategory::columns);
    }
    warning(QStringLiteral("No tasks found in any columns or swimlanes"), LogCategory::navigation);
}

void BoardNavigator::focusLastTaskInBoard() {
    debug(QStringLiteral("Attempting to focus last task in board"), LogCategory::navigation);
    if (boardIsEmpty()) {
        debug(QStringLiteral("Board is empty - skipping last task focus"), LogCategory::navigation);
        return;
    }
    const QList<Column> columns = m_board.columns();
    const QList<SwimLane> lanes = m_board.swimLanes();
    for (int c = int(columns.size()) - 1; c >= 0; --c) {
        const Column& column = columns.at(c);
        debug(QStringLiteral("Checking column %1 (index %2)").arg(column.name, QString::number(c)),
              LogCategory::columns);
        for (int l = int(lanes.size()) - 1; l >= 0; --l) {
            const SwimLane& lane = lanes.at(l);
            debug(QStringLiteral("Checking swimlane ") + lane.name, LogCategory::swimlanes);
            const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, lane.id);
            if (cell.isEmpty()) {
                debug(QStringLiteral("No tasks in this swimlane"), LogCategory::swimlanes);
                continue;
            }
            debug(QStringLiteral("Found %1 tasks in this swimlane").arg(cell.size()), LogCategory::navigation);
            const WorkItemPtr& task = cell.last();
            debug(QStringLiteral("Focusing last task: %1 (%2)").arg(task->id(), task->name()),
                  LogCategory::focusControl);
            focusStep(task->id());
            return;
        }
        debug(QStringLiteral("No tasks found in any swimlanes for column ") + column.name, LogCategory::columns);
    }
    warning(QStringLiteral("No tasks found in any columns or swimlanes"), LogCategory::navigation);
}

void BoardNavigator::checkForInitialFocusableTask() {
    debug(QStringLiteral("Checking for initial focusable task"), LogCategory::focusControl);
    if (boardIsEmpty()) {
        debug(QStringLiteral("Board has no tasks - empty database scenario"), LogCategory::focusControl);
        return;
    }
    const QList<Column> columns = m_board.columns();
    const QList<SwimLane> lanes = m_board.swimLanes();
    for (const Column& column : columns)
        for (const SwimLane& lane : lanes) {
            if (!lane.isExpanded)
                continue;
            const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, lane.id);
            if (cell.isEmpty())
                continue;
            const WorkItemPtr& task = cell.first();
            setFocusedTaskId(task->id());
            debug(QStringLiteral("Found initial focusable task: %1 (%2)").arg(task->id(), task->name()),
                  LogCategory::focusControl);
            return;
        }
    warning(QStringLiteral("No focusable tasks found in board"), LogCategory::focusControl);
}
