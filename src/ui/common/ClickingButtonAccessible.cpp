/*
 * Gives chosen buttons an accessible interface whose press and toggle actions call click(). A
 * button is chosen by its class name, kept in a shared set, or by a property on the button itself.
 * Both public functions install one factory with Qt, which consults the set and the property when
 * an accessible element is first wanted.
 */
#include "ui/common/ClickingButtonAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QSet>
#include <QVariant>

namespace {

constexpr const char* clickingProperty = "brevantClickingAccessible";

class ClickingButtonAccessible : public QAccessibleWidget {
public:
    explicit ClickingButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    // Read from the button at each call, so the role follows a button made checkable after its
    // interface was built.
    QAccessible::Role role() const override {
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    // A button without an accessible name is named by its text, as Qt's own.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return QString(button()->text()).remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (button()->isDown()) state.pressed = true;
        if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        // A disabled button offers no press or toggle action, and doAction() checks again because
        // it may be disabled after the names were read.
        if (button()->isEnabled()) names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction() || name == toggleAction()) {
            if (button()->isEnabled()) button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QSet<QString>& classNames() {
    static QSet<QString> names;
    return names;
}

QAccessibleInterface* clickingAccessible(const QString& className, QObject* object) {
    // Null leaves the object to Qt's other factories. Qt asks with the name of each class up the
    // inheritance chain, so subclasses of a named class match too.
    if (!object || (!classNames().contains(className) && !object->property(clickingProperty).toBool())) return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button ? new ClickingButtonAccessible(button) : nullptr;
}

void installFactory() {
    // The static's initialiser runs once, so repeated calls do not install the factory again.
    static const bool installed = (QAccessible::installFactory(clickingAccessible), true);
    Q_UNUSED(installed);
}

}  // namespace

void useClickingAccessible(const char* className) {
    installFactory();
    classNames().insert(QString::fromLatin1(className));
}

void useClickingAccessible(QAbstractButton* button) {
    installFactory();
    button->setProperty(clickingProperty, true);
}
