/*
 * Changes a task's blocked flag and reason on the board, keeps the change in the database and
 * announces it. A command checks the task passed in, takes a snapshot of the board's task, changes
 * that task and hands the result to storeOrRestore, which puts the snapshot back when nothing
 * could be stored. The notification comes last, so a command that fails posts none. Tasks are
 * looked up and changed through board(), which yields either the board handed over or an empty one
 * owned by the service.
 */
#include "core/board/TaskBlockingManager.h"

#include "core/board/BoardState.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"

namespace {
// Never destroyed at exit: its board would outlive the notification centre
// and the database it unregisters from.
TaskBlockingManager*& sharedInstance() {
    // The pointer itself is handed out by reference, so that shared() can fill it and
    // resetShared() can empty it again.
    static TaskBlockingManager* instance = nullptr;
    return instance;
}

QString reasonText(const std::optional<QString>& reason) { return reason ? *reason : QStringLiteral("none"); }
}  // namespace

TaskBlockingManager& TaskBlockingManager::shared() {
    TaskBlockingManager*& instance = sharedInstance();
    if (!instance) instance = new TaskBlockingManager();
    return *instance;
}

void TaskBlockingManager::resetShared() {
    TaskBlockingManager*& instance = sharedInstance();
    delete instance;
    // shared() tests this pointer, so one left set would hand out a destroyed object. Deleting a
    // null pointer does nothing, which makes a second reset harmless.
    instance = nullptr;
}

TaskBlockingManager::TaskBlockingManager() = default;

TaskBlockingManager::~TaskBlockingManager() = default;

BoardState& TaskBlockingManager::board() const {
    // m_boardState is a QPointer and reads as null once its board is destroyed, so a board that
    // went away leads to the fallback below and not to a dangling pointer.
    if (m_boardState) return *m_boardState;
    // Until the board of the user's tasks is handed over (or after it is
    // gone) the service works on an empty board of its own, made when first
    // needed. It is never given tasks, so it never removes stored data.
    if (!m_ownBoard) m_ownBoard = std::make_unique<BoardState>();
    return *m_ownBoard;
}

BoardState* TaskBlockingManager::boardState() const { return &board(); }

void TaskBlockingManager::setBoardState(BoardState* newBoard) {
    // A null board changes nothing: the one in use stays.
    if (!newBoard) return;
    // A board that was never given the user's tasks (the settings window's,
    // this service's own) would make every command fail until the main
    // board placed again.
    if (!newBoard->holdsUserTasks()) {
        debug(QStringLiteral("Not taking over a board that holds none of the user's tasks"));
        return;
    }
    m_boardState = newBoard;
    loadBlockedTasksFromPersistence();
    if (m_isInitialBoardState) m_isInitialBoardState = false;
}

WorkItemPtr TaskBlockingManager::findTask(const QString& taskId) const {
    info(QStringLiteral("🔐 BLOCKING: Looking for task with ID: ") + taskId);
    BoardState& b = board();
    if (WorkItemPtr task = b.task(taskId)) {
        info(QStringLiteral("🔐 BLOCKING: Found task with ID: %1, Name: %2").arg(taskId, task->name()));
        return task;
    }
    error(QStringLiteral("🔐 BLOCKING: Failed to find task with ID: %1 in BoardState").arg(taskId));
    // Lanes and columns are counted apart, so the log shows whether the board's collections
    // disagree. Lane lists of 3, 2 and 1 tasks count as 6.
    qsizetype inLanes = 0;
    const BoardState::TasksBySwimLane lanes = b.tasksBySwimLane();
    for (const auto& byColumn : lanes)
        for (const auto& list : byColumn) inLanes += list.size();
    qsizetype inColumns = 0;
    for (const auto& list : b.tasksByColumn()) inColumns += list.size();
    error(QStringLiteral("🔐 BLOCKING: Current task counts: %1 in tasks collection, %2 in swimlanes, %3 in columns")
              .arg(logging::argText(b.tasks().size()), logging::argText(inLanes), logging::argText(inColumns)));
    return nullptr;
}

void TaskBlockingManager::loadBlockedTasksFromPersistence() {
    // Only counted for the log (the placement applies the stored blocks), so
    // the read runs on the database queue without holding up the main thread.
    PersistenceManager* persistence = &PersistenceManager::shared();
    // The block captures the persistence manager and not this service, so it does not depend on
    // the service still existing when the queue gets to it.
    persistence->dbQueue().async([persistence] {
        BlockService& blocks = persistence->blockService();
        const QStringList ids = blocks.loadBlockedTaskIds();
        const QHash<QString, QString> reasons = blocks.loadBlockReasons();
        info(QStringLiteral("Loaded %1 blocked tasks from SQLite database (%2 with reasons)")
                 .arg(logging::argText(ids.size()), logging::argText(reasons.size())));
    });
}

bool TaskBlockingManager::saveBlockedStatusToPersistence(const WorkItem& task) {
    const QString taskId = task.id();
    const bool blocked = task.isBlocked();
    // An unblocked task is stored without a reason, even if its object still holds one.
    const std::optional<QString> reason = blocked ? task.blockReason() : std::nullopt;
    PersistenceManager& persistence = PersistenceManager::shared();
    if (persistence.blockService().setTaskBlocked(taskId, blocked, reason)) return true;

    // No row was changed: either the task has no stored place yet or the
    // write failed. Only the first can be repaired.
    PositionService& positions = persistence.positionService();
    const auto stored = positions.loadPosition(taskId);
    // A failed read leaves open whether a row exists, so it ends here as well; a row is created
    // only when the read succeeded and found none.
    if (stored.failed() || stored.value()) {
        error(QStringLiteral("Could not store the blocked state of task ") + taskId);
        return false;
    }
    // Without a row the task reads as unblocked at the next load already.
    if (!blocked) return true;
    const std::optional<TaskPosition> place = board().taskPosition(taskId);
    if (!place) {
        error(QStringLiteral("Task %1 has neither a stored row nor a place on the board; its block cannot be stored")
                  .arg(taskId));
        return false;
    }
    PersistentTaskPosition row;
    // The block is kept in the same row as the card's place, so a new row needs both: column, lane
    // and number come from the board, the stable ids from the position service.
    row.id = taskId;
    row.columnId = place->columnId;
    row.position = place->position;
    row.swimLaneId = place->swimLaneId;
    row.stableColumnId = positions.stableColumnId(place->columnId);
    row.stableSwimLaneId = positions.stableSwimLaneId(place->swimLaneId);
    row.isBlocked = true;
    row.blockReason = reason;
    if (!positions.batchSavePositions({row})) {
        error(QStringLiteral("Could not create the stored row that keeps the block of task ") + taskId);
        return false;
    }
    info(QStringLiteral("Created the stored row of task %1 to keep its block").arg(taskId));
    return true;
}

TaskBlockingManager::Snapshot TaskBlockingManager::snapshot(const QString& taskId) const {
    const WorkItemPtr task = board().task(taskId);
    // A task the board does not hold gives the default snapshot: unblocked, without a reason.
    if (!task) return {};
    // The values are copied out, so changing the board's task later does not alter the snapshot.
    return {task->isBlocked(), task->blockReason()};
}

// A reason that cannot be changed is only logged. The change of the flag stands, and the caller
// goes on to store the task with whatever reason it then holds.
void TaskBlockingManager::applyReason(const QString& taskId, bool blocked, const std::optional<QString>& reason) {
    // Unblocking always clears the reason; blocking without one keeps the old.
    if (!blocked) {
        if (!board().updateTaskBlockReason(taskId, std::nullopt).success)
            warning(QStringLiteral("Failed to clear block reason for task: ") + taskId);
    } else if (reason && !board().updateTaskBlockReason(taskId, reason).success) {
        warning(QStringLiteral("Failed to set block reason for task: ") + taskId);
    }
}

// The snapshot must come from before the first change. Example: if unblocking a task with the
// reason "waiting" cannot be stored, the board is told to set the flag again and then the reason
// "waiting". The result is false in that case even if the board was restored.
bool TaskBlockingManager::storeOrRestore(const WorkItem& changed, const Snapshot& before) {
    if (saveBlockedStatusToPersistence(changed)) return true;
    // A change the store does not keep would be gone at the next load: undo it.
    board().updateTaskBlockedStatus(changed.id(), before.blocked);
    board().updateTaskBlockReason(changed.id(), before.reason);
    return false;
}

bool TaskBlockingManager::toggleBlockedStatus(const WorkItem& task, const std::optional<QString>& reason) {
    const QString taskId = task.id();
    const QString name = task.name();
    info(QStringLiteral("🔍 TASK BLOCKING: Attempting to toggle blocked status for task: %1 - %2").arg(taskId, name));
    // Only the step to blocked is refused; a completed task that is already blocked can still be
    // unblocked.
    if (!task.isBlocked() && task.isComplete()) {
        warning(QStringLiteral("🔐 BLOCKING: Cannot block a completed task: ") + taskId);
        return false;
    }
    // The new state comes from the task passed in, not from the board's, so the caller must pass a
    // current one.
    const bool newState = !task.isBlocked();
    info(QStringLiteral("🔐 BLOCKING: Setting task %1 blocked status to %2").arg(taskId, logging::boolText(newState)));

    // Taken before the update, since afterwards the old flag could no longer be read from the
    // board.
    const Snapshot before = snapshot(taskId);
    const auto changed = board().updateTaskBlockedStatus(taskId, newState);
    if (!changed.success || !changed.task) {
        error(QStringLiteral("🔐 BLOCKING: Failed to toggle blocked status for task: ") + taskId);
        if (!findTask(taskId))
            error(QStringLiteral("🔐 BLOCKING: Task %1 still not found in BoardState.shared after retry").arg(taskId));
        return false;
    }
    // The reason has to be settled before the store step, which reads it from the task and writes
    // it together with the flag.
    applyReason(taskId, newState, reason);
    if (!storeOrRestore(*changed.task, before)) return false;
    if (newState)
        info(QStringLiteral("Task %1 blocked: %2, reason: %3").arg(taskId, name, reasonText(changed.task->blockReason())));
    else
        info(QStringLiteral("Task %1 unblocked: %2").arg(taskId, name));
    // Posted after the board and the database both have the change, so a listener that reads
    // either finds the new state.
    NotificationCenter::defaultCenter().post(NotificationNames::taskBlockingStatusChanged, taskId);
    return true;
}

bool TaskBlockingManager::setBlockedStatus(const WorkItem& task, bool blocked, const std::optional<QString>& reason) {
    const QString taskId = task.id();
    const QString name = task.name();
    if (blocked && task.isComplete()) {
        warning(QStringLiteral("Cannot block a completed task: ") + taskId);
        return false;
    }
    // With the flag already as asked, nothing is stored or posted, and a reason passed along is
    // ignored; setBlockReason is the way to change the reason of a blocked task.
    if (task.isBlocked() == blocked) return true;

    const Snapshot before = snapshot(taskId);
    const auto changed = board().updateTaskBlockedStatus(taskId, blocked);
    if (!changed.success || !changed.task) {
        error(QStringLiteral("Failed to set blocked status for task: ") + taskId);
        return false;
    }
    applyReason(taskId, blocked, reason);
    if (!storeOrRestore(*changed.task, before)) return false;
    if (blocked)
        info(QStringLiteral("Task %1 set to blocked: %2, reason: %3")
                 .arg(taskId, name, reasonText(changed.task->blockReason())));
    else
        info(QStringLiteral("Task %1 set to unblocked: %2").arg(taskId, name));
    NotificationCenter::defaultCenter().post(NotificationNames::taskBlockingStatusChanged, taskId);
    return true;
}

bool TaskBlockingManager::setBlockReason(const WorkItem& task, const std::optional<QString>& reason) {
    const QString taskId = task.id();
    if (!task.isBlocked()) return false;

    const Snapshot before = snapshot(taskId);
    // The reason goes to the board as it is, so an absent one clears the old; in applyReason an
    // absent reason keeps it.
    const auto changed = board().updateTaskBlockReason(taskId, reason);
    if (!changed.success || !changed.task) {
        error(QStringLiteral("Failed to set block reason for task: ") + taskId);
        return false;
    }
    if (!storeOrRestore(*changed.task, before)) return false;
    info(QStringLiteral("Updated block reason for task %1: %2").arg(taskId, reasonText(reason)));
    NotificationCenter::defaultCenter().post(NotificationNames::taskBlockingStatusChanged, taskId);
    return true;
}
