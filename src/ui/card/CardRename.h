#pragma once

#include "ui/common/SourceWrite.h"

class BoardState;
class QObject;

// Renames a task from its card: the first enabled source that handles the
// task's id stores the new name, then the board's copy takes it. Every
// failure is told to the user as an error toast and leaves the board's name
// as it was, so the card shows the old name again. An empty or blank name is
// a cancel (`declined`): nothing is asked of the source.
//
// The answer comes back on `context`'s thread (the main thread).
namespace CardRename {

QFuture<SourceWrite::Outcome> rename(BoardState& board, const QString& taskId, const QString& newName,
                                     QObject* context);

}  // namespace CardRename
