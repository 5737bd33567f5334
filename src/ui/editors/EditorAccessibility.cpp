/*
 * Gives chosen widgets an accessible role, a value text and named actions. The data is stored on
 * the widget itself, as dynamic properties and a child object, so it lives exactly as long as the
 * widget. The factory creates an EditorElement for widgets that carry the role property, and that
 * element answers Qt's accessibility queries from the stored data. Actions and values can also be
 * read or run directly through the namespace functions, without an accessible element.
 */
#include "ui/editors/EditorAccessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QWidget>

#include <utility>

namespace {
constexpr const char* roleProperty = "brevantEditorRole";
constexpr const char* valueProperty = "brevantEditorValue";

// The named actions of one widget, owned by it.
class ActionList : public QObject {
public:
    explicit ActionList(QWidget* owner) : QObject(owner) { setObjectName(QStringLiteral("editorAccessibleActions")); }
    QList<std::pair<QString, std::function<void()>>> actions;
};

// ActionList has no Q_OBJECT, so findChild cannot tell its type and goes by the object name; no
// other direct child may use that name. Searching direct children only keeps the actions of nested
// widgets apart.
ActionList* actionsOf(const QWidget* widget, bool create) {
    auto* list = widget->findChild<ActionList*>(QStringLiteral("editorAccessibleActions"), Qt::FindDirectChildrenOnly);
    if (!list && create) list = new ActionList(const_cast<QWidget*>(widget));
    return list;
}

class EditorElement : public QAccessibleWidget {
public:
    EditorElement(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return widget()->property(valueProperty).toString();
        // A button without an accessible name is read by its label with the mnemonic mark removed,
        // so "&Save" becomes "Save".
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (auto* button = qobject_cast<QAbstractButton*>(widget())) return button->text().remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        QStringList names;
        if (qobject_cast<QAbstractButton*>(widget())) names.append(pressAction());
        names.append(EditorAccessibility::actionNames(widget()));
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // click() goes through the button's normal signals; a press on a disabled button or on
            // a widget that is no button does nothing.
            if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isEnabled()) button->click();
            return;
        }
        EditorAccessibility::trigger(widget(), name);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QVariant role = widget->property(roleProperty);
    // Returning null lets Qt try its other factories, so widgets without the role property keep
    // their usual interface.
    if (!role.isValid()) return nullptr;
    return new EditorElement(widget, QAccessible::Role(role.toInt()));
}
}  // namespace

namespace EditorAccessibility {

void install(QWidget* widget, QAccessible::Role role) {
    // The static initialiser registers the factory once, however many widgets are installed.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
}

void addAction(QWidget* widget, const QString& name, std::function<void()> action) {
    actionsOf(widget, true)->actions.append({name, std::move(action)});
}

QStringList actionNames(const QWidget* widget) {
    QStringList names;
    if (const ActionList* list = actionsOf(widget, false))
        for (const auto& action : list->actions) names.append(action.first);
    return names;
}

// Runs the first action with a matching name, so a second one added under the same name is listed
// but not reached. False means no action matched.
bool trigger(QWidget* widget, const QString& name) {
    const ActionList* list = actionsOf(widget, false);
    if (!list) return false;
    for (const auto& action : list->actions) {
        if (action.first != name) continue;
        // The action may rebuild the widget; run a copy.
        const std::function<void()> run = action.second;
        run();
        return true;
    }
    return false;
}

void setValue(QWidget* widget, const QString& value) {
    // An unchanged value sends no event. The isValid check still lets a first, empty value be
    // stored.
    if (widget->property(valueProperty).isValid() && widget->property(valueProperty).toString() == value) return;
    widget->setProperty(valueProperty, value);
    // Only an element with a value interface takes a value change: the
    // accessibility bridge drops the event for any other, with a warning.
    QAccessibleInterface* element = QAccessible::isActive() ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    if (element && element->valueInterface()) {
        QAccessibleValueChangeEvent change(widget, value);
        QAccessible::updateAccessibility(&change);
    }
}

QString value(const QWidget* widget) { return widget->property(valueProperty).toString(); }

}  // namespace EditorAccessibility
