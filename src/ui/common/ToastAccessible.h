#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>

class ToastOverlay;

// The toast as the screen reader meets it: one element of static text
// (its parts are not offered apart) named by its style's label and the
// message, the message as its value, the hint to dismiss it, and a default
// action that dismisses it as its button does.
class ToastAccessible : public QAccessibleWidget {
public:
    explicit ToastAccessible(ToastOverlay* toast);

    // Lets every ToastOverlay be met through this interface (once per run).
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

private:
    ToastOverlay* toast() const;
};
