#pragma once

#include "core/model/BaseWorkItem.h"
#include "core/services/Loggable.h"
#include "core/sources/TaskManagerProtocol.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

// An in-memory task source for tests and demonstrations: its tasks live in
// `tasks`, every operation of its own waits a fixed pause (through the shared
// scheduler, so tests advance a fake clock instead of sleeping), and it makes
// up completed tasks for the analysis on request. Cancelling an operation
// during its pause ends it with nothing changed.
class MockTaskManager : public QObject, public TaskManagerProtocol, public Loggable<MockTaskManager> {
    Q_OBJECT
public:
    explicit MockTaskManager(QList<std::shared_ptr<BaseWorkItem>> tasks = {}, QObject* parent = nullptr);

    QList<std::shared_ptr<BaseWorkItem>> tasks;

    // Pauses, in milliseconds.
    static constexpr qint64 fetchPause = 500;
    static constexpr qint64 completedPause = 300;
    static constexpr qint64 dueSoonPause = 200;
    static constexpr qint64 changePause = 300;
    static constexpr qint64 createPause = 500;
    static constexpr int completedTaskCount = 15;

    QFuture<WorkItemList> fetchTasks() override;
    QFuture<WorkItemList> fetchCompletedTasks(int lookbackDays) override;
    QFuture<void> fetchDueSoonSettings() override;
    QFuture<bool> setTaskName(const QString& taskID, const QString& name) override;
    QFuture<bool> flagTask(const QString& taskID, bool flagged) override;
    QFuture<bool> markTaskComplete(const QString& taskID) override;
    QFuture<bool> markTaskIncomplete(const QString& taskID) override;
    QFuture<QString> createTask(const QString& name, const std::optional<QString>& note,
                                const std::optional<QDateTime>& dueDate, const std::optional<QDateTime>& deferDate,
                                const std::optional<QString>& project, const QStringList& tags) override;

    bool canHandle(const QString& taskID) const override { return taskID.startsWith(QLatin1String("task-")); }
    QString taskManagerName() const override { return QStringLiteral("Mock Task Manager"); }
    bool checkPermissions() override { return true; }
    QString getPermissionsGuidance() const override {
        return QStringLiteral("This is a mock task manager for testing purposes. No permissions are required.");
    }

private:
    template <typename T>
    QFuture<T> afterPause(qint64 pauseMs, std::function<T()> work);
    QFuture<bool> change(const QString& taskID, std::function<void(BaseWorkItem&)> apply);
};
