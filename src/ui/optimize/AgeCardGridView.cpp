#include "ui/optimize/AgeCardGridView.h"

#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "platform/Announcer.h"
#include "platform/Workspace.h"
#include "ui/optimize/AgeCardDelegate.h"
#include "ui/optimize/AgeCardModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
void raiseSelectionVersion(BoardState& board) { board.setSelectionVersion(board.selectionVersion() + 1); }
}  // namespace

AgeCardGridView::AgeCardGridView(BoardState& board, AgeCardModel& model, QWidget* parent)
    : QListView(parent), m_board(board), m_model(model) {
    setObjectName(QStringLiteral("ageCardGrid"));
    setModel(&m_model);
    setItemDelegate(new AgeCardDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMouseTracking(false);
    setFrameShape(QFrame::NoFrame);
    // Focus only by a click or Tab: nothing gives it in code.
    setFocusPolicy(Qt::StrongFocus);
    setUniformItemSizes(false);
    // Every change of the rows lays the grid out once, on the next turn of
    // the event loop or when a rect is asked for first: a burst of changes
    // (a large list given at once) costs one pass over the cards, not one
    // pass per change.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &AgeCardGridView::scheduleDelayedItemsLayout);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, &AgeCardGridView::scheduleDelayedItemsLayout);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &AgeCardGridView::scheduleDelayedItemsLayout);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &AgeCardGridView::scheduleDelayedItemsLayout);
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, &AgeCardGridView::scheduleDelayedItemsLayout);
    // A change of the selection only repaints; anything else (an age that
    // moved on to the next bucket) may change the cards' sizes.
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles == QList<int>{AgeCardModel::SelectedRole})
                    viewport()->update();
                else
                    scheduleDelayedItemsLayout();
            });
    relayout();
}

// ---- layout

void AgeCardGridView::doItemsLayout() {
    // The list view's own layout of every item is not used: the grid places
    // its cards itself.
    relayout();
}

void AgeCardGridView::layoutIfPending() const {
    // As the list view does in its own const lookups.
    const_cast<AgeCardGridView*>(this)->executeDelayedItemsLayout();
}

int AgeCardGridView::columnCount() const {
    layoutIfPending();
    return m_columns;
}

void AgeCardGridView::relayout() {
    const int count = m_model.rowCount();
    QList<int> sides;
    sides.reserve(count);
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        sides.append(qRound(AgeCardDelegate::side(m_model.sizeFactorAt(i))));
        widest = qMax(widest, sides.last());
    }
    // Adaptive columns, 160 to 240 wide; a column never narrower than the
    // largest card, so cards never overlap their neighbours.
    const int minWidth = qMax(minColumnWidth, widest);
    const int maxWidth = qMax(maxColumnWidth, widest);
    const int available = qMax(0, viewport()->width() - 2 * padding);
    m_columns = qMax(1, (available + spacing) / (minWidth + spacing));
    const int columnWidth = qMax(minWidth, qMin(maxWidth, (available - spacing * (m_columns - 1)) / m_columns));
    const int gridWidth = m_columns * columnWidth + (m_columns - 1) * spacing;
    const int left = padding + qMax(0, (available - gridWidth) / 2);
    m_rects.clear();
    m_rects.reserve(count);
    m_rowBottoms.clear();
    int y = padding;
    for (int rowStart = 0; rowStart < count; rowStart += m_columns) {
        const int rowEnd = qMin(count, rowStart + m_columns);
        int rowHeight = 0;
        for (int i = rowStart; i < rowEnd; ++i) rowHeight = qMax(rowHeight, sides[i]);
        for (int i = rowStart; i < rowEnd; ++i) {
            const int side = sides[i];
            const int cellLeft = left + (i - rowStart) * (columnWidth + spacing);
            m_rects.append(QRect(cellLeft + (columnWidth - side) / 2, y + (rowHeight - side) / 2, side, side));
        }
        m_rowBottoms.append(y + rowHeight);
        y += rowHeight + spacing;
    }
    if (count > 0) y -= spacing;
    m_contentHeight = y + padding + bottomExtra;
    updateGeometries();
    viewport()->update();
}

std::pair<int, int> AgeCardGridView::rowsWithin(int top, int bottom) const {
    // Grid rows run down the content in order; each card lies within its
    // row's band, so the bands that meet [top, bottom] hold every card there.
    const auto firstRow = std::lower_bound(m_rowBottoms.cbegin(), m_rowBottoms.cend(), top);
    const int first = int(firstRow - m_rowBottoms.cbegin()) * m_columns;
    int last = first;
    for (auto row = firstRow; row != m_rowBottoms.cend(); ++row) {
        const int rowIndex = int(row - m_rowBottoms.cbegin());
        const int rowTop = rowIndex == 0 ? 0 : m_rowBottoms[rowIndex - 1];
        if (rowTop > bottom) break;
        last = qMin(int(m_rects.size()), (rowIndex + 1) * m_columns);
    }
    return {qMin(first, int(m_rects.size())), last};
}

void AgeCardGridView::updateGeometries() {
    QAbstractItemView::updateGeometries();
    verticalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, m_contentHeight - viewport()->height()));
}

int AgeCardGridView::verticalOffset() const { return verticalScrollBar()->value(); }

void AgeCardGridView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    relayout();
}

QRect AgeCardGridView::visualRect(const QModelIndex& index) const {
    layoutIfPending();
    if (!index.isValid() || index.row() >= m_rects.size()) return {};
    return m_rects[index.row()].translated(0, -verticalOffset());
}

QModelIndex AgeCardGridView::indexAt(const QPoint& point) const {
    layoutIfPending();
    const QPoint p = point + QPoint(0, verticalOffset());
    const auto [first, last] = rowsWithin(p.y(), p.y());
    for (int i = first; i < last; ++i)
        if (m_rects[i].contains(p)) return m_model.index(i);
    return {};
}

void AgeCardGridView::scrollTo(const QModelIndex& index, ScrollHint) {
    const QRect r = visualRect(index);
    if (r.isEmpty()) return;
    QScrollBar* bar = verticalScrollBar();
    if (r.top() < 0)
        bar->setValue(bar->value() + r.top() - spacing);
    else if (r.bottom() > viewport()->height())
        bar->setValue(bar->value() + r.bottom() - viewport()->height() + spacing);
}

void AgeCardGridView::paintEvent(QPaintEvent* event) {
    layoutIfPending();
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Only the cards in the exposed band, with room for the selected card's
    // scale and glow.
    const auto [first, last] = rowsWithin(exposed.top() + verticalOffset() - 8, exposed.bottom() + verticalOffset() + 8);
    // Selected cards last, so their scale and glow lie over their neighbours.
    for (bool selectedPass : {false, true}) {
        for (int i = first; i < last; ++i) {
            const QModelIndex index = m_model.index(i);
            if (index.data(AgeCardModel::SelectedRole).toBool() != selectedPass) continue;
            option.rect = visualRect(index);
            // Room for the selected card's scale and glow.
            if (!option.rect.adjusted(-8, -8, 8, 8).intersects(exposed)) continue;
            itemDelegate()->paint(&painter, option, index);
        }
    }
    if (hasFocus()) {
        // The grid's keyboard focus ring.
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void AgeCardGridView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    viewport()->update();
}

void AgeCardGridView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

// ---- selection

void AgeCardGridView::selectionTouched() {
    m_model.selectionChanged();
    emit selectionShown();
}

void AgeCardGridView::toggleTaskSelection(const QString& taskId) {
    SelectionManager& selection = m_board.selectionManager();
    if (selection.selectedTaskIds().contains(taskId)) {
        selection.deselectTask(taskId);
        raiseSelectionVersion(m_board);
    } else {
        selection.deselectAllTasks();
        raiseSelectionVersion(m_board);
        selection.selectTask(taskId, false);
        raiseSelectionVersion(m_board);
    }
    if (selection.selectedTaskIds().contains(taskId))
        m_selectedTaskId = taskId;
    else
        m_selectedTaskId.reset();
    selectionTouched();
}

void AgeCardGridView::selectFirstIfNothingSelected() {
    if (m_selectedTaskId || m_model.rowCount() == 0 || !m_board.selectionManager().selectedTaskIds().isEmpty()) return;
    const QString id = m_model.taskAt(0)->id();
    m_selectedTaskId = id;
    m_board.selectionManager().selectTask(id, false);
    raiseSelectionVersion(m_board);
    selectionTouched();
}

std::optional<int> AgeCardGridView::currentPosition() const {
    std::optional<QString> current = m_selectedTaskId;
    if (!current) {
        // The board's selection has no order: take the first selected card
        // in the order shown, so the choice is the same every time.
        const QSet<QString>& ids = m_board.selectionManager().selectedTaskIds();
        if (!ids.isEmpty()) {
            for (int i = 0; i < m_model.rowCount(); ++i)
                if (ids.contains(m_model.taskAt(i)->id())) return i;
            return std::nullopt;
        }
    }
    if (current) {
        const int row = m_model.rowOf(*current);
        return row >= 0 ? std::optional<int>(row) : std::nullopt;
    }
    return m_model.rowCount() > 0 ? std::optional<int>(0) : std::nullopt;
}

void AgeCardGridView::selectAt(int position) {
    if (position < 0 || position >= m_model.rowCount()) return;
    const WorkItemPtr task = m_model.taskAt(position);
    SelectionManager& selection = m_board.selectionManager();
    selection.deselectAllTasks();
    raiseSelectionVersion(m_board);
    selection.selectTask(task->id(), false);
    raiseSelectionVersion(m_board);
    m_selectedTaskId = task->id();
    selectionTouched();
    scrollTo(m_model.index(position));
    Announcer::shared().announce(tr("Selected: %1, age %2").arg(task->name(), task->formattedAge()));
}

bool AgeCardGridView::handleSpace() {
    const std::optional<int> position = currentPosition();
    if (!position) return false;
    const WorkItemPtr task = m_model.taskAt(*position);
    SelectionManager& selection = m_board.selectionManager();
    if (selection.selectedTaskIds().contains(task->id())) {
        selection.deselectTask(task->id());
        raiseSelectionVersion(m_board);
        m_selectedTaskId.reset();
    } else {
        selection.selectTask(task->id(), false);
        raiseSelectionVersion(m_board);
        m_selectedTaskId = task->id();
    }
    selectionTouched();
    return true;
}

bool AgeCardGridView::handleReturn() {
    const std::optional<int> position = currentPosition();
    if (!position) return false;
    const WorkItemPtr task = m_model.taskAt(*position);
    const std::optional<QUrl> link = task->appSpecificLink();
    if (!link) return false;
    // Many of the sources' links have no handler here: the key was still
    // used for its purpose, so it counts as handled.
    if (!Workspace::shared().openUrl(*link))
        warning(QStringLiteral("Could not open the task's link %1").arg(link->toString()));
    return true;
}

bool AgeCardGridView::handleEscape() {
    SelectionManager& selection = m_board.selectionManager();
    if (selection.selectedTaskIds().isEmpty()) return false;
    selection.deselectAllTasks();
    raiseSelectionVersion(m_board);
    m_selectedTaskId.reset();
    selectionTouched();
    return true;
}

// ---- input

void AgeCardGridView::keyPressEvent(QKeyEvent* event) {
    const int count = m_model.rowCount();
    bool handled = false;
    // Only a grid the user has put the keyboard on acts on keys.
    if (hasFocus() && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // -1: no current card.
        const int index = count > 0 ? currentPosition().value_or(-1) : -1;
        switch (event->key()) {
        case Qt::Key_Up:
            if (index >= 1) {
                selectAt(qMax(0, index - columnCount()));
                handled = true;
            }
            break;
        case Qt::Key_Down:
            if (index >= 0) {
                selectAt(qMin(count - 1, index + columnCount()));
                handled = true;
            }
            break;
        case Qt::Key_Left:
            if (index >= 1) {
                selectAt(index - 1);
                handled = true;
            }
            break;
        case Qt::Key_Right:
            if (index >= 0 && index < count - 1) {
                selectAt(index + 1);
                handled = true;
            }
            break;
        case Qt::Key_Space: handled = handleSpace(); break;
        case Qt::Key_Return:
        case Qt::Key_Enter: handled = handleReturn(); break;
        case Qt::Key_Escape: handled = handleEscape(); break;
        default: break;
        }
    }
    if (handled)
        event->accept();
    else
        event->ignore();  // on to the screen around the grid
}

void AgeCardGridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) toggleTaskSelection(m_model.taskAt(index.row())->id());
    event->accept();
}

void AgeCardGridView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void AgeCardGridView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
// A double click is two single clicks: each toggles once.
void AgeCardGridView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }
