/*
 * Carries out the commands offered for one task or a selection, from completion and flags to
 * deletion and links. Reminder priorities, and completions that do not cross the completed column,
 * are written to the source first, and the card follows when the answer arrives. A completion that
 * does cross it is a board move, and the board's own write-back gives the answer. Answers come as
 * futures, and continuations that may run after the board has gone hold it through a QPointer.
 * Batches reuse the single-task methods where they can and return how many tasks were changed or
 * handed on.
 */
#include "ui/menus/TaskContextMenuActions.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/board/TaskBlockingManager.h"
#include "core/model/BaseWorkItem.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/ReminderWorkItem.h"
#include "core/services/AppError.h"
#include "core/services/ToastManager.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskGoneError.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "platform/Announcer.h"
#include "platform/Clock.h"
#include "platform/ContextContinuation.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "ui/common/SourceWrite.h"
#include "ui/common/TaskFlagAction.h"

#include <QPointer>
#include <QPromise>

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// An absent reason is logged as "nil", which keeps it apart from an empty one.
QString reasonText(const std::optional<QString>& reason) { return reason ? *reason : QStringLiteral("nil"); }

// When several columns share a type, the first in the board's order wins. The result is a copy, so
// it does not depend on the column list staying unchanged.
std::optional<Column> firstColumnOfType(const BoardState& board, ColumnType type) {
    for (const Column& column : board.columnManager().columns())
        if (column.type == type) return column;
    return std::nullopt;
}

// Shares its domain with the failures the board has reported itself. The code, 1 here and 2 there,
// lets changeCompletionFromMenu() tell them apart and still show this one.
AppError noManagerError() { return AppError(QStringLiteral("TaskError"), 1, QStringLiteral("No task manager available")); }

// The code of a failure the board's write-back has already told the user.
constexpr int toldByTheBoard = 2;

QString omniFocusLink(const QString& id) { return QStringLiteral("omnifocus:///task/") + id; }

}  // namespace

// Low numbers rank high: 1 gives High, 5 Medium and 9 Low. Zero, negative numbers and anything
// above 9 give None.
QString TaskContextMenuActions::priorityName(qint64 priority) {
    if (priority >= 1 && priority <= 4) return QStringLiteral("High");
    if (priority >= 5 && priority <= 6) return QStringLiteral("Medium");
    if (priority >= 7 && priority <= 9) return QStringLiteral("Low");
    return QStringLiteral("None");
}

// Matches by the task's type first and asks the managers by id only for other kinds. The type
// branches return at once, so a reminder whose manager is not enabled gets null, not another
// manager that would accept its id. The pointer is borrowed, and callers must test it for null.
TaskManagerProtocol* TaskContextMenuActions::taskManager(const WorkItem& task) {
    const QList<TaskManagerProtocol*> managers = TaskManagerFactory::enabledManagers();
    auto first = [&](auto isKind) -> TaskManagerProtocol* {
        for (TaskManagerProtocol* m : managers)
            if (m && isKind(m)) return m;
        return nullptr;
    };
    if (dynamic_cast<const ReminderWorkItem*>(&task))
        return first([](TaskManagerProtocol* m) { return dynamic_cast<RemindersTaskManager*>(m) != nullptr; });
    if (dynamic_cast<const OmniFocusTask*>(&task))
        return first([](TaskManagerProtocol* m) { return m == TaskManagerFactory::manager(TaskManagerType::omniFocus); });
    if (dynamic_cast<const PlainTextWorkItem*>(&task))
        return first([](TaskManagerProtocol* m) { return m == TaskManagerFactory::manager(TaskManagerType::plainText); });
    const QString id = task.id();
    return first([&id](TaskManagerProtocol* m) { return m->canHandle(id); });
}

// ---- completion

namespace {

// Moves the card across the completed boundary and answers with the board's
// write-back of that move, the one write to the source.
QFuture<bool> moveWithWriteBack(BoardState& board, const WorkItemPtr& task, const QUuid& columnId) {
    // The listener goes in before the move because the board may report its result while
    // moveTask() is still running. The shared connection handle lets the lambda remove itself once
    // it has an answer.
    const QString id = task->id();
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(&board, &BoardState::taskOperationStatusChanged, &board,
                              [&board, id, promise, watch](const QString& changed) {
                                  if (changed != id) return;
                                  // The signal carries just the id, so the state is read back from
                                  // the board.
                                  const TaskMoveStatus status = board.taskOperationStatus(id);
                                  if (status.kind() == TaskMoveStatus::Case::success) {
                                      promise->addResult(true);
                                  } else if (status.kind() == TaskMoveStatus::Case::failure) {
                                      // The board has told the user already.
                                      promise->setException(AppError(QStringLiteral("TaskError"), toldByTheBoard,
                                                                     status.errorDescription()));
                                  } else {
                                      // A write still under way is no answer yet; keep listening.
                                      return;
                                  }
                                  // Disconnecting first keeps a later move of the same card from
                                  // feeding a promise that is already finished.
                                  QObject::disconnect(*watch);
                                  promise->finish();
                              });
    board.moveTask(task, columnId, std::nullopt, 0);
    // Three cases are possible after the call. A write under way is left to the listener, an
    // answer given during the call is left alone, and anything else counts as a refusal and yields
    // false.
    if (board.taskOperationStatus(id).kind() != TaskMoveStatus::Case::doing && !promise->future().isFinished()) {
        // The board did not start a write-back (the move was refused).
        QObject::disconnect(*watch);
        promise->addResult(false);
        promise->finish();
    }
    return promise->future();
}

// Brings a task to the wanted state by one of two routes: a board move with its write-back, or a
// direct write through the manager. A null task gives false; a task already in that state gives
// true with nothing written.
QFuture<bool> changeCompletion(BoardState& board, const WorkItemPtr& task, bool complete) {
    if (!task) return readyFuture(false);
    if (task->isComplete() == complete) return readyFuture(true);
    const QString id = task->id();
    TaskManagerProtocol* manager = TaskContextMenuActions::taskManager(*task);
    if (!manager) {
        TaskContextMenuActions::error(QStringLiteral("No task manager available for task ") + id);
        return failedFuture<bool>(noManagerError());
    }
    // The board may hold another object for this id, or none, so card, place and column are looked
    // up separately. If one of them is missing, the direct write is used.
    const WorkItemPtr onBoard = board.task(id);
    const std::optional<TaskPosition> place = board.taskPosition(id);
    const std::optional<Column> current = place ? board.columnManager().findColumn(place->columnId) : std::nullopt;
    const std::optional<Column> target = firstColumnOfType(board, complete ? ColumnType::completed : ColumnType::queue);
    // Completing a card in a queue column compares false with true, so the board moves it. A card
    // in the completed column that is not marked complete compares true with true, so the manager
    // is written directly. Reopening from the completed column compares true with false and moves
    // the card to the first queue column.
    const bool inCompleted = current && current->type == ColumnType::completed;
    // A card crossing the completed boundary is written back by the board.
    if (onBoard && current && target && inCompleted != complete)
        return moveWithWriteBack(board, onBoard, target->id);

    QFuture<bool> answer;
    // A manager may throw before it returns a future. Turning that into a failed future lets
    // callers handle early and late errors in one place.
    try {
        answer = complete ? manager->markTaskComplete(id) : manager->markTaskIncomplete(id);
    } catch (...) {
        return failedFuture<bool>(std::current_exception());
    }
    QPointer<BoardState> guard(&board);
    return thenIn(answer, &board, [guard, task, id, complete, target](bool applied) {
        // If the board has gone by now, the source's answer still stands: applied is returned and
        // only the card updates are skipped.
        if (!applied || !guard) return applied;
        if (guard->task(id)) {
            // Reopening passes no date, so the card does not keep its former completion time.
            guard->updateTaskCompletionStatus(id, complete,
                                              complete ? std::optional<QDateTime>(Clock::shared().now()) : std::nullopt);
        } else {
            // Without a card on the board, the caller's object is the one to keep in step.
            task->setIsComplete(complete);
        }
        // Completing puts the card on top of the completed column (already
        // there: no write-back); reopening leaves an open card in place.
        if (complete && target && guard->taskPosition(id)) guard->moveTask(guard->task(id), target->id, std::nullopt, 0);
        emit guard->willChange();
        return true;
    });
}

}  // namespace

// Shows no toast of its own; a caller that wants failures explained to the user goes through
// changeCompletionFromMenu().
QFuture<bool> TaskContextMenuActions::markTaskComplete(const WorkItemPtr& task, BoardState& board) {
    return changeCompletion(board, task, true);
}

QFuture<bool> TaskContextMenuActions::markTaskIncomplete(const WorkItemPtr& task, BoardState& board) {
    return changeCompletion(board, task, false);
}

QFuture<bool> TaskContextMenuActions::changeCompletionFromMenu(const WorkItemPtr& task, BoardState& board,
                                                               bool complete) {
    // Taken now, because the message is built after the answer, when the task may have changed.
    const QString name = task ? task->name() : QString();
    QPointer<BoardState> guard(&board);
    // The continuation takes the future and not its bool, so that result() rethrows a stored
    // exception inside the try.
    return thenIn(changeCompletion(board, task, complete), &board, [complete, name, guard](QFuture<bool> done) {
        try {
            if (done.result()) return true;
            // Reached on a plain false, for example when the board refused the move.
            showErrorToast(complete ? QStringLiteral("Unable to mark \u201C%1\u201D complete").arg(name)
                                    : QStringLiteral("Unable to mark \u201C%1\u201D incomplete").arg(name));
        } catch (...) {
            const AppErrorPtr failure = AppError::fromException(std::current_exception());
            // The order matters. A task gone from its source is dealt with first and ends here.
            // Other failures are logged before the test below decides on the toast, so one the
            // board has already shown still reaches the log.
            if (SourceWrite::takeOffIfGone(guard.data(), *failure)) return false;
            const QString message = failure->message();
            error((complete ? QStringLiteral("Failed to mark task complete: ")
                            : QStringLiteral("Failed to mark task incomplete: ")) + message);
            // A write-back of the board told the user itself (the card taken
            // off, or put back, with the source's word); a second toast would
            // take its place.
            if (failure->domain() == QLatin1String("TaskError") && failure->code() == toldByTheBoard) return false;
            showErrorToast((complete ? QStringLiteral("Failed to mark task complete: ")
                                     : QStringLiteral("Failed to mark task incomplete: ")) + message);
        }
        return false;
    });
}

// ---- flags

bool TaskContextMenuActions::supportsFlag(const WorkItem& task) { return TaskFlagAction::supportsFlag(task); }

void TaskContextMenuActions::toggleTaskFlag(const WorkItemPtr& task, BoardState& board) {
    TaskFlagAction::toggle(board, task, &board);
}

// True means that this call had the flag written. An unknown id, a task already in that state, a
// kind without flags and a missing manager give false, so a batch that adds up the answers counts
// real changes.
QFuture<bool> TaskContextMenuActions::setTaskFlag(const QString& taskId, bool flagged, BoardState& board) {
    const WorkItemPtr task = board.task(taskId);
    if (!task || task->isFlagged() == flagged || !supportsFlag(*task)) return readyFuture(false);
    TaskManagerProtocol* manager = taskManager(*task);
    if (!manager) {
        error(QStringLiteral("No task manager available for task ") + taskId);
        return readyFuture(false);
    }
    // The write's answer comes back to this thread, which alone finishes it.
    return TaskFlagAction::set(board, *manager, taskId, flagged, &board).then([](SourceWrite::Outcome outcome) {
        return outcome == SourceWrite::Outcome::written;
    });
}

// ---- blocking

namespace {

// The blocking service decides, and the caller's object and the views follow its answer. A task
// that is already blocked is not filtered out here, so blocking again with a new reason still
// reaches the service.
bool setBlocked(const WorkItemPtr& task, bool blocked, const std::optional<QString>& reason, BoardState& board) {
    using A = TaskContextMenuActions;
    if (!task) return false;
    const QString id = task->id();
    const QString verb = blocked ? QStringLiteral("block") : QStringLiteral("unblock");
    A::debug(QStringLiteral("Attempting to %1 task with ID: %2, name: %3, type: %4")
                 .arg(verb, id, task->name(), QString::fromLatin1(task->metaObject()->className())));
    auto* plain = dynamic_cast<PlainTextWorkItem*>(task.get());
    // Saved before the service runs, because task may be the very object it changes; the old
    // reason is needed again below.
    const bool wasBlocked = task->isBlocked();
    const std::optional<QString> oldReason = task->blockReason();
    if (plain)
        A::debug(QStringLiteral("PlainTextWorkItem current blocked status: %1, current block reason: %2")
                     .arg(boolText(wasBlocked), reasonText(oldReason)));
    if (!board.task(id)) {
        A::debug(QStringLiteral("Task not found in BoardState tasks collection, adding it"));
        board.insertTask(task);
        board.setNeedsRecalculation(true);
    }
    // Unblocking passes no reason, whatever the caller handed in.
    const bool result = TaskBlockingManager::shared().setBlockedStatus(*task, blocked, blocked ? reason : std::nullopt);
    A::debug(QStringLiteral("setBlockedStatus result: ") + boolText(result));
    if (result) {
        // The blocking service changed the board's copy; a task object the
        // board does not share follows it.
        if (plain && board.task(id) != task) {
            plain->setIsBlocked(blocked);
            // Blocking with the reason "waiting" stores "waiting", blocking without one keeps the
            // former reason, and unblocking clears it.
            plain->setBlockReason(blocked ? (reason ? reason : oldReason) : std::nullopt);
        }
        emit board.willChange();
    } else {
        // The task is not changed before the service agrees, so a refusal
        // leaves card and store as they were and the toast says so.
        A::error(QStringLiteral("Failed to %1 task %2").arg(verb, id));
        A::showErrorToast(blocked ? QStringLiteral("Unable to block task") : QStringLiteral("Unable to unblock task"));
    }
    return result;
}

}  // namespace

bool TaskContextMenuActions::blockTask(const WorkItemPtr& task, const std::optional<QString>& reason,
                                       BoardState& board) {
    return setBlocked(task, true, reason, board);
}

bool TaskContextMenuActions::unblockTask(const WorkItemPtr& task, BoardState& board) {
    return setBlocked(task, false, std::nullopt, board);
}

// ---- reminder priority

namespace {

// Null entries need no test of their own, since dynamic_cast on a null pointer gives null.
RemindersTaskManager* enabledReminders() {
    for (TaskManagerProtocol* m : TaskManagerFactory::enabledManagers())
        if (auto* reminders = dynamic_cast<RemindersTaskManager*>(m)) return reminders;
    return nullptr;
}

}  // namespace

// The source is written first, and the objects change only once it has agreed. A null task gives
// false without a message; a missing manager or a false answer gives false with a toast. The
// number is passed on without a range check.
QFuture<bool> TaskContextMenuActions::setReminderPriority(int priority, const std::shared_ptr<ReminderWorkItem>& task,
                                                          BoardState& board) {
    if (!task) return readyFuture(false);
    RemindersTaskManager* manager = enabledReminders();
    if (!manager) {
        showErrorToast(QStringLiteral("RemindersTaskManager not available"));
        return readyFuture(false);
    }
    const QString id = task->id();
    QFuture<bool> answer;
    try {
        answer = manager->setPriority(id, priority);
    } catch (...) {
        // Assigned and not returned, so a throw at the call goes through the same continuation,
        // with its toast, as a failure that arrives later.
        answer = failedFuture<bool>(std::current_exception());
    }
    QPointer<BoardState> guard(&board);
    return thenIn(answer, &board, [guard, task, id, priority](QFuture<bool> done) {
        try {
            if (!done.result()) {
                showErrorToast(QStringLiteral("Failed to update reminder priority"));
                return false;
            }
        } catch (...) {
            const AppErrorPtr failure = AppError::fromException(std::current_exception());
            // Deleted elsewhere: the card goes, as a completion takes it.
            if (!SourceWrite::takeOffIfGone(guard.data(), *failure))
                showErrorToast(QStringLiteral("Failed to update reminder priority: ") + failure->message());
            return false;
        }
        // The caller's object and the board's may be two objects for one reminder, and both must
        // show the new value.
        task->setReminderPriority(priority);
        if (guard)
            if (auto onBoard = std::dynamic_pointer_cast<ReminderWorkItem>(guard->task(id)); onBoard && onBoard != task)
                onBoard->setReminderPriority(priority);
        announce(QStringLiteral("Set priority to ") + priorityName(priority));
        return true;
    });
}

// True says that the move was handed to the board, not that the source has accepted it: nothing
// here waits for a write-back. An unknown id, a card without a place or a board without a
// completed column gives false.
bool TaskContextMenuActions::moveTaskToDone(const QString& taskId, BoardState& board) {
    const WorkItemPtr task = board.task(taskId);
    const std::optional<Column> done = firstColumnOfType(board, ColumnType::completed);
    if (!task || !done || !board.taskPosition(taskId)) return false;
    board.moveTask(task, done->id, std::nullopt, 0);
    return true;
}

// ---- deletion

QFuture<int> TaskContextMenuActions::deletePlainTextTasks(const QStringList& taskIds, BoardState& board) {
    // Holds what is needed to put a card back: the task object, kept alive by its shared pointer,
    // and its place if it had one.
    struct Kept {
        WorkItemPtr task;
        std::optional<TaskPosition> place;
    };
    // Recorded before the removal starts, since the cards can leave the board before the store has
    // answered.
    QList<Kept> kept;
    for (const QString& id : taskIds) kept.append({board.task(id), board.taskPosition(id)});
    const int count = int(taskIds.size());
    QPointer<BoardState> guard(&board);
    return thenIn(board.removePlainTextTasks(taskIds), &board, [guard, kept, count](bool removed) {
        if (removed) {
            announce(count == 1 ? QStringLiteral("Deleted plain text task")
                                : QStringLiteral("Deleted %1 plain text tasks").arg(count));
            return count;
        }
        // The store still holds the tasks: put their cards back.
        if (guard) {
            for (const Kept& k : kept) {
                // Skips ids that had no card, and cards that are on the board again by now and
                // would otherwise be inserted twice.
                if (!k.task || guard->task(k.task->id())) continue;
                guard->insertTask(k.task);
                if (k.place) guard->setTaskPosition(*k.place);
            }
            // One recalculation and one change signal serve the whole group, after the last card
            // is back.
            guard->setNeedsRecalculation(true);
            emit guard->willChange();
        }
        showErrorToast(count == 1 ? QStringLiteral("Could not delete the task; it was kept")
                                  : QStringLiteral("Could not delete the %1 tasks; they were kept").arg(count));
        return 0;
    });
}

// ---- batches

QFuture<int> TaskContextMenuActions::performBatchAction(const BatchAction& action, const QSet<QString>& taskIds,
                                                        BoardState& board) {
    using Kind = BatchAction::Kind;
    int changed = 0;
    switch (action.kind) {
    case Kind::moveToSwimLane: {
        std::optional<SwimLane> lane;
        for (const SwimLane& l : board.swimLanes())
            if (l.id == action.swimLaneId) lane = l;
        // An unknown lane ends the batch before a card is touched, and without an announcement.
        if (!lane) return readyFuture(0);
        for (const QString& id : taskIds) {
            // The effect is measured by comparing the lane before and after. With three ids, one
            // of them already in the lane and the others moved, changed ends at 2. A card without
            // a place before or after is not counted.
            const std::optional<TaskPosition> before = board.taskPosition(id);
            board.moveTaskToSwimLane(id, action.swimLaneId);
            const std::optional<TaskPosition> after = board.taskPosition(id);
            if (before && after && before->swimLaneId != after->swimLaneId) ++changed;
        }
        // Counts the cards that actually moved.
        if (changed == 1)
            announce(QStringLiteral("Task moved to %1 swimlane").arg(lane->name));
        else if (changed > 1)
            announce(QStringLiteral("%1 tasks moved to %2 swimlane").arg(QString::number(changed), lane->name));
        else
            announce(QStringLiteral("No tasks moved; they are already in %1 swimlane").arg(lane->name));
        return readyFuture(changed);
    }
    // Counts moves handed to the board, so the future is ready at once and does not wait for
    // write-backs.
    case Kind::markDone:
        for (const QString& id : taskIds)
            if (moveTaskToDone(id, board)) ++changed;
        return readyFuture(changed);
    case Kind::blockAll:
    case Kind::unblockAll:
        for (const QString& id : taskIds) {
            const WorkItemPtr task = board.task(id);
            if (!task) continue;
            const bool block = action.kind == Kind::blockAll;
            // Cards already in the wanted state are left out, so blocking a mixed selection
            // neither counts them nor touches their reasons.
            if (task->isBlocked() == block) continue;
            if (block ? blockTask(task, std::nullopt, board) : unblockTask(task, board)) ++changed;
        }
        return readyFuture(changed);
    case Kind::flag:
    case Kind::unflag: {
        // The writes are started one after another without waiting, and a countdown gathers their
        // answers.
        QList<QFuture<bool>> jobs;
        for (const QString& id : taskIds) jobs.append(setTaskFlag(id, action.kind == Kind::flag, board));
        // With no job to bring the countdown to zero, the promise below would never finish.
        if (jobs.isEmpty()) return readyFuture(0);
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        // The continuations share these counters and run in the board's context, so plain integers
        // are enough.
        auto remaining = std::make_shared<int>(int(jobs.size()));
        auto count = std::make_shared<int>(0);
        for (QFuture<bool>& job : jobs)
            thenIn(job, &board, [promise, remaining, count](QFuture<bool> done) {
                // A failed job counts as unchanged but must still reach the countdown, or the
                // batch would wait for good. With the answers true, false and an exception, the
                // third brings remaining to 0 and the promise finishes with 1.
                try {
                    if (done.result()) ++*count;
                } catch (...) {
                }
                if (--*remaining == 0) {
                    promise->addResult(*count);
                    promise->finish();
                }
            });
        return promise->future();
    }
    }
    return readyFuture(0);
}

// Only the reminders in the selection take part; other kinds and unknown ids are passed over
// without a message. The future gives the number written, and one summary at the end reports on
// the whole run.
QFuture<int> TaskContextMenuActions::setBatchReminderPriority(int priority, const QSet<QString>& taskIds,
                                                              BoardState& board) {
    QStringList ids;
    for (const QString& id : taskIds)
        if (std::dynamic_pointer_cast<ReminderWorkItem>(board.task(id))) ids.append(id);
    if (ids.isEmpty()) return readyFuture(0);
    RemindersTaskManager* manager = enabledReminders();
    if (!manager) {
        showErrorToast(QStringLiteral("RemindersTaskManager not available"));
        return readyFuture(0);
    }
    // The state of one run, shared by its steps and continuations. next is the index of the id to
    // send next. step captures the run that owns it, a cycle that has to be broken at the end or
    // the run would never be freed.
    struct Run {
        QStringList ids;
        int next = 0, succeeded = 0, failed = 0;
        // Reminders deleted elsewhere: their cards went; what was said of the last.
        int gone = 0;
        QString goneText;
        QPromise<int> promise;
        std::function<void()> step;
    };
    auto run = std::make_shared<Run>();
    run->ids = ids;
    run->promise.start();
    QPointer<BoardState> guard(&board);
    // One reminder after another, each answer awaited before the next.
    run->step = [run, guard, manager, priority]() {
        // Ends the run when the list is used up or the board has gone. In the second case the
        // remaining ids are not sent, and the summary covers what was done so far.
        if (!guard || run->next >= run->ids.size()) {
            const QString name = priorityName(priority);
            // Five reminders at priority 1, with three written, one failed and one gone, give "Set
            // priority to High for 3 reminders (1 failed). " followed by the text kept for the one
            // that is gone.
            QString summary = QStringLiteral("Set priority to %1 for %2 reminders").arg(name, QString::number(run->succeeded));
            if (run->failed > 0) summary += QStringLiteral(" (%1 failed)").arg(run->failed);
            if (run->gone == 1) summary += QStringLiteral(". ") + run->goneText;
            if (run->gone > 1)
                summary += QStringLiteral(". %1 reminders no longer exist in their lists; their cards were taken off "
                                          "the board")
                               .arg(run->gone);
            // One failed or vanished reminder is enough to send the summary to the error toast,
            // even if the others succeeded.
            if (run->failed > 0 || run->gone > 0)
                showErrorToast(summary);
            else
                announce(summary);
            run->promise.addResult(run->succeeded);
            run->promise.finish();
            // Has to stay last: clearing step destroys this closure and its captures, so nothing
            // after it may use them.
            run->step = nullptr;  // ends the self-reference
            return;
        }
        // The index moves on before the answer is known, so a failed id is not tried again.
        const QString id = run->ids.at(run->next++);
        QFuture<bool> answer;
        try {
            answer = manager->setPriority(id, priority);
        } catch (...) {
            answer = failedFuture<bool>(std::current_exception());
        }
        thenIn(answer, guard.data(), [run, guard, id, priority](QFuture<bool> done) {
            try {
                if (done.result()) {
                    ++run->succeeded;
                    // The flag stays as the source keeps it.
                    if (auto r = std::dynamic_pointer_cast<ReminderWorkItem>(guard->task(id)))
                        r->setReminderPriority(priority);
                } else {
                    ++run->failed;
                }
            } catch (...) {
                const AppErrorPtr failure = AppError::fromException(std::current_exception());
                error(QStringLiteral("Failed to set priority for reminder %1: %2").arg(id, failure->message()));
                // Deleted elsewhere: the card goes, as a completion takes it.
                if (dynamic_cast<const TaskGoneError*>(failure.get())) {
                    // Counted apart from the failures. The text is overwritten each time, which
                    // does no harm because the summary uses it only when gone is 1.
                    ++run->gone;
                    run->goneText = guard->removeVanishedTask(id);
                } else {
                    ++run->failed;
                }
            }
            // Reached after success, refusal and exception alike. A path that skipped it would
            // leave the promise unfinished.
            run->step();
        });
    };
    run->step();
    // The local pointer still holds the run here, even if the first step has already ended it.
    return run->promise.future();
}

namespace {

// The board's card decides the kind, so ids without a card or with another kind of task are
// dropped. A QSet has no fixed order, so neither has the list.
QStringList omniFocusIds(const QSet<QString>& taskIds, BoardState& board) {
    QStringList ids;
    for (const QString& id : taskIds)
        if (std::dynamic_pointer_cast<OmniFocusTask>(board.task(id))) ids.append(id);
    return ids;
}

}  // namespace

int TaskContextMenuActions::openMultipleInOmniFocus(const QSet<QString>& taskIds, BoardState& board) {
    const QStringList ids = omniFocusIds(taskIds, board);
    for (const QString& id : ids) {
        const QUrl url(omniFocusLink(id));
        if (url.isValid()) Workspace::shared().openUrl(url);
    }
    // Announced for zero tasks too, so the command does not end in silence.
    announce(QStringLiteral("Opened %1 tasks in OmniFocus").arg(ids.size()));
    return int(ids.size());
}

int TaskContextMenuActions::copyMultipleOmniFocusLinks(const QSet<QString>& taskIds, BoardState& board) {
    const QStringList ids = omniFocusIds(taskIds, board);
    QStringList links;
    for (const QString& id : ids) links.append(omniFocusLink(id));
    // Nothing to copy leaves the clipboard as it was.
    if (links.isEmpty()) {
        announce(QStringLiteral("Copied 0 OmniFocus links to pasteboard"));
        return 0;
    }
    // One link per line, with no line break after the last. If the clipboard does not take the
    // text, the result is 0 although links were found.
    if (!Pasteboard::shared().setText(links.join(QLatin1Char('\n')))) {
        showErrorToast(QStringLiteral("Could not copy the links to the clipboard"));
        return 0;
    }
    announce(QStringLiteral("Copied %1 OmniFocus links to pasteboard").arg(links.size()));
    return int(links.size());
}

void TaskContextMenuActions::announce(const QString& text) { Announcer::shared().announce(text); }

// The error messages raised directly in this class pass through here, so they share one style.
void TaskContextMenuActions::showErrorToast(const QString& message) {
    ToastManager::shared().show(message, ToastManager::ToastStyle::error, 3.0);
}
