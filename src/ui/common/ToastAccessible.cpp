/*
 * Presents the toast to assistive technology as a single element without children. Qt asks the
 * installed factory for an interface, and what that interface reports is read from the toast and
 * its manager when asked.
 */
#include "ui/common/ToastAccessible.h"

#include "core/services/ToastManager.h"
#include "ui/common/ToastOverlay.h"

#include <QToolButton>

namespace {

QAccessibleInterface* toastFactory(const QString& className, QObject* object) {
    // The cast below relies on this name check.
    if (className == QLatin1String("ToastOverlay") && object && object->isWidgetType())
        return new ToastAccessible(static_cast<ToastOverlay*>(object));
    return nullptr;
}

}  // namespace

ToastAccessible::ToastAccessible(ToastOverlay* toast) : QAccessibleWidget(toast, QAccessible::StaticText) {}

void ToastAccessible::install() {
    // A static local is initialised once, so further calls install no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(toastFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ToastOverlay* ToastAccessible::toast() const { return static_cast<ToastOverlay*>(widget()); }

// The child lookups below answer null and -1 to agree with this zero.
int ToastAccessible::childCount() const { return 0; }

QAccessibleInterface* ToastAccessible::child(int) const { return nullptr; }

int ToastAccessible::indexOfChild(const QAccessibleInterface*) const { return -1; }

QAccessibleInterface* ToastAccessible::childAt(int, int) const { return nullptr; }

QString ToastAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value)
        return toast()->manager().message();
    return QAccessibleWidget::text(t);
}

QStringList ToastAccessible::actionNames() const { return {pressAction()}; }

void ToastAccessible::doAction(const QString& name) {
    // Clicking the real button keeps one path for dismissal.
    if (name == pressAction())
        toast()->dismissButton()->click();
}

QStringList ToastAccessible::keyBindingsForAction(const QString&) const { return {}; }
