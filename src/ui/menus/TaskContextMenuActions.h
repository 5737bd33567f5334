#pragma once

#include "core/services/Loggable.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class BoardState;
class TaskManagerProtocol;
class WorkItem;
class ReminderWorkItem;
using WorkItemPtr = std::shared_ptr<WorkItem>;

// A change applied to every task of a multiple selection.
struct BatchAction {
    enum class Kind { moveToSwimLane, markDone, flag, unflag, blockAll, unblockAll };
    Kind kind = Kind::markDone;
    QUuid swimLaneId;  // moveToSwimLane only

    static BatchAction moveToSwimLane(const QUuid& lane) { return {Kind::moveToSwimLane, lane}; }
    static BatchAction of(Kind kind) { return {kind, {}}; }
};

// What the task context menus do to tasks. Everything runs on the main
// thread; asynchronous results finish there too. Every failure is told to
// the user with an error toast (spoken as well); successes that the board
// does not already announce are announced.
class TaskContextMenuActions : public Loggable<TaskContextMenuActions> {
public:
    // EventKit-style priorities the menus offer, and their names by range.
    static constexpr int priorityNone = 0, priorityLow = 8, priorityMedium = 5, priorityHigh = 2;
    static QString priorityName(qint64 priority);

    // The enabled source of the task's model class; a generic task gets the
    // first enabled source that handles its id. None when no such source.
    static TaskManagerProtocol* taskManager(const WorkItem& task);

    // Completes (reopens) the task with exactly one write to its source. When
    // the card has to cross into (out of) the completed column, that move's
    // own write-back is the write; otherwise the source is written directly
    // and the card goes to the top of the completed column when there is one.
    // True once the source applied the change (or the task already was so);
    // false when the source refused; an error when none could be asked or it
    // failed. Nothing is reported here: see completeFromMenu.
    static QFuture<bool> markTaskComplete(const WorkItemPtr& task, BoardState& board);
    static QFuture<bool> markTaskIncomplete(const WorkItemPtr& task, BoardState& board);
    // The menus' form: a refusal or an error becomes an error toast.
    static QFuture<bool> changeCompletionFromMenu(const WorkItemPtr& task, BoardState& board, bool complete);

    // Flags: reminders have none.
    static bool supportsFlag(const WorkItem& task);
    static void toggleTaskFlag(const WorkItemPtr& task, BoardState& board);
    // Sets the flag of a board task when it differs; true once changed.
    static QFuture<bool> setTaskFlag(const QString& taskId, bool flagged, BoardState& board);

    // True when the task is in the asked state afterwards; a refusal is told
    // to the user and leaves the task as it was.
    static bool blockTask(const WorkItemPtr& task, const std::optional<QString>& reason, BoardState& board);
    static bool unblockTask(const WorkItemPtr& task, BoardState& board);

    static QFuture<bool> setReminderPriority(int priority, const std::shared_ptr<ReminderWorkItem>& task,
                                             BoardState& board);
    // Moves the board's card to the top of the first completed column in its
    // lane; true when the card was there to move.
    static bool moveTaskToDone(const QString& taskId, BoardState& board);

    // Deletes plain-text tasks from the board and their store. A refused
    // delete keeps the cards and says so; the answer is the number deleted.
    static QFuture<int> deletePlainTextTasks(const QStringList& taskIds, BoardState& board);

    // ---- batches over a selection. The answer counts the tasks that changed.
    static QFuture<int> performBatchAction(const BatchAction& action, const QSet<QString>& taskIds, BoardState& board);
    static QFuture<int> setBatchReminderPriority(int priority, const QSet<QString>& taskIds, BoardState& board);
    static int openMultipleInOmniFocus(const QSet<QString>& taskIds, BoardState& board);
    static int copyMultipleOmniFocusLinks(const QSet<QString>& taskIds, BoardState& board);

    static void announce(const QString& text);
    static void showErrorToast(const QString& message);
};
