#include "ui/board/KanbanBoard.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/FilterManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/services/NotificationNames.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "platform/NotificationCenter.h"
#include "platform/StringTables.h"
#include "ui/board/BoardCardInput.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellModels.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/BoardCommandHandlers.h"
#include "ui/board/ColumnHeaderView.h"
#include "ui/board/DragAutoScroller.h"
#include "ui/board/ColumnManagementSheet.h"
#include "ui/board/BoardLaneRow.h"
#include "ui/board/BoardNavigator.h"
#include "ui/board/BoardScrollBarStyle.h"
#include "ui/board/BoardSearchOverlay.h"
#include "ui/board/BoardStatusBars.h"
#include "ui/board/SearchDimming.h"
#include "ui/board/SidebarSlide.h"
#include "ui/board/SwimLaneResizer.h"
#include "ui/card/CardAccessibility.h"
#include "ui/card/CardFocus.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/Motion.h"
#include "ui/common/PaintBands.h"
#include "ui/editors/SwimLaneHeaderView.h"
#include "ui/editors/SwimLaneManagementView.h"
#include "ui/filters/FilterSideBar.h"
#include "ui/menus/TaskContextMenus.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QPixmap>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The search panel and its dimming come and go ease-in-out over 0.18 s.
const MotionCurve searchCurve = MotionCurve::easeInOut(180);
// The filter sidebar, its divider and the filter bar move on a spring of
// 0.5 s without overshoot.
const MotionCurve sidebarCurve = MotionCurve::spring(0.5, 1.0);

QString directionName(Qt::Key key) {
    switch (key) {
    case Qt::Key_Up: return QStringLiteral("up");
    case Qt::Key_Down: return QStringLiteral("down");
    case Qt::Key_Left: return QStringLiteral("left");
    case Qt::Key_Right: return QStringLiteral("right");
    default: return QStringLiteral("unknown");
    }
}

// One frame after a move that painted from pictures, counted as motion so
// that a wait for the board to settle waits for the live window too.
QAbstractAnimation* frameTail(QObject* parent) {
    auto* tail = new QVariantAnimation(parent);
    tail->setStartValue(0.0);
    tail->setEndValue(1.0);
    tail->setDuration(16);
    QObject::connect(tail, &QAbstractAnimation::stateChanged, tail,
                     [](QAbstractAnimation::State now, QAbstractAnimation::State before) {
                         if (now == QAbstractAnimation::Running)
                             MotionTracker::shared().began();
                         else if (before == QAbstractAnimation::Running)
                             MotionTracker::shared().ended();
                     });
    return tail;
}

}  // namespace

KanbanBoard::KanbanBoard(BoardState& board, QWidget* parent) : QWidget(parent), m_board(board) {
    setObjectName(QStringLiteral("kanbanBoard"));
    setAccessibleName(QStringLiteral("Kanban board"));
    setProperty("brevantShortcutSurface", true);
    setFocusPolicy(Qt::StrongFocus);

    m_models = new BoardCellModels(board, this);
    m_navigator = new BoardNavigator(board, this);
    m_delegate = new TaskCardDelegate(this);
    m_delegate->setZoomLevel(board.zoomLevel());
    // Task focus mode dims the other cards through the board's state.
    m_delegate->setBoardState(&board);
    m_cardInput = new BoardCardInput(*this);

    // The sidebar slot on the left; the bars above the lanes on the right.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebarSlot());
    auto* main = new QWidget(this);
    row->addWidget(main, 1);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bars = new BoardStatusBars(board, main);
    column->addWidget(m_bars);
    // While the search panel is open the lanes start below it, so no card,
    // and no match, lies hidden under the panel.
    m_overlayRoom = new QWidget(main);
    m_overlayRoom->setObjectName(QStringLiteral("boardSearchRoom"));
    m_overlayRoom->hide();
    column->addWidget(m_overlayRoom);

    // The lanes, or in their place a message when no card is shown.
    auto* body = new QWidget(main);
    m_bodyStack = new QStackedLayout(body);
    column->addWidget(body, 1);
    addLanes(body);
    addPlaceholder(body);

    m_dim = new SearchDimming(board, this);
    m_dim->hide();
    m_searchMotion = new MotionValue(0.0, searchCurve, this);
    connect(m_searchMotion, &MotionValue::valueChanged, this, &KanbanBoard::applySearchMotion);
    connect(m_searchMotion, &MotionValue::finished, this, [this](double value) {
        // Faded from pictures, the last frame shows from them too, and the
        // window comes back live a frame later, looking the same. So does
        // the panel where it comes to rest.
        if (searchFadesFromPictures())
            m_searchTail->start();
        else if (value <= 0.0)
            finishSearchExit();
    });
    m_searchTail = frameTail(this);
    connect(m_searchTail, &QAbstractAnimation::finished, this, &KanbanBoard::settleSearchFade);

    connectBoard();
    setFilterSidebar(new FilterSideBar(board));
    syncLanes();
    syncBody();
    syncSearchOverlay();

    grabGesture(Qt::PinchGesture);
    m_handlers = new BoardCommandHandlers(*this);
}

namespace {

// The slot of the filter sidebar and its divider. Its width is the share of
// the sidebar's width that has come in, and the sidebar and divider sit at
// its trailing end, so they move in from the leading edge as it grows.
// The lanes beside it only move: their columns keep their widths.
class SidebarSlot : public QWidget {
public:
    explicit SidebarSlot(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("filterSidebarSlot"));
        m_divider = new QFrame(this);
        m_divider->setFrameShape(QFrame::VLine);
        m_veil = new Veil(this);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    void setSidebar(QWidget* sidebar) {
        m_sidebar = sidebar;
        if (sidebar) {
            sidebar->setParent(this);
            sidebar->show();
        }
        setShare(m_share);
    }
    int sidebarWidth() const {
        if (!m_sidebar)
            return 0;
        return m_sidebar->minimumWidth() == m_sidebar->maximumWidth() ? m_sidebar->maximumWidth()
                                                                      : m_sidebar->sizeHint().width();
    }
    int fullWidth() const { return sidebarWidth() + m_divider->sizeHint().width(); }
    // 0 out of view, 1 fully in; a spring may pass 1 a little.
    void setShare(double share) {
        m_share = share;
        const int width = std::max(0, int(std::lround(fullWidth() * std::min(share, 1.0))));
        setFixedWidth(width);
        // The fade: a veil of the window's colour over the panel, lifting as
        // it comes in. (An opacity effect would let the board skip painting
        // under the panel's opaque parts and show black through them.)
        m_veil->setShare(share);
        place();
    }
    QSize sizeHint() const override { return {width(), 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place() {
        m_veil->setGeometry(rect());
        m_veil->raise();
        const int dividerWidth = m_divider->sizeHint().width();
        const int sidebarWidth = this->sidebarWidth();
        // The part not yet in view lies beyond the leading edge.
        const int hidden = fullWidth() - width();
        if (isRightToLeft()) {
            m_divider->setGeometry(0, 0, dividerWidth, height());
            if (m_sidebar)
                m_sidebar->setGeometry(dividerWidth, 0, sidebarWidth, height());
            return;
        }
        if (m_sidebar)
            m_sidebar->setGeometry(-hidden, 0, sidebarWidth, height());
        m_divider->setGeometry(-hidden + sidebarWidth, 0, dividerWidth, height());
    }

    // Paints the window's colour at the share of the fade still to go.
    class Veil : public QWidget {
    public:
        explicit Veil(QWidget* parent) : QWidget(parent) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
            hide();
        }
        void setShare(double share) {
            m_share = std::clamp(share, 0.0, 1.0);
            setVisible(m_share < 1.0);
            update();
        }

    protected:
        void paintEvent(QPaintEvent* event) override {
            QColor veil = palette().color(QPalette::Window);
            veil.setAlphaF(float(1.0 - m_share));
            QPainter painter(this);
            forEachPaintBand(QRegion(event->rect()), devicePixelRatioF(),
                             [&](const QRect& band) { painter.fillRect(band, veil); });
        }

    private:
        double m_share = 1.0;
    };

    QFrame* m_divider;
    Veil* m_veil;
    QPointer<QWidget> m_sidebar;
    double m_share = 0.0;
};

}  // namespace

QWidget* KanbanBoard::buildSidebarSlot() {
    auto* slot = new SidebarSlot(this);
    m_sidebarSlot = slot;
    m_sidebarMotion = new MotionValue(0.0, sidebarCurve, this);
    m_sidebarSlide = new SidebarSlide(this);
    // Sliding from pictures, the slot stays where the move ends.
    connect(m_sidebarMotion, &MotionValue::valueChanged, this, [this, slot](double share) {
        if (m_sidebarSlide->isSliding())
            m_sidebarSlide->setShare(share);
        else
            slot->setShare(share);
    });
    // A slide cut short goes on live from where it is.
    m_sidebarSlide->setDropped([this] { layOutSidebarAt(m_sidebarMotion->value()); });
    m_sidebarTail = frameTail(this);
    connect(m_sidebarTail, &QAbstractAnimation::finished, this, &KanbanBoard::settleSidebarSlide);
    connect(m_sidebarMotion, &MotionValue::finished, this, [this](double value) {
        if (value <= 0.0)
            m_sidebarSlot->hide();
        // The last frame shows from the pictures too, and the board comes
        // back live a frame later, looking the same.
        if (m_sidebarSlide->isSliding())
            m_sidebarTail->start();
    });
    // The keyboard coming into the sidebar or leaving it while it opens
    // shows at once, and the last frame shows where it is.
    const auto focusMoved = [this](QWidget* old, QWidget* now) {
        if (m_sidebarMotion->target() >= 1.0 && m_sidebarSlide->isSliding() &&
            (m_sidebarSlot->isAncestorOf(old) || m_sidebarSlot->isAncestorOf(now)))
            m_sidebarSlide->redrawOpenSidebar(m_sidebarSlot);
    };
    m_sidebarFocusWatch = connect(qApp, &QApplication::focusChanged, m_sidebarSlide, focusMoved);
    m_sidebarSlot->hide();
    return m_sidebarSlot;
}

void KanbanBoard::addLanes(QWidget* body) {
    m_lanesScroll = new QScrollArea(body);
    m_lanesScroll->setObjectName(QStringLiteral("boardLanes"));
    m_lanesScroll->setFrameShape(QFrame::NoFrame);
    m_lanesScroll->setWidgetResizable(true);
    m_lanesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lanesScroll->setFocusPolicy(Qt::NoFocus);
    m_lanesScroll->verticalScrollBar()->setStyle(BoardScrollBarStyle::instance());
    m_lanesHost = new QWidget(m_lanesScroll);
    // Filled with the colour behind it, so the lanes are opaque: a scroll of
    // the board moves the pixels already painted and paints only the strip
    // it uncovers, instead of every card in view.
    m_lanesHost->setAutoFillBackground(true);
    m_lanesHost->setProperty("brevantShortcutSurface", true);
    m_lanesLayout = new QVBoxLayout(m_lanesHost);
    m_lanesLayout->addStretch(1);
    m_lanesScroll->setWidget(m_lanesHost);
    m_bodyStack->addWidget(m_lanesScroll);
    // The board's scroll bar is the window's right edge, where a drag
    // reaching for the columns out of view goes.
    (new DragAutoScroller(m_lanesScroll, Qt::Vertical, true))->coverScrollBar(m_lanesScroll->verticalScrollBar());
}

void KanbanBoard::addPlaceholder(QWidget* body) {
    m_placeholder = new QWidget(body);
    m_placeholder->setObjectName(QStringLiteral("emptyBoardPlaceholder"));
    auto* empty = new QVBoxLayout(m_placeholder);
    empty->setContentsMargins(32, 40, 32, 40);
    empty->setSpacing(16);
    empty->addStretch(1);
    m_placeholderIcon = new QLabel(m_placeholder);
    m_placeholderIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_placeholderIcon);
    m_placeholderMessage = new QLabel(m_placeholder);
    m_placeholderMessage->setAlignment(Qt::AlignCenter);
    m_placeholderMessage->setWordWrap(true);
    m_placeholderMessage->setTextFormat(Qt::PlainText);
    QFont title = font();
    title.setPointSizeF(font().pointSizeF() * 1.4);
    m_placeholderMessage->setFont(title);
    empty->addWidget(m_placeholderMessage);
    m_placeholderHint = new QLabel(
        QStringLiteral("Try adjusting filters or clearing the search query to see more tasks."), m_placeholder);
    m_placeholderHint->setAlignment(Qt::AlignCenter);
    m_placeholderHint->setWordWrap(true);
    m_placeholderHint->setForegroundRole(QPalette::PlaceholderText);
    m_placeholderHint->setContentsMargins(8, 0, 8, 0);
    empty->addWidget(m_placeholderHint);
    empty->addStretch(1);
    m_bodyStack->addWidget(m_placeholder);
}

// The board's state, models and navigator drive what the lanes show.
void KanbanBoard::connectBoard() {
    connect(&m_board.swimLaneManager(), &SwimLaneManager::swimLanesChanged, this, &KanbanBoard::syncLanes);
    connect(&m_board.columnManager(), &ColumnManager::columnsChanged, this, &KanbanBoard::syncColumns);
    connect(&m_board, &BoardState::zoomLevelChanged, this, &KanbanBoard::syncZoom);
    connect(&m_board, &BoardState::isBoardSearchVisibleChanged, this, &KanbanBoard::syncSearchOverlay);
    // Isolation shows or hides lanes: every lane's geometry follows.
    const auto refreshLaneGeometry = [this] {
        for (BoardLaneRow* row : std::as_const(m_rows))
            row->refreshGeometry();
    };
    connect(&m_board, &BoardState::isSwimLaneIsolationActiveChanged, this, refreshLaneGeometry);
    connect(&m_board, &BoardState::isolatedSwimLaneIdChanged, this, refreshLaneGeometry);
    connect(m_models, &BoardCellModels::cellsSynced, this, [this](const QSet<QUuid>& lanes) {
        // Lanes with a synced cell recount; elsewhere only column-wide limits
        // can have changed.
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (lanes.contains(it.key()))
                it.value()->refreshCells();
            else
                it.value()->refreshColumnWideCells();
        }
        syncBody();
    });
    connect(&m_board, &BoardState::searchQueryChanged, this, &KanbanBoard::syncBody);
    connect(&m_board.filterManager(), &FilterManager::isFilterActiveChanged, this, &KanbanBoard::syncBody);
    connect(&m_board.selectionManager(), &SelectionManager::selectedTaskIdsChanged, this, [this] {
        // Part focus (and its backup) lives only on a selected card.
        const QString partTask =
            m_partFocus ? m_partFocus->first : m_cardInput ? m_cardInput->partFocus().taskId() : QString();
        if (!partTask.isEmpty() && !m_board.selectionManager().isTaskSelected(partTask))
            setPartFocus(std::nullopt);
    });
    connect(m_navigator, &BoardNavigator::focusedTaskIdChanged, this, &KanbanBoard::focusedTaskChanged);
    connect(&m_board, &BoardState::tagSidebarVisibleChanged, this, &KanbanBoard::syncSidebar);
    connect(&m_board, &BoardState::plainTextTasksImported, this, [this](const QStringList& taskIds) {
        // They go on top of their cell, above a list that may be scrolled
        // down: the first one is brought into view.
        m_models->flush();
        showCard(taskIds.first());
    });
}

void KanbanBoard::showCard(const QString& taskId) {
    const auto place = m_board.findTaskLocation(taskId);
    BoardColumnCell* c = place ? cell(place->first, place->second) : nullptr;
    const int row = c ? c->cellModel()->rowOf(taskId) : -1;
    if (row < 0)
        return;
    c->cellView()->scrollTo(c->cellModel()->index(row));
    m_lanesScroll->ensureWidgetVisible(c, 0, 0);
}

KanbanBoard::~KanbanBoard() {
    // The focus moves as the board's widgets go.
    disconnect(m_sidebarFocusWatch);
}

std::optional<QString> KanbanBoard::focusedTaskId() const {
    return m_navigator->focusedTaskId();
}

void KanbanBoard::focusedTaskChanged(const std::optional<QString>& taskId) {
    m_models->setFocusedTaskId(taskId);
    if (m_partFocus && (!taskId || *taskId != m_partFocus->first))
        setPartFocus(std::nullopt);
    if (!taskId)
        return;
    // A walk into another cell takes the keyboard along from the list that
    // had it, so the screen reader hears the card now focused; so does a
    // walk begun with the board itself holding the keyboard.
    if (cardListHasKeyboard() || hasFocus())
        giveKeyboardToCard(*taskId);
    // Bring the focused card into view. A card the pointer chose stays where
    // it is: moving it under the pointer would send a double click elsewhere.
    if (m_focusByPointer)
        return;
    showCard(*taskId);
}

bool KanbanBoard::cardListHasKeyboard() const {
    auto* list = qobject_cast<BoardCellView*>(QApplication::focusWidget());
    return list && isAncestorOf(list);
}

BoardCellView* KanbanBoard::giveKeyboardToCard(const QString& taskId, bool tellAgain) {
    const auto place = m_board.findTaskLocation(taskId);
    BoardColumnCell* c = place ? cell(place->first, place->second) : nullptr;
    const int row = c ? c->cellModel()->rowOf(taskId) : -1;
    // A card hidden by a filter or the search has no list to go to.
    if (row < 0)
        return nullptr;
    BoardCellView* list = c->cellView();
    const QModelIndex index = c->cellModel()->index(row);
    {
        // The lists select nothing themselves: the current row only marks the
        // card, and the screen reader is told once, below or by the card's
        // focus change, not a second time by the list.
        const QSignalBlocker quiet(list->selectionModel());
        list->setCurrentIndex(index);
    }
    if (!m_focusByPointer) {
        list->scrollTo(index);
        m_lanesScroll->ensureWidgetVisible(c, 0, 0);
    }
    const bool enters = !list->hasFocus();
    if (enters)
        list->setFocus(Qt::OtherFocusReason);
    if ((enters || tellAgain) && QAccessible::isActive()) {
        CardAccessibility::tellNameIfChanged(list, row);
        QAccessibleEvent event(list, QAccessible::Focus);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    }
    return list;
}

void KanbanBoard::returnKeyboardToBoard() {
    // Back on the card the keyboard was on, so the screen reader tells it
    // and the arrows go on from there; the board itself without one.
    if (const auto taskId = m_navigator->focusedTaskId())
        if (giveKeyboardToCard(*taskId, true))
            return;
    setFocus(Qt::OtherFocusReason);
}

void KanbanBoard::keepKeyboardWithMovedCard(const QString& taskId) {
    if (!cardListHasKeyboard())
        return;
    // The moved card's new cell shows it only once the cells sync.
    m_models->flush();
    giveKeyboardToCard(m_navigator->focusedTaskId().value_or(taskId), true);
}

void KanbanBoard::setPartFocus(const std::optional<std::pair<QString, CardPart>>& focus) {
    if (!focus && m_cardInput)
        m_cardInput->partFocus().clear();
    showPartFocus(focus);
}

BoardCardInput& KanbanBoard::cardInput() const {
    return *m_cardInput;
}

void KanbanBoard::setTimeManager(TimeManager* timeManager) {
    m_delegate->setTimeManager(timeManager);
}

void KanbanBoard::showPartFocus(const std::optional<std::pair<QString, CardPart>>& focus) {
    if (focus == m_partFocus)
        return;
    m_partFocus = focus;
    m_models->setPartFocus(focus);
}

QList<BoardLaneRow*> KanbanBoard::laneRows() const {
    QList<BoardLaneRow*> rows;
    for (const QUuid& id : m_laneOrder)
        rows.append(m_rows.value(id));
    return rows;
}

BoardColumnCell* KanbanBoard::cell(const QUuid& columnId, const QUuid& laneId) const {
    BoardLaneRow* row = m_rows.value(laneId);
    return row ? row->cell(columnId) : nullptr;
}

void KanbanBoard::connectCell(BoardColumnCell* cell) {
    BoardCellView* view = cell->cellView();
    if (view->property("brevantBoardConnected").toBool())
        return;
    view->setProperty("brevantBoardConnected", true);
    connect(view, &BoardCellView::navigate, this,
            [this](bool forward) { handleArrowKey(forward ? Qt::Key_Down : Qt::Key_Up); });
    connect(view, &BoardCellView::cardClicked, this, &KanbanBoard::cardClicked);
    m_cardInput->attach(view);
    connect(view, &BoardCellView::cardMenuRequested, this, [this, view](const QString& taskId, const QPoint& at) {
        // The menu acts on the card clicked: one outside the selection
        // becomes the selection first; within it, the menu takes them all.
        if (!m_board.selectionManager().isTaskSelected(taskId))
            cardClicked(taskId, false);
        TaskContextMenus::popup(m_board, m_board.task(taskId), at, view);
    });
}

void KanbanBoard::syncLanes() {
    const QList<SwimLane>& lanes = m_board.swimLanes();
    QList<QUuid> order;
    QSet<QUuid> laneIds;
    for (const SwimLane& lane : lanes) {
        order.append(lane.id);
        laneIds.insert(lane.id);
        BoardLaneRow* row = m_rows.value(lane.id);
        if (!row) {
            row = new BoardLaneRow(m_board, *m_models, m_delegate, lane,
                                   [this](const TaskDropPayload& payload, const QUuid& columnId,
                                          const std::optional<QUuid>& laneId) { moveTask(payload, columnId, laneId); },
                                   m_lanesHost);
            m_rows.insert(lane.id, row);
        } else if (!(row->lane() == lane)) {
            row->setLane(lane);
        }
        for (BoardColumnCell* c : row->cells())
            connectCell(c);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!laneIds.contains(it.key())) {
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    if (order != m_laneOrder) {
        for (int i = 0; i < order.size(); ++i) {
            BoardLaneRow* row = m_rows.value(order.at(i));
            m_lanesLayout->removeWidget(row);
            m_lanesLayout->insertWidget(i, row);
        }
        m_laneOrder = order;
    }
    QSet<QUuid> columnIds;
    for (const Column& c : m_board.columns())
        columnIds.insert(c.id);
    m_models->pruneTo(columnIds, laneIds);
    syncZoom();
    syncBody();
}

void KanbanBoard::syncColumns() {
    const QList<Column>& columns = m_board.columns();
    QSet<QUuid> columnIds;
    for (const Column& c : columns)
        columnIds.insert(c.id);
    for (BoardLaneRow* row : std::as_const(m_rows)) {
        row->setColumns(columns);
        for (BoardColumnCell* c : row->cells())
            connectCell(c);
    }
    m_models->pruneTo(columnIds, QSet<QUuid>(m_laneOrder.begin(), m_laneOrder.end()));
    syncBody();
}

void KanbanBoard::syncZoom() {
    const double zoom = m_board.zoomLevel();
    m_delegate->setZoomLevel(zoom);
    const int spacing = int(std::lround(16.0 * zoom));
    const int padding = int(std::lround(8.0 * zoom));
    m_lanesLayout->setSpacing(spacing);
    m_lanesLayout->setContentsMargins(0, padding, 0, padding);
    // A lane already at this zoom only re-reads its height: a refresh of the
    // board after every move repaints no lane that stayed the same.
    for (BoardLaneRow* row : std::as_const(m_rows)) {
        if (row->zoomLevel() != zoom)
            row->setZoomLevel(zoom);
        else
            row->refreshGeometry();
    }
}

bool KanbanBoard::hasVisibleTasks() const {
    for (const Column& column : m_board.columns())
        if (!m_board.tasksForColumn(column.id).isEmpty())
            return true;
    return false;
}

QString KanbanBoard::emptyBoardMessage() const {
    const bool searching = !m_board.normalizedSearchTokens().isEmpty();
    if (searching && !m_board.searchQuery().isEmpty())
        return QStringLiteral("No tasks match \u201C%1\u201D.").arg(m_board.searchQuery());
    if (searching)
        return QStringLiteral("All tasks are hidden by search.");
    if (m_board.filterManager().isFilterActive())
        return QStringLiteral("No tasks match the current filters.");
    return QStringLiteral("Your board is empty.");
}

QString KanbanBoard::placeholderSymbol() const {
    return m_board.normalizedSearchTokens().isEmpty() ? QStringLiteral("square.grid.3x3")
                                                      : QStringLiteral("doc.text.magnifyingglass");
}

bool KanbanBoard::isShowingPlaceholder() const {
    return m_bodyStack->currentWidget() == m_placeholder;
}

void KanbanBoard::syncBody() {
    // Visibility is read from the cell models, which already follow filters
    // and search; a cell without a model is asked of the board.
    bool visible = false;
    for (const Column& column : m_board.columns()) {
        for (const QUuid& laneId : std::as_const(m_laneOrder)) {
            if (BoardCellModel* model = m_models->existingModel(column.id, laneId)) {
                if (model->rowCount() > 0) {
                    visible = true;
                    break;
                }
            } else if (!m_board.tasksForColumnAndSwimLane(column.id, laneId).isEmpty()) {
                visible = true;
                break;
            }
        }
        if (visible)
            break;
    }
    if (!visible && !m_models->hasPendingChanges())
        visible = hasVisibleTasks();
    m_bodyStack->setCurrentWidget(visible ? static_cast<QWidget*>(m_lanesScroll) : m_placeholder);
    if (!visible) {
        const QString message = emptyBoardMessage();
        m_placeholderMessage->setText(message);
        m_placeholder->setAccessibleName(message);
        m_placeholderHint->setVisible(!m_board.normalizedSearchTokens().isEmpty() ||
                                      m_board.filterManager().isFilterActive());
        QColor secondary = palette().color(QPalette::WindowText);
        secondary.setAlphaF(0.5f);
        m_placeholderIcon->setPixmap(
            IconMap::shared().pixmap(placeholderSymbol(), QSize(48, 48), secondary, devicePixelRatioF()));
    }
}

void KanbanBoard::syncSearchOverlay() {
    const bool visible = m_board.isBoardSearchVisible();
    // While the search is open the dimming layer lies over the whole board,
    // so the board takes no clicks or drags. The panel moves in from the top
    // edge as it fades in, and leaves the same way.
    if (visible) {
        // A panel opened from closed starts as a new one would.
        const bool fresh = !m_overlay || m_overlay->isHidden();
        buildSearchPanel();
        if (fresh)
            m_overlay->startAfresh();
        m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        m_dim->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (m_windowDim) {
            m_windowDim->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            m_windowDim->place();
        }
        placeOverlay();
        beginSearchFade(true);
        m_dim->show();
        m_dim->raise();
        if (m_windowDim)
            m_windowDim->setVisible(m_windowDim->coversSomething());
        m_overlay->show();
        m_overlay->raise();
        if (fresh || !m_overlay->isAncestorOf(QApplication::focusWidget()))
            m_overlay->activate();
        m_searchMotion->animateTo(1.0);
    } else if (m_overlay) {
        // Leaving, the panel and the dimming take no more clicks, and the
        // keyboard goes back to the board at once.
        m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_dim->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        if (m_windowDim)
            m_windowDim->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        if (m_overlay->isAncestorOf(QApplication::focusWidget()))
            returnKeyboardToBoard();
        beginSearchFade(false);
        m_searchMotion->animateTo(0.0);
    } else {
        finishSearchExit();
    }
}

bool KanbanBoard::searchFadesFromPictures() const {
    return m_dim->isFromPicture() || (m_windowDim && m_windowDim->isFromPicture());
}

QRect KanbanBoard::lanesBand() const {
    const QWidget* main = m_overlayRoom->parentWidget();
    const QPoint at = main->mapTo(this, QPoint(0, 0));
    const int top = at.y() + (m_bars->isVisibleTo(main) ? m_bars->height() : 0);
    return QRect(at.x(), top, main->width(), std::max(0, height() - top));
}

void KanbanBoard::layRoomOut(int room) {
    if (m_overlayRoom->height() == room && m_overlayRoom->isVisibleTo(this))
        return;
    m_overlayRoom->setFixedHeight(room);
    m_overlayRoom->show();
    if (QLayout* column = m_overlayRoom->parentWidget()->layout(); column && isVisible())
        column->activate();
}

void KanbanBoard::beginSearchFade(bool opening) {
    m_searchTail->stop();
    if (!opening && m_overlay)
        m_overlay->showLive();
    const int endRoom = opening ? m_overlayRoomHeight : 0;
    if (searchFadesFromPictures()) {
        // Turned midway: the pictures still show what lies behind; the
        // lanes are laid out for the new end, their scroll bar drawn so.
        if (m_dim->isFromPicture()) {
            layRoomOut(endRoom);
            drawLanesScrollBarForRoom(endRoom);
        }
        return;
    }
    // Each frame of the fade paints the dimming opaquely from a picture,
    // and nothing under it: the entrance from what the window showed at the
    // key, the exit from the board's widgets drawn once as the exit leaves
    // them. (A window whose picture is not at hand has the dimming lie over
    // the live window.)
    if (!isVisible() || (opening ? m_searchMotion->value() >= 1.0 : m_searchMotion->value() <= 0.0))
        return;
    auto* windowDim = m_windowDim && m_windowDim->coversSomething() ? m_windowDim.data() : nullptr;
    const int room = m_overlayRoom->isVisibleTo(this) ? m_overlayRoom->height() : 0;
    if (opening) {
        if (!m_dim->takePictureFromScreen() || (windowDim && !windowDim->takePictureFromScreen()))
            return;
        // The lanes move down with the room the panel takes above them: drawn
        // from the picture, which shows them where they lie with no room, and
        // laid out once, for where the entrance ends.
        layRoomOut(endRoom);
        drawLanesScrollBarForRoom(endRoom);
    } else {
        // The lanes laid out once where the exit ends, with no room above
        // them, are drawn up from there. A scroll the taller lanes would
        // move (the board scrolled to its end) is left to the live window.
        QScrollBar* bar = m_lanesScroll->verticalScrollBar();
        const int scrolled = bar->value();
        layRoomOut(0);
        if (bar->value() != scrolled || !m_dim->drawPictureOfParent({m_overlay.data()})) {
            // Back to where the key found them: the live exit moves the
            // scroll a frame at a time as the room goes.
            layRoomOut(room);
            bar->setValue(scrolled);
            return;
        }
    }
    // The room shows what lies behind the board's parts.
    m_dim->setLanes(lanesBand(), window()->palette().color(QPalette::Window));
    m_dim->setRoom(opening ? 0 : room);
    m_dim->setFromPicture(true);
    if (opening && windowDim)
        windowDim->setFromPicture(true);
    if (opening)
        QTimer::singleShot(0, m_overlay, [this] { keepSearchPanelAtRest(); });
}

void KanbanBoard::keepSearchPanelAtRest() {
    // Drawn live, the panel costs a frame more than its picture does: the
    // entrance's last frame shows it at rest from a picture drawn between
    // two frames, over the dimming as the entrance leaves it.
    if (!m_overlay || !m_dim->isFromPicture() || !m_searchMotion->isMoving() || !m_board.isBoardSearchVisible())
        return;
    const qreal ratio = devicePixelRatioF();
    QImage background(m_overlay->size() * ratio, m_dim->picture().format());
    background.setDevicePixelRatio(ratio);
    const QRect rest(QPoint(m_overlay->x(), m_overlayTop), m_overlay->size());
    const double share = m_searchMotion->value();
    m_dim->setShare(1.0);
    m_dim->setRoom(m_overlayRoomHeight);
    m_dim->render(&background, QPoint(), QRegion(rest.translated(-m_dim->pos())), QWidget::RenderFlags());
    m_dim->setShare(share);
    m_dim->setRoom(int(std::lround(m_overlayRoomHeight * std::clamp(share, 0.0, 1.0))));
    m_overlay->keepPictureAtRest(std::move(background));
}

void KanbanBoard::drawLanesScrollBarForRoom(int room) {
    // The picture shows the lanes with no room above them: the scroll bar
    // goes in it as it is laid out for `room`, where it lands once moved
    // down by that room.
    QWidget* bar = m_lanesScroll->verticalScrollBar();
    if (!bar->isVisibleTo(this))
        return;
    QPainter painter(&m_dim->picture());
    bar->render(&painter, bar->mapTo(this, QPoint(0, 0)) - QPoint(0, room), QRegion(),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

void KanbanBoard::settleSearchFade() {
    if (m_searchMotion->isMoving())
        return;
    m_dim->setFromPicture(false);
    if (m_windowDim)
        m_windowDim->setFromPicture(false);
    if (m_searchMotion->value() <= 0.0)
        finishSearchExit();
    else if (m_overlay)
        m_overlay->showLive();
}

void KanbanBoard::buildSearchPanel() {
    if (!m_overlay) {
        m_overlay = new BoardSearchOverlay(m_board, this);
        // Out of sight until the search opens, also when the board is shown.
        m_overlay->hide();
    }
    // The dimming covers the whole window, as far as the board has one.
    if (!m_windowDim && window() != this) {
        m_windowDim = new WindowSearchDimming(m_board, this);
        m_windowDim->hide();
    }
}

void KanbanBoard::prepareSearchPanel() {
    m_sidebarSlide->preparePictures();
    if (m_overlay)
        return;
    buildSearchPanel();
    // Laid out and drawn once off screen, so the first opening finds its
    // fonts, icons, shadow and layout ready.
    m_overlay->ensurePolished();
    placeOverlay();
    QPixmap ahead(m_overlay->size() * devicePixelRatioF());
    ahead.setDevicePixelRatio(devicePixelRatioF());
    ahead.fill(Qt::transparent);
    // Its fade, at nothing while closed, would draw nothing.
    m_overlay->setFade(1.0);
    m_overlay->render(&ahead, QPoint(), QRegion(), QWidget::DrawChildren);
    m_overlay->setFade(m_searchMotion->value());
    // The dimming's pictures, as large as the board and the window.
    m_dim->setGeometry(rect());
    m_dim->preparePicture();
    if (m_windowDim) {
        m_windowDim->place();
        m_windowDim->preparePicture();
    }
}

void KanbanBoard::prepareFlaggedCards() {
    const bool idle = m_flaggedAhead.isEmpty();
    m_flaggedAhead.clear();
    for (BoardLaneRow* row : laneRows())
        for (BoardColumnCell* cell : row ? row->cells() : QList<BoardColumnCell*>())
            if (cell && !cell->cellView()->visibleRegion().isEmpty())
                m_flaggedAhead.append(cell->cellView());
    if (idle && !m_flaggedAhead.isEmpty())
        QTimer::singleShot(0, this, &KanbanBoard::prepareNextFlaggedList);
}

void KanbanBoard::prepareNextFlaggedList() {
    if (m_flaggedAhead.isEmpty())
        return;
    // A flagged card is drawn turned, from images made at its first paint.
    // One list a turn keeps the window answering between them.
    const QPointer<BoardCellView> list = m_flaggedAhead.takeFirst();
    if (list && !m_board.filterManager().isFlaggedFilterActive())
        list->prepareCardsKeptBy([](const WorkItem& task) { return task.isFlagged(); });
    if (!m_flaggedAhead.isEmpty())
        QTimer::singleShot(0, this, &KanbanBoard::prepareNextFlaggedList);
}

QWidget* KanbanBoard::dimmingLayer() const {
    return m_dim;
}

QWidget* KanbanBoard::windowDimmingLayer() const {
    return m_windowDim.data();
}

BoardSearchOverlay* KanbanBoard::searchOverlay() const {
    return m_overlay && !m_overlay->isHidden() ? m_overlay.data() : nullptr;
}

void KanbanBoard::applySearchMotion(double share) {
    // Before the fade has begun the dimming shows nothing, yet a layer that
    // is not opaque coming on screen has everything under it painted again:
    // the whole board and window at the key, for a frame that looks as the
    // last one did. It takes clicks from the start and paints from the
    // fade's first step. Painted from its picture it is opaque: the exit's
    // last frame, at nothing, shows the picture as the live window will.
    const bool shows = share > 0.0 || m_dim->isFromPicture();
    m_dim->setUpdatesEnabled(shows);
    m_dim->setShare(share);
    if (m_windowDim) {
        m_windowDim->setUpdatesEnabled(share > 0.0 || m_windowDim->isFromPicture());
        m_windowDim->setShare(share);
    }
    if (!m_overlay)
        return;
    m_overlay->setFade(share);
    // From just above the board's top edge down to its place.
    const int travel = m_overlayTop + m_overlay->height();
    m_overlay->move(m_overlay->x(), m_overlayTop - int(std::lround((1.0 - share) * travel)));
    // The lanes move down with the panel to leave it room where it comes to
    // rest, and back up as it goes: drawn so by the dimming while it fades
    // from its picture, else laid out in this frame, not a layout request
    // later.
    const int room = int(std::lround(m_overlayRoomHeight * std::clamp(share, 0.0, 1.0)));
    if (m_dim->isFromPicture()) {
        m_dim->setRoom(room);
    } else {
        layRoomOut(room);
        // Its picture at rest shows the dimming's picture behind it.
        m_overlay->showLive();
    }
}

void KanbanBoard::finishSearchExit() {
    if (m_board.isBoardSearchVisible())
        return;
    m_searchTail->stop();
    m_dim->hide();
    m_dim->setFromPicture(false);
    if (m_windowDim) {
        m_windowDim->hide();
        m_windowDim->setFromPicture(false);
    }
    m_overlayRoom->hide();
    if (m_overlay) {
        const bool hadFocus = m_overlay->isAncestorOf(QApplication::focusWidget());
        m_overlay->hide();
        if (hadFocus)
            returnKeyboardToBoard();
    }
}

bool KanbanBoard::isSearchPanelSettled() const {
    return !m_searchMotion->isMoving();
}

void KanbanBoard::setFilterSidebar(QWidget* sidebar) {
    if (m_sidebar)
        m_sidebar->deleteLater();
    m_sidebar = sidebar;
    auto* slot = static_cast<SidebarSlot*>(m_sidebarSlot);
    slot->setSidebar(sidebar);
    // The slide is shown in whole pixels of the panel's width: its spring
    // lands at the first frame near the end that would show no change,
    // rather than creeping on unseen and ending with a lone late step.
    m_sidebarMotion->setResolution(1.0 / std::max(1, slot->fullWidth()));
    syncSidebar();
}

bool KanbanBoard::isFilterSidebarShown() const {
    return m_sidebarSlot->isVisibleTo(this);
}

void KanbanBoard::syncSidebar() {
    const bool show = m_sidebar && m_board.tagSidebarVisible();
    if (show) {
        m_sidebarSlot->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // A board not yet on screen shows its sidebar in place.
        if (!isVisible())
            m_sidebarMotion->jumpTo(1.0);
        // Opened again while it leaves, it turns back; that is an opening
        // all the same, and the panel starts afresh as it does from closed.
        if (m_sidebarSlot->isVisibleTo(this) && m_sidebarMotion->target() <= 0.0)
            m_sidebarSlot->hide();
        m_sidebarSlot->show();
        beginSidebarSlide(true);
        m_sidebarMotion->animateTo(1.0);
        return;
    }
    if (!m_sidebarSlot->isVisibleTo(this)) {
        m_sidebarMotion->jumpTo(0.0);
        return;
    }
    // Closing, the panel takes no more clicks and gives the keyboard back;
    // it stays on screen while it leaves, so it must not take it again then.
    m_sidebarSlot->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (auto* bar = qobject_cast<FilterSideBar*>(m_sidebar))
        bar->leaving();
    if (m_sidebarSlot->isAncestorOf(QApplication::focusWidget()))
        returnKeyboardToBoard();
    if (!isVisible()) {
        m_sidebarMotion->jumpTo(0.0);
        return;
    }
    beginSidebarSlide(false);
    m_sidebarMotion->animateTo(0.0);
}

void KanbanBoard::beginSidebarSlide(bool opening) {
    const double target = opening ? 1.0 : 0.0;
    if (m_sidebarMotion->target() == target && (m_sidebarMotion->isMoving() || m_sidebarMotion->value() == target))
        return;
    m_sidebarTail->stop();
    const SidebarSlide::End end = opening ? SidebarSlide::open : SidebarSlide::closed;
    if (m_sidebarSlide->isSliding()) {
        // Turned midway: the board is laid out for the new end and that end
        // drawn again (the sidebar starts afresh as it opens); the other
        // end's picture still shows that end.
        layOutSidebarAt(target);
        if (sidebarSlideLayout() != m_sidebarSlideLayout || !m_sidebarSlide->drawBoard(end)) {
            m_sidebarSlide->end();
            layOutSidebarAt(m_sidebarMotion->value());
        }
        return;
    }
    // Each frame of the move paints the board from a picture of each end
    // and nothing under it: the end it leaves is what the window shows at
    // the key, the end it goes to is the board's widgets laid out there and
    // drawn once. A board moving already, in a window whose picture is not
    // at hand, with the search panel over it, or whose lanes would not lie
    // alike at both ends moves live.
    const auto* slot = static_cast<SidebarSlot*>(m_sidebarSlot);
    const bool searchShown = m_dim->isVisible() || (m_overlay && m_overlay->isVisible());
    if (!isVisible() || isRightToLeft() || searchShown || m_sidebarMotion->isMoving() || slot->fullWidth() <= 0 ||
        width() <= slot->fullWidth())
        return;
    const double from = m_sidebarMotion->value();
    // Closing, the keyboard has just left the sidebar for the board: the
    // window shows that before the open end is taken from it.
    if (!opening)
        QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
    if (!m_sidebarSlide->takeFromScreen(opening ? SidebarSlide::closed : SidebarSlide::open))
        return;
    m_sidebarSlideLayout = sidebarSlideLayout();
    const QList<QRect> gripsFrom = sidebarSlideGrips();
    layOutSidebarAt(target);
    if (sidebarSlideLayout() != m_sidebarSlideLayout || !m_sidebarSlide->drawBoard(end)) {
        layOutSidebarAt(from);
        return;
    }
    const QList<QRect> gripsTo = sidebarSlideGrips();
    QList<SidebarSlide::Grip> grips;
    for (qsizetype i = 0; i < std::min(gripsFrom.size(), gripsTo.size()); ++i) {
        const QRect& closed = opening ? gripsFrom[i] : gripsTo[i];
        const QRect& open = opening ? gripsTo[i] : gripsFrom[i];
        if (!closed.isEmpty() && closed.y() == open.y() && closed.size() == open.size())
            grips.append({closed, open});
    }
    m_sidebarSlide->setGrips(grips);
    QScrollBar* bar = m_lanesScroll->verticalScrollBar();
    const QRect barRect = bar->isVisibleTo(this) ? QRect(bar->mapTo(this, QPoint(0, 0)), bar->size()) : QRect();
    m_sidebarSlide->begin(slot->fullWidth(), barRect, sidebarSlideTrailing(),
                          m_sidebarSlot->palette().color(QPalette::Window), from);
}

QRect KanbanBoard::sidebarSlideTrailing() const {
    if (m_bodyStack->currentWidget() != m_lanesScroll)
        return {};
    const QWidget* viewport = m_lanesScroll->viewport();
    const QRect lanes(viewport->mapTo(this, QPoint(0, 0)), viewport->size());
    for (const BoardLaneRow* row : laneRows()) {
        if (!row->isVisibleTo(this))
            continue;
        // The lanes' margin after their headers, and room for the end of
        // a header or of a lane's scroll bar.
        const QWidget* header = row->header();
        const int margin = lanes.right() - (header->mapTo(this, QPoint(0, 0)).x() + header->width() - 1);
        const auto* area = qobject_cast<const QAbstractScrollArea*>(row->columnsArea());
        const int end = area ? area->horizontalScrollBar()->sizeHint().height()
                             : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int width = std::clamp(margin + end, 0, lanes.width());
        return QRect(lanes.right() + 1 - width, lanes.top(), width, lanes.height());
    }
    return {};
}

QList<QRect> KanbanBoard::sidebarSlideGrips() const {
    QList<QRect> grips;
    if (m_bodyStack->currentWidget() != m_lanesScroll)
        return grips;
    const QWidget* viewport = m_lanesScroll->viewport();
    const QRect lanes(viewport->mapTo(this, QPoint(0, 0)), viewport->size());
    for (const BoardLaneRow* row : laneRows()) {
        const SwimLaneResizer* resizer = row->resizer();
        // One a lane, in the order of the lanes, none where it is not shown.
        if (!resizer || !resizer->isVisibleTo(this)) {
            grips.append(QRect());
            continue;
        }
        const QRect grip = resizer->gripRect();
        grips.append(QRect(resizer->mapTo(this, grip.topLeft()), grip.size()) & lanes);
    }
    return grips;
}

QList<int> KanbanBoard::sidebarSlideLayout() const {
    QList<int> layout;
    const QWidget* main = m_overlayRoom->parentWidget();
    const QScrollBar* bar = m_lanesScroll->verticalScrollBar();
    const QWidget* shown = m_bodyStack->currentWidget();
    const QPoint lanesAt = m_lanesScroll->mapTo(this, QPoint(0, 0));
    // The lanes' trailing edge is the board's in both.
    layout << main->x() + main->width() << m_bodyStack->currentIndex() << shown->mapTo(this, QPoint(0, 0)).y()
           << shown->height() << lanesAt.y() << m_lanesScroll->height() << bar->isVisibleTo(this);
    // A hidden scroll bar shows nothing, and its place goes along with the
    // lanes' leading edge: lanes that fit lie alike at both ends.
    if (bar->isVisibleTo(this))
        layout << bar->value() << bar->maximum() << bar->pageStep() << bar->mapTo(this, QPoint(0, 0)).x()
               << bar->width();
    for (const BoardLaneRow* row : laneRows()) {
        layout << row->isVisibleTo(this) << row->y() << row->height();
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(row->columnsArea()))
            layout << area->horizontalScrollBar()->value() << area->horizontalScrollBar()->isVisibleTo(this)
                   << area->y() << area->height() << area->viewport()->height();
    }
    return layout;
}

void KanbanBoard::layOutSidebarAt(double share) {
    static_cast<SidebarSlot*>(m_sidebarSlot)->setShare(share);
    if (!isVisible())
        return;
    // The lanes and the sidebar follow in this frame, not a layout request
    // later: a label whose height follows its width takes a second pass. A
    // scroll area shows or hides its scroll bars in a queued call once its
    // range has changed: a lane's columns that no longer fit get theirs now.
    for (int pass = 0; pass < 3; ++pass) {
        layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(m_lanesScroll, QEvent::MetaCall);
        for (BoardLaneRow* row : laneRows())
            QCoreApplication::sendPostedEvents(row->columnsArea(), QEvent::MetaCall);
    }
}

void KanbanBoard::settleSidebarSlide() {
    if (m_sidebarMotion->isMoving() || !m_sidebarSlide->isSliding())
        return;
    m_sidebarSlide->end();
}

void KanbanBoard::placeOverlay() {
    m_dim->setGeometry(rect());
    if (!m_overlay)
        return;
    const int width = std::min(440, std::max(200, this->width() - 32));
    m_overlay->setFixedWidth(width);
    m_overlay->adjustSize();
    m_overlayTop = std::min(80, std::max(8, height() / 8));
    m_overlay->move((this->width() - width) / 2, m_overlayTop);
    const QWidget* main = m_overlayRoom->parentWidget();
    const int roomTop = main->mapTo(this, QPoint(0, 0)).y() + (m_bars->isVisibleTo(main) ? m_bars->height() : 0);
    // Room for the panel where it comes to rest, not where its slide has it now.
    m_overlayRoomHeight = std::max(0, m_overlayTop + m_overlay->height() + 8 - roomTop);
    applySearchMotion(m_searchMotion->value());
    if (m_windowDim && m_windowDim->isVisible())
        m_windowDim->place();
}

void KanbanBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlay();
    // A slide from pictures of the old size goes on live.
    if (m_sidebarSlide->isSliding())
        m_sidebarSlide->setGeometry(rect());
}

namespace {
// Gives the first card the focus when nothing has it, once no placement run
// is under way: a board shown while its places are still being read (a slow
// disk at start) holds its tasks in no cell yet and would find no card.
void focusFirstCardOncePlaced(BoardNavigator* navigator, BoardState* board) {
    if (board->isOrganizing()) {
        QTimer::singleShot(50, navigator, [navigator, board] { focusFirstCardOncePlaced(navigator, board); });
        return;
    }
    if (!navigator->focusedTaskId() && board->selectionManager().selectedTaskIds().isEmpty())
        navigator->checkForInitialFocusableTask();
}
}  // namespace

void KanbanBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming on screen, the board takes the keyboard so the arrows walk its
    // cards at once; a field being typed into keeps it.
    QTimer::singleShot(0, this, [this] {
        QWidget* current = QApplication::focusWidget();
        const bool typing = qobject_cast<QLineEdit*>(current) || qobject_cast<QTextEdit*>(current) ||
                            qobject_cast<QPlainTextEdit*>(current);
        if (isVisible() && !typing && !isAncestorOf(current))
            setFocus(Qt::OtherFocusReason);
    });
    if (!m_navigator->focusedTaskId() && m_board.selectionManager().selectedTaskIds().isEmpty())
        QTimer::singleShot(0, m_navigator, [navigator = m_navigator, board = &m_board] {
            focusFirstCardOncePlaced(navigator, board);
        });
}

void KanbanBoard::moveTask(const TaskDropPayload& payload, const QUuid& columnId,
                           const std::optional<QUuid>& swimLaneId) {
    TaskDrop::land(m_board, payload, columnId, swimLaneId);
}

void KanbanBoard::cardClicked(const QString& taskId, bool extend) {
    if (extend)
        m_board.selectionManager().toggleTaskSelection(taskId);
    else
        m_board.selectionManager().selectTask(taskId, false);
    m_board.setSelectionVersion(m_board.selectionVersion() + 1);
    CardAccessibility::announceSelectionChange(m_board.selectionManager(), taskId);
    const bool focusMoves = m_navigator->focusedTaskId() != taskId;
    const QScopedValueRollback byPointer(m_focusByPointer, true);
    // The clicked card takes the board's focus through the board's command
    // table, as any other sender's "TaskFocusChanged" would.
    NotificationCenter::defaultCenter().post(NotificationNames::taskFocusChanged, taskId);
    // A click on the card that already had the board's focus moves no focus,
    // but the clicked list still makes it current.
    if (!focusMoves && cardListHasKeyboard())
        giveKeyboardToCard(taskId);
    setPartFocus(std::nullopt);
}

void KanbanBoard::handleArrowKey(Qt::Key key) {
    debug(QStringLiteral("ArrowKeyHandler received direction: ") + directionName(key), LogCategory::navigation);
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        m_navigator->handleTabNavigation(false);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        m_navigator->handleTabNavigation(true);
        break;
    default:
        debug(QStringLiteral("Ignoring unknown default case"), LogCategory::navigation);
        break;
    }
}

void KanbanBoard::handleEscape() {
    if (m_cardInput->partFocus().escape())
        return;
    if (m_partFocus) {
        setPartFocus(std::nullopt);
        Announcer::shared().announce(
            StringTables::shared().string(QStringLiteral("task.component.focus.cleared"), QStringLiteral("KanbanCard")));
        return;
    }
    const bool hadSelection = !m_board.selectionManager().selectedTaskIds().isEmpty();
    m_board.selectionManager().deselectAllTasks();
    m_board.setSelectionVersion(m_board.selectionVersion() + 1);
    m_navigator->setFocusedTaskId(std::nullopt);
    if (hadSelection)
        CardAccessibility::announceSelectionChange(false, 0);
}

void KanbanBoard::refresh() {
    ++m_refreshCount;
    syncLanes();
    syncColumns();
    syncSidebar();
}

ColumnManagementSheet* KanbanBoard::columnManagementSheet() const { return m_columnSheet.data(); }

void KanbanBoard::showColumnManagement() {
    if (m_columnSheet) {
        m_columnSheet->raise();
        m_columnSheet->activateWindow();
        return;
    }
    m_columnSheet = new ColumnManagementSheet(m_board, this);
    m_columnSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_columnSheet->open();
}

SwimLaneManagementView* KanbanBoard::swimLaneManagementSheet() const { return m_laneSheet.data(); }

void KanbanBoard::showSwimLaneManagement() {
    if (m_laneSheet) {
        m_laneSheet->raise();
        m_laneSheet->activateWindow();
        return;
    }
    m_laneSheet = new SwimLaneManagementView(m_board, this);
    m_laneSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_laneSheet->open();
}

QMenu* KanbanBoard::laneHeaderMenu() {
    if (!m_laneHeaderMenu) {
        m_laneHeaderMenu = new QMenu(this);
        m_laneHeaderMenu->setObjectName(QStringLiteral("laneHeaderMenu"));
        m_laneHeaderMenu->addAction(QStringLiteral("Manage Swimlanes\u2026"), this,
                                    &KanbanBoard::showSwimLaneManagement);
    }
    return m_laneHeaderMenu;
}

QMenu* KanbanBoard::columnHeaderMenu() {
    if (!m_headerMenu) {
        m_headerMenu = new QMenu(this);
        m_headerMenu->setObjectName(QStringLiteral("columnHeaderMenu"));
        m_headerMenu->addAction(QStringLiteral("Manage Columns\u2026"), this, &KanbanBoard::showColumnManagement);
    }
    return m_headerMenu;
}

void KanbanBoard::openCardMenu(const QString& taskId) {
    const WorkItemPtr task = m_board.task(taskId);
    if (!task || QApplication::activePopupWidget())
        return;
    SelectionManager& selection = m_board.selectionManager();
    if (!selection.isTaskSelected(taskId)) {
        selection.selectTask(taskId, false);
        m_board.setSelectionVersion(m_board.selectionVersion() + 1);
        CardAccessibility::announceSelectionChange(selection, taskId);
    }
    m_navigator->setFocusedTaskId(taskId);
    BoardCellView* list = giveKeyboardToCard(taskId);
    if (!list)
        return;
    const QRect card = m_delegate->cardRect(list->visualRect(list->currentIndex()));
    const QPoint at = card.topLeft() + QPoint(12, std::min(card.height() / 2, 24));
    TaskContextMenus::popup(m_board, task, list->viewport()->mapToGlobal(at), list);
}

void KanbanBoard::contextMenuEvent(QContextMenuEvent* event) {
    // The Menu key opens the focused card's menu, wherever the pointer is.
    if (event->reason() == QContextMenuEvent::Keyboard)
        if (const std::optional<QString> id = focusedTaskId(); id && m_board.task(*id)) {
            openCardMenu(*id);
            event->accept();
            return;
        }
    // Only the column and lane headers offer the board's column and lane
    // management here; cards and the rest of the board keep their own menus.
    for (QWidget* w = childAt(event->pos()); w && w != this; w = w->parentWidget()) {
        QMenu* menu = qobject_cast<ColumnHeaderView*>(w)    ? columnHeaderMenu()
                      : qobject_cast<SwimLaneHeaderView*>(w) ? laneHeaderMenu()
                                                             : nullptr;
        if (menu) {
            menu->popup(event->globalPos());
            event->accept();
            return;
        }
    }
    QWidget::contextMenuEvent(event);
}

void KanbanBoard::beginPinch() {
    m_pinchStartZoom = m_board.zoomLevel();
}

void KanbanBoard::updatePinch(double totalScale) {
    if (!m_pinchStartZoom)
        beginPinch();
    const double level = *m_pinchStartZoom * totalScale;
    m_board.setZoomLevel(std::isnan(level) ? BoardState::minimumZoom
                                           : std::clamp(level, BoardState::minimumZoom, BoardState::maximumZoom));
}

void KanbanBoard::endPinch() {
    if (!m_pinchStartZoom)
        return;
    m_pinchStartZoom.reset();
    // Stores the level the pinch ended at.
    m_board.setZoom(m_board.zoomLevel());
}

bool KanbanBoard::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
                if (pinch->state() == Qt::GestureStarted)
                    beginPinch();
                updatePinch(pinch->totalScaleFactor());
            }
            if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
                endPinch();
            gestures->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* native = static_cast<QNativeGestureEvent*>(event);
        switch (native->gestureType()) {
        case Qt::BeginNativeGesture:
            m_nativePinchScale = 1.0;
            beginPinch();
            return true;
        case Qt::ZoomNativeGesture:
            // Each event carries the change since the previous one.
            m_nativePinchScale *= 1.0 + native->value();
            updatePinch(m_nativePinchScale);
            return true;
        case Qt::EndNativeGesture:
            endPinch();
            m_nativePinchScale = 1.0;
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void KanbanBoard::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (modifiers == Qt::NoModifier) {
            handleArrowKey(Qt::Key(event->key()));
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (modifiers == Qt::NoModifier) {
            handleEscape();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}
