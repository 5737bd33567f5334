#include "ui/common/ScreenReaderEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

struct State {
    bool installed = false;
    QAccessible::UpdateHandler previous = nullptr;
    // Shows (true) and hides (false) waiting for their turn, in the order
    // Qt told them, and the widgets shown among them.
    QList<std::pair<QPointer<QWidget>, bool>> shows;
    QSet<const QWidget*> showing;
    bool turnAsked = false;
    // Widgets whose name or description changed since their last turn.
    QList<QPointer<QWidget>> texts;
    QSet<const QWidget*> textsChanged;
    // The name and description last told of each widget; a widget's entry
    // goes with it.
    QHash<const QObject*, QString> names;
    QHash<const QObject*, QString> descriptions;
    QObject* context = nullptr;
    // When each widget's value was last told, and those waiting to be told.
    QElapsedTimer clock;
    QHash<const QObject*, qint64> valueToldAt;
    // When each widget's name or description was last told.
    QHash<const QObject*, qint64> textToldAt;
    QSet<const QObject*> valueWaiting;
};

State& state() {
    static State s;
    return s;
}

// A value, a name or a description is told at most once every spacing a
// widget (a loading screen steps many times a second); the last one always.
constexpr qint64 valueSpacingMs = 250;
constexpr qint64 textSpacingMs = 250;
// Past these many shows and hides, or names and descriptions, in one turn,
// the turn is told as one change (see tellShows and tellTexts).
constexpr int showsPerTurn = 6;
constexpr int textsPerTurn = 6;

void handle(QAccessibleEvent* event);
void tellShows();
void askTurn();
bool changed(QHash<const QObject*, QString>& told, QObject* object, const QString& text);
bool toldOnItsOwn(QWidget* widget);

void forward(QAccessibleEvent* event) {
    State& s = state();
    if (s.previous) {
        s.previous(event);
    } else {
        // Qt hands an event to the bridge only without a handler: this one
        // steps aside for it.
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&handle);
    }
}

// Whether the keyboard is on `widget` or within it.
bool onFocusPath(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Each widget's name and description once a turn, when they differ from
// what was told; a hidden widget's wait until it is shown again. Many in
// one turn (the counts of every column of a board) are past what a screen
// reader speaks of widgets the keyboard is not on: then only those on the
// keyboard's way and windows are told; the rest count as told.
void tellTexts() {
    State& s = state();
    const QList<QPointer<QWidget>> widgets = std::exchange(s.texts, {});
    s.textsChanged.clear();
    const qint64 now = s.clock.elapsed();
    qint64 nextTurn = -1;
    int due = 0;
    for (const QPointer<QWidget>& widget : widgets)
        due += widget && widget->isVisible() ? 1 : 0;
    const bool many = due > textsPerTurn;
    for (const QPointer<QWidget>& widget : widgets) {
        if (!widget)
            continue;
        // A hidden widget's change waits to be shown; a widget told a moment
        // ago (a loading screen's steps) waits its spacing.
        const auto last = s.textToldAt.constFind(widget.data());
        const qint64 wait = last == s.textToldAt.cend() ? 0 : *last + textSpacingMs - now;
        if (!widget->isVisible() || wait > 0) {
            s.texts.append(widget);
            s.textsChanged.insert(widget.data());
            if (widget->isVisible())
                nextTurn = nextTurn < 0 ? wait : std::min(nextTurn, wait);
            continue;
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget.data());
        if (!iface)
            continue;
        if (many && !onFocusPath(widget.data()) && !toldOnItsOwn(widget.data())) {
            changed(s.names, widget.data(), iface->text(QAccessible::Name));
            changed(s.descriptions, widget.data(), iface->text(QAccessible::Description));
            continue;
        }
        if (changed(s.names, widget.data(), iface->text(QAccessible::Name))) {
            QAccessibleEvent event(widget.data(), QAccessible::NameChanged);
            forward(&event);
            s.textToldAt.insert(widget.data(), now);
        }
        if (changed(s.descriptions, widget.data(), iface->text(QAccessible::Description))) {
            QAccessibleEvent event(widget.data(), QAccessible::DescriptionChanged);
            forward(&event);
            s.textToldAt.insert(widget.data(), now);
        }
    }
    if (nextTurn >= 0)
        QTimer::singleShot(nextTurn, s.context, &askTurn);
}

void takeTurn() {
    State& s = state();
    s.turnAsked = false;
    tellShows();
    tellTexts();
}

void askTurn() {
    State& s = state();
    if (!s.turnAsked) {
        s.turnAsked = true;
        QTimer::singleShot(0, s.context, &takeTurn);
    }
}

// A widget a screen reader speaks as it comes or changes, wherever the
// keyboard is: a window, an alert such as a toast, a tooltip, a menu.
bool toldOnItsOwn(QWidget* widget) {
    if (widget->isWindow())
        return true;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return false;
    switch (iface->role()) {
    case QAccessible::AlertMessage:
    case QAccessible::Notification:
    case QAccessible::ToolTip:
    case QAccessible::PopupMenu:
    case QAccessible::Dialog:
    case QAccessible::Window:
        return true;
    default:
        return false;
    }
}

// The widget nearest to all of `widgets` that holds them all (within one
// window), or none.
QWidget* commonHolder(const QList<QWidget*>& widgets) {
    QWidget* holder = nullptr;
    for (QWidget* widget : widgets) {
        QWidget* start = widget->isWindow() ? widget : widget->parentWidget();
        if (!holder) {
            holder = start;
            continue;
        }
        while (holder && holder != start && !holder->isAncestorOf(start))
            holder = holder->isWindow() ? nullptr : holder->parentWidget();
        if (!holder)
            return nullptr;
    }
    return holder;
}

// What the screen reader reads of the widgets shown now is their texts now:
// a later change is measured against them.
void noteTextsShown(QWidget* widget) {
    State& s = state();
    QList<QWidget*> inside = widget->findChildren<QWidget*>();
    inside.prepend(widget);
    for (QWidget* w : std::as_const(inside))
        if (!s.textsChanged.contains(w) && !s.names.contains(w) && w->isVisible())
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w)) {
                changed(s.names, w, iface->text(QAccessible::Name));
                changed(s.descriptions, w, iface->text(QAccessible::Description));
            }
}

void tellShows() {
    State& s = state();
    const QList<std::pair<QPointer<QWidget>, bool>> shows = std::exchange(s.shows, {});
    const QSet<const QWidget*> showing = std::exchange(s.showing, {});
    QList<std::pair<QWidget*, bool>> due;
    for (const auto& [widget, shown] : shows) {
        if (!widget)
            continue;
        if (!shown) {
            // Hidden for good, with its parent still shown: a widget hidden
            // with or after its parent is told by the parent's hide.
            const QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
            if (!widget->isVisible() && (!parent || parent->isVisible()))
                due.append({widget.data(), false});
            continue;
        }
        if (!widget->isVisible())
            continue;
        // Shown with a parent (within its window): the parent's show tells it.
        bool withParent = false;
        for (const QWidget* w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget())
            if (showing.contains(w->parentWidget())) {
                withParent = true;
                break;
            }
        if (!withParent)
            due.append({widget.data(), true});
    }
    // Many widgets of one window shown or hidden in one turn (the cells of a
    // board coming back as its search is cleared) are one change of that
    // part of the screen: past a few, the widget that holds them all is told
    // shown, once, however large the board. What a screen reader speaks on
    // its own coming (a window, a toast) is told each.
    QList<QWidget*> parts;
    QSet<QWidget*> own;
    for (const auto& [widget, shown] : std::as_const(due)) {
        if (toldOnItsOwn(widget))
            own.insert(widget);
        else
            parts.append(widget);
    }
    QWidget* holder = parts.size() > showsPerTurn ? commonHolder(parts) : nullptr;
    if (holder && !holder->isVisible())
        holder = nullptr;
    bool holderTold = false;
    for (const auto& [widget, shown] : std::as_const(due)) {
        if (holder && !own.contains(widget)) {
            if (!holderTold) {
                holderTold = true;
                QAccessibleEvent told(holder, QAccessible::ObjectShow);
                forward(&told);
                noteTextsShown(holder);
            }
            continue;
        }
        QAccessibleEvent told(widget, shown ? QAccessible::ObjectShow : QAccessible::ObjectHide);
        forward(&told);
        if (shown)
            noteTextsShown(widget);
    }
}

// False when `text` is what was last told of the widget; keeps it otherwise.
bool changed(QHash<const QObject*, QString>& told, QObject* object, const QString& text) {
    State& s = state();
    auto it = told.find(object);
    if (it != told.end()) {
        if (*it == text)
            return false;
        *it = text;
        return true;
    }
    if (!s.names.contains(object) && !s.descriptions.contains(object))
        QObject::connect(object, &QObject::destroyed, s.context, [object] {
            state().names.remove(object);
            state().descriptions.remove(object);
            state().textToldAt.remove(object);
        });
    told.insert(object, text);
    return true;
}


void tellValue(QWidget* widget) {
    State& s = state();
    if (s.valueWaiting.contains(widget))
        return;
    const qint64 now = s.clock.elapsed();
    const auto last = s.valueToldAt.constFind(widget);
    if (last != s.valueToldAt.cend() && now - *last < valueSpacingMs) {
        s.valueWaiting.insert(widget);
        QTimer::singleShot(*last + valueSpacingMs - now, s.context, [w = QPointer<QWidget>(widget), key = widget] {
            state().valueWaiting.remove(key);
            if (w)
                tellValue(w);
        });
        return;
    }
    if (last == s.valueToldAt.cend())
        QObject::connect(widget, &QObject::destroyed, s.context, [key = widget] { state().valueToldAt.remove(key); });
    s.valueToldAt.insert(widget, now);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QAccessibleValueInterface* value = iface ? iface->valueInterface() : nullptr;
    // The bridge drops a value change of an element without a value, with a warning.
    if (!value) return;
    QAccessibleValueChangeEvent event(widget, value->currentValue());
    forward(&event);
}

// Never shown yet: still being built (a widget is polished as it is first
// shown), so no screen reader has met it.
bool unseen(const QWidget* widget) {
    return !widget->isVisible() && !widget->testAttribute(Qt::WA_WState_Polished);
}

void handle(QAccessibleEvent* event) {
    State& s = state();
    QObject* object = event->object();
    auto* widget = object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
    const QAccessible::Event type = event->type();
    if (widget && unseen(widget) && type != QAccessible::ObjectCreated && type != QAccessible::ObjectDestroyed &&
        type != QAccessible::ObjectShow)
        return;
    if (!widget || event->child() >= 0) {
        forward(event);
        return;
    }
    switch (type) {
    case QAccessible::ValueChanged:
        tellValue(widget);
        return;
    case QAccessible::ObjectShow:
        if (!s.showing.contains(widget)) {
            s.shows.append({widget, true});
            s.showing.insert(widget);
        }
        askTurn();
        return;
    case QAccessible::ObjectHide:
        // Only the widget hidden itself carries the flag; its descendants go
        // with it.
        if (widget->testAttribute(Qt::WA_WState_Hidden)) {
            s.shows.append({widget, false});
            askTurn();
        }
        return;
    case QAccessible::Focus:
        // Qt tells a widget focused as it loses the keyboard (clearFocus,
        // also each time a stacked page with the keyboard is swapped out):
        // the screen reader would take it for the focus again. The widget
        // the keyboard goes to is told in its turn. Menus tell their own.
        if (widget != QApplication::focusWidget() && !widget->inherits("QMenu") && !widget->inherits("QMenuBar"))
            return;
        break;
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
        if (!s.textsChanged.contains(widget)) {
            s.texts.append(widget);
            s.textsChanged.insert(widget);
        }
        askTurn();
        return;
    default:
        break;
    }
    forward(event);
}

}  // namespace

namespace ScreenReaderEvents {

void install() {
    State& s = state();
    if (s.installed)
        return;
    s.installed = true;
    s.context = new QObject;  // lives for the whole run
    s.clock.start();
    s.previous = QAccessible::installUpdateHandler(&handle);
}

}  // namespace ScreenReaderEvents
