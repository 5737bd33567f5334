// Write-back of moves across the completed boundary to the task's source,
// the per-task operation status, and the completion state of board tasks.

#include "core/board/BoardState.h"

#include "core/board/ColumnManager.h"
#include "core/board/SelectionManager.h"
#include "core/model/BaseWorkItem.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/ReminderWorkItem.h"
#include "core/omnifocus/AppleScriptError.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/services/NotificationNames.h"
#include "core/services/ToastManager.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskGoneError.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/Clock.h"
#include "platform/ContextContinuation.h"

#include <QPointer>
#include <QPromise>

namespace {

// Passes a card's move across the completed boundary on to the source that owns the task, then
// brings the board in line with the answer. The change runs on a later turn, with one retry after
// a denied permission. Success updates the completion state, or splits a repeating task into its
// finished occurrence and the continuing series. Failure puts the card back, or removes it if the
// task is gone from its source, and is reported to the user. A failed operation can be retried
// from the column the card stands in. m_placesBeforeWriteBack keeps the former place until the
// write-back is settled.
BoardState::WriteBackFailureReporter& failureReporter() {
    static BoardState::WriteBackFailureReporter reporter;
    return reporter;
}

// An exception_ptr cannot be inspected directly, so it is rethrown to learn its type. Failures
// other than an AppleScriptError of the permissionDenied case give false. The pointer must not be
// null.
bool isPermissionDenied(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppleScriptError& error) {
        return error.kind() == AppleScriptError::Case::permissionDenied;
    } catch (...) {
    }
    return false;
}

// The name comes from Qt's meta object, so a subclass declared without Q_OBJECT appears under its
// parent's name.
QString modelClassName(const WorkItem& task) { return QString::fromLatin1(task.metaObject()->className()); }

// Completes or reopens the task in the source. A source that answers false
// did not apply the change: that is a failure too. What a completion left in
// the source goes to `completion`.
QFuture<bool> changeCompletion(TaskManagerProtocol& manager, const QString& taskId, bool completing,
                               const std::shared_ptr<TaskCompletion>& completion = {}) {
    // The manager's name is copied up front, so the continuations that run later need no reference
    // to the manager.
    const auto refused = [name = manager.taskManagerName(), completing] {
        return AppError(QStringLiteral("TaskManagerError"), 2,
                        QStringLiteral("%1 did not %2 the task")
                            .arg(name, completing ? QStringLiteral("complete") : QStringLiteral("reopen")));
    };
    if (completing) {
        return thenOnMain(manager.completeTask(taskId), [refused, completion](const TaskCompletion& done) {
            if (!done.applied) throw refused();
            // Written after the check of applied, so a refusal leaves the caller's object as it
            // was. Callers with no use for the details pass none.
            if (completion) *completion = done;
            return true;
        });
    }
    // Reopening answers with a plain bool and leaves completion untouched, which is why the
    // callers check the direction before they read it.
    return thenOnMain(manager.markTaskIncomplete(taskId), [refused](bool applied) {
        if (!applied) throw refused();
        return true;
    });
}

// The first column of a type, if the board has one.
std::optional<Column> firstColumnOfType(const QList<Column>& columns, ColumnType type) {
    for (const Column& column : columns)
        if (column.type == type) return column;
    return std::nullopt;
}

}  // namespace

// ---- managers

TaskManagerProtocol* BoardState::getTaskManager(const WorkItem& task) {
    // The source the task's model class belongs to, enabled or not.
    TaskManagerProtocol* manager = nullptr;
    if (dynamic_cast<const OmniFocusTask*>(&task))
        manager = TaskManagerFactory::manager(TaskManagerType::omniFocus);
    else if (dynamic_cast<const ReminderWorkItem*>(&task))
        manager = TaskManagerFactory::manager(TaskManagerType::reminders);
    else if (dynamic_cast<const PlainTextWorkItem*>(&task))
        manager = TaskManagerFactory::manager(TaskManagerType::plainText);
    // Null can come from an unknown class or from the factory, and both end in this exception, so
    // a caller that gets a pointer can use it unchecked. On a move, withRetryOnPermissionError
    // turns the throw into a failed future.
    if (!manager)
        throw AppError(QStringLiteral("TaskManagerError"), 1,
                       QStringLiteral("No task manager available for WorkItem type: ") + modelClassName(task));
    return manager;
}

// The first enabled manager that accepts the id wins, so their order decides when several would.
// Unlike getTaskManager, this passes over disabled sources and answers null instead of throwing.
TaskManagerProtocol* BoardState::taskManager(const QString& taskId) {
    for (TaskManagerProtocol* manager : TaskManagerFactory::enabledManagers())
        if (manager && manager->canHandle(taskId)) return manager;
    return nullptr;
}

// The reporter is shared by the boards of the process. Setting an empty function restores the
// toast in reportFailureText.
void BoardState::setWriteBackFailureReporter(WriteBackFailureReporter reporter) {
    failureReporter() = std::move(reporter);
}

// True when exactly one of the two columns is a completed one: queue to completed and completed to
// active need a write-back, while active to queue and completed to completed do not.
bool BoardState::shouldUpdateOmniFocus(const Column& source, const Column& target) {
    return (source.type == ColumnType::completed) != (target.type == ColumnType::completed);
}

// ---- status

void BoardState::markTaskOperationSuccessful(const QString& taskId, double delaySeconds) {
    setTaskOperationStatus(taskId, TaskMoveStatus::success());
    // A negative delay counts as zero; 3.0 seconds become 3000 milliseconds.
    const qint64 delayMs = qint64(std::max(0.0, delaySeconds) * 1000.0);
    Scheduler::shared().schedule(delayMs, this, [this, taskId] {
        // The status is read again when the time is up, so that a newer operation which has since
        // set doing or failure is not wiped to idle.
        if (m_taskOperationStatus.value(taskId).kind() == TaskMoveStatus::Case::success)
            setTaskOperationStatus(taskId, TaskMoveStatus::idle());
    });
}

// ---- permission retry

QFuture<bool> BoardState::withRetryOnPermissionError(const std::function<QFuture<bool>()>& operation) {
    // The callbacks share the promise, so it outlives this call, and the caller gets its future
    // without waiting. Each callback path ends by finishing it or by scheduling the single retry,
    // which finishes it in turn.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // The operation may throw before it has a future to return, as getTaskManager does. Turning
    // that into a failed future lets the callbacks treat both kinds of failure alike.
    auto attempt = [operation]() -> QFuture<bool> {
        try {
            return operation();
        } catch (...) {
            return failedFuture<bool>(std::current_exception());
        }
    };
    thenIn(attempt(), this, [this, promise, attempt](QFuture<bool> first) {
        try {
            promise->addResult(first.result());
            promise->finish();
            return;
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            if (!isPermissionDenied(failure)) {
                // Passed on with its original type, which the write-back needs to tell a
                // TaskGoneError from other failures.
                promise->setException(failure);
                promise->finish();
                return;
            }
        }
        warning(QStringLiteral("Permission denied, attempting to trigger permission dialog"));
        // One more attempt follows after 500 milliseconds. Its outcome is final, a second denial
        // included.
        Scheduler::shared().schedule(500, this, [this, promise, attempt] {
            thenIn(attempt(), this, [promise](QFuture<bool> second) {
                try {
                    promise->addResult(second.result());
                } catch (...) {
                    const std::exception_ptr failure = std::current_exception();
                    error(QStringLiteral("Failed on retry: ") + AppError::fromException(failure)->message());
                    promise->setException(failure);
                }
                promise->finish();
            });
        });
    });
    return promise->future();
}

// ---- write-back

void BoardState::updateTaskManagerForTaskMove(const WorkItemPtr& task, const Column& /*sourceColumn*/,
                                              const Column& targetColumn, const QUuid& /*targetColumnId*/,
                                              const std::optional<TaskPosition>& previousPlace) {
    if (!task) return;
    // Where the move put the card: a refusal undoes the move only from there.
    const std::optional<TaskPosition> movedTo = taskPosition(task->id());
    // The target column alone decides the direction, so moves that stay on one side of the
    // boundary have to be sorted out before this call, as shouldUpdateOmniFocus does.
    const bool completing = targetColumn.type == ColumnType::completed;
    const QString taskId = task->id();
    info(QStringLiteral("Marking task %1 as %2 using %3 task manager")
             .arg(taskId, completing ? QStringLiteral("complete") : QStringLiteral("incomplete"),
                  modelClassName(*task)));

    // Runs once the calling move has returned.
    Scheduler::shared().schedule(0, this, [this, task, completing, taskId, previousPlace, movedTo] {
        // Held through shared pointers because the operation fills them in, twice if it is
        // retried, and the continuation reads them after this scope has ended.
        auto managerName = std::make_shared<QString>();
        auto completion = std::make_shared<TaskCompletion>();
        const auto operation = [task, completing, managerName, completion]() -> QFuture<bool> {
            TaskManagerProtocol* manager = getTaskManager(*task);
            *managerName = manager->taskManagerName();
            debug(QStringLiteral("Using %1 manager for task %2")
                      .arg(*managerName, completing ? QStringLiteral("completion") : QStringLiteral("reopening")));
            return changeCompletion(*manager, task->id(), completing, completion);
        };
        thenIn(withRetryOnPermissionError(operation), this,
               [this, task, completing, taskId, managerName, completion, previousPlace,
                movedTo](QFuture<bool> done) {
            try {
                // The value itself does not matter: changeCompletion turns a refusal into an
                // exception, so getting past these lines means the source applied the change.
                done.waitForFinished();
                (void)done.result();
            } catch (...) {
                const std::exception_ptr failure = std::current_exception();
                const AppErrorPtr error = AppError::fromException(failure);
                // Qualified because the local variable error hides the logging function of the
                // same name.
                BoardState::error(QStringLiteral("Failed to update %1 for task %2: %3")
                                      .arg(managerName->isEmpty() ? QStringLiteral("its source") : *managerName, taskId,
                                           error->message()));
                // A failed write-back has no further use for the remembered place; the undo below
                // works from previousPlace.
                m_placesBeforeWriteBack.remove(taskId);
                setTaskOperationStatus(taskId, TaskMoveStatus::failure(failure, error->message()));
                // A task deleted in its source has nothing to go back to, so its card is removed
                // and both the undo and the usual failure message are skipped.
                if (dynamic_cast<const TaskGoneError*>(error.get())) {
                    reportFailureText(removeVanishedTask(taskId));
                    return;
                }
                // If the place before or after the move is unknown, the card stays where it is,
                // but the failure is still reported.
                if (previousPlace && movedTo) revertRefusedMove(*previousPlace, *movedTo);
                reportWriteBackFailure(*task, completing, *managerName, error->message());
                return;
            }
            // Called outside the try, so an exception from the board's own update is not mistaken
            // for a refusal by the source.
            finishWriteBack(task, completing, *completion);
        });
    });
}

void BoardState::finishWriteBack(const WorkItemPtr& task, bool completed, const TaskCompletion& completion) {
    const QString taskId = task->id();
    // A series that carries on is still open, so its task must not be marked complete here.
    // placeCarriedOnTask takes the remembered place out of m_placesBeforeWriteBack itself, which
    // is why the removal comes after this branch.
    if (completed && completion.carriesOn()) {
        placeCarriedOnTask(taskId, completion);
        markTaskOperationSuccessful(taskId, 3.0);
        return;
    }
    m_placesBeforeWriteBack.remove(taskId);
    // The two-argument overload runs here: on completion it gives a plain text task a date if it
    // has none, and it saves such a task and posts the animation notice.
    const CompletionStatusResult result = updateTaskCompletionStatus(taskId, completed);
    // A completed task no longer waits for anything, so flag and reason are cleared on the object,
    // in the search text and in the block store. The notice goes out last, when listeners can read
    // the unblocked task.
    if (completed && result.success && result.task && result.task->isBlocked()) {
        info(QStringLiteral("Auto-unblocking task moved to completed column: ") + taskId);
        result.task->setIsBlocked(false);
        result.task->setBlockReason(std::nullopt);
        refreshSearchableText(taskId);
        PersistenceManager::shared().blockService().setTaskBlocked(taskId, false, std::nullopt);
        NotificationCenter::defaultCenter().post(NotificationNames::taskBlockingStatusChanged, taskId);
    }
    // Prefers the object the board holds now, since a reload may have replaced the one captured at
    // the move; the captured one serves if the id is no longer held.
    updateTaskInColumn(m_tasks.value(taskId, task));
    markTaskOperationSuccessful(taskId, 3.0);
}

void BoardState::revertRefusedMove(const TaskPosition& previousPlace, const TaskPosition& movedTo) {
    const QString taskId = previousPlace.taskId;
    // The current place is compared by column and lane but not by position, so a reordering inside
    // the target cell does not stop the undo.
    const std::optional<TaskPosition> now = taskPosition(taskId);
    // Moved again meanwhile, or gone with a reload: that place stands.
    if (!now || now->columnId != movedTo.columnId || now->swimLaneId != movedTo.swimLaneId) return;
    info(QStringLiteral("Source refused the change of task %1; putting it back where it was").arg(taskId));
    // Brings back the old position value along with column and lane, before either cell is stored.
    setTaskPosition(previousPlace);
    // Both cells are stored again: the card's queued place in the cell it was
    // moved to is superseded by these later writes.
    updateTaskPositions(previousPlace.columnId, previousPlace.swimLaneId);
    // If both places name the same cell, the call above has already covered it.
    if (movedTo.columnId != previousPlace.columnId || movedTo.swimLaneId != previousPlace.swimLaneId)
        updateTaskPositions(movedTo.columnId, movedTo.swimLaneId);
    refreshSearchableText(taskId);
    NotificationCenter::defaultCenter().post(NotificationNames::taskMoved, taskId);
    NotificationCenter::defaultCenter().post(swimLaneWIPCountsChanged(), QVariant::fromValue<QObject*>(this));
    emit willChange();
}

void BoardState::reportWriteBackFailure(const WorkItem& task, bool completing, const QString& managerName,
                                        const QString& description) {
    // The name is empty when no manager was found for the task. The message then reads, for
    // instance, Could not reopen “Buy milk” in its source, followed by the description.
    const QString source = managerName.isEmpty() ? QStringLiteral("its source") : managerName;
    reportFailureText(QStringLiteral("Could not %1 \u201C%2\u201D in %3: %4")
                          .arg(completing ? QStringLiteral("complete") : QStringLiteral("reopen"), task.name(), source,
                               description));
}

void BoardState::reportFailureText(const QString& message) {
    // A reporter that is set replaces the toast; the message is not shown twice.
    if (failureReporter()) {
        failureReporter()(message);
        return;
    }
    // An error toast, which the screen reader also speaks.
    ToastManager::shared().show(message, ToastManager::ToastStyle::error);
}

// ---- a repeating task that carries on

void BoardState::placeCarriedOnTask(const QString& taskId, const TaskCompletion& completion) {
    // Both pointers are used below without a null check, so callers have to ask carriesOn() first.
    const WorkItemPtr occurrence = completion.completedOccurrence;
    const WorkItemPtr series = completion.continuingTask;
    // take() also removes the entry, so a later completion of the same series cannot pick up an
    // outdated place.
    const std::optional<PlaceBeforeMove> before = m_placesBeforeWriteBack.contains(taskId)
                                                      ? std::optional<PlaceBeforeMove>(m_placesBeforeWriteBack.take(taskId))
                                                      : std::nullopt;
    // Read before anything is moved: the card still stands under the series' id, and this place
    // passes to the finished occurrence.
    const std::optional<TaskPosition> donePlace = taskPosition(taskId);
    info(QStringLiteral("Repeating task %1 carries on; its completed occurrence is %2")
             .arg(logging::argText(taskId), logging::argText(occurrence->id())));

    // What the board keeps of a task beyond its source stays with the series.
    if (const WorkItemPtr held = task(taskId)) {
        series->setIsBlocked(held->isBlocked());
        series->setBlockReason(held->blockReason());
        series->setEisenhowerPriority(held->eisenhowerPriority());
    }

    // The occurrence done takes the card's place in the completed column.
    insertTask(occurrence);
    // The occurrence has an id of its own, so it gets a separate place entry. If the card had no
    // place, none is set for it here.
    if (donePlace)
        setTaskPosition({occurrence->id(), donePlace->columnId, donePlace->swimLaneId, donePlace->position});

    // The series goes back where it stood, at the same index of its cell; a
    // column gone since then gives way to the first queue column.
    std::optional<Column> column = before ? m_columnManager->findColumn(before->place.columnId) : std::nullopt;
    // A completed column is turned down as well, since the series is open again. On a board
    // without a queue column the series is not given a new place below.
    if (!column || column->type == ColumnType::completed) column = firstColumnOfType(columns(), ColumnType::queue);
    // The lane from before the move comes first, then that of the completed card. With neither
    // known, the series gets no new place.
    const std::optional<QUuid> lane = before ? std::optional<QUuid>(before->place.swimLaneId)
                                             : donePlace ? std::optional<QUuid>(donePlace->swimLaneId) : std::nullopt;
    updateTaskInColumn(series);
    if (column && lane) {
        // The remembered index has a meaning just in the column it was taken from. Index 2 is used
        // again if that column still serves; after a fallback to another column the slot stays
        // empty and positionForInsert decides.
        const std::optional<qint64> slot = before && before->place.columnId == column->id
                                               ? std::optional<qint64>(before->index)
                                               : std::nullopt;
        setTaskPosition({taskId, column->id, *lane, positionForInsert(column->id, *lane, taskId, slot)});
        updateTaskPositions(column->id, *lane);
    }
    // Stored after both cards are placed, so the cell is written with the occurrence in it and
    // without a series that has moved out.
    if (donePlace) updateTaskPositions(donePlace->columnId, donePlace->swimLaneId);

    refreshSearchableText(occurrence->id());
    refreshSearchableText(taskId);
    NotificationCenter::defaultCenter().post(NotificationNames::taskCompletionAnimation, occurrence->id());
    NotificationCenter::defaultCenter().post(swimLaneWIPCountsChanged(), QVariant::fromValue<QObject*>(this));
    scheduleWIPRecount();
    emit willChange();
}

// ---- a task deleted elsewhere

QString BoardState::removeVanishedTask(const QString& taskId) {
    // Name and list are read before the removal because the returned message needs them. For a
    // task the board no longer holds, the id takes the place of the name.
    const WorkItemPtr gone = task(taskId);
    const QString name = gone ? gone->name() : taskId;
    const std::optional<QString> list = gone ? gone->projectName() : std::nullopt;
    info(QStringLiteral("Task %1 no longer exists in its source; taking its card off the board").arg(taskId));
    m_placesBeforeWriteBack.remove(taskId);
    removeTaskPosition(taskId);
    removeTask(taskId);
    m_selectionManager->removeFromSelection(taskId);
    refreshSearchableText(taskId);
    setNeedsRecalculation(true);
    // Its stored place goes, as that of any task deleted in its source.
    PersistenceManager* persistence = &PersistenceManager::shared();
    // The deletion runs on the database queue and captures the shared persistence manager and a
    // copy of the id, not the board, so it does not depend on the board still existing.
    persistence->dbQueue().async([persistence, taskId] { persistence->positionService().deletePosition(taskId); });
    NotificationCenter::defaultCenter().post(swimLaneWIPCountsChanged(), QVariant::fromValue<QObject*>(this));
    scheduleWIPRecount();
    emit willChange();
    // An unset or empty list name would leave a gap in the sentence, so the shorter wording is
    // used then.
    return list && !list->isEmpty()
               ? QStringLiteral("\u201C%1\u201D no longer exists in its list \u201C%2\u201D; its card was taken off the board")
                     .arg(name, *list)
               : QStringLiteral("\u201C%1\u201D no longer exists in its list; its card was taken off the board").arg(name);
}

// ---- retry of a failed operation

void BoardState::retryFailedOperation(const QString& taskID) {
    const auto place = taskPosition(taskID);
    std::optional<Column> column;
    if (place)
        for (const Column& c : columns())
            if (c.id == place->columnId) {
                column = c;
                break;
            }
    // The task is looked for in its column's list, so a place whose task is not listed there
    // counts as not found.
    WorkItemPtr task;
    if (column)
        for (const WorkItemPtr& t : tasksByColumn().value(column->id))
            if (t && t->id() == taskID) {
                task = t;
                break;
            }
    if (!column || !task) {
        error(QStringLiteral("Cannot retry operation: Task %1 not found").arg(taskID));
        return;
    }
    // The direction follows from where the card stands now, not from the operation that failed: in
    // a completed column the task is completed again, in any other it is reopened.
    const bool completing = column->type == ColumnType::completed;
    Scheduler::shared().schedule(0, this, [this, task, taskID, completing] {
        setTaskOperationStatus(taskID, TaskMoveStatus::doing());
        QFuture<bool> answer;
        auto completion = std::make_shared<TaskCompletion>();
        // The manager is picked by id among the enabled ones, not by the task's class as on a
        // move.
        if (TaskManagerProtocol* manager = taskManager(taskID)) {
            answer = changeCompletion(*manager, taskID, completing, completion);
        } else {
            // A missing manager becomes a failed future, so the catch below handles it like a
            // refusal.
            answer = failedFuture<bool>(AppError(QStringLiteral("TaskManagerError"), 1,
                                                 QStringLiteral("No task manager can handle task ID: ") + taskID));
        }
        thenIn(answer, this, [this, task, taskID, completing, completion](QFuture<bool> done) {
            try {
                (void)done.result();
            } catch (...) {
                const std::exception_ptr failure = std::current_exception();
                const AppErrorPtr error = AppError::fromException(failure);
                BoardState::error(QStringLiteral("Failed to retry operation for task %1: %2").arg(taskID, error->message()));
                // The card stays in its column and the status returns to failure, which leaves the
                // operation open to another retry.
                setTaskOperationStatus(taskID, TaskMoveStatus::failure(failure, error->message()));
                return;
            }
            // The same split as after a move: a repeating task that carries on is handed to
            // placeCarriedOnTask, and other tasks just take the new state in their column.
            if (completing && completion->carriesOn()) {
                placeCarriedOnTask(taskID, *completion);
            } else {
                task->setIsComplete(completing);
                updateTaskInColumn(task);
            }
            markTaskOperationSuccessful(taskID, 3.0);
        });
    });
}

// ---- completion state of a board task

BoardState::CompletionStatusResult BoardState::updateTaskCompletionStatus(const QString& taskId, bool isComplete) {
    const WorkItemPtr task = m_tasks.value(taskId);
    if (!task) {
        debug(QStringLiteral("Could not find task to update completion status: ") + taskId);
        return {false, nullptr};
    }
    QString className;
    if (dynamic_cast<OmniFocusTask*>(task.get())) {
        className = QStringLiteral("OmniFocusTask");
        task->setIsComplete(isComplete);
    } else if (dynamic_cast<ReminderWorkItem*>(task.get())) {
        className = QStringLiteral("ReminderWorkItem");
        task->setIsComplete(isComplete);
    } else if (dynamic_cast<PlainTextWorkItem*>(task.get())) {
        className = QStringLiteral("PlainTextWorkItem");
        task->setIsComplete(isComplete);
        // A date already present is kept, so completing a task that is complete does not shift its
        // date; reopening clears it.
        if (!isComplete)
            task->setCompletionDate(std::nullopt);
        else if (!task->completionDate())
            task->setCompletionDate(Clock::shared().now());
    } else if (dynamic_cast<BaseWorkItem*>(task.get())) {
        className = QStringLiteral("BaseWorkItem");
        task->setIsComplete(isComplete);
    } else {
        warning(QStringLiteral("Could not update completion status for task of unknown type: ") + taskId);
        // The task comes back along with the false result, which lets a caller tell an unsupported
        // class from an unknown id, where the pointer is null.
        return {false, task};
    }
    m_tasks.insert(taskId, task);
    m_tasksLastGiven.reset();
    dropCountedTasks();
    // Of the four classes, plain text tasks are the ones stored from here, after the flag and the
    // date have been set.
    if (auto* plainText = dynamic_cast<PlainTextWorkItem*>(task.get()))
        PersistenceManager::shared().savePlainTextTask(*plainText);
    debug(QStringLiteral("Updated completion status for %1: %2 -> %3")
              .arg(className, taskId, isComplete ? QStringLiteral("true") : QStringLiteral("false")));
    refreshSearchableText(taskId);
    // Sent for completions alone, and after the task and its search text are up to date, so
    // listeners read the new state.
    if (isComplete) NotificationCenter::defaultCenter().post(NotificationNames::taskCompletionAnimation, taskId);
    scheduleWIPRecount();
    emit willChange();
    return {true, m_tasks.value(taskId)};
}
