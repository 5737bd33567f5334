#pragma once

#include "core/model/OmniFocusTask.h"
#include "core/sources/ProjectInfo.h"
#include "core/sources/TagInfo.h"
#include "core/sources/TaskFutures.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

using OmniFocusTaskPtr = std::shared_ptr<OmniFocusTask>;
using OmniFocusTaskList = QList<OmniFocusTaskPtr>;

// How the OmniFocus task source holds its script bridge: the real runner
// (AppleScriptManager) or the test double (MockAppleScriptManagerProxy).
// Every asynchronous failure is an AppleScriptError.
class AppleScriptManagerProtocol {
public:
    virtual ~AppleScriptManagerProtocol() = default;

    // Copies OmniFocus's due-soon setting into "dueSoonDays" and "dueSoonTime".
    virtual QFuture<void> fetchDueSoonMeans() = 0;
    virtual QFuture<OmniFocusTaskList> fetchTasks() = 0;
    virtual QFuture<OmniFocusTaskList> fetchCompletedTasks(int lookbackDays) = 0;
    // True when the change was applied; a failed run is an error, never false.
    virtual QFuture<bool> setTaskName(const QString& taskID, const QString& name) = 0;
    virtual QFuture<bool> flagTask(const QString& taskID, bool flagged) = 0;
    virtual QFuture<bool> markTaskComplete(const QString& taskID) = 0;
    virtual QFuture<bool> markTaskIncomplete(const QString& taskID) = 0;
    // The new task's OmniFocus id.
    virtual QFuture<QString> createTask(const QString& name, const std::optional<QString>& note,
                                        const std::optional<QDateTime>& dueDate,
                                        const std::optional<QDateTime>& deferDate,
                                        const std::optional<QString>& project, const QStringList& tags) = 0;
    virtual QFuture<QList<ProjectInfo>> fetchAvailableProjects() = 0;
    virtual QFuture<QList<TagInfo>> fetchAvailableTags() = 0;
    virtual QString getPermissionsGuidance() const = 0;
    // Blocks the caller until answered (the real probe at most a few seconds).
    virtual bool checkOmniFocusPermissions() const = 0;
    // The same answer without holding up the caller; a bridge whose probe
    // takes a while runs it on a worker thread.
    virtual QFuture<bool> checkOmniFocusPermissionsAsync() { return readyFuture(checkOmniFocusPermissions()); }
};
