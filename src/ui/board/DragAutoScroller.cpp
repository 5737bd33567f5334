#include "ui/board/DragAutoScroller.h"

#include "platform/Clock.h"
#include "core/model/TaskTransferable.h"
#include "platform/Scheduler.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/TaskDrop.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// One band the pointer is in: since when, the depth its approach counts
// from, and whether it scrolls yet. Scrollers are only compared, never used.
struct Band {
    const DragAutoScroller* scroller = nullptr;
    Qt::Orientation axis = Qt::Vertical;
    int direction = 0;
    qint64 since = 0;
    int reference = 0;
    bool armed = false;
};

// The drag as last seen: where the pointer rests and what the window needs
// to be told of it again after the content moved under it.
struct DragState {
    QPointer<QWidget> window;
    // Where the bands are read (beside a covered scroll bar when the pointer
    // is over it), and where the pointer is.
    QPoint globalPos;
    QPoint pointer;
    QPointer<QMimeData> mime;
    Qt::DropActions actions;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    Scheduler::TaskId pendingStep = 0;
    // A position was seen earlier in this drag (so a band is entered from
    // outside it, not started in).
    bool seen = false;
    QList<Band> bands;
};

DragState& dragState() {
    static DragState state;
    return state;
}

// Sees the drag leave the window or end in a drop wherever inside it the
// last target was: a leave reaches only the widget that took the drag.
class WindowDragWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragLeave || event->type() == QEvent::Drop)
            DragAutoScroller::dragEnded();
        return QObject::eventFilter(watched, event);
    }
};

void watchWindow(QWidget* window) {
    static QPointer<WindowDragWatch> watch;
    if (!watch)
        watch = new WindowDragWatch(QCoreApplication::instance());
    if (QWindow* handle = window ? window->windowHandle() : nullptr)
        handle->installEventFilter(watch);
}

void cancelStep() {
    DragState& s = dragState();
    if (s.pendingStep)
        Scheduler::shared().cancel(s.pendingStep);
    s.pendingStep = 0;
}

void scheduleStep() {
    DragState& s = dragState();
    if (s.pendingStep || !s.window)
        return;
    // No context object: a step finds a closed window itself and ends there.
    s.pendingStep = Scheduler::shared().schedule(DragAutoScroller::stepIntervalMs, [] {
        dragState().pendingStep = 0;
        DragAutoScroller::step();
    });
}

// The part of `widget` (its coordinates) that its ancestors do not clip.
QRect unclippedRect(const QWidget* widget) {
    QRect shown = widget->rect();
    QPoint offset;
    for (const QWidget* w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->pos();
        shown &= w->parentWidget()->rect().translated(-offset);
    }
    return shown;
}

// The band along one axis that a pointer at `at` within [low, high) is in:
// the nearer edge's, when the area can still scroll that way. An edge hidden
// by an outer area has no band: the outer one brings it in first.
DragAutoScroller::BandHit axisBand(int at, int low, int high, bool lowShown, bool highShown, const QScrollBar* bar) {
    const int extent = high - low;
    if (extent <= 0 || at < low || at >= high)
        return {};
    const int band = std::max(1, std::min(DragAutoScroller::edgeBand, extent / 4));
    if (lowShown && at - low < band && bar->value() > bar->minimum())
        return {-1, at - low, band};
    if (highShown && high - 1 - at < band && bar->value() < bar->maximum())
        return {1, high - 1 - at, band};
    return {};
}

// Faster the nearer the edge.
int speed(const DragAutoScroller::BandHit& band) {
    const double depth = double(band.depth()) / double(band.width);
    return band.direction * std::max(1, int(std::lround(DragAutoScroller::fastestStep * depth)));
}

// The scrollers under a pointer, innermost first.
QList<const DragAutoScroller*> scrollersUnder(QWidget* window, const QPoint& globalPos) {
    QList<const DragAutoScroller*> out;
    QWidget* under = window->childAt(window->mapFromGlobal(globalPos));
    if (!under)
        under = window;
    for (QWidget* w = under; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (const DragAutoScroller* scroller = DragAutoScroller::of(w))
            out.append(scroller);
    return out;
}

// Follows the bands under the pointer: a band kept from the last look keeps
// its start; one met for the first time starts now, and counts its
// approach from its inner side when the drag came from elsewhere.
void trackBands() {
    DragState& s = dragState();
    const qint64 now = Clock::shared().nowMSecsSinceEpoch();
    QList<Band> next;
    for (const DragAutoScroller* scroller : scrollersUnder(s.window, s.globalPos)) {
        for (const Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
            const DragAutoScroller::BandHit hit = scroller->bandAt(s.globalPos, axis);
            if (!hit.direction)
                continue;
            Band band{scroller, axis, hit.direction, now, s.seen ? 0 : hit.depth(), false};
            for (const Band& kept : std::as_const(s.bands))
                if (kept.scroller == scroller && kept.axis == axis && kept.direction == hit.direction)
                    band = kept;
            band.armed = band.armed || now - band.since >= DragAutoScroller::restBeforeScrollMs ||
                         hit.depth() - band.reference >= DragAutoScroller::approachDistance;
            next.append(band);
        }
    }
    s.bands = next;
    s.seen = true;
}

bool isArmed(const DragAutoScroller* scroller, Qt::Orientation axis) {
    for (const Band& band : std::as_const(dragState().bands))
        if (band.scroller == scroller && band.axis == axis)
            return band.armed;
    return false;
}

bool waitingForRest() {
    for (const Band& band : std::as_const(dragState().bands))
        if (!band.armed)
            return true;
    return false;
}

// A scroller's viewport that takes part in card drags without taking drops.
bool takesPartOnly(const QWidget* widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget && DragAutoScroller::of(area);
}

// What takes a drop at `p` (global): the innermost widget there that takes
// drops, past a scroller's own viewport, which takes part in drags but never
// takes the drop (a lane's margin, the gap before its first column).
QWidget* dropTargetAt(const QWidget* window, const QAbstractScrollArea* area, const QPoint& p) {
    for (QWidget* w = window->childAt(window->mapFromGlobal(p)); w && w != area->viewport(); w = w->parentWidget())
        if (w->acceptDrops() && !takesPartOnly(w))
            return w;
    return nullptr;
}

// The point beside a scroll bar, inside the area it scrolls, that stands for
// a pointer on the bar, and what takes a drop there: the nearest such point
// along the line across the area. Near the bar every pixel is looked at; past
// its band the rest of the line is looked at in steps narrower than any
// column, since on a board whose columns fit its width the last column ends
// far from the bar, and the strip stands for it all the same.
struct Beside {
    QPoint point;
    QWidget* target = nullptr;
};
Beside besideBar(const QAbstractScrollArea* area, const QScrollBar* bar, const QPoint& globalPos) {
    const QWidget* window = bar->window();
    const QRect strip(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    const bool vertical = bar->orientation() == Qt::Vertical;
    const QPoint inward = vertical ? QPoint(-1, 0) : QPoint(0, -1);
    const QPoint start = vertical ? QPoint(strip.left(), globalPos.y()) : QPoint(globalPos.x(), strip.top());
    const int across = vertical ? area->viewport()->width() : area->viewport()->height();
    constexpr int coarseStep = 8;
    for (int k = 1; k <= across; k += k < DragAutoScroller::edgeBand ? 1 : coarseStep)
        if (QWidget* target = dropTargetAt(window, area, start + inward * k))
            return {start + inward * k, target};
    return {start + inward, nullptr};
}

}  // namespace

DragAutoScroller::DragAutoScroller(QAbstractScrollArea* area, Qt::Orientations orientations, bool watchViewport)
    : QObject(area), m_area(area), m_orientations(orientations) {
    if (watchViewport) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
}

void DragAutoScroller::coverScrollBar(QScrollBar* bar) {
    bar->setAcceptDrops(true);
    bar->installEventFilter(this);
}

DragAutoScroller* DragAutoScroller::of(const QWidget* area) {
    return area ? area->findChild<DragAutoScroller*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

DragAutoScroller::BandHit DragAutoScroller::bandAt(const QPoint& globalPos, Qt::Orientation axis) const {
    const QWidget* viewport = m_area->viewport();
    if (!(m_orientations & axis) || !viewport->isVisible())
        return {};
    const QPoint at = viewport->mapFromGlobal(globalPos);
    const QRect r = viewport->rect();
    const QRect shown = unclippedRect(viewport);
    if (!shown.contains(at))
        return {};
    return axis == Qt::Horizontal
            ? axisBand(at.x(), r.left(), r.right() + 1, shown.left() == r.left(), shown.right() == r.right(),
                       m_area->horizontalScrollBar())
            : axisBand(at.y(), r.top(), r.bottom() + 1, shown.top() == r.top(), shown.bottom() == r.bottom(),
                       m_area->verticalScrollBar());
}

QPoint DragAutoScroller::stepAt(const QPoint& globalPos) const {
    QPoint step;
    for (const Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
        const BandHit hit = bandAt(globalPos, axis);
        if (hit.direction)
            (axis == Qt::Horizontal ? step.rx() : step.ry()) = speed(hit);
    }
    return step;
}

void DragAutoScroller::dragMoved(QWidget* target, const QDropEvent& event) {
    if (!target)
        return;
    const QPoint at = target->mapToGlobal(event.position().toPoint());
    movedTo(target, at, at, event);
}

void DragAutoScroller::movedTo(QWidget* target, const QPoint& globalPos, const QPoint& pointer, const QDropEvent& event) {
    if (!event.mimeData() || !TaskDrop::draggedTaskId(*event.mimeData()))
        return;
    DragState& s = dragState();
    // Watched once per drag and window: drag moves come many times a second.
    if (s.window != target->window()) {
        s.window = target->window();
        watchWindow(s.window);
    }
    s.globalPos = globalPos;
    s.pointer = pointer;
    s.mime = const_cast<QMimeData*>(event.mimeData());
    s.actions = event.possibleActions();
    s.buttons = event.buttons();
    s.modifiers = event.modifiers();
    trackBands();
    scheduleStep();
}

void DragAutoScroller::dragLeft() { cancelStep(); }

void DragAutoScroller::dragEnded() {
    cancelStep();
    DragState& s = dragState();
    s.window = nullptr;
    s.mime = nullptr;
    s.seen = false;
    s.bands.clear();
}

bool DragAutoScroller::isActive() { return dragState().pendingStep != 0; }

bool DragAutoScroller::step() {
    DragState& s = dragState();
    if (!s.window || !s.window->isVisible() || !s.mime) {
        dragEnded();
        return false;
    }
    // A resting pointer arms its bands as time passes.
    trackBands();
    // Innermost first: an axis an inner area still scrolls along is its own,
    // armed or not yet.
    bool horizontalTaken = false;
    bool verticalTaken = false;
    bool scrolled = false;
    for (const DragAutoScroller* scroller : scrollersUnder(s.window, s.globalPos)) {
        const QPoint step = scroller->stepAt(s.globalPos);
        if (step.x() && !horizontalTaken) {
            horizontalTaken = true;
            if (isArmed(scroller, Qt::Horizontal)) {
                QScrollBar* bar = scroller->m_area->horizontalScrollBar();
                bar->setValue(bar->value() + step.x());
                scrolled = true;
            }
        }
        if (step.y() && !verticalTaken) {
            verticalTaken = true;
            if (isArmed(scroller, Qt::Vertical)) {
                QScrollBar* bar = scroller->m_area->verticalScrollBar();
                bar->setValue(bar->value() + step.y());
                scrolled = true;
            }
        }
    }
    if (!scrolled) {
        cancelStep();
        // Still resting in a band that is not scrolling yet: look again.
        if (waitingForRest())
            scheduleStep();
        return false;
    }
    // The content moved under a resting pointer: the window finds the drop
    // target under it again, as a pointer move would make it. Told where the
    // pointer is: over a covered scroll bar, the bar stays the target, so
    // the drop there reaches it and lands beside it.
    if (QWindow* handle = s.window->windowHandle()) {
        QDragMoveEvent move(handle->mapFromGlobal(s.pointer), s.actions, s.mime, s.buttons, s.modifiers);
        QCoreApplication::sendEvent(handle, &move);
    }
    scheduleStep();
    return true;
}

bool DragAutoScroller::barEvent(QScrollBar* bar, QEvent* event) {
    const auto* drag = static_cast<QDropEvent*>(event);
    if (!drag->mimeData() || !TaskDrop::draggedTaskId(*drag->mimeData()))
        return false;
    const QPoint pointer = bar->mapToGlobal(drag->position().toPoint());
    const Beside beside = besideBar(m_area, bar, pointer);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        movedTo(bar, beside.point, pointer, *drag);
        auto* move = static_cast<QDragMoveEvent*>(event);
        // Answered as the cell beside, where it would land, answers it; with
        // no cell there (a lane's header, a gap) nothing takes the card and
        // the pointer says so, as it does over the header itself.
        const auto* cell = qobject_cast<const BoardColumnCell*>(beside.target);
        const Qt::DropAction action = cell ? cell->dragAnswer(*move).action
                                           : beside.target ? TaskTransferable::dropActionFor(*move)
                                                           : Qt::IgnoreAction;
        if (action == Qt::IgnoreAction) {
            move->ignore();
            return true;
        }
        move->setDropAction(action);
        move->accept();
        return true;
    }
    case QEvent::Drop: {
        // The drop lands where the band beside the bar lies.
        dragEnded();
        auto* drop = static_cast<QDropEvent*>(event);
        drop->ignore();
        QWidget* target = beside.target;
        if (!target || target == bar)
            return true;
        const QPoint at = target->mapFromGlobal(beside.point);
        QDragEnterEvent enter(at, drop->possibleActions(), drop->mimeData(), drop->buttons(), drop->modifiers());
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return true;
        QDropEvent landed(QPointF(at), drop->possibleActions(), drop->mimeData(), drop->buttons(), drop->modifiers());
        QCoreApplication::sendEvent(target, &landed);
        if (landed.isAccepted()) {
            drop->setDropAction(landed.dropAction());
            drop->accept();
        }
        return true;
    }
    default:
        return false;
    }
}

bool DragAutoScroller::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (auto* bar = qobject_cast<QScrollBar*>(watched)) {
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)
            return barEvent(bar, event);
        if (type == QEvent::DragLeave)
            dragLeft();
        return QObject::eventFilter(watched, event);
    }
    switch (type) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        dragMoved(static_cast<QWidget*>(watched), *static_cast<QDropEvent*>(event));
        break;
    case QEvent::DragLeave:
        dragLeft();
        break;
    case QEvent::Drop:
        dragEnded();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
