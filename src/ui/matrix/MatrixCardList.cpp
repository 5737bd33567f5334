#include "ui/matrix/MatrixCardList.h"

#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "platform/Scheduler.h"
#include "ui/card/CardAccessibility.h"
#include "ui/card/CardPopover.h"
#include "ui/common/MatrixPriorityStyle.h"
#include "ui/matrix/MatrixCardActions.h"
#include "ui/matrix/MatrixCardDelegate.h"
#include "ui/matrix/MatrixTaskModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {
MatrixCardList::DragRunner& dragRunner() {
    static MatrixCardList::DragRunner runner;
    return runner;
}
}  // namespace

MatrixCardList::MatrixCardList(BoardState& board, MatrixTaskModel& model, QWidget* parent)
    : QListView(parent), m_board(board), m_model(model) {
    // Each card is one element for the screen reader, with the card's actions.
    CardAccessibility::enable(this, [this](const WorkItemPtr& task) { return MatrixCardActions::offered(m_board, task); });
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
    // Set last: with a model, changing the scroll mode above would lay out
    // cards at a width the list has not got yet.
    setModel(&model);
}

QFont MatrixCardList::applicationFont() {
    // A platform theme may give item views a font of their own; the nearest
    // class a list is made of that has one wins, as it does for a widget.
    const QFont general = QApplication::font();
    for (const QMetaObject* type = &staticMetaObject; type; type = type->superClass()) {
        const QFont own = QApplication::font(type->className());
        if (own != general) return own;
    }
    return general;
}

QRect MatrixCardList::cardRect(int row) const { return visualRect(m_model.index(row)); }

QRect MatrixCardList::infoIconRect(int row) const {
    const WorkItemPtr task = m_model.taskAt(row);
    if (!task)
        return {};
    const QRect item = cardRect(row);
    const MatrixCardDelegate::Layout layout = MatrixCardDelegate::layout(*task, item.width(), font());
    if (layout.statusSymbol != QLatin1String("info.circle"))
        return {};
    return layout.status.translated(item.topLeft());
}

void MatrixCardList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The list keeps no item selection of its own (the board's selection is
    // drawn on the cards), so it starts its drags itself.
    if (m_pressed.isValid() && (event->buttons() & Qt::LeftButton) &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        setCurrentIndex(m_pressed);
        m_pressed = QPersistentModelIndex();
        hoverInfoIcon({});
        startDrag(Qt::MoveAction);
        return;
    }
    const QModelIndex index = indexAt(pos);
    QString over;
    if (index.isValid() && infoIconRect(index.row()).contains(pos))
        over = m_model.taskAt(index.row())->id();
    hoverInfoIcon(over);
    QListView::mouseMoveEvent(event);
}

void MatrixCardList::leaveEvent(QEvent* event) {
    hoverInfoIcon({});
    QListView::leaveEvent(event);
}

void MatrixCardList::hoverInfoIcon(const QString& taskId) {
    if (taskId == m_hoveredInfo)
        return;
    // Leaving the symbol closes its popover at once.
    if (CardPopover* open = CardPopover::current())
        if (open->openedByHover() && open->taskId() == m_hoveredInfo)
            CardPopover::closeCurrent();
    if (m_pendingPopover) {
        Scheduler::shared().cancel(m_pendingPopover);
        m_pendingPopover = 0;
    }
    m_hoveredInfo = taskId;
    if (taskId.isEmpty())
        return;
    m_pendingPopover = Scheduler::shared().schedule(800, this, [this, taskId] {
        m_pendingPopover = 0;
        const int row = m_model.rowOf(taskId);
        const WorkItemPtr task = m_model.taskAt(row);
        if (!task || m_hoveredInfo != taskId)
            return;
        const QRect icon = infoIconRect(row);
        auto* popover = new CardPopover(CardPopover::Kind::info, *task, true, window());
        popover->showAt(QRect(viewport()->mapToGlobal(icon.topLeft()), icon.size()));
    });
}

void MatrixCardList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Tabbing onto a card selects it alone, as moving to it with the arrows does.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        if (!currentIndex().isValid() && m_model.rowCount() > 0)
            setCurrentIndex(m_model.index(0));
        if (const WorkItemPtr task = m_model.taskAt(currentIndex().row()))
            MatrixCardActions::selectAlone(m_board, task->id());
    }
}

QString MatrixCardList::cardAfter(const QSet<QString>& leaving) const {
    const QStringList ids = m_model.taskIds();
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    for (int row = current; row < ids.size(); ++row)
        if (!leaving.contains(ids.at(row)))
            return ids.at(row);
    for (int row = std::min(current, int(ids.size())) - 1; row >= 0; --row)
        if (!leaving.contains(ids.at(row)))
            return ids.at(row);
    return {};
}

void MatrixCardList::keepKeyboardOn(const QString& taskId) {
    if (m_model.rowCount() == 0)
        return;
    const int row = std::max(0, m_model.rowOf(taskId));
    const QModelIndex index = m_model.index(row);
    // The view tells the screen reader of the card the keyboard is on.
    if (currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
}

void MatrixCardList::startDrag(Qt::DropActions supportedActions) {
    const QModelIndex index = currentIndex();
    QMimeData* mime = m_model.mimeData({index});
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The preview is the card itself, slightly smaller and see-through.
    const QRect item = visualRect(index);
    const MatrixCardDelegate::Layout layout = MatrixCardDelegate::layout(*m_model.taskAt(index.row()), item.width(), font());
    const qreal dpr = devicePixelRatioF();
    QPixmap card(item.size() * dpr);
    card.setDevicePixelRatio(dpr);
    card.fill(Qt::transparent);
    {
        QPainter painter(&card);
        painter.setOpacity(0.8);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = QRect(QPoint(0, 0), item.size());
        itemDelegate()->paint(&painter, option, index);
    }
    const QPixmap cropped = card.copy(QRect(layout.frame.topLeft() * dpr, layout.frame.size() * dpr));
    QPixmap preview = cropped.scaled(cropped.size() * 0.95, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    preview.setDevicePixelRatio(dpr);
    drag->setPixmap(preview);
    drag->setHotSpot(QPoint(preview.width() / dpr / 2, preview.height() / dpr / 2));
    if (dragRunner()) {
        dragRunner()(drag);
        drag->deleteLater();
        return;
    }
    drag->exec(supportedActions & Qt::MoveAction ? Qt::MoveAction : supportedActions, Qt::MoveAction);
}

void MatrixCardList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Card heights follow the width (the name wraps).
    scheduleDelayedItemsLayout();
}

void MatrixCardList::setDragRunner(DragRunner runner) { dragRunner() = std::move(runner); }

void MatrixCardList::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
}

void MatrixCardList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    m_pressPos = event->position().toPoint();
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
    // Moving the keyboard focus to another card selects that card alone;
    // a card that merely leaves the list (a new priority) selects nothing.
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    if (currentIndex().isValid() && currentIndex() != before)
        if (const WorkItemPtr task = m_model.taskAt(currentIndex().row()))
            MatrixCardActions::selectAlone(m_board, task->id());
}

void MatrixCardList::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    const WorkItemPtr task = m_model.taskAt(index.row());
    const QList<CardAccessibility::CardAction> actions = MatrixCardActions::offered(m_board, task);
    if (actions.isEmpty())
        return;
    QMenu menu(this);
    for (qsizetype i = 0; i < actions.size(); ++i) {
        // The moves, then what the card itself does.
        if (i == MatrixPriorityStyle::quadrants().size())
            menu.addSeparator();
        menu.addAction(actions.at(i).name, actions.at(i).run);
    }
    menu.exec(event->globalPos());
}
