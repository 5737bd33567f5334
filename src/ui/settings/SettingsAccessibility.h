#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

// A container that screen readers see as one group with a label and a few
// named actions ("Next Category", ...); its children stay reachable.
class AccessibleActionContainer : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void addAccessibleAction(const QString& name, std::function<void()> action) {
        m_actions.append({name, std::move(action)});
    }
    QStringList accessibleActionNames() const;
    // Runs the named action; false when there is none of that name.
    bool triggerAccessibleAction(const QString& name);

private:
    QList<std::pair<QString, std::function<void()>>> m_actions;
};

// The accessible interfaces of the settings widgets: toggle cards report
// "Enabled"/"Disabled" as their value, press-action buttons run their
// follow-up, action containers offer their named actions.
namespace SettingsAccessibility {
void install();
}
