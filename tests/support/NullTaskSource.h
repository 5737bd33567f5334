#pragma once

#include "core/sources/TaskManagerProtocol.h"

#include <QString>

// A task source that holds nothing and changes nothing: every fetch answers
// an empty list, every change answers false, creation answers no id, it
// claims no task id and its permission check passes. A test's source
// derives from it and overrides only what the test decides.
class NullTaskSource : public TaskManagerProtocol {
public:
    explicit NullTaskSource(QString name) : m_name(std::move(name)) {}

    QFuture<WorkItemList> fetchTasks() override { return readyFuture(WorkItemList{}); }
    QFuture<WorkItemList> fetchCompletedTasks(int) override { return readyFuture(WorkItemList{}); }
    QFuture<void> fetchDueSoonSettings() override { return readyFuture(); }
    QFuture<bool> setTaskName(const QString&, const QString&) override { return readyFuture(false); }
    QFuture<bool> flagTask(const QString&, bool) override { return readyFuture(false); }
    QFuture<bool> markTaskComplete(const QString&) override { return readyFuture(false); }
    QFuture<bool> markTaskIncomplete(const QString&) override { return readyFuture(false); }
    QFuture<QString> createTask(const QString&, const std::optional<QString>&, const std::optional<QDateTime>&,
                                const std::optional<QDateTime>&, const std::optional<QString>&,
                                const QStringList&) override {
        return readyFuture(QString());
    }
    bool canHandle(const QString&) const override { return false; }
    QString taskManagerName() const override { return m_name; }
    bool checkPermissions() override { return true; }
    QString getPermissionsGuidance() const override { return {}; }

protected:
    QString m_name;
};
