#pragma once

#include "core/model/WorkItem.h"
#include "ui/common/SourceWrite.h"

class BoardState;
class QObject;

// Flipping a task's flag the one way every surface does it: through the
// task's own source, then on the board's task object. Reminders cannot be
// flagged (`declined`). Every failure is told to the user with an error toast.
namespace TaskFlagAction {

// Reminders have no flag to set.
bool supportsFlag(const WorkItem& task);

// Sets the flag to `flagged` through `source`, then on the board.
QFuture<SourceWrite::Outcome> set(BoardState& board, TaskManagerProtocol& source, const QString& taskId, bool flagged,
                                  QObject* context);

// Writes the opposite of the task's flag now to its source and, once the
// source has it, to the board. The future finishes on `context`'s thread
// (already finished for a refusal before the source).
QFuture<SourceWrite::Outcome> toggle(BoardState& board, const WorkItemPtr& task, QObject* context);

}  // namespace TaskFlagAction
