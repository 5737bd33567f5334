#include "ui/board/BoardCellView.h"

#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardScrollBarStyle.h"
#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "ui/card/CardAccessibility.h"
#include "ui/card/CardRoles.h"
#include "ui/card/TaskCardDelegate.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QItemSelection>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

BoardCellView::BoardCellView(BoardCellModel* model, TaskCardDelegate* delegate, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(delegate) {
    // Before anything builds Qt's own list element for the view: the screen
    // reader gets one element per card with its spoken label.
    CardAccessibility::enable(this);
    // The scroll mode comes before the model: changing it asks where the top
    // item is, which lays out every card at once when the list holds them.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list tells the delegate of every card that changes or comes in
    // (a task object new to it may sit where a destroyed one was).
    forgetHeights(0, model->rowCount() - 1);
    delegate->setHeightChangesReported(true);
    // Before the view's own handlers, so whatever they ask about rows after
    // a removal finds the rows already closed up.
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex& parent, int start, int end) {
                if (!parent.isValid())
                    rowsRemovedFromModel(start, end);
            });
    // The delegate before the model, so the rows are first measured by it.
    setItemDelegate(delegate);
    setModel(model);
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

void BoardCellView::prepareCardsKeptBy(const std::function<bool(const WorkItem&)>& kept) const {
    const int height = viewport()->height();
    if (height <= 0 || !isVisible())
        return;
    // The rows the filter would keep, from the top until the list is full,
    // at the width they would be laid out at: without the scroll bar when
    // they would no longer fill the list.
    const auto keptRows = [&](int width) {
        QList<std::pair<int, int>> rows;  // (row, height)
        int total = 0;
        const QList<WorkItemPtr>& tasks = m_model->tasks();
        for (int row = 0; row < tasks.size() && total <= height; ++row) {
            if (!tasks.at(row) || !kept(*tasks.at(row)))
                continue;
            const int rowHeight = m_delegate->rowHeight(m_model->index(row), width);
            rows.append({row, rowHeight});
            total += rowHeight;
        }
        return std::pair(rows, total);
    };
    int width = viewport()->width();
    auto [rows, total] = keptRows(width);
    if (total <= height && verticalScrollBar()->isVisible()) {
        width += verticalScrollBar()->width();
        std::tie(rows, total) = keptRows(width);
    }
    m_delegate->beginLayout();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int top = 0;
    for (const auto& [row, rowHeight] : std::as_const(rows)) {
        option.rect = QRect(0, top, width, rowHeight);
        m_delegate->prepareCard(option, m_model->index(row));
        top += rowHeight;
    }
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
    // A new name can change the card's height; selection and focus cannot.
    const bool heightMayChange = roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(CardRoles::task);
    int changedFrom = INT_MAX;
    if (heightMayChange && topLeft.isValid() && bottomRight.isValid() && !isVisible()) {
        // A hidden list is laid out when it is next shown or asked.
        forgetHeights(topLeft.row(), bottomRight.row());
        scheduleDelayedItemsLayout();
    } else if (heightMayChange && topLeft.isValid() && bottomRight.isValid()) {
        forgetHeights(topLeft.row(), bottomRight.row());
        ensureRows();
        m_delegate->beginLayout();
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const int last = std::min(bottomRight.row(), int(m_heights.size()) - 1);
        for (int row = std::max(topLeft.row(), 0); row <= last; ++row) {
            const QModelIndex index = m_model->index(row);
            const int height = std::max(itemDelegateForIndex(index)->sizeHint(option, index).height(), 0);
            if (height != m_heights.at(row)) {
                m_heights[row] = height;
                changedFrom = std::min(changedFrom, row);
            }
        }
    }
    // Qt's list lays out every row on any change of data; the rows here
    // move only when a height changed.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (changedFrom != INT_MAX)
        rowsShiftedFrom(changedFrom);
}

void BoardCellView::rowsInserted(const QModelIndex& parent, int start, int end) {
    forgetHeights(start, end);
    if (!parent.isValid() && start >= 0 && end >= start && start <= m_heights.size() &&
        m_heights.size() + (end - start + 1) == m_model->rowCount()) {
        m_heights.insert(start, end - start + 1, -1);
        m_tops.insert(start, end - start + 1, 0);
        rowsShiftedFrom(start);
    } else {
        scheduleDelayedItemsLayout();
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

void BoardCellView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Qt's list would lay every row out again; the rows close up once they
    // are gone (rowsRemovedFromModel).
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void BoardCellView::rowsRemovedFromModel(int start, int end) {
    if (start >= 0 && end >= start && end < m_heights.size() &&
        m_heights.size() - (end - start + 1) == m_model->rowCount()) {
        m_heights.remove(start, end - start + 1);
        m_tops.remove(start, end - start + 1);
        rowsShiftedFrom(start);
    } else {
        scheduleDelayedItemsLayout();
    }
}

void BoardCellView::rowsShiftedFrom(int row) {
    m_firstStale = std::min(m_firstStale, row);
    // A hidden list is laid out when it is next shown or asked.
    if (!isVisible()) {
        scheduleDelayedItemsLayout();
        return;
    }
    ensureRows();
    updateGeometries();
    const int top = m_tops.at(std::min(row, int(m_tops.size()) - 1)) - verticalOffset();
    const QRect below(0, top, viewport()->width(), viewport()->height() - top);
    if (below.intersects(viewport()->rect()))
        viewport()->update(below);
}

void BoardCellView::ensureRows() const {
    const_cast<BoardCellView*>(this)->executeDelayedItemsLayout();
    placeRows();
}

void BoardCellView::placeRows() const {
    // Until the list has its model (the constructor asks where the top row
    // is on its way), it places none: measuring the cards with Qt's own
    // delegate would lay out every name for nothing.
    const int rows = model() == m_model ? m_model->rowCount() : 0;
    if (m_heights.size() != rows) {
        // The rows changed in a way not followed (a reset): measure them all.
        m_heights.fill(-1, rows);
        m_firstStale = 0;
    }
    m_tops.resize(rows + 1);
    if (m_firstStale >= rows + 1)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = viewport()->rect();
    bool measuring = false;
    const int first = std::max(m_firstStale, 0);
    int top = first == 0 ? 0 : m_tops.at(first - 1) + m_heights.at(first - 1);
    for (int row = first; row < rows; ++row) {
        if (m_heights.at(row) < 0) {
            if (!measuring) {
                m_delegate->beginLayout();
                measuring = true;
            }
            const QModelIndex index = m_model->index(row);
            m_heights[row] = std::max(itemDelegateForIndex(index)->sizeHint(option, index).height(), 0);
        }
        m_tops[row] = top;
        top += m_heights.at(row);
    }
    m_tops[rows] = top;
    m_firstStale = INT_MAX;
}

int BoardCellView::contentsHeight() const {
    ensureRows();
    return m_tops.constLast();
}

int BoardCellView::rowAtY(int y) const {
    ensureRows();
    const int rows = int(m_heights.size());
    if (rows == 0 || y < 0 || y >= m_tops.at(rows))
        return -1;
    // The last row starting at or above y.
    const auto it = std::upper_bound(m_tops.cbegin(), m_tops.cbegin() + rows, y);
    return int(it - m_tops.cbegin()) - 1;
}

QRect BoardCellView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != m_model || index.column() != 0)
        return {};
    ensureRows();
    const int row = index.row();
    if (row < 0 || row >= m_heights.size())
        return {};
    return {-horizontalOffset(), m_tops.at(row) - verticalOffset(), viewport()->width(), m_heights.at(row)};
}

QModelIndex BoardCellView::indexAt(const QPoint& point) const {
    const int row = rowAtY(point.y() + verticalOffset());
    if (row < 0)
        return {};
    const QModelIndex index = m_model->index(row);
    return visualRect(index).contains(point) ? index : QModelIndex();
}

int BoardCellView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int BoardCellView::verticalOffset() const { return verticalScrollBar()->value(); }

void BoardCellView::scrollContentsBy(int dx, int dy) { viewport()->scroll(dx, dy); }

void BoardCellView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    const bool above = hint == EnsureVisible && rect.top() < area.top();
    const bool below = hint == EnsureVisible && rect.bottom() > area.bottom();
    int value = verticalScrollBar()->value();
    if (hint == PositionAtTop || above)
        value += rect.top();
    else if (hint == PositionAtBottom || below)
        value += std::min(rect.top(), rect.bottom() - area.height() + 1);
    else if (hint == PositionAtCenter)
        value += rect.top() - (area.height() - rect.height()) / 2;
    verticalScrollBar()->setValue(value);
}

void BoardCellView::updateGeometries() {
    QScrollBar* bar = verticalScrollBar();
    if (geometry().isEmpty() || m_model->rowCount() <= 0) {
        bar->setRange(0, 0);
    } else {
        bar->setPageStep(viewport()->height());
        bar->setRange(0, std::max(0, contentsHeight() - viewport()->height()));
    }
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
    // The scroll bar shows or hides now rather than after the next event, so
    // the viewport has its width before anything asks where a row is.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && bar->isVisibleTo(this) != (bar->maximum() > 0))
        setViewportMargins(viewportMargins());
}

void BoardCellView::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect().translated(horizontalOffset(), verticalOffset());
    const int first = rowAtY(std::max(area.top(), 0));
    if (first < 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel* selections = selectionModel();
    QPainter painter(viewport());
    const int rows = int(m_heights.size());
    for (int row = first; row < rows && m_tops.at(row) <= area.bottom(); ++row) {
        const QModelIndex index = m_model->index(row);
        option.rect = visualRect(index);
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool rowEnabled = m_model->flags(index) & Qt::ItemIsEnabled;
            option.state.setFlag(QStyle::State_Enabled, rowEnabled);
            option.palette.setCurrentColorGroup(rowEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

QModelIndex BoardCellView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = m_model->rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_model->index(0);
    ensureRows();
    const int row = current.row();
    const int height = viewport()->height();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        return m_model->index(std::max(row - 1, 0));
    case MoveDown:
    case MoveNext:
        return m_model->index(std::min(row + 1, rows - 1));
    case MoveHome:
        return m_model->index(0);
    case MoveEnd:
        return m_model->index(rows - 1);
    case MovePageUp: {
        if (m_heights.at(row) >= height)
            return m_model->index(std::max(row - 1, 0));
        // The first card that still shows with the current one at the bottom.
        const int top = m_tops.at(row) + m_heights.at(row) - height;
        const auto it = std::lower_bound(m_tops.cbegin(), m_tops.cbegin() + row, top);
        return m_model->index(int(it - m_tops.cbegin()));
    }
    case MovePageDown: {
        if (m_heights.at(row) >= height)
            return m_model->index(std::min(row + 1, rows - 1));
        // The last card that still shows with the current one at the top.
        int last = row;
        while (last + 1 < rows && m_tops.at(last + 2) <= m_tops.at(row) + height)
            ++last;
        return m_model->index(last);
    }
    case MoveLeft:
    case MoveRight:
        break;
    }
    return current;
}

void BoardCellView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel())
        return;
    const QRect area = rect.normalized().translated(horizontalOffset(), verticalOffset());
    QItemSelection selection;
    const int first = rowAtY(std::max(area.top(), 0));
    if (first >= 0) {
        int last = first;
        while (last + 1 < m_heights.size() && m_tops.at(last + 1) <= area.bottom())
            ++last;
        // A click selects the card under it only.
        if (rect.width() == 1 && rect.height() == 1)
            last = first;
        selection.select(m_model->index(first), m_model->index(last));
    }
    selectionModel()->select(selection, command);
}

void BoardCellView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The screen reader's child of a card is its row (the list hides none).
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        CardAccessibility::tellNameIfChanged(this, current.row());
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void BoardCellView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (QAccessible::isActive()) {
        const QModelIndex added = selected.indexes().value(0);
        if (added.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(added.row());
            QAccessible::updateAccessibility(&event);
        }
        const QModelIndex removed = deselected.indexes().value(0);
        if (removed.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(removed.row());
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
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
        layOutAllRows();
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    layOutAllRows();
}

void BoardCellView::layOutAllRows() {
    // As Qt's list does: the scroll bar that shows or hides meanwhile sets
    // off no second layout.
    const State before = state();
    setState(ExpandingState);
    m_heights.fill(-1, m_model->rowCount());
    m_firstStale = 0;
    placeRows();
    QAbstractItemView::doItemsLayout();
    setState(before);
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
