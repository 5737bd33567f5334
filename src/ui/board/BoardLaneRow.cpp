#include "ui/board/BoardLaneRow.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/WIPLimitType.h"
#include "ui/board/BoardCellModels.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColors.h"
#include "ui/board/BoardScrollBarStyle.h"
#include "ui/board/DragAutoScroller.h"
#include "ui/board/SwimLaneResizer.h"
#include "ui/common/Motion.h"
#include "ui/common/PaintBands.h"
#include "ui/editors/SwimLaneHeaderView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The lane's part under its header. It has no layout of its own: the lane
// places the columns area and the resizer in it for its height, so that a
// moving height moves the resizer and sets the columns' height, and the rest
// of the part lies under its lower edge.
class LaneBody : public QWidget {
public:
    LaneBody(std::function<void()> place, QWidget* parent) : QWidget(parent), m_place(std::move(place)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_place();
    }

private:
    std::function<void()> m_place;
};

}  // namespace

BoardLaneRow::BoardLaneRow(BoardState& board, BoardCellModels& models, TaskCardDelegate* delegate,
                           const SwimLane& lane, BoardColumnCell::MoveHandler moveTask, QWidget* parent)
    : QWidget(parent), m_board(board), m_models(models), m_delegate(delegate), m_lane(lane),
      m_moveTask(std::move(moveTask)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);

    m_header = new SwimLaneHeaderView(lane, board.zoomLevel(), board, this);
    // The painted header has no button to tab to: it takes focus itself;
    // Space or Return expands or collapses the lane, with Ctrl they isolate
    // it or end the isolation (as a Ctrl-click does).
    m_header->setFocusPolicy(Qt::TabFocus);
    m_header->installEventFilter(this);
    layout->addWidget(m_header);

    // The gaps above and under the columns belong to the part under the
    // header, so a lane that closes takes them along as it goes.
    m_body = new LaneBody([this] { placeBody(); }, this);
    layout->addWidget(m_body);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->horizontalScrollBar()->setStyle(BoardScrollBarStyle::instance());
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_columnsHost = new QWidget(m_scroll);
    m_columnsHost->setAutoFillBackground(false);
    m_columnsHost->setProperty("brevantShortcutSurface", true);
    m_columnsLayout = new QHBoxLayout(m_columnsHost);
    m_columnsLayout->addStretch(1);
    m_scroll->setWidget(m_columnsHost);
    new DragAutoScroller(m_scroll, Qt::Horizontal, true);

    m_resizer = new SwimLaneResizer(board, lane.id, m_body);

    m_heightMotion = new MotionValue(0.0, laneHeightCurve(), this);
    // Heights show in whole pixels: the move ends on its last visible step.
    m_heightMotion->setResolution(1.0);
    connect(m_heightMotion, &MotionValue::valueChanged, this, &BoardLaneRow::applyHeight);
    connect(m_heightMotion, &MotionValue::finished, this, [this] {
        // A collapsed lane keeps only its header once it has closed.
        if (!m_lane.isExpanded)
            m_body->hide();
    });

    setZoomLevel(board.zoomLevel());
    setColumns(board.columns());
    setLane(lane);
}

QList<BoardColumnCell*> BoardLaneRow::cells() const {
    QList<BoardColumnCell*> out;
    for (const QUuid& id : m_order)
        out.append(m_cells.value(id));
    return out;
}

QWidget* BoardLaneRow::columnsArea() const {
    return m_scroll;
}

void BoardLaneRow::setLane(const SwimLane& lane) {
    m_lane = lane;
    setObjectName(QStringLiteral("lane-") + lane.id.toString(QUuid::WithoutBraces).toUpper());
    m_header->setSwimLane(m_lane, m_zoom);
    m_header->updateWIPCounts();
    m_resizer->setAccessibleName(m_resizer->label());
    refreshGeometry();
    // Its colour and name may have changed with the same shape.
    m_header->update();
    update();
}

void BoardLaneRow::setColumns(const QList<Column>& columns) {
    QList<QUuid> order;
    for (const Column& column : columns) {
        order.append(column.id);
        BoardColumnCell* cell = m_cells.value(column.id);
        if (!cell) {
            cell = new BoardColumnCell(m_board, column, m_lane.id, m_models.model(column.id, m_lane.id), m_delegate,
                                       m_moveTask, m_columnsHost);
            cell->setZoomLevel(m_zoom);
            m_cells.insert(column.id, cell);
        } else {
            cell->setColumn(column);
        }
    }
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (!order.contains(it.key())) {
            it.value()->deleteLater();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    // Re-insert in board order ahead of the closing stretch. Cells already in
    // that order stay put: taking them out and in again would have the lane
    // lay out all its cells after every refresh of the board (every move).
    bool inOrder = true;
    for (int i = 0; i < order.size() && inOrder; ++i)
        inOrder = m_columnsLayout->indexOf(m_cells.value(order.at(i))) == i;
    if (!inOrder) {
        for (int i = 0; i < order.size(); ++i) {
            BoardColumnCell* cell = m_cells.value(order.at(i));
            m_columnsLayout->removeWidget(cell);
            m_columnsLayout->insertWidget(i, cell);
        }
    }
    m_order = order;
}

void BoardLaneRow::setZoomLevel(double zoom) {
    m_zoom = zoom;
    const int spacing = int(std::lround(16.0 * zoom));
    const int padding = int(std::lround(8.0 * zoom));
    m_columnsLayout->setSpacing(spacing);
    m_columnsLayout->setContentsMargins(padding, padding, padding, padding);
    layout()->setContentsMargins(padding, 0, padding, 0);
    m_gap = int(std::lround(18.0 * zoom));
    for (BoardColumnCell* cell : std::as_const(m_cells))
        cell->setZoomLevel(zoom);
    m_resizer->setZoomLevel(zoom);
    m_header->setSwimLane(m_lane, zoom);
    refreshGeometry();
}

int BoardLaneRow::columnsHeight() const {
    const double stored = m_lane.height > 0 ? m_lane.height : 300.0;
    const double base = stored * m_zoom;
    if (m_board.isSwimLaneIsolated(m_lane.id))
        return int(std::lround(std::max(base, m_board.heightForSwimLane(m_lane.id) - 100.0)));
    return int(std::lround(base));
}

// Made once: a spring curve works out its settling time when it is made,
// and the lanes ask for theirs at every refresh.
MotionCurve BoardLaneRow::laneHeightCurve() {
    static const MotionCurve curve = MotionCurve::spring(0.15, 0.85);
    return curve;
}

MotionCurve BoardLaneRow::isolationCurve() {
    static const MotionCurve curve = MotionCurve::spring(0.5, 0.7);
    return curve;
}

void BoardLaneRow::refreshGeometry() {
    const bool isolated = m_board.isSwimLaneIsolated(m_lane.id);
    const bool isolationActive = m_board.isSwimLaneIsolationActive();
    for (BoardColumnCell* cell : std::as_const(m_cells))
        cell->cellView()->setIsolationGap(isolationActive);
    // The part under the header (the gap, the columns area, the gap and the
    // resizer; the isolated lane has 8 more above its columns) grows or
    // shrinks to its height, and to nothing for a collapsed lane: on the
    // isolation's spring when the lane opens or closes or focus mode changes,
    // on the lane's own quicker spring when its height changes. A zoom, or a
    // row not yet on screen, takes its height at once.
    const int scrollBar = m_scroll->horizontalScrollBar()->sizeHint().height();
    const int pad = isolated ? int(std::lround(8.0 * m_zoom)) : 0;
    const double target =
        m_lane.isExpanded
            ? double(m_gap + pad + columnsHeight() + scrollBar + m_gap + m_resizer->sizeHint().height())
            : 0.0;
    const Shape shape{m_lane.isExpanded, isolationActive, isolated, m_zoom};
    const bool opensOrFocuses = shape.expanded != m_shape.expanded || shape.isolationActive != m_shape.isolationActive ||
                                shape.isolated != m_shape.isolated;
    const bool zoomed = shape.zoom != m_shape.zoom;
    m_shape = shape;
    if (m_lane.isExpanded)
        m_body->show();
    if (target != m_heightMotion->target() || pad != m_padTo) {
        m_bodyFrom = m_heightMotion->value();
        m_padFrom = m_pad;
        m_padTo = pad;
    }
    if (!isVisible() || zoomed) {
        m_padFrom = m_padTo;
        m_heightMotion->jumpTo(target);
    } else {
        m_heightMotion->animateTo(target, opensOrFocuses ? isolationCurve() : laneHeightCurve());
    }
    // The header's isolation mark and tooltip and the lane's tint follow the
    // isolation state and the zoom; a lane whose shape stayed is not repainted.
    if (opensOrFocuses || zoomed) {
        m_header->update();
        update();
    }
}

void BoardLaneRow::applyHeight(double height) {
    // The isolated lane's padding comes and goes with the share of the move
    // done.
    const double span = m_heightMotion->target() - m_bodyFrom;
    const double done = span == 0.0 ? 1.0 : std::clamp((height - m_bodyFrom) / span, 0.0, 1.0);
    m_pad = int(std::lround(m_padFrom + (m_padTo - m_padFrom) * done));
    m_body->setFixedHeight(std::max(0, int(std::lround(height))));
    placeBody();
    // The lane and the lanes under it take the new height in this frame. Left
    // to the layout requests the change posts, a frame could be painted with
    // the lane laid out in its old height and the header pushed down in it.
    if (!isVisible())
        return;
    layout()->activate();
    if (QWidget* lanes = parentWidget(); lanes && lanes->layout())
        lanes->layout()->activate();
}

void BoardLaneRow::placeBody() {
    if (!m_scroll || !m_resizer)
        return;
    const int width = m_body->width();
    const int resizer = m_resizer->sizeHint().height();
    const int top = m_gap + m_pad;
    const int area = std::max(0, m_body->height() - top - m_gap - resizer);
    m_scroll->setGeometry(0, top, width, area);
    m_resizer->setGeometry(0, top + area + m_gap, width, resizer);
}

bool BoardLaneRow::isHeightSettled() const {
    return !m_heightMotion->isMoving();
}

void BoardLaneRow::refreshCells() {
    for (BoardColumnCell* cell : std::as_const(m_cells))
        cell->refresh();
    m_header->updateWIPCounts();
}

void BoardLaneRow::refreshColumnWideCells() {
    for (BoardColumnCell* cell : std::as_const(m_cells))
        if (cell->column().wipLimit && cell->column().wipLimitType == WIPLimitType::column)
            cell->refresh();
}

bool BoardLaneRow::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (watched == m_header && (press || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!press) {
            // The header's keys are its own, before any of the window's shortcuts.
            if (headerKey(*key) != HeaderKey::none)
                event->accept();
            return false;
        }
        switch (headerKey(*key)) {
        case HeaderKey::toggle: m_header->toggleExpanded(); return true;
        case HeaderKey::isolate: m_header->toggleIsolation(); return true;
        case HeaderKey::none: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

BoardLaneRow::HeaderKey BoardLaneRow::headerKey(const QKeyEvent& event) {
    const int key = event.key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
        return HeaderKey::none;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier)
        return HeaderKey::toggle;
    return modifiers == Qt::ControlModifier ? HeaderKey::isolate : HeaderKey::none;
}

void BoardLaneRow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = 8.0 * m_zoom;
    const bool isolated = m_board.isSwimLaneIsolated(m_lane.id);
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isolated) {
        // The see-through tint is blended band by band: Qt hands a taller
        // blend to its thread pool, whose wake-ups made the frames of the
        // isolation uneven.
        QPainterPath tint;
        tint.addRoundedRect(outer, radius, radius);
        const QColor color = BoardColors::withAlpha(palette().color(QPalette::Highlight), 0.05);
        forEachPaintBand(event->region(), devicePixelRatioF(), [&](const QRect& band) {
            painter.setClipRect(band);
            painter.fillPath(tint, color);
        });
        painter.setClipping(false);
    }
    const int pad = int(std::lround(8.0 * m_zoom));
    QPainterPath card;
    card.addRoundedRect(outer.adjusted(pad, 0, -pad, 0), radius, radius);
    const QColor under = isolated ? BoardColors::over(palette().color(QPalette::Window),
                                                      palette().color(QPalette::Highlight), 0.05)
                                  : palette().color(QPalette::Window);
    painter.fillPath(card, BoardColors::over(under, palette().color(QPalette::WindowText), 0.05));
    if (isolated) {
        QPainterPath outline;
        outline.addRoundedRect(outer, radius, radius);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0 * m_zoom));
        painter.drawPath(outline);
    }
}
