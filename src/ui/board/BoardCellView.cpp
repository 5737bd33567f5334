#include "ui/board/BoardCellView.h"

#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardScrollBarStyle.h"
#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "ui/card/CardAccessibility.h"
#include "ui/card/CardRoles.h"
#include "ui/card/TaskCardDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

BoardCellView::BoardCellView(BoardCellModel* model, TaskCardDelegate* delegate, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(delegate) {
    // Before anything builds Qt's own list element for the view: the screen
    // reader gets one element per card with its spoken label.
    CardAccessibility::enable(this);
    // The scroll and layout modes come before the model: changing the scroll
    // mode asks where the top item is, which lays out every card at once when
    // the list already holds them.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    // Every row is laid out in one pass: a card's height comes from the
    // delegate's cache of heights, not from laying the card out, so a long
    // list costs little and shows its cards at once.
    setLayoutMode(QListView::SinglePass);
    // The list tells the delegate of every card that changes or comes in
    // (a task object new to it may sit where a destroyed one was).
    forgetHeights(0, model->rowCount() - 1);
    delegate->setHeightChangesReported(true);
    setModel(model);
    setItemDelegate(delegate);
    setProperty("brevantShortcutSurface", true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setResizeMode(QListView::Adjust);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Tasks"));
    verticalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setStyle(BoardScrollBarStyle::instance());
    setZoomLevel(delegate->zoomLevel());
    connect(delegate, &TaskCardDelegate::zoomLevelChanged, this, [this](double zoom) {
        setZoomLevel(zoom);
        scheduleDelayedItemsLayout();
    });
}

void BoardCellView::setZoomLevel(double zoom) {
    m_zoom = zoom;
    const int inset = int(std::lround(2.0 * zoom));
    setViewportMargins(0, topInset(), 0, inset);
}

int BoardCellView::topInset() const {
    return int(std::lround(2.0 * m_zoom)) + (m_isolationGap ? 8 : 0);
}

void BoardCellView::setIsolationGap(bool gap) {
    if (gap == m_isolationGap)
        return;
    m_isolationGap = gap;
    setZoomLevel(m_zoom);
}

int BoardCellView::slotAt(const QPoint& viewportPos) const {
    const int rows = m_model->rowCount();
    // Rows are laid out top to bottom; the first whose midpoint is below wins.
    int lo = 0, hi = rows;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const QRect r = visualRect(m_model->index(mid));
        if (r.center().y() > viewportPos.y())
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void BoardCellView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (event->modifiers() & ~Qt::KeypadModifier) {
            event->ignore();
            return;
        }
        emit navigate(event->key() == Qt::Key_Down || event->key() == Qt::Key_Right);
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        QListView::keyPressEvent(event);
        return;
    default:
        // Return, Space, Escape, Tab and the rest belong to the board.
        event->ignore();
        return;
    }
}

void BoardCellView::mousePressEvent(QMouseEvent* event) {
    m_pressed = indexAt(event->position().toPoint());
    m_pressPos = event->position().toPoint();
    m_pressSelected = false;
    // The list takes the keyboard first, so the card the click focuses
    // becomes its current one.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && m_pressed.isValid()) {
        const QString id = m_model->taskAt(m_pressed.row()) ? m_model->taskAt(m_pressed.row())->id() : QString();
        // A click on a card of the current selection keeps the selection for
        // a drag of the whole group; a plain click elsewhere selects one card.
        const bool extend = event->modifiers() & Qt::ControlModifier;
        if (!id.isEmpty() && (extend || !m_pressed.data(CardRoles::selected).toBool())) {
            m_pressSelected = true;
            emit cardClicked(id, extend);
        }
    }
    event->accept();
}

void BoardCellView::contextMenuEvent(QContextMenuEvent* event) {
    // The Menu key goes up to the board, which knows the focused card. The
    // scroll area hands the viewport's event over in viewport coordinates.
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Keyboard ? QModelIndex() : indexAt(event->pos());
    const WorkItemPtr task = index.isValid() ? m_model->taskAt(index.row()) : nullptr;
    if (!task) {
        event->ignore();
        return;
    }
    emit cardMenuRequested(task->id(), event->globalPos());
    event->accept();
}

void BoardCellView::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && m_pressed.isValid() &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        startDrag(Qt::MoveAction);
        m_pressed = QPersistentModelIndex();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void BoardCellView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pressed.isValid() && !m_pressSelected &&
        m_pressed.data(CardRoles::selected).toBool() && !(event->modifiers() & Qt::ControlModifier) &&
        (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        // A click without a drag on an already selected card selects it alone.
        if (const auto task = m_model->taskAt(m_pressed.row()))
            emit cardClicked(task->id(), false);
    }
    m_pressed = QPersistentModelIndex();
    event->accept();
}

void BoardCellView::startDrag(Qt::DropActions supportedActions) {
    const QModelIndex index = m_pressed.isValid() ? QModelIndex(m_pressed) : currentIndex();
    if (!index.isValid())
        return;
    QMimeData* mime = m_model->mimeData({index});
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const CardDragPreview preview = dragPreview(index);
    drag->setPixmap(preview.pixmap);
    drag->setHotSpot(m_pressPos - visualRect(index).topLeft());
    // The card left behind casts the drag shadow while the drag lasts; the
    // drop may rebuild this list, the delegate stays.
    const QPointer<TaskCardDelegate> delegate(m_delegate);
    if (const auto task = m_model->taskAt(index.row()))
        delegate->setDraggingTask(task->id());
    drag->exec(supportedActions, Qt::MoveAction);
    if (delegate)
        delegate->setDraggingTask(std::nullopt);
}

CardDragPreview BoardCellView::dragPreview(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const int selected = m_model->board().selectionManager().selectedTaskCount();
    return CardDragPreview::make(*m_delegate, option, index,
                                 CardDragPreview::badgeText(selected, index.data(CardRoles::selected).toBool()),
                                 devicePixelRatioF());
}

void BoardCellView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A new name can change the card's height; selection and focus cannot.
    const bool heightMayChange = roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(CardRoles::task);
    if (heightMayChange) {
        forgetHeights(topLeft.row(), bottomRight.row());
        scheduleDelayedItemsLayout();
    }
}

void BoardCellView::rowsInserted(const QModelIndex& parent, int start, int end) {
    forgetHeights(start, end);
    QListView::rowsInserted(parent, start, end);
}

void BoardCellView::forgetHeights(int first, int last) const {
    for (int row = std::max(first, 0); row <= last; ++row)
        if (const WorkItemPtr task = m_model->taskAt(row))
            m_delegate->forgetHeight(task.get());
}

void BoardCellView::resizeEvent(QResizeEvent* event) {
    // The cards' places depend on the width only: a list that only grows or
    // shrinks in height (a lane's height moving) keeps its layout and only
    // updates its scroll range.
    if (event->oldSize().width() == event->size().width() && event->oldSize().height() >= 0) {
        QAbstractItemView::resizeEvent(event);
        return;
    }
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout();
}

void BoardCellView::doItemsLayout() {
    m_delegate->beginLayout();
    // A list laid out at its full width that then needs its scroll bar is
    // narrowed by the bar and laid out again, every card measured twice.
    // When the cards overflow even at the narrowed width the bar will stay,
    // so it is shown first and the one layout uses the width that stays;
    // once laid out, the list has the range that keeps it.
    if (isVisible() && !verticalScrollBar()->isVisible() && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
        overflowsWithScrollBar()) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QListView::doItemsLayout();
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    QListView::doItemsLayout();
}

bool BoardCellView::overflowsWithScrollBar() const {
    const int height = viewport()->height();
    const int rows = m_model->rowCount();
    const int width = viewport()->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    if (height <= 0 || rows == 0 || width <= 0)
        return false;
    // Only the cards that fill the height are measured.
    int total = 0;
    for (int row = 0; row < rows && total <= height; ++row)
        total += m_delegate->rowHeight(m_model->index(row), width);
    return total > height;
}
