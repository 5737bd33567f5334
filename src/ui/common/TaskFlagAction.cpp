/*
 * Builds the pair of steps that set a task's flag, in its source and on the board, and runs them
 * through `SourceWrite::write`. `set` takes the wanted state, while `toggle` derives it from the
 * task and first turns away a null task or a reminder.
 */
#include "ui/common/TaskFlagAction.h"

#include "core/board/BoardState.h"
#include "core/model/ReminderWorkItem.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerProtocol.h"

namespace TaskFlagAction {

namespace {

SourceWrite::Change flagChange(const QString& taskId, bool flagged) {
    // Both steps hold copies of the id and the flag, since the board's step runs only after the
    // source has answered.
    return {[taskId, flagged](TaskManagerProtocol& source) { return source.flagTask(taskId, flagged); },
            [taskId, flagged](BoardState& board) { return board.updateTaskFlagStatus(taskId, flagged).success; },
            QStringLiteral("Unable to change flag on task"), QStringLiteral("Error updating task flag in board state")};
}

}  // namespace

bool supportsFlag(const WorkItem& task) { return !dynamic_cast<const ReminderWorkItem*>(&task); }

QFuture<SourceWrite::Outcome> set(BoardState& board, TaskManagerProtocol& source, const QString& taskId, bool flagged,
                                  QObject* context) {
    return SourceWrite::write(board, source, context, flagChange(taskId, flagged));
}

QFuture<SourceWrite::Outcome> toggle(BoardState& board, const WorkItemPtr& task, QObject* context) {
    if (!task || !supportsFlag(*task)) {
        SourceWrite::showError(QStringLiteral("This task type does not support flagging"));
        return readyFuture(SourceWrite::Outcome::declined);
    }
    // The new state is fixed now: a flagged task sends false to both.
    return SourceWrite::write(board, task->id(), context, flagChange(task->id(), !task->isFlagged()));
}

}  // namespace TaskFlagAction
