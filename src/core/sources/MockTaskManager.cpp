/*
 * Serves tasks from a list in memory and imitates a slow source. Each fetch, edit and creation
 * hands a closure to afterPause(), which returns a future at once and runs the closure when the
 * pause ends, so the list is read or changed only then. The edits share change(), which finds the
 * task by id and stamps it. Completed tasks are made up anew on each request and do not enter the
 * list.
 */
#include "core/sources/MockTaskManager.h"

#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QPromise>
#include <QRandomGenerator>
#include <QUuid>

MockTaskManager::MockTaskManager(QList<std::shared_ptr<BaseWorkItem>> initialTasks, QObject* parent)
    : QObject(parent), tasks(std::move(initialTasks)) {}

template <typename T>
QFuture<T> MockTaskManager::afterPause(qint64 pauseMs, std::function<T()> work) {
    // QPromise can be moved but not copied, so the closure holds it through a shared pointer.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    // Work dropped with this object leaves the promise to cancel itself.
    Scheduler::shared().schedule(pauseMs, this, [promise, work = std::move(work)] {
        // A future cancelled during the pause skips the work, which is why a cancelled edit leaves
        // the list untouched.
        if (!promise->isCanceled()) {
            try {
                if constexpr (std::is_void_v<T>) {
                    work();
                } else {
                    promise->addResult(work());
                }
            } catch (...) {
                // Kept in the future and rethrown to whoever reads the result, instead of escaping
                // into the scheduler.
                promise->setException(std::current_exception());
            }
        }
        // Reached on each path. Left out, the promise's destructor would cancel the future even
        // after a result was added.
        promise->finish();
    });
    return future;
}

QFuture<WorkItemList> MockTaskManager::fetchTasks() {
    return afterPause<WorkItemList>(fetchPause, [this] {
        WorkItemList items;
        // The items point to the same objects as `tasks`, so a later edit also shows in lists
        // already handed out.
        for (const auto& task : tasks) items.append(task);
        return items;
    });
}

QFuture<WorkItemList> MockTaskManager::fetchCompletedTasks(int lookbackDays) {
    return afterPause<WorkItemList>(completedPause, [lookbackDays] {
        // Read once, so all the made-up dates count back from the same moment.
        const QDateTime now = Clock::shared().now();
        const QDateTime local = now.toLocalTime();
        WorkItemList made;
        for (int i = 1; i <= completedTaskCount; ++i) {
            // With a look-back under one day every task is completed today.
            const int d = lookbackDays >= 1 ? int(QRandomGenerator::global()->bounded(lookbackDays)) : 0;
            // bounded() excludes its limit: a look-back of 7 gives d from 0 to 6, so the oldest
            // completion is six days ago and its creation, one day earlier, seven.
            const QDateTime completedLocal = local.addDays(-d);
            // A huge look-back can pass the range of QDateTime. The completion date is then
            // absent, and an invalid creation date falls back to now.
            const OptionalDate completed = completedLocal.isValid() ? OptionalDate(completedLocal.toUTC()) : std::nullopt;
            const QDateTime createdLocal = local.addDays(-(d + 1));
            const QDateTime created = createdLocal.isValid() ? createdLocal.toUTC() : now;
            ProjectPtr project;
            // Of the 15 tasks, numbers 3, 6, 9, 12 and 15 get the project and the seven even ones
            // the tag, so 6 and 12 have both.
            if (i % 3 == 0) project = std::make_shared<Project>(QStringLiteral("proj-1"), QStringLiteral("Project Alpha"), std::nullopt);
            TagPtr tag;
            if (i % 2 == 0) tag = std::make_shared<Tag>(QStringLiteral("tag-1"), QStringLiteral("Work"));
            auto task = std::make_shared<BaseWorkItem>(
                QStringLiteral("completed-task-%1").arg(i), QStringLiteral("Completed Task %1").arg(i),
                QStringLiteral("Mock completed task for analytics"), std::nullopt, completed, created, completed, false,
                project, tag, true, false, std::nullopt, std::nullopt, std::nullopt, QStringList(), std::nullopt);
            // The model stamps an absent modification date; the made-up task has none when it has no completion.
            if (!completed) task->setModificationDate(std::nullopt);
            made.append(task);
        }
        debug(QStringLiteral("Generated %1 mock completed tasks").arg(made.size()));
        return made;
    });
}

QFuture<void> MockTaskManager::fetchDueSoonSettings() {
    return afterPause<void>(dueSoonPause, [] {});
}

// Looks the id up when the pause ends, not at the call, and changes the first match. The future
// gives false when no task has the id.
QFuture<bool> MockTaskManager::change(const QString& taskID, std::function<void(BaseWorkItem&)> apply) {
    return afterPause<bool>(changePause, [this, taskID, apply = std::move(apply)] {
        for (const auto& task : tasks) {
            if (task->id() != taskID) continue;
            apply(*task);
            // Set after apply(), so this stamp stands whatever the setters did to the date.
            task->setModificationDate(Clock::shared().now());
            return true;
        }
        return false;
    });
}

QFuture<bool> MockTaskManager::setTaskName(const QString& taskID, const QString& name) {
    return change(taskID, [name](BaseWorkItem& task) { task.setName(name); });
}

QFuture<bool> MockTaskManager::flagTask(const QString& taskID, bool flagged) {
    return change(taskID, [flagged](BaseWorkItem& task) { task.setIsFlagged(flagged); });
}

QFuture<bool> MockTaskManager::markTaskComplete(const QString& taskID) {
    return change(taskID, [](BaseWorkItem& task) {
        task.setIsComplete(true);
        // Read inside the closure, so the completion time is the end of the pause rather than the
        // moment of the call.
        task.setCompletionDate(Clock::shared().now());
    });
}

QFuture<bool> MockTaskManager::markTaskIncomplete(const QString& taskID) {
    return change(taskID, [](BaseWorkItem& task) {
        task.setIsComplete(false);
        task.setCompletionDate(std::nullopt);
    });
}

QFuture<QString> MockTaskManager::createTask(const QString& name, const std::optional<QString>& note,
                                             const std::optional<QDateTime>& dueDate,
                                             const std::optional<QDateTime>& deferDate,
                                             const std::optional<QString>& project, const QStringList& tags) {
    // The arguments are references that may be gone when the pause ends, so the closure holds
    // copies.
    return afterPause<QString>(createPause, [this, name, note, dueDate, deferDate, project, tags] {
        // The first 8 hex digits of a UUID in upper case, as in "task-1A2B3C4D"; canHandle() goes
        // by the prefix.
        const QString id = QStringLiteral("task-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
        ProjectPtr projectItem;
        if (project && !project->isEmpty()) {
            // "Home Office" gets the id "proj-home-office". Tasks naming the same project have
            // equal ids but separate Project objects.
            projectItem = std::make_shared<Project>(
                QStringLiteral("proj-") + project->toLower().replace(QLatin1Char(' '), QLatin1Char('-')), *project,
                std::nullopt);
        }
        TagPtr tag;
        if (!tags.isEmpty()) tag = std::make_shared<Tag>(QStringLiteral("tag-") + tags.first().toLower(), tags.first());
        // Only the first tag becomes the task's tag, but the whole list is searched here. The
        // match is case-sensitive: "Urgent" does not flag the task.
        const bool flagged = tags.contains(QStringLiteral("urgent")) || tags.contains(QStringLiteral("important"));
        const QDateTime created = Clock::shared().now();
        const QDateTime modified = Clock::shared().now();
        tasks.append(std::make_shared<BaseWorkItem>(id, name, note, dueDate, std::nullopt, created, modified, flagged,
                                                    projectItem, tag, false, false, std::nullopt, deferDate,
                                                    std::nullopt, QStringList(), std::nullopt));
        debug(QStringLiteral("Created mock task with ID: ") + id + QStringLiteral(", name: ") + name);
        return id;
    });
}
