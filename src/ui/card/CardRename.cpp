#include "ui/card/CardRename.h"

#include "core/app/ToastManager.h"
#include "core/board/BoardState.h"
#include "core/services/AppError.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerProtocol.h"

#include <QPointer>

namespace CardRename {

namespace {

void toast(const QString& message) { ToastManager::shared().show(message, ToastManager::ToastStyle::error, 3.0); }

}  // namespace

QString noSourceMessage() { return QStringLiteral("No task manager available for this task"); }
QString refusedMessage() { return QStringLiteral("Unable to rename the task"); }
QString boardFailedMessage() { return QStringLiteral("Error updating task name in board state"); }

QFuture<Outcome> rename(BoardState& board, const QString& taskId, const QString& newName, QObject* context) {
    if (newName.trimmed().isEmpty())
        return readyFuture(Outcome::cancelled);
    TaskManagerProtocol* source = board.taskManager(taskId);
    if (!source) {
        toast(noSourceMessage());
        return readyFuture(Outcome::noSource);
    }
    QFuture<bool> stored;
    try {
        stored = source->setTaskName(taskId, newName);
    } catch (...) {
        stored = failedFuture<bool>(std::current_exception());
    }
    QPointer<BoardState> boardGuard(&board);
    return stored.then(context, [boardGuard, taskId, newName](QFuture<bool> answer) {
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
        if (!boardGuard || !boardGuard->updateTaskName(taskId, newName).success) {
            toast(boardFailedMessage());
            return Outcome::boardFailed;
        }
        return Outcome::renamed;
    });
}

}  // namespace CardRename
