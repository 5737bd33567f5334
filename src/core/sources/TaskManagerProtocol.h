#pragma once

#include "core/sources/ProjectInfo.h"
#include "core/sources/TagInfo.h"
#include "core/sources/TaskCompletion.h"
#include "core/sources/TaskFutures.h"
#include "platform/ContextContinuation.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class WorkItem;
using WorkItemPtr = std::shared_ptr<WorkItem>;
using WorkItemList = QList<WorkItemPtr>;

// The one interface through which the rest of the program reaches a source of
// tasks (OmniFocus, Reminders, plain text, the in-memory test source).
//
// Everything is called on the main thread. The asynchronous operations return
// a QFuture; a failure is an exception of the source's own error type, which
// derives from AppError (domain, code, message). The futures may be finished
// on worker threads: callers continue with thenIn (on the main thread),
// thenOnMain or thenAtOnceOrOnPool, never a plain then().
//
// Task ids carry their source: "reminder_" (Reminders), "plaintext-" (plain
// text), "task-" (test source); OmniFocus ids have no prefix. The prefix tests
// are exact and case-sensitive.
class TaskManagerProtocol {
public:
    virtual ~TaskManagerProtocol() = default;

    // The tasks the board shows from this source.
    virtual QFuture<WorkItemList> fetchTasks() = 0;
    // Starts reading the tasks ahead of the next load, while the caller does
    // other work; that load takes what was read unless it may have changed
    // since. A source that cannot read ahead does nothing.
    virtual void readAhead() {}
    // The tasks completed within the last lookbackDays days.
    virtual QFuture<WorkItemList> fetchCompletedTasks(int lookbackDays) = 0;
    // Refreshes the due-soon preferences where the source has such a setting.
    virtual QFuture<void> fetchDueSoonSettings() = 0;
    // Changes of one task; true when the source applied the change,
    // false when the id is not this source's or no task has it.
    virtual QFuture<bool> setTaskName(const QString& taskID, const QString& name) = 0;
    virtual QFuture<bool> flagTask(const QString& taskID, bool flagged) = 0;
    virtual QFuture<bool> markTaskComplete(const QString& taskID) = 0;
    virtual QFuture<bool> markTaskIncomplete(const QString& taskID) = 0;
    // Completes a task and says what the source holds afterwards; a source
    // whose tasks do not repeat answers with markTaskComplete's result.
    virtual QFuture<TaskCompletion> completeTask(const QString& taskID) {
        return thenOnMain(markTaskComplete(taskID), [](bool applied) {
            return TaskCompletion{applied, nullptr, nullptr};
        });
    }
    // Creates a task; the result is the new task's id in the source's form.
    virtual QFuture<QString> createTask(const QString& name, const std::optional<QString>& note,
                                        const std::optional<QDateTime>& dueDate,
                                        const std::optional<QDateTime>& deferDate,
                                        const std::optional<QString>& project, const QStringList& tags) = 0;
    // What a new task may be filed under or tagged with; none by default.
    virtual QFuture<QList<ProjectInfo>> fetchAvailableProjects() { return readyFuture(QList<ProjectInfo>{}); }
    virtual QFuture<QList<TagInfo>> fetchAvailableTags() { return readyFuture(QList<TagInfo>{}); }

    // Whether the id belongs to this source.
    virtual bool canHandle(const QString& taskID) const = 0;
    // The display name ("OmniFocus", "Reminders", "Plain Text", ...).
    virtual QString taskManagerName() const = 0;
    // Whether the source may be used now; the caller waits for the answer.
    virtual bool checkPermissions() = 0;
    // The same answer without holding up the caller: a source whose check
    // takes a while (a script run) answers from a worker thread. Never fails.
    virtual QFuture<bool> checkPermissionsAsync() { return readyFuture(checkPermissions()); }
    // How to grant the missing access, for the user.
    virtual QString getPermissionsGuidance() const = 0;
    // Why a check of permissions answered no when access is not what is
    // missing (the source's folder is gone, say), for the user, as the
    // reason a new task cannot be made there; empty otherwise.
    virtual QString unusableReason() const { return {}; }
    // Whether the last fetchTasks listed every task the source holds; when
    // it could not vouch for some (a file it could not read), what is stored
    // for a task it did not list stays.
    virtual bool lastFetchWasComplete() const { return true; }
    // After a complete fetch: whether a task of this source that the fetch
    // did not list is known gone, so that what is stored for it may go. A
    // source whose fetch is one whole vouches for every task it left out; a
    // source made of parts (lists) vouches only for parts it read in full.
    virtual bool lastFetchShowsGone(const QString& /*taskID*/) const { return true; }
};
