/*
 * Feeds one card list from a source function: sync() asks the source for its current tasks and
 * hands them to the base model's syncTo(), while data() answers the delegate and the screen reader
 * from the task of a row. Whether a card is selected is not stored here but read from the board on
 * each request.
 */
#include "ui/matrix/MatrixTaskModel.h"

#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "ui/card/CardRoles.h"
#include "ui/matrix/MatrixCardDelegate.h"

MatrixTaskModel::MatrixTaskModel(BoardState& board, Source source, QObject* parent)
    : TaskRowsModel(board, {}, parent), m_source(std::move(source)) {
    // Selection is drawn on the card; repaint the rows whose state flipped.
    connect(&board.selectionManager(), &SelectionManager::selectedTaskIdsChanged, this, [this] {
        // The whole range is announced, as the handler takes no ids. With no rows the last index
        // would be row -1.
        if (!tasks().isEmpty())
            emit dataChanged(index(0), index(int(tasks().size()) - 1), {CardRoles::selected});
    });
    // Calls the source at once, so it must be usable during construction.
    sync();
}

QVariant MatrixTaskModel::data(const QModelIndex& index, int role) const {
    const WorkItemPtr task = taskAt(index.row());
    if (!task || index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole: return task->name();
    case CardRoles::task: return QVariant::fromValue(task);
    case CardRoles::selected: return m_board.selectionManager().isTaskSelected(task->id());
    case Qt::AccessibleTextRole: return MatrixCardDelegate::accessibleLabel(*task);
    case Qt::AccessibleDescriptionRole:
        return MatrixCardDelegate::accessibleValue(*task) + QStringLiteral(". ") +
               MatrixCardDelegate::accessibleHint(*task, m_board.selectionManager().isTaskSelected(task->id()));
    default: return {};
    }
}

void MatrixTaskModel::sync() {
    QList<WorkItemPtr> target;
    for (const WorkItemPtr& task : m_source())
        if (task)
            target.append(task);
    if (syncTo(target))
        emit tasksChanged();
}
