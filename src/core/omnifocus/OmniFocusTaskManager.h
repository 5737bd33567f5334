#pragma once

#include "core/omnifocus/AppleScriptManagerProtocol.h"
#include "core/services/Loggable.h"
#include "core/sources/TaskManagerProtocol.h"

#include <memory>

// The OmniFocus task source: every operation goes to the script bridge with
// its arguments unchanged, and the bridge's errors (AppleScriptError) reach
// the caller unchanged. Keeps no task data of its own.
class OmniFocusTaskManager : public TaskManagerProtocol, public Loggable<OmniFocusTaskManager> {
public:
    // With no bridge given, the environment chooses one, once, now.
    explicit OmniFocusTaskManager(AppleScriptManagerProtocol* bridge = nullptr);

    static OmniFocusTaskManager& shared();
    // Tests: the next shared() makes a new source over `bridge` (or over the
    // environment's choice when none). References to the old one stay valid.
    static void resetShared(AppleScriptManagerProtocol* bridge = nullptr);

    AppleScriptManagerProtocol& appleScriptManager() const { return *m_bridge; }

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
    QFuture<QList<ProjectInfo>> fetchAvailableProjects() override;
    QFuture<QList<TagInfo>> fetchAvailableTags() override;

    // Every id except those of the other sources: "reminder_", "plaintext-" and "task-".
    bool canHandle(const QString& taskID) const override;
    QString taskManagerName() const override { return QStringLiteral("OmniFocus"); }
    bool checkPermissions() override;
    // The probe runs off the caller's thread.
    QFuture<bool> checkPermissionsAsync() override;
    QString getPermissionsGuidance() const override;

private:
    AppleScriptManagerProtocol* m_bridge;
};
