#include "ui/common/ClickingButtonAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QSet>

namespace {

class ClickingButtonAccessible : public QAccessibleWidget {
public:
    explicit ClickingButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QAccessible::Role role() const override {
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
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
    if (!classNames().contains(className) || !object) return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button ? new ClickingButtonAccessible(button) : nullptr;
}

}  // namespace

void useClickingAccessible(const char* className) {
    static const bool installed = (QAccessible::installFactory(clickingAccessible), true);
    Q_UNUSED(installed);
    classNames().insert(QString::fromLatin1(className));
}
