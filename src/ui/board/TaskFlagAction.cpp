/*
 * Runs a flag change as a two-stage write. toggle first rules out tasks that cannot be flagged or
 * have no source, then asks the source to store the new value. Its continuation updates the board
 * only after the source answers true. Each stage that stops the change shows its toast and yields
 * its own Outcome, so callers need not report anything themselves.
 */
#include "ui/board/TaskFlagAction.h"

#include "core/app/ToastManager.h"
#include "core/board/BoardState.h"
#include "core/model/ReminderWorkItem.h"
#include "core/services/AppError.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerProtocol.h"

#include <QPointer>

namespace TaskFlagAction {

namespace {

void toast(const QString& message) { ToastManager::shared().show(message, ToastManager::ToastStyle::error, 3.0); }

}  // namespace

QString unsupportedMessage() { return QStringLiteral("This task type does not support flagging"); }
QString noSourceMessage() { return QStringLiteral("No task manager available for this task"); }
QString refusedMessage() { return QStringLiteral("Unable to change flag on task"); }
QString boardFailedMessage() { return QStringLiteral("Error updating task flag in board state"); }

// The pointer form of dynamic_cast gives null instead of throwing, and it also matches classes
// derived from ReminderWorkItem.
bool supportsFlag(const WorkItem& task) { return !dynamic_cast<const ReminderWorkItem*>(&task); }

QFuture<Outcome> toggle(BoardState& board, const WorkItemPtr& task, QObject* context) {
    // A null task takes the same way out as a reminder.
    if (!task || !supportsFlag(*task)) {
        toast(unsupportedMessage());
        return readyFuture(Outcome::unsupported);
    }
    const QString taskId = task->id();
    TaskManagerProtocol* source = board.taskManager(taskId);
    if (!source) {
        toast(noSourceMessage());
        return readyFuture(Outcome::noSource);
    }
    // Fixed once here and captured below, so the source and the board get the same value even if
    // the task changes while the write is pending.
    const bool flagged = !task->isFlagged();
    QFuture<bool> stored;
    try {
        stored = source->flagTask(taskId, flagged);
    } catch (...) {
        // A throw before any future exists becomes a failed future, so the catch in the
        // continuation handles both kinds of error.
        stored = failedFuture<bool>(std::current_exception());
    }
    QPointer<BoardState> boardGuard(&board);
    // Taking the future rather than a plain bool lets the continuation run on failure too;
    // result() then rethrows the stored exception.
    return stored.then(context, [boardGuard, taskId, flagged](QFuture<bool> answer) {
        bool applied = false;
        try {
            applied = answer.result();
        } catch (...) {
            toast(QStringLiteral("Error: ") + AppError::fromException(std::current_exception())->message());
            return Outcome::failed;
        }
        if (!applied) {
            toast(refusedMessage());
            return Outcome::refused;
        }
        // The board may be gone by the time the source answers. The source already holds the new
        // flag here, and boardFailed does not roll it back.
        if (!boardGuard || !boardGuard->updateTaskFlagStatus(taskId, flagged).success) {
            toast(boardFailedMessage());
            return Outcome::boardFailed;
        }
        return flagged ? Outcome::flagged : Outcome::unflagged;
    });
}

}  // namespace TaskFlagAction
