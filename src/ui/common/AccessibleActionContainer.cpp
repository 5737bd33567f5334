/*
 * Offers a container's named actions to assistive technology. Constructing a container registers a
 * factory that answers Qt's request for its accessible interface; the names and calls that
 * interface receives go back to the container, which looks up the stored callback.
 */
#include "ui/common/AccessibleActionContainer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class ActionContainerAccessible : public QAccessibleWidget {
public:
    explicit ActionContainerAccessible(AccessibleActionContainer* container)
        : QAccessibleWidget(container, QAccessible::Grouping) {}
    QStringList actionNames() const override {
        return static_cast<AccessibleActionContainer*>(widget())->accessibleActionNames();
    }
    void doAction(const QString& name) override {
        static_cast<AccessibleActionContainer*>(widget())->triggerAccessibleAction(name);
    }
};

// A null answer leaves any other object to the remaining factories.
QAccessibleInterface* containerFactory(const QString&, QObject* object) {
    if (auto* container = qobject_cast<AccessibleActionContainer*>(object))
        return new ActionContainerAccessible(container);
    return nullptr;
}

}  // namespace

AccessibleActionContainer::AccessibleActionContainer(QWidget* parent) : QWidget(parent) {
    // The static initializer runs once per process, so later containers do not register the
    // factory again.
    static const bool installed = (QAccessible::installFactory(containerFactory), true);
    Q_UNUSED(installed);
}

QStringList AccessibleActionContainer::accessibleActionNames() const {
    QStringList names;
    for (const auto& action : m_actions) names.append(action.first);
    return names;
}

bool AccessibleActionContainer::triggerAccessibleAction(const QString& name) {
    // The first match wins: of two actions added under one name, only the earlier runs.
    for (const auto& action : m_actions) {
        if (action.first == name) {
            action.second();
            return true;
        }
    }
    return false;
}
