/*
 * Serves the cards of one board cell to a view. The base class holds the rows, while data()
 * combines the task, the board's live selection and values pushed in by the setters. Each setter
 * stores its value before refreshing rows, so that whoever reads data() in response gets the new
 * state.
 */
#include "ui/board/BoardCellModel.h"

#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "ui/card/CardRoles.h"

BoardCellModel::BoardCellModel(BoardState& board, const QUuid& columnId, const QUuid& swimLaneId, QObject* parent)
    : TaskRowsModel(board, board.tasksForColumnAndSwimLane(columnId, swimLaneId), parent), m_columnId(columnId),
      m_swimLaneId(swimLaneId) {}

QVariant BoardCellModel::data(const QModelIndex& index, int role) const {
    const WorkItemPtr task = taskAt(index.row());
    if (!task || index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return task->name();
    case CardRoles::task:
        return QVariant::fromValue(task);
    case CardRoles::selected:
        // No copy of the selection is kept here, so a change reaches the view only when someone
        // refreshes this role, as BoardCellModels::selectionChanged does.
        return m_board.selectionManager().isTaskSelected(task->id());
    case CardRoles::focused:
        return m_focusedTaskId && *m_focusedTaskId == task->id();
    case CardRoles::focusedPart:
        if (m_partFocus && m_partFocus->first == task->id())
            return int(m_partFocus->second);
        // An empty value means that no part of this card has focus, which keeps it distinct from
        // every part number.
        return {};
    case CardRoles::columnName:
        return m_columnName;
    case CardRoles::columnType:
        return m_columnType;
    default:
        return {};
    }
}

void BoardCellModel::sync() { syncTo(m_board.tasksForColumnAndSwimLane(m_columnId, m_swimLaneId)); }

void BoardCellModel::setColumnInfo(const QString& columnName, const QString& columnType) {
    if (columnName == m_columnName && columnType == m_columnType)
        return;
    m_columnName = columnName;
    m_columnType = columnType;
    // The column's name and type are the same for all cards of the cell, so every row is
    // refreshed.
    refreshAll();
}

void BoardCellModel::setFocusedTaskId(const std::optional<QString>& taskId) {
    if (taskId == m_focusedTaskId)
        return;
    // Moving focus from card A to card B touches two rows: A's to drop the mark and B's to gain
    // it. The old id must be saved before it is overwritten.
    const std::optional<QString> previous = m_focusedTaskId;
    m_focusedTaskId = taskId;
    if (previous && mayShowBoardTask(*previous))
        refreshRow(*previous, {CardRoles::focused});
    if (taskId && mayShowBoardTask(*taskId))
        refreshRow(*taskId, {CardRoles::focused});
}

void BoardCellModel::setPartFocus(const std::optional<std::pair<QString, CardPart>>& focus) {
    // The pair is compared whole, so moving between two parts of one card counts as a change
    // although the task id stays the same.
    if (focus == m_partFocus)
        return;
    const auto previous = m_partFocus;
    m_partFocus = focus;
    if (previous && mayShowBoardTask(previous->first))
        refreshRow(previous->first, {CardRoles::focusedPart});
    if (focus && mayShowBoardTask(focus->first))
        refreshRow(focus->first, {CardRoles::focusedPart});
}
