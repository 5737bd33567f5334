/*
 * Turns a matrix card's gestures into board changes and spoken results. Flagging, and completing a
 * task that can't be moved to a completed column, go through throughSource, which starts the
 * write, waits for the source's answer and changes the board after a yes. Completing a placed task
 * hands over to the board's own move and follows that task's operation status until it succeeds or
 * fails. Selecting and assigning a quadrant act on the board directly. The list built by offered
 * wraps these same methods, so a menu entry and a direct call behave alike.
 */
#include "ui/matrix/MatrixCardActions.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/HeldMoveFeedback.h"
#include "core/board/SelectionManager.h"
#include "core/services/AppError.h"
#include "core/services/ToastManager.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerProtocol.h"
#include "platform/Announcer.h"
#include "platform/Clock.h"
#include "platform/ContextContinuation.h"
#include "ui/common/MatrixPriorityStyle.h"

#include <QPointer>

namespace {

// One reporter serves the whole process and starts empty. An empty std::function tests false,
// which is how reportFailure knows to fall back to the toast.
MatrixCardActions::FailureReporter& failureReporter() {
    static MatrixCardActions::FailureReporter reporter;
    return reporter;
}

// Runs `write` against the task's source and calls `applied` on the main
// thread when the source answered true; any other outcome is reported as
// "Could not <verb> “name” in <source>: <why>".
void throughSource(BoardState& board, const WorkItemPtr& task, const QString& verb,
                   const std::function<QFuture<bool>(TaskManagerProtocol&)>& write,
                   const std::function<void()>& applied) {
    // The name is copied now because the failure message is put together later, when the answer
    // arrives.
    const QString name = task->name();
    // Stands in when getTaskManager throws before the manager's name is known, so the message
    // still reads "in its source".
    QString source = QStringLiteral("its source");
    QFuture<bool> answer;
    try {
        TaskManagerProtocol* manager = BoardState::getTaskManager(*task);
        source = manager->taskManagerName();
        answer = write(*manager);
    } catch (...) {
        // A throw while finding the manager or starting the write becomes a failed future, so it
        // reaches the same handler as a failure that arrives later.
        answer = failedFuture<bool>(std::current_exception());
    }
    const QPointer<BoardState> alive(&board);
    thenIn(answer, &board, [alive, name, verb, source, applied](QFuture<bool> done) {
        QString why;
        try {
            if (done.result()) {
                // The callers' callbacks hold the board by reference, so they may run only while
                // this pointer is still set.
                if (alive)
                    applied();
                return;
            }
            // An answer of false carries no exception, so the reason has to be worded here.
            why = QStringLiteral("%1 did not apply the change").arg(source);
        } catch (...) {
            why = AppError::fromException(std::current_exception())->message();
        }
        // The four values go in with one arg call, which fills the places in a single pass. With
        // chained calls a task named "50%2" would have part of its name taken for a place marker.
        MatrixCardActions::reportFailure(
            QStringLiteral("Could not %1 \u201C%2\u201D in %3: %4").arg(verb, name, source, why));
    });
}

}  // namespace

// The reporter stays until it is replaced, so whatever it captures must live as long. Passing an
// empty function brings the toast back.
void MatrixCardActions::setFailureReporter(FailureReporter reporter) { failureReporter() = std::move(reporter); }

void MatrixCardActions::reportFailure(const QString& message) {
    // A set reporter takes the place of the toast; the user is not told twice.
    if (failureReporter()) {
        failureReporter()(message);
        return;
    }
    ToastManager::shared().show(message, ToastManager::ToastStyle::error);
}

void MatrixCardActions::selectAlone(BoardState& board, const QString& taskId) {
    board.selectionManager().selectTask(taskId, false);
    // The version goes up even when this task was already the selected one.
    board.setSelectionVersion(board.selectionVersion() + 1);
}

void MatrixCardActions::toggleSelection(BoardState& board, const WorkItem& task) {
    // Read before the change, since both the branch and the spoken word depend on the earlier
    // state.
    const bool wasSelected = board.selectionManager().isTaskSelected(task.id());
    if (wasSelected)
        board.selectionManager().deselectTask(task.id());
    else
        board.selectionManager().selectTask(task.id(), false);
    board.setSelectionVersion(board.selectionVersion() + 1);
    Announcer::shared().announce((wasSelected ? QStringLiteral("Deselected ") : QStringLiteral("Selected ")) + task.name());
}

void MatrixCardActions::toggleFlag(BoardState& board, const WorkItemPtr& task) {
    if (!task)
        return;
    const QString id = task->id();
    // The wanted state is fixed before the write, and the same value goes to the source and then
    // to the board. Flipping the task again in the callback could give another result if it
    // changed in between.
    const bool flag = !task->isFlagged();
    const QString name = task->name();
    throughSource(
        board, task, flag ? QStringLiteral("flag") : QStringLiteral("unflag"),
        [id, flag](TaskManagerProtocol& manager) { return manager.flagTask(id, flag); },
        [&board, id, flag, name] {
            board.updateTaskFlagStatus(id, flag);
            Announcer::shared().announce((flag ? QStringLiteral("Flagged ") : QStringLiteral("Unflagged ")) + name);
        });
}

void MatrixCardActions::markComplete(BoardState& board, const WorkItemPtr& task) {
    if (!task)
        return;
    const QString id = task->id();
    const QString name = task->name();
    // The caller's pointer can outlast the task's place on the board, so the board is asked by id
    // before anything is written.
    if (!board.task(id)) {
        reportFailure(QStringLiteral("Could not complete \u201C%1\u201D: the task is no longer on the board").arg(name));
        return;
    }
    // With several completed columns, the first in the board's order wins.
    std::optional<QUuid> completedColumn;
    for (const Column& column : board.columns())
        if (column.type == ColumnType::completed) {
            completedColumn = column.id;
            break;
        }
    const auto place = board.taskPosition(id);
    if (completedColumn && place) {
        // Already in that column: nothing is written and nothing is spoken.
        if (place->columnId == *completedColumn)
            return;
        // The board's move writes the completion to the source once and
        // tells the user when the source refuses it. Once the source has
        // applied it, the completed task gives up its priority. The move's
        // own sound and words wait for that answer: they are then given once,
        // as this action's words; a refusal is said as one.
        const HeldMoveFeedback hold;
        // The connection's handle is shared because the handler must disconnect itself, yet it is
        // built before connect has returned the handle. Connecting comes before moveTask, so a
        // status set during that call is not missed.
        auto watch = std::make_shared<QMetaObject::Connection>();
        *watch = QObject::connect(&board, &BoardState::taskOperationStatusChanged, &board,
                                  [&board, id, name, watch, kept = hold.kept()](const QString& changed) {
                                      // The signal tells of every task's operations; those of
                                      // other tasks are passed over.
                                      if (changed != id)
                                          return;
                                      const auto kind = board.taskOperationStatus(id).kind();
                                      // Statuses on the way to an outcome leave the watch in
                                      // place; the first success or failure ends it.
                                      if (kind != TaskMoveStatus::Case::success &&
                                          kind != TaskMoveStatus::Case::failure)
                                          return;
                                      QObject::disconnect(*watch);
                                      const WorkItemPtr done = board.task(id);
                                      // A repeating task that carries on is open again, its
                                      // occurrence done on a card of its own.
                                      if (kind != TaskMoveStatus::Case::success || !done) {
                                          Announcer::shared().announce(QStringLiteral("Could not mark %1 as complete").arg(name));
                                          return;
                                      }
                                      board.updateEisenhowerTaskCategorization();
                                      HeldMoveFeedback::release(*kept, QStringLiteral("Marked %1 as complete").arg(name));
                                  });
        // The task keeps its swimlane and goes to index 0 of the completed column.
        board.moveTask(board.task(id), *completedColumn, place->swimLaneId, 0);
        return;
    }
    // Reached when the board has no completed column or the task has no position.
    throughSource(
        board, task, QStringLiteral("complete"),
        [id](TaskManagerProtocol& manager) { return manager.markTaskComplete(id); },
        [&board, id, name] {
            // The completion time is read when the source has answered, not when the user asked.
            // The categorization runs after it so that it sees the task as completed.
            board.updateTaskCompletionStatus(id, true, Clock::shared().now());
            board.updateEisenhowerTaskCategorization();
            Announcer::shared().announce(QStringLiteral("Marked %1 as complete").arg(name));
        });
}

void MatrixCardActions::moveTo(BoardState& board, const WorkItem& task, EisenhowerPriority priority) {
    const QString name = task.name();
    board.assignEisenhowerPriority(task.id(), priority);
    Announcer::shared().announce(QStringLiteral("Moved %1 to %2").arg(name, MatrixPriorityStyle::title(priority)));
}

QList<CardAccessibility::CardAction> MatrixCardActions::offered(BoardState& board, const WorkItemPtr& task) {
    if (!task || task->isComplete())
        return {};
    // The actions keep a plain pointer to the board, so the list must not be used once the board
    // is gone.
    BoardState* b = &board;
    QList<CardAccessibility::CardAction> actions;
    for (EisenhowerPriority priority : MatrixPriorityStyle::quadrants())
        actions.append({QStringLiteral("Move to ") + MatrixPriorityStyle::title(priority),
                        [b, task, priority] { moveTo(*b, *task, priority); }});
    // Only the label is settled here. toggleSelection looks at the selection again when the action
    // runs, so a list kept across a selection change can carry the wrong word.
    const bool selected = board.selectionManager().isTaskSelected(task->id());
    actions.append({selected ? QStringLiteral("Deselect Task") : QStringLiteral("Select Task"),
                    [b, task] { toggleSelection(*b, *task); }});
    actions.append({QStringLiteral("Toggle Flag"), [b, task] { toggleFlag(*b, task); }});
    actions.append({QStringLiteral("Mark Complete"), [b, task] { markComplete(*b, task); }});
    return actions;
}
