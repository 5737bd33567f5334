#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

// A container that screen readers see as one group with a label and a few
// named actions ("Next Category", ...); its children stay reachable. Its
// accessible interface comes with it, wherever it is shown.
class AccessibleActionContainer : public QWidget {
    Q_OBJECT
public:
    explicit AccessibleActionContainer(QWidget* parent = nullptr);
    void addAccessibleAction(const QString& name, std::function<void()> action) {
        m_actions.append({name, std::move(action)});
    }
    QStringList accessibleActionNames() const;
    // Runs the named action; false when there is none of that name.
    bool triggerAccessibleAction(const QString& name);

private:
    QList<std::pair<QString, std::function<void()>>> m_actions;
};
