#include "ui/matrix/MatrixCardList.h"

#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "ui/matrix/MatrixCardActions.h"
#include "ui/matrix/MatrixCardDelegate.h"
#include "ui/matrix/MatrixPriorityStyle.h"
#include "ui/matrix/MatrixTaskModel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

MatrixCardList::MatrixCardList(BoardState& board, MatrixTaskModel& model, QWidget* parent)
    : QListView(parent), m_board(board), m_model(model) {
    setModel(&model);
    setItemDelegate(new MatrixCardDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::MoveAction);
    // Drops land on the panel around the list.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Task cards"));
}

QRect MatrixCardList::cardRect(int row) const { return visualRect(m_model.index(row)); }

void MatrixCardList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Card heights follow the width (the name wraps).
    scheduleDelayedItemsLayout();
}

void MatrixCardList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        setCurrentIndex(index);
        if (const WorkItemPtr task = m_model.taskAt(index.row()))
            MatrixCardActions::selectAlone(m_board, task->id());
    }
    QListView::mousePressEvent(event);
}

void MatrixCardList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (const WorkItemPtr task = m_model.taskAt(currentIndex().row())) {
            MatrixCardActions::selectAlone(m_board, task->id());
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void MatrixCardList::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    const WorkItemPtr task = m_model.taskAt(index.row());
    // A completed task has no actions.
    if (!task || task->isComplete())
        return;
    QMenu menu(this);
    BoardState* board = &m_board;
    for (EisenhowerPriority priority : MatrixPriorityStyle::quadrants())
        menu.addAction(QStringLiteral("Move to ") + MatrixPriorityStyle::title(priority),
                       [board, task, priority] { MatrixCardActions::moveTo(*board, *task, priority); });
    menu.addSeparator();
    const bool selected = m_board.selectionManager().isTaskSelected(task->id());
    menu.addAction(selected ? QStringLiteral("Deselect Task") : QStringLiteral("Select Task"),
                   [board, task] { MatrixCardActions::toggleSelection(*board, *task); });
    menu.addAction(QStringLiteral("Toggle Flag"), [board, task] { MatrixCardActions::toggleFlag(*board, task); });
    menu.addAction(QStringLiteral("Mark Complete"), [board, task] { MatrixCardActions::markComplete(*board, task); });
    menu.exec(event->globalPos());
}
