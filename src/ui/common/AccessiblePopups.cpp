/*
 * Adds visible popups to the children of the accessible application object. include() records a
 * popup and, the first time, installs a factory that supplies the extended application interface.
 * That interface filters the recorded list at each question, so showing or hiding a popup needs no
 * further call here.
 */
#include "ui/common/AccessiblePopups.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

QList<QPointer<QWidget>>& popups() {
    static QList<QPointer<QWidget>> list;
    return list;
}

// A QPointer turns null when its widget is destroyed, so dead entries are skipped here until
// include() removes them.
QList<QObject*> shownPopups() {
    QList<QObject*> shown;
    for (const QPointer<QWidget>& popup : std::as_const(popups()))
        if (popup && popup->isVisible())
            shown.append(popup.data());
    return shown;
}

// The application as Qt answers it, with the shown popups after its windows.
class ApplicationWithPopups : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(shownPopups().size()); }

    // Qt's own children keep their indexes and popups follow: with 2 own children and 1 shown
    // popup, index 2 maps to popup 0 and index 3 gives null.
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleApplication::childCount();
        if (index < own)
            return QAccessibleApplication::child(index);
        const QList<QObject*> shown = shownPopups();
        return index - own < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index - own)) : nullptr;
    }

    // The inverse of child(): the same offset is added, so both must count Qt's own children the
    // same way.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int own = QAccessibleApplication::indexOfChild(child);
        if (own >= 0 || !child || !child->object())
            return own;
        const qsizetype at = shownPopups().indexOf(child->object());
        return at < 0 ? -1 : QAccessibleApplication::childCount() + int(at);
    }
};

QAccessibleInterface* applicationFactory(const QString&, QObject* object) {
    return object && object == QCoreApplication::instance() ? new ApplicationWithPopups : nullptr;
}

void install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(applicationFactory);
    // An interface Qt made for the application before the factory came is
    // replaced: the next question about the application makes this one.
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    // Qt caches interfaces per object, so one built earlier would go on being returned; deleting
    // it clears that entry.
    if (app && !dynamic_cast<ApplicationWithPopups*>(app))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(app));
}

}  // namespace

namespace AccessiblePopups {

void include(QWidget* popup) {
    install();
    QList<QPointer<QWidget>>& list = popups();
    list.removeIf([](const QPointer<QWidget>& p) { return !p; });
    if (!list.contains(popup))
        list.append(popup);
}

}  // namespace AccessiblePopups
