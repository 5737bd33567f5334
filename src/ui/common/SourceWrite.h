#pragma once

#include <QFuture>
#include <QMetaType>
#include <QString>

#include <functional>

class AppError;
class BoardState;
class QObject;
class TaskManagerProtocol;

// A change to one task made the way every surface makes it: first in the
// task's own source, then, once the source has it, on the board. Every
// failure is told to the user with an error toast; the board keeps its copy
// unless the source took the change.
namespace SourceWrite {

// `declined`: the surface asked nothing of the source (a blank name, a
// reminder's flag).
enum class Outcome { written, declined, noSource, refused, failed, boardFailed };

struct Change {
    std::function<QFuture<bool>(TaskManagerProtocol&)> toSource;
    std::function<bool(BoardState&)> toBoard;
    // Told when the source did not apply the change; a failure of the
    // source adds its reason after it.
    QString refusedMessage;
    QString boardFailedMessage;
};

QString noSourceMessage();
void showError(const QString& message);
// A failure that says the task was deleted in its source since the board
// read it: its card goes and the user is told so. False for any other
// failure, which the caller tells.
bool takeOffIfGone(BoardState* board, const AppError& failure);

// The future finishes on `context`'s thread, also when the board is gone
// by then (`boardFailed`).
QFuture<Outcome> write(BoardState& board, TaskManagerProtocol& source, QObject* context, Change change);

// The same with the source that handles `taskId` on the board; none is a
// `noSource` told to the user.
QFuture<Outcome> write(BoardState& board, const QString& taskId, QObject* context, Change change);

}  // namespace SourceWrite

Q_DECLARE_METATYPE(SourceWrite::Outcome)
