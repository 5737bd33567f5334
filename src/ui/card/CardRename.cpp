/*
 * Turns away blank names, then gives `SourceWrite::write` one step for the source, one for the
 * board, and the message for each failure.
 */
#include "ui/card/CardRename.h"

#include "core/board/BoardState.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerProtocol.h"

namespace CardRename {

QFuture<SourceWrite::Outcome> rename(BoardState& board, const QString& taskId, const QString& newName,
                                     QObject* context) {
    // Trimming serves this test only; other names go on with their spaces.
    if (newName.trimmed().isEmpty())
        return readyFuture(SourceWrite::Outcome::declined);
    // Both steps capture copies, so they do not depend on the caller's strings.
    return SourceWrite::write(
        board, taskId, context,
        {[taskId, newName](TaskManagerProtocol& source) { return source.setTaskName(taskId, newName); },
         [taskId, newName](BoardState& board) { return board.updateTaskName(taskId, newName).success; },
         QStringLiteral("Unable to rename the task"), QStringLiteral("Error updating task name in board state")});
}

}  // namespace CardRename
