#pragma once

#include "core/model/WorkItem.h"

#include <QFuture>
#include <QString>

class BoardState;
class QObject;

// Flipping a task's flag the one way every surface does it: through the
// task's own source, then on the board's task object. Reminders cannot be
// flagged. Every failure is told to the user with an error toast.
namespace TaskFlagAction {

enum class Outcome { flagged, unflagged, unsupported, noSource, refused, failed, boardFailed };

QString unsupportedMessage();
QString noSourceMessage();
QString refusedMessage();
QString boardFailedMessage();

// Reminders have no flag to set.
bool supportsFlag(const WorkItem& task);

// Writes the opposite of the task's flag now to its source and, once the
// source has it, to the board. The future finishes on `context`'s thread
// with what happened (already finished for a refusal before the source).
QFuture<Outcome> toggle(BoardState& board, const WorkItemPtr& task, QObject* context);

}  // namespace TaskFlagAction
