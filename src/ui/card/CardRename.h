#pragma once

#include <QFuture>
#include <QMetaType>
#include <QString>

class BoardState;
class QObject;

// Renames a task from its card: the first enabled source that handles the
// task's id stores the new name, then the board's copy takes it. Every
// failure is told to the user as an error toast and leaves the board's name
// as it was, so the card shows the old name again. An empty or blank name is
// a cancel: nothing is asked of the source.
//
// The answer is true only when both the source and the board took the name;
// it comes back on `context`'s thread (the main thread).
namespace CardRename {

enum class Outcome { renamed, cancelled, noSource, refused, failed, boardFailed };

QFuture<Outcome> rename(BoardState& board, const QString& taskId, const QString& newName, QObject* context);

// The toast texts of the failures.
QString noSourceMessage();
QString refusedMessage();
QString boardFailedMessage();

}  // namespace CardRename

Q_DECLARE_METATYPE(CardRename::Outcome)
