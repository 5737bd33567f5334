/*
 * Gives screen readers interfaces for toggle cards and press-action buttons, through a factory
 * that install() registers with Qt.
 */
#include "ui/settings/SettingsAccessibility.h"

#include "ui/settings/PressActionButton.h"
#include "ui/settings/ToggleCard.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class ToggleCardAccessible : public QAccessibleWidget {
public:
    explicit ToggleCardAccessible(ToggleCard* card) : QAccessibleWidget(card, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override {
        auto* card = static_cast<ToggleCard*>(widget());
        if (t == QAccessible::Value) return card->accessibleValueText();
        return QAccessibleWidget::text(t);
    }
};

class PressActionButtonAccessible : public QAccessibleWidget {
public:
    explicit PressActionButtonAccessible(PressActionButton* button) : QAccessibleWidget(button, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        auto* button = static_cast<PressActionButton*>(widget());
        // A name set explicitly wins; otherwise the caption serves with its mnemonic marks
        // removed, so "&Save" reads as "Save".
        if (t == QAccessible::Name && button->accessibleName().isEmpty())
            return QString(button->text()).remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (static_cast<PressActionButton*>(widget())->isDown()) s.pressed = true;
        return s;
    }
    // A screen reader can also move the keyboard to the button (Qt's own actions).
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        // The press goes through the button's own accessiblePress(); other action names keep Qt's
        // handling.
        if (name == pressAction()) static_cast<PressActionButton*>(widget())->accessiblePress();
        else QAccessibleWidget::doAction(name);
    }
};

// The casts also match subclasses, so a StepperButton gets the button interface. Returning null
// leaves the object to Qt's other factories.
QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* card = qobject_cast<ToggleCard*>(object)) return new ToggleCardAccessible(card);
    if (auto* button = qobject_cast<PressActionButton*>(object)) return new PressActionButtonAccessible(button);
    return nullptr;
}

}  // namespace

namespace SettingsAccessibility {
void install() {
    // The static initialiser runs once per process, so building several settings views still
    // registers a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}
}  // namespace SettingsAccessibility
