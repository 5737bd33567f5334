/*
 * Moves the keyboard focus from card to card for Tab and Shift+Tab and takes the selection along.
 * A key press starts from the focused card and tries its neighbour in the same cell, then the
 * columns beyond it in the same lane; from the outermost column it turns to the lanes beyond. Both
 * directions share the same search routines, and a Way value tells them in which order to visit
 * and at which end to enter a cell. A step that finds a card goes through focusStep, which changes
 * focus, selection and selection version together; a search without a result logs a warning and
 * leaves all three alone.
 */
#include "ui/board/BoardNavigator.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/SwimLaneManager.h"

#include <QStringList>

#include <algorithm>

namespace {

// Serves the log lines only, so an id that no column has gives a placeholder word instead of an
// error.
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

// One direction of the walk: its words in the log and the order it visits
// columns, lanes and the cards of a cell in.
struct BoardNavigator::Way {
    // The only state of a direction: the words, the visiting order and the end of a cell all
    // follow from it, so they cannot disagree.
    bool forward;

    QString first() const { return forward ? QStringLiteral("first") : QStringLiteral("last"); }
    QString next() const { return forward ? QStringLiteral("next") : QStringLiteral("previous"); }
    // Differs from next() only when going forward; the closing warnings of the searches use it.
    QString subsequent() const { return forward ? QStringLiteral("subsequent") : QStringLiteral("previous"); }
    // The indices of [0, size) beyond `from`, nearest first.
    QList<int> indicesFrom(int from, int size) const {
        // With size 4 and from 1, forward gives 2, 3 and backward gives 0. The max and min clamp a
        // start outside the range, so -1 forward gives all four and 9 backward gives 3, 2, 1, 0. A
        // start at the far end gives an empty list, and the caller's loop does not run.
        QList<int> indices;
        if (forward)
            for (int i = std::max(from + 1, 0); i < size; ++i) indices.append(i);
        else
            for (int i = std::min(from, size) - 1; i >= 0; --i) indices.append(i);
        return indices;
    }
    // All of [0, size), from the end this direction starts at.
    QList<int> all(int size) const { return indicesFrom(forward ? -1 : size, size); }
    // The cell must not be empty, which callers check first. The result refers into the list
    // passed in, so that list has to outlive it.
    const WorkItemPtr& end(const QList<WorkItemPtr>& cell) const { return forward ? cell.first() : cell.last(); }
};

BoardNavigator::BoardNavigator(BoardState& board, QObject* parent) : QObject(parent), m_board(board) {}

// An unchanged id emits nothing. The new value is stored before the signal goes out, so a slot
// that reads the focus back already sees it.
void BoardNavigator::setFocusedTaskId(const std::optional<QString>& taskId) {
    if (taskId == m_focusedTaskId)
        return;
    m_focusedTaskId = taskId;
    emit focusedTaskIdChanged(taskId);
}

// A false result does not promise that a search finds a card, since the searches look cell by
// cell; they keep their own warning for that case.
bool BoardNavigator::boardIsEmpty() const {
    return m_board.tasks().isEmpty();
}

// The one place where a step takes effect. The version goes up by one even if the card already had
// the focus, a case in which setFocusedTaskId emits nothing.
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
    // A QSet has no fixed order; sorting makes the same selection read the same in every log.
    selectedList.sort();
    debug(QStringLiteral("Selected tasks: [") + selectedList.join(QStringLiteral(", ")) + QLatin1Char(']'), focus);
    debug(QStringLiteral("Focused task: ") + m_focusedTaskId.value_or(QStringLiteral("none")), focus);

    const Way way{forward};
    if (boardIsEmpty()) {
        debug(QStringLiteral("Board is empty - skipping tab navigation"), nav);
        return;
    }
    // An empty selection outweighs a remembered focus: the walk starts again from the end of the
    // board, even if m_focusedTaskId is still set.
    if (selected.isEmpty()) {
        debug(QStringLiteral("No tasks selected - selecting first/last task in board"), nav);
        debug(QStringLiteral("Focusing %1 task in board").arg(way.first()), nav);
        focusBoardEnd(way);
        return;
    }
    // A selection without a focus only supplies the starting point. The step below still happens,
    // so this key press ends on the neighbour of the adopted card, not on the card itself.
    if (!m_focusedTaskId) {
        // The first selected task in board order, so the start does not
        // depend on the set's iteration order.
        QString start;
        for (const WorkItemPtr& task : m_board.tasksInBoardOrder())
            if (task && selected.contains(task->id())) {
                start = task->id();
                break;
            }
        // No selected id is among the board's tasks. The smallest id is as repeatable a choice as
        // board order, and the location lookup below decides whether it can be used.
        if (start.isEmpty())
            start = *std::min_element(selected.begin(), selected.end());
        debug(QStringLiteral("Setting focus to match selection: ") + start, focus);
        setFocusedTaskId(start);
    }
    // A copy, because the step replaces the stored focus.
    const QString taskId = *m_focusedTaskId;
    const auto location = m_board.findTaskLocation(taskId);
    // The focused card no longer has a place on the board, so there is nothing to step from and
    // the walk starts over at the board's end.
    if (!location) {
        warning(QStringLiteral("No task currently focused or task location not found"), focus);
        debug(QStringLiteral("Focusing %1 task in board").arg(way.first()), nav);
        focusBoardEnd(way);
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
    // The counts are turned into strings to reach the form of arg that fills all places in one
    // pass. Given as plain numbers, the second and third would be taken as field width and base.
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

    debug(forward ? QStringLiteral("Forward navigation (Tab)") : QStringLiteral("Backward navigation (Shift+Tab)"), nav);
    // With k = 2 in a cell of 3 cards, forward gives 3, which is outside the cell, so the column
    // decides next: from column 1 of 4 the search goes on to column 2, from column 3 it turns to
    // the lanes.
    const int neighbour = forward ? k + 1 : k - 1;
    const int neighbourColumn = forward ? ci + 1 : ci - 1;
    if (neighbour >= 0 && neighbour < n) {
        const WorkItemPtr& task = list.at(neighbour);
        // Only the last literal goes through arg, in a single pass, so a task name that contains
        // %1 is logged as it stands.
        debug(QStringLiteral("Moving to ") + way.next() +
                  QStringLiteral(" task in same column: %1 (%2) at index %3")
                      .arg(task->id(), task->name(), QString::number(neighbour)),
              nav);
        focusStep(task->id());
        debug(QStringLiteral("Focus set to task: ") + task->id(), focus);
    } else if (neighbourColumn >= 0 && neighbourColumn < columns.size()) {
        debug(QStringLiteral("Moving to %1 task in %2 column (index %3)")
                  .arg(way.first(), way.next(), QString::number(neighbourColumn)),
              nav);
        // Passes the current column, not the neighbour, because the search begins one beyond the
        // index it is given.
        navigateColumns(way, ci, laneId);
    } else {
        debug(QStringLiteral("Reached %1 of current swimlane, attempting to navigate to %2 swimlane")
                  .arg(forward ? QStringLiteral("end") : QStringLiteral("start"), way.next()),
              nav);
        navigateSwimLanes(way, laneId);
    }
}

// The given column itself is not searched. An index of -1 therefore starts at the first column.
void BoardNavigator::navigateToNextColumn(int fromColumnIndex, const QUuid& swimLaneId) {
    navigateColumns(Way{true}, fromColumnIndex, swimLaneId);
}

// The mirror case: an index equal to the number of columns starts at the last one.
void BoardNavigator::navigateToPreviousColumn(int fromColumnIndex, const QUuid& swimLaneId) {
    navigateColumns(Way{false}, fromColumnIndex, swimLaneId);
}

void BoardNavigator::navigateToNextSwimLane(const QUuid& fromSwimLaneId) { navigateSwimLanes(Way{true}, fromSwimLaneId); }

void BoardNavigator::navigateToPreviousSwimLane(const QUuid& fromSwimLaneId) {
    navigateSwimLanes(Way{false}, fromSwimLaneId);
}

void BoardNavigator::focusFirstTaskInBoard() { focusBoardEnd(Way{true}); }

void BoardNavigator::focusLastTaskInBoard() { focusBoardEnd(Way{false}); }

void BoardNavigator::navigateColumns(const Way& way, int fromColumnIndex, const QUuid& swimLaneId) {
    debug(QStringLiteral("Searching for tasks in %1 columns %2 index %3")
              .arg(way.next(), way.forward ? QStringLiteral("after") : QStringLiteral("before"),
                   QString::number(fromColumnIndex)),
          LogCategory::navigation);
    const QList<Column> columns = m_board.columns();
    for (int c : way.indicesFrom(fromColumnIndex, int(columns.size()))) {
        const Column& column = columns.at(c);
        debug(QStringLiteral("Checking column %1 (index %2)").arg(column.name, QString::number(c)),
              LogCategory::columns);
        const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, swimLaneId);
        debug(QStringLiteral("Found %1 tasks in column %2").arg(QString::number(cell.size()), column.name),
              LogCategory::columns);
        if (cell.isEmpty()) {
            debug(QStringLiteral("Column %1 is empty, checking %2 column").arg(column.name, way.next()),
                  LogCategory::columns);
            continue;
        }
        // Going backward enters a cell at its last card, so Shift+Tab retraces the path that Tab
        // took through it.
        const WorkItemPtr& task = way.end(cell);
        debug(QStringLiteral("Moving to ") + way.first() +
                  QStringLiteral(" task: %1 (%2) in column %3").arg(task->id(), task->name(), column.name),
              LogCategory::navigation);
        focusStep(task->id());
        return;
    }
    warning(QStringLiteral("No tasks found in any %1 columns in this swimlane").arg(way.subsequent()),
            LogCategory::navigation);
}

// Starts beyond the given lane and does not wrap round. An id that no lane has ends the search
// with an error and no move.
void BoardNavigator::navigateSwimLanes(const Way& way, const QUuid& fromSwimLaneId) {
    debug(QStringLiteral("Searching for tasks in %1 swimlanes").arg(way.next()), LogCategory::navigation);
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
    for (int l : way.indicesFrom(li, int(lanes.size()))) {
        const SwimLane& lane = lanes.at(l);
        debug(QStringLiteral("Checking swimlane %1 (index %2)").arg(lane.name, QString::number(l)),
              LogCategory::swimlanes);
        // A collapsed lane shows only its header, so a focus in it would land on a card the user
        // cannot see.
        if (!lane.isExpanded) {
            debug(QStringLiteral("Swimlane %1 is not expanded, skipping").arg(lane.name), LogCategory::swimlanes);
            continue;
        }
        // Each new lane is entered from the side the direction starts at: with 4 columns, forward
        // visits 0 to 3 and backward 3 to 0, whatever column the walk came from.
        for (int c : way.all(int(columns.size()))) {
            const Column& column = columns.at(c);
            debug(QStringLiteral("Checking column %1 in swimlane %2").arg(column.name, lane.name),
                  LogCategory::navigation);
            const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, lane.id);
            debug(QStringLiteral("Found %1 tasks in column %2").arg(QString::number(cell.size()), column.name),
                  LogCategory::navigation);
            if (cell.isEmpty())
                continue;
            const WorkItemPtr& task = way.end(cell);
            debug(QStringLiteral("Moving to ") + way.first() +
                      QStringLiteral(" task: %1 (%2) in column %3 of swimlane %4")
                          .arg(task->id(), task->name(), column.name, lane.name),
                  LogCategory::navigation);
            focusStep(task->id());
            return;
        }
        debug(QStringLiteral("No tasks found in any column of swimlane ") + lane.name, LogCategory::swimlanes);
    }
    warning(QStringLiteral("No tasks found in any %1 swimlanes").arg(way.subsequent()), LogCategory::navigation);
}

// Here columns are the outer loop and lanes the inner one, the reverse of navigateSwimLanes. With
// 3 columns and 2 lanes, backward looks at column 2 in lanes 1 and 0, then at column 1 in lanes 1
// and 0, and so on.
void BoardNavigator::focusBoardEnd(const Way& way) {
    debug(QStringLiteral("Attempting to focus %1 task in board").arg(way.first()), LogCategory::navigation);
    // Checked here as well because focusFirstTaskInBoard and focusLastTaskInBoard come straight to
    // this method, without the check in handleTabNavigation.
    if (boardIsEmpty()) {
        debug(QStringLiteral("Board is empty - skipping %1 task focus").arg(way.first()), LogCategory::navigation);
        return;
    }
    const QList<Column> columns = m_board.columns();
    const QList<SwimLane> lanes = m_board.swimLanes();
    for (int c : way.all(int(columns.size()))) {
        const Column& column = columns.at(c);
        debug(QStringLiteral("Checking column %1 (index %2)").arg(column.name, QString::number(c)),
              LogCategory::columns);
        for (int l : way.all(int(lanes.size()))) {
            const SwimLane& lane = lanes.at(l);
            debug(QStringLiteral("Checking swimlane ") + lane.name, LogCategory::swimlanes);
            const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, lane.id);
            if (cell.isEmpty()) {
                debug(QStringLiteral("No tasks in this swimlane"), LogCategory::swimlanes);
                continue;
            }
            debug(QStringLiteral("Found %1 tasks in this swimlane").arg(cell.size()), LogCategory::navigation);
            const WorkItemPtr& task = way.end(cell);
            debug(QStringLiteral("Focusing ") + way.first() +
                      QStringLiteral(" task: %1 (%2)").arg(task->id(), task->name()),
                  LogCategory::focusControl);
            focusStep(task->id());
            return;
        }
        debug(QStringLiteral("No tasks found in any swimlanes for column ") + column.name, LogCategory::columns);
    }
    warning(QStringLiteral("No tasks found in any columns or swimlanes"), LogCategory::navigation);
}

// Sets the focus alone and replaces any earlier one; selection and selection version stay as they
// are. With nothing selected, the next Tab therefore still goes through focusBoardEnd and does not
// step on from this card.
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
            // Cards in collapsed lanes do not count, so a board whose cards all lie in such lanes
            // ends at the warning below.
            if (!lane.isExpanded)
                continue;
            const QList<WorkItemPtr> cell = m_board.tasksForColumnAndSwimLane(column.id, lane.id);
            if (cell.isEmpty())
                continue;
            // Refers into the local list, so the reference still holds for the log line after the
            // focus signal has run its slots.
            const WorkItemPtr& task = cell.first();
            setFocusedTaskId(task->id());
            debug(QStringLiteral("Found initial focusable task: %1 (%2)").arg(task->id(), task->name()),
                  LogCategory::focusControl);
            return;
        }
    warning(QStringLiteral("No focusable tasks found in board"), LogCategory::focusControl);
}
