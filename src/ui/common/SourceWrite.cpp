/*
 * Carries one change to the task's source and then to the board, and turns each way it can end
 * into an `Outcome`. The board step waits in a continuation on `context` for the source's answer,
 * so a refusal or an exception leaves the board's copy as it was. The overload taking a task id
 * looks up the source and hands over to the other one.
 */
#include "ui/common/SourceWrite.h"

#include "core/board/BoardState.h"
#include "core/services/AppError.h"
#include "core/services/ToastManager.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskGoneError.h"
#include "core/sources/TaskManagerProtocol.h"
#include "platform/ContextContinuation.h"

#include <QPointer>

namespace SourceWrite {

QString noSourceMessage() { return QStringLiteral("No task manager available for this task"); }

void showError(const QString& message) { ToastManager::shared().show(message, ToastManager::ToastStyle::error, 3.0); }

bool takeOffIfGone(BoardState* board, const AppError& failure) {
    const auto* gone = dynamic_cast<const TaskGoneError*>(&failure);
    if (!gone || !board) return false;
    showError(board->removeVanishedTask(gone->taskId()));
    return true;
}

QFuture<Outcome> write(BoardState& board, TaskManagerProtocol& source, QObject* context, Change change) {
    QFuture<bool> stored;
    try {
        stored = change.toSource(source);
    } catch (...) {
        // A throw from the call itself becomes a failed future, so it is told by the same catch
        // below as a failure that comes later.
        stored = failedFuture<bool>(std::current_exception());
    }
    // The answer may come after the board is deleted; the guard then reads null.
    QPointer<BoardState> boardGuard(&board);
    return thenIn(stored, context, [boardGuard, change = std::move(change)](QFuture<bool> answer) {
        bool applied = false;
        try {
            applied = answer.result();
        } catch (...) {
            const AppErrorPtr error = AppError::fromException(std::current_exception());
            // Deleted in its source since the board read it: the card goes.
            // Otherwise what failed, then the source's reason.
            if (!takeOffIfGone(boardGuard.data(), *error))
                showError(change.refusedMessage + QStringLiteral(": ") + error->message());
            return Outcome::failed;
        }
        if (!applied) {
            showError(change.refusedMessage);
            return Outcome::refused;
        }
        // The source already has the change here, so a missing board or a failed update is
        // `boardFailed`, not `failed`.
        if (!boardGuard || !change.toBoard(*boardGuard)) {
            showError(change.boardFailedMessage);
            return Outcome::boardFailed;
        }
        return Outcome::written;
    });
}

QFuture<Outcome> write(BoardState& board, const QString& taskId, QObject* context, Change change) {
    TaskManagerProtocol* source = board.taskManager(taskId);
    if (!source) {
        showError(noSourceMessage());
        return readyFuture(Outcome::noSource);
    }
    return write(board, *source, context, std::move(change));
}

}  // namespace SourceWrite
