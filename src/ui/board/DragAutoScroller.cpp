#include "ui/board/DragAutoScroller.h"

#include "platform/Scheduler.h"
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

// The drag as last seen: where the pointer rests and what the window needs
// to be told of it again after the content moved under it.
struct DragState {
    QPointer<QWidget> window;
    QPoint globalPos;
    QPointer<QMimeData> mime;
    Qt::DropActions actions;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    Scheduler::TaskId pendingStep = 0;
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

// The signed step along one axis for a pointer at `at` within [low, high):
// towards the nearer edge when inside its band, faster the nearer it is. An
// edge hidden by an outer area has no band: the outer one brings it in first.
int axisStep(int at, int low, int high, bool lowShown, bool highShown, const QScrollBar* bar) {
    const int extent = high - low;
    if (extent <= 0 || at < low || at >= high)
        return 0;
    const int band = std::max(1, std::min(DragAutoScroller::edgeBand, extent / 4));
    const auto speed = [band](int distance) {
        const double depth = double(band - distance) / double(band);
        return std::max(1, int(std::lround(DragAutoScroller::fastestStep * depth)));
    };
    if (lowShown && at - low < band && bar->value() > bar->minimum())
        return -speed(at - low);
    if (highShown && high - 1 - at < band && bar->value() < bar->maximum())
        return speed(high - 1 - at);
    return 0;
}

}  // namespace

DragAutoScroller::DragAutoScroller(QAbstractScrollArea* area, Qt::Orientations orientations, bool watchViewport)
    : QObject(area), m_area(area), m_orientations(orientations) {
    if (watchViewport) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
}

DragAutoScroller* DragAutoScroller::of(const QWidget* area) {
    return area ? area->findChild<DragAutoScroller*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QPoint DragAutoScroller::stepAt(const QPoint& globalPos) const {
    const QWidget* viewport = m_area->viewport();
    if (!viewport->isVisible())
        return {};
    const QPoint at = viewport->mapFromGlobal(globalPos);
    const QRect r = viewport->rect();
    const QRect shown = unclippedRect(viewport);
    if (!shown.contains(at))
        return {};
    QPoint step;
    if (m_orientations & Qt::Horizontal)
        step.setX(axisStep(at.x(), r.left(), r.right() + 1, shown.left() == r.left(), shown.right() == r.right(),
                           m_area->horizontalScrollBar()));
    if (m_orientations & Qt::Vertical)
        step.setY(axisStep(at.y(), r.top(), r.bottom() + 1, shown.top() == r.top(), shown.bottom() == r.bottom(),
                           m_area->verticalScrollBar()));
    return step;
}

void DragAutoScroller::dragMoved(QWidget* target, const QDropEvent& event) {
    if (!target || !event.mimeData() || !TaskDrop::draggedTaskId(*event.mimeData()))
        return;
    DragState& s = dragState();
    // Watched once per drag and window: drag moves come many times a second.
    if (s.window != target->window()) {
        s.window = target->window();
        watchWindow(s.window);
    }
    s.globalPos = target->mapToGlobal(event.position().toPoint());
    s.mime = const_cast<QMimeData*>(event.mimeData());
    s.actions = event.possibleActions();
    s.buttons = event.buttons();
    s.modifiers = event.modifiers();
    scheduleStep();
}

void DragAutoScroller::dragEnded() {
    cancelStep();
    DragState& s = dragState();
    s.window = nullptr;
    s.mime = nullptr;
}

bool DragAutoScroller::isActive() { return dragState().pendingStep != 0; }

bool DragAutoScroller::step() {
    DragState& s = dragState();
    if (!s.window || !s.window->isVisible() || !s.mime) {
        dragEnded();
        return false;
    }
    QWidget* under = s.window->childAt(s.window->mapFromGlobal(s.globalPos));
    if (!under)
        under = s.window;
    // Innermost first: an axis an inner area still scrolls along is its own.
    bool horizontalTaken = false;
    bool verticalTaken = false;
    bool scrolled = false;
    for (QWidget* w = under; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const DragAutoScroller* scroller = of(w);
        if (!scroller)
            continue;
        const QPoint step = scroller->stepAt(s.globalPos);
        if (step.x() && !horizontalTaken) {
            QScrollBar* bar = scroller->m_area->horizontalScrollBar();
            bar->setValue(bar->value() + step.x());
            horizontalTaken = scrolled = true;
        }
        if (step.y() && !verticalTaken) {
            QScrollBar* bar = scroller->m_area->verticalScrollBar();
            bar->setValue(bar->value() + step.y());
            verticalTaken = scrolled = true;
        }
    }
    if (!scrolled) {
        cancelStep();
        return false;
    }
    // The content moved under a resting pointer: the window finds the drop
    // target under it again, as a pointer move would make it.
    if (QWindow* handle = s.window->windowHandle()) {
        QDragMoveEvent move(handle->mapFromGlobal(s.globalPos), s.actions, s.mime, s.buttons, s.modifiers);
        QCoreApplication::sendEvent(handle, &move);
    }
    scheduleStep();
    return true;
}

bool DragAutoScroller::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        dragMoved(static_cast<QWidget*>(watched), *static_cast<QDropEvent*>(event));
        break;
    case QEvent::DragLeave:
    case QEvent::Drop:
        dragEnded();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
