/*
 * Shows the cards of one column in one lane and takes cards dropped on it. Row changes in the
 * model and a newly set column both end in refresh(), which derives the header count, the limit
 * banner and the visible page from the model and the board. A drag is judged on entry and the
 * answer is kept in m_dragAnswer while it moves; the drop then turns the pointer position into an
 * index of the unfiltered list and passes the move to the handler given at construction. Hovering
 * also drives m_highlight, which paintEvent() turns into tint and border.
 */
#include "ui/board/BoardColumnCell.h"

#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "core/model/WIPLimitType.h"
#include "core/services/Preferences.h"
#include "platform/UserDefaults.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColors.h"
#include "ui/board/ColumnHeaderView.h"
#include "ui/board/DragAutoScroller.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
bool useHeaderColorAsBackground() { return Preferences::useColumnHeaderColorAsBackground.value(); }
}  // namespace

BoardColumnCell::BoardColumnCell(BoardState& board, const Column& column, const QUuid& swimLaneId,
                                 BoardCellModel* model, TaskCardDelegate* delegate, MoveHandler moveTask,
                                 QWidget* parent)
    : QWidget(parent), m_board(board), m_column(column), m_swimLaneId(swimLaneId), m_model(model),
      m_moveTask(std::move(moveTask)) {
    setAcceptDrops(true);
    setProperty("brevantShortcutSurface", true);
    m_highlightAnimation = new QVariantAnimation(this);
    m_highlightAnimation->setDuration(200);
    m_highlightAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_highlightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_highlight = value.toDouble();
        update();
    });
    // The tint is read when painting; a change of the switch repaints at once.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == Preferences::useColumnHeaderColorAsBackground.name())
            update();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new ColumnHeaderView(board, column, this);
    layout->addWidget(m_header);

    m_banner = new QLabel(this);
    m_banner->setContentsMargins(8, 4, 8, 4);
    m_banner->setTextFormat(Qt::RichText);
    m_banner->setAutoFillBackground(true);
    layout->addWidget(m_banner);

    auto* body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    m_empty = new QWidget(body);
    m_empty->setMinimumHeight(80);
    m_view = new BoardCellView(model, delegate, body);
    // No pointer is kept: the drag handlers below reach the scroller through the class's static
    // functions.
    new DragAutoScroller(m_view, Qt::Vertical, false);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_view);
    layout->addWidget(body, 1);

    // Rows that come or go change rowCount(), on which the header count, the page shown and a
    // per-lane limit all depend.
    connect(model, &QAbstractItemModel::rowsInserted, this, &BoardColumnCell::refresh);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &BoardColumnCell::refresh);
    connect(model, &QAbstractItemModel::modelReset, this, &BoardColumnCell::refresh);
    // Must come after the header, banner, stack and list exist, since setColumn() and the
    // refresh() inside it write to them. m_column already equals the argument here, so it is
    // m_columnApplied, still false, that makes the names get set.
    setColumn(column);
    setZoomLevel(1.0);
    refresh();
}

void BoardColumnCell::setColumn(const Column& column) {
    // Every cell is handed the board's columns again after most changes (a
    // move among them); a column that stayed the same is only recounted, so
    // nothing is repainted or told to a screen reader for it.
    const bool changed = !m_columnApplied || !(column == m_column);
    m_columnApplied = true;
    m_column = column;
    m_header->setColumn(column);
    if (changed) {
        m_model->setColumnInfo(column.name, rawValue(column.type));
        setObjectName(QStringLiteral("column-%1-lane-%2")
                          .arg(column.id.toString(QUuid::WithoutBraces).toUpper(),
                               m_swimLaneId.toString(QUuid::WithoutBraces).toUpper()));
        m_view->setObjectName(QStringLiteral("column-") + column.id.toString(QUuid::WithoutBraces).toUpper());
        m_view->setAccessibleName(column.name);
    }
    refresh();
    if (changed)
        update();
}

void BoardColumnCell::setZoomLevel(double zoom) {
    m_zoom = zoom;
    // The width is 320 at zoom 1.0 and is rounded to whole pixels, so 0.75 gives 240 and 1.1 gives
    // 352. It is fixed, so the surrounding layout cannot stretch the cell.
    setFixedWidth(int(std::lround(320.0 * zoom)));
    update();
}

bool BoardColumnCell::isWIPLimitExceeded() const {
    // Completed columns and columns without a limit are never over it. The comparisons below are
    // strict: with a limit of 3, the third card is still allowed and the fourth exceeds it.
    if (m_column.type == ColumnType::completed || !m_column.wipLimit)
        return false;
    if (m_column.wipLimitType == WIPLimitType::swimlane)
        return m_model->rowCount() > *m_column.wipLimit;
    return m_board.calculateColumnTaskCount(m_column.id) > *m_column.wipLimit;
}

QString BoardColumnCell::emptyAccessibilityLabel() const {
    return m_board.filterManager().isFilterActive() ? QStringLiteral("No tasks match current filters")
                                                    : QStringLiteral("Empty column");
}

void BoardColumnCell::refresh() {
    const int count = m_model->rowCount();
    m_header->setTaskCount(count);
    m_header->refresh();
    const bool exceeded = isWIPLimitExceeded();
    m_banner->setVisible(exceeded);
    if (exceeded) {
        QString text = QStringLiteral("<span style=\"color:%1\">%2</span>")
                           .arg(BoardColors::red().name(), QStringLiteral("WIP Limit Exceeded!"));
        if (m_column.wipLimitType == WIPLimitType::column)
            text += QStringLiteral("&nbsp;&nbsp;<span style=\"color:%1\">%2</span>")
                        .arg(palette().color(QPalette::PlaceholderText).name(), QStringLiteral("(Column-wide)"));
        m_banner->setText(text);
        QPalette p = m_banner->palette();
        p.setColor(QPalette::Window, BoardColors::withAlpha(BoardColors::red(), 0.1));
        m_banner->setPalette(p);
        // Starts from the cell's own font, not the banner's, so repeated refreshes do not shrink
        // the caption further; 10 pt gives 8.5 pt each time.
        QFont caption = font();
        caption.setPointSizeF(font().pointSizeF() * 0.85);
        m_banner->setFont(caption);
        const QString spoken = m_column.wipLimitType == WIPLimitType::column
                                   ? QStringLiteral("WIP Limit Exceeded! (Column-wide)")
                                   : QStringLiteral("WIP Limit Exceeded!");
        // A screen reader hears of a name only when it changes.
        if (m_banner->accessibleName() != spoken)
            m_banner->setAccessibleName(spoken);
    }
    // The row count alone picks the page, so a filter that hides all the cards brings up the empty
    // page too; its spoken name then mentions the filter.
    m_stack->setCurrentWidget(count == 0 ? m_empty : static_cast<QWidget*>(m_view));
    const QString empty = emptyAccessibilityLabel();
    if (m_empty->accessibleName() != empty)
        m_empty->setAccessibleName(empty);
}

WorkItemPtr BoardColumnCell::findTask(const QString& taskId) const {
    // Looks in this cell's model only. A null result means the card is not listed here, which is
    // the normal case for a card dragged in from another cell.
    const int row = m_model->rowOf(taskId);
    return row >= 0 ? m_model->taskAt(row) : nullptr;
}

qint64 BoardColumnCell::targetIndexAt(const QPoint& cellPos) const {
    const QStringList visible = m_model->taskIds();
    const QStringList full = m_board.cellTaskIds(m_column.id, m_swimLaneId);
    int slot = 0;
    // Cell coordinates include the header and banner, so the point is moved into the list's
    // viewport first. A negative y then means the pointer is above the list, and the slot stays 0.
    // The list is also skipped while the empty page covers it.
    const QPoint viewportPos = m_view->viewport()->mapFrom(this, cellPos);
    if (m_view->isVisible() && viewportPos.y() >= 0 && !visible.isEmpty())
        slot = m_view->slotAt(viewportPos);
    return TaskDrop::fullIndexForVisibleSlot(visible, full, slot);
}

bool BoardColumnCell::dropTask(const QString& taskId, const QPoint& cellPos) {
    // Worked out before the move, while the cards still lie where the pointer found them.
    const qint64 index = targetIndexAt(cellPos);
    const QUuid lane = m_swimLaneId;
    return TaskDrop::perform(
        m_board, taskId, index, m_column.id, lane, [this](const QString& id) { return findTask(id); },
        [this, lane](const TaskDropPayload& payload, const QUuid& columnId) {
            // The cell may be built without a handler; calling an empty std::function would throw.
            if (m_moveTask)
                m_moveTask(payload, columnId, lane);
        });
}

void BoardColumnCell::setTargeted(bool targeted) {
    // Repeated calls with the same state neither restart the fade nor emit targetedChanged again.
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    // start() does nothing on a running animation, so it is stopped first. The fade begins at the
    // current m_highlight: a drag that leaves when it stands at 0.4 fades from 0.4 to 0 without a
    // jump.
    m_highlightAnimation->stop();
    m_highlightAnimation->setStartValue(m_highlight);
    m_highlightAnimation->setEndValue(targeted ? 1.0 : 0.0);
    m_highlightAnimation->start();
    emit targetedChanged(targeted);
}

void BoardColumnCell::dragEnterEvent(QDragEnterEvent* event) {
    DragAutoScroller::dragMoved(this, *event);
    // Read once per entry and kept for the drop: another program's data is
    // fetched from it anew on every read.
    m_dragAnswer = dragAnswer(*event);
    applyDragAnswer(*event);
    // applyDragAnswer() has just set the event's state, so this tests the answer itself. A refused
    // drag gets no highlight, and its reason is told here on entry, not again on each move.
    if (event->isAccepted())
        setTargeted(true);
    else if (!m_dragAnswer->refusal.isEmpty())
        TaskDrop::tellRefusal(*this, m_dragAnswer->refusal);
}

void BoardColumnCell::dragMoveEvent(QDragMoveEvent* event) {
    DragAutoScroller::dragMoved(this, *event);
    // Usually filled on entry; this covers a move that arrives when no answer is held.
    if (!m_dragAnswer)
        m_dragAnswer = dragAnswer(*event);
    applyDragAnswer(*event);
}

void BoardColumnCell::applyDragAnswer(QDragMoveEvent& event) const {
    // Refused while it hovers, so the pointer shows it.
    if (m_dragAnswer->action == Qt::IgnoreAction) {
        event.ignore();
        return;
    }
    event.setDropAction(m_dragAnswer->action);
    event.accept();
}

void BoardColumnCell::dragLeaveEvent(QDragLeaveEvent* event) {
    DragAutoScroller::dragLeft();
    // Forgotten on leaving, so the next drag to enter is judged by its own data.
    m_dragAnswer.reset();
    setTargeted(false);
    event->accept();
}

void BoardColumnCell::dropEvent(QDropEvent* event) {
    DragAutoScroller::dragEnded();
    setTargeted(false);
    // What the drag carried when it came in: another program may no longer
    // hand out its data once the pointer is let go.
    const TaskDrop::DragAnswer answer = m_dragAnswer ? *m_dragAnswer : dragAnswer(*event);
    // The local copy above carries the answer from here on; the member is emptied before the move
    // runs, so nothing of this drag is left for the next.
    m_dragAnswer.reset();
    // A refused drag is told while it hovers; one dropped without that is told now.
    if (!answer.refusal.isEmpty())
        TaskDrop::tellRefusal(*this, answer.refusal);
    TaskDrop::dragEnded();
    // The order of the two tests matters: a refused drag never reaches dropTask(). A move that
    // reports false is ignored as well, so the drag's source is not told that the drop was taken.
    if (answer.action == Qt::IgnoreAction || !dropTask(answer.taskId, event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->setDropAction(answer.action);
    event->accept();
}

void BoardColumnCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor columnColor = BoardColors::columnColor(m_column);
    const QColor window = palette().color(QPalette::Window);
    const QColor base = useHeaderColorAsBackground() ? columnColor : window;
    // The cell lies on its lane's card (the window with 5 % of the text
    // colour); its tint is mixed with that into one opaque colour.
    const QColor lane = BoardColors::over(window, palette().color(QPalette::WindowText), 0.05);
    QPainterPath path;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(r, 8, 8);
    // The tint's opacity runs from 0.1 at rest to 0.7 under a drag; halfway through the fade it is
    // 0.1 + 0.6 * 0.5 = 0.4.
    painter.fillPath(path, BoardColors::over(lane, base, 0.1 + 0.6 * m_highlight));
    // The border is skipped at rest. It fades in with the tint, and its width follows the zoom: 2
    // at zoom 1.0, 3 at 1.5.
    if (m_highlight > 0.0) {
        painter.setPen(QPen(BoardColors::withAlpha(columnColor, m_highlight), 2.0 * m_zoom));
        painter.drawPath(path);
    }
}
