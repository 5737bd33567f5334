// The per-source reset of card places: the open tasks of one source are
// placed again by rule, as if new.

#include "core/board/BoardState.h"

#include "core/board/ColumnManager.h"
#include "core/board/FolderRouter.h"
#include "core/board/SwimLaneManager.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "core/model/UuidText.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/ContextContinuation.h"

#include <QPromise>

namespace {

// Together these two prefixes sort every task id: belongsToSource tells plain text and reminder
// tasks by how the id begins and has no prefix for the third source.
const QString plainTextPrefix = QStringLiteral("plaintext-");
const QString remindersPrefix = QStringLiteral("reminder_");

// Ids with neither prefix count as OmniFocus tasks, and so does any source name other than the two
// tested first. The id "plaintext-7" belongs to "plaintext", while "k3" falls through to the last
// line. Callers must therefore pass a name that isSourceName accepts, or a misspelt one would
// select the OmniFocus tasks.
bool belongsToSource(const QString& taskId, const QString& source) {
    if (source == QLatin1String("plaintext")) return taskId.startsWith(plainTextPrefix);
    if (source == QLatin1String("reminders")) return taskId.startsWith(remindersPrefix);
    return !taskId.startsWith(plainTextPrefix) && !taskId.startsWith(remindersPrefix);
}

bool isSourceName(const QString& source) {
    return source == QLatin1String("omnifocus") || source == QLatin1String("plaintext") ||
           source == QLatin1String("reminders");
}

}  // namespace

// ---- reset of one source's places

QFuture<BoardState::SourceResetResult> BoardState::resetTaskPositionsForTaskSource(const QString& taskSource) {
    info(QStringLiteral("Resetting task positions for source: ") + taskSource);
    // Rejected before anything is deleted or cleared, so a bad name leaves rows and cards as they
    // were.
    if (!isSourceName(taskSource)) {
        const QString message = QStringLiteral("Invalid task source: ") + taskSource;
        error(message);
        return readyFuture(SourceResetResult{false, 0, message});
    }
    if (!m_isOrganizing) return resetTaskPositionsNow(taskSource);

    // A placement run under way read the stored rows before the reset and
    // would save its places over it; the reset takes effect after the run,
    // on the tasks it brought.
    info(QStringLiteral("Placement in progress; resetting task positions for source %1 once it ends").arg(taskSource));
    // Shared because a QPromise can only be moved, while both the queued callback and the
    // continuation inside it need it after this function has returned. The caller's future stays
    // unfinished until the postponed reset ends.
    auto promise = std::make_shared<QPromise<SourceResetResult>>();
    promise->start();
    m_afterOrganizing.append([this, taskSource, promise] {
        // The reset's future is finished on this thread only.
        resetTaskPositionsNow(taskSource).then([promise](const SourceResetResult& result) {
            // The result has to be added before finish(), since a finished future takes no more
            // results.
            promise->addResult(result);
            promise->finish();
        });
    });
    return promise->future();
}

// Works in a fixed order: read and delete the stored rows of open tasks, clear their places in
// memory, then place them again through reprocessTasksForSource. Must not start while a placement
// run is under way, which resetTaskPositionsForTaskSource ensures by queueing it. The blocks read
// here travel to the last step in the shared state.
QFuture<BoardState::SourceResetResult> BoardState::resetTaskPositionsNow(const QString& taskSource) {
    // Counts resets that overlap, as each may wait for its own folder fetch; the continuation at
    // the end takes this one off again.
    ++m_resetsRunning;
    // The reset deletes and writes stored rows itself.
    m_persistenceQueue->forgetSent();

    QStringList openIds;
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
        if (belongsToSource(it.key(), taskSource) && it.value() && !it.value()->isComplete()) openIds.append(it.key());
    const int count = int(openIds.size());
    info(QStringLiteral("Found %1 incomplete tasks to reset for source: %2").arg(logging::argText(count),
                                                                                 logging::argText(taskSource)));

    // A reset moves cards; it must not unblock them. The stored block of
    // each row is read before the row goes and written back afterwards.
    auto state = std::make_shared<ResetState>();
    PersistenceManager& persistence = PersistenceManager::shared();
    for (const QString& id : std::as_const(openIds)) {
        const auto stored = persistence.positionService().loadPosition(id);
        // A failure is noted and the loop goes on, so one unreadable row does not stop the other
        // tasks from being reset. The last failure noted is the one reported in the result.
        if (stored.failed()) {
            state->failure = QStringLiteral("The stored position of a task could not be read");
            continue;
        }
        // A task without a stored row has no block to keep and nothing to delete.
        if (!stored.value()) continue;
        // Must be remembered before the deletion below, because the row holds the only copy this
        // function reads.
        if (stored.value()->isBlocked) state->blocks.insert(id, stored.value()->blockReason);
        // Answers false both for a failed statement and for no row; a row was read, so false is a failure.
        if (!persistence.positionService().deletePosition(id))
            state->failure = QStringLiteral("The stored position of a task could not be deleted");
    }
    info(QStringLiteral("Deleted %1 incomplete task positions from database for source: %2").arg(logging::argText(count),
                                                                                                 logging::argText(taskSource)));

    int cleared = 0;
    // The keys are copied first, as removing places while iterating over the same container would
    // upset the iteration.
    const QStringList placed = m_taskPositions.keys();
    for (const QString& id : placed) {
        if (!belongsToSource(id, taskSource)) continue;
        const WorkItemPtr task = m_tasks.value(id);
        // An id whose task is no longer on the board gives a null task and is cleared too, so the
        // number cleared can differ from the number of open tasks.
        if (task && task->isComplete()) {
            debug(QStringLiteral("Keeping position for completed task %1 - completed tasks retain their positions")
                      .arg(id));
            continue;
        }
        removeTaskPosition(id);
        ++cleared;
    }
    info(QStringLiteral("Cleared %1 incomplete task positions from in-memory cache").arg(cleared));

    return thenIn(reprocessTasksForSource(taskSource, state), this, [this, state, count]() {
        setNeedsRecalculation(true);
        emit willChange();
        info(QStringLiteral("UI update triggered after reprocessing"));
        scheduleWIPRecount();
        // The decrement comes first in the condition so that it happens for each reset. Only the
        // last one to end runs the postponed organizing, and the exchange empties the member
        // before the call, so a callback stored during that call is kept.
        if (--m_resetsRunning == 0 && m_organizeAfterReset) std::exchange(m_organizeAfterReset, {})();
        if (state->failure) return SourceResetResult{false, count, state->failure};
        return SourceResetResult{true, count, std::nullopt};
    });
}

// The returned future finishes once the tasks are placed, whether the folders were fetched, failed
// to load or were not asked for.
QFuture<void> BoardState::reprocessTasksForSource(const QString& taskSource, const std::shared_ptr<ResetState>& state) {
    info(QStringLiteral("Reprocessing tasks for source: ") + taskSource);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();

    // The single way to the end of this step: each path calls it exactly once, and without that
    // call the future would never finish and the reset would stay counted as running.
    auto place = [this, taskSource, state, promise](const FolderHierarchy& hierarchy) {
        replaceTasksOfSource(taskSource, hierarchy, *state);
        promise->finish();
    };

    // No folder script runs while the OmniFocus source is switched off; the
    // tasks are routed as after a failed fetch.
    if (!TaskManagerFactory::getTaskSourceConfiguration().isOmniFocusEnabled) {
        // Places the tasks at once, so the future is already finished when it is returned.
        place({});
        return done;
    }
    // Takes the future itself instead of its value, so that a failed fetch is rethrown by result()
    // inside the try block. The hierarchy then stays empty and the tasks are still placed.
    thenIn(fetchFoldersForRouting(), this, [place](QFuture<QList<FolderInfo>> fetched) {
        FolderHierarchy hierarchy;
        try {
            const QList<FolderInfo> folders = fetched.result();
            hierarchy = buildFolderHierarchy(folders);
            info(QStringLiteral("Fetched %1 folders for routing during reset").arg(folders.size()));
        } catch (...) {
            error(QStringLiteral("Failed to fetch folders during reset: ") +
                  AppError::fromException(std::current_exception())->message());
        }
        place(hierarchy);
    });
    return done;
}

// Reads m_tasks afresh instead of using the ids found earlier, so tasks that arrived during the
// folder fetch are placed as well. Failures to save go into the shared state and do not stop the
// loop.
void BoardState::replaceTasksOfSource(const QString& taskSource, const FolderHierarchy& hierarchy, ResetState& state) {
    m_persistenceQueue->forgetSent();
    QList<WorkItemPtr> selected;
    int done = 0;
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it) {
        if (!it.value() || !belongsToSource(it.key(), taskSource)) continue;
        selected.append(it.value());
        if (it.value()->isComplete()) ++done;
    }
    info(QStringLiteral("Found %1 tasks to reprocess for source: %2 (%3 incomplete, %4 completed)")
             .arg(logging::argText(selected.size()), logging::argText(taskSource),
                  logging::argText(selected.size() - done), logging::argText(done)));

    PersistenceManager& persistence = PersistenceManager::shared();
    int repositioned = 0;
    int skipped = 0;
    for (const WorkItemPtr& task : std::as_const(selected)) {
        const QString id = task->id();
        if (task->isComplete()) {
            ++skipped;
            debug(QStringLiteral("Skipping completed task %1 ('%2') - completed tasks are not repositioned")
                      .arg(id, task->name()));
            continue;
        }
        const std::optional<QUuid> columnId = determineColumnForTask(*task);
        // Without a column no lane is looked for. A board with no columns therefore ends in the
        // warning below for each open task.
        const std::optional<QUuid> laneId = columnId ? determineSwimlaneForTask(*task, hierarchy) : std::nullopt;
        if (!columnId || !laneId) {
            warning(QStringLiteral("Failed to determine column/swimlane for task %1 ('%2')").arg(id, task->name()));
            continue;
        }
        bool any = false;
        qint64 highest = 0;
        for (const TaskPosition& p : std::as_const(m_taskPositions)) {
            if (p.columnId != *columnId || p.swimLaneId != *laneId) continue;
            // The first card found sets the value as it is, and later ones can only raise it.
            // Starting from 0 instead would be wrong for a cell whose positions are all negative:
            // with -30 and -10 the highest is -10.
            highest = any ? std::max(highest, p.position) : p.position;
            any = true;
        }
        // Puts the card below the last one of its cell: with cards at 5 and 9 the new position is
        // 9 plus positionGap. An empty cell starts at 0.
        const qint64 position = any ? highest + positionGap : 0;
        setTaskPosition({id, *columnId, *laneId, position});
        // The row is saved before the block is restored, because the earlier deletion took the
        // block away with the old row. When the save fails, restoring the block is not tried.
        if (!persistence.positionService().saveTaskPosition(id, *columnId, position, *laneId))
            state.failure = QStringLiteral("The new position of a task could not be saved");
        else if (const auto block = state.blocks.constFind(id); block != state.blocks.cend())
            if (!persistence.blockService().setTaskBlocked(id, true, *block))
                state.failure = QStringLiteral("The block of a task could not be kept");
        ++repositioned;
        debug(QStringLiteral("Reprocessed task %1 ('%2') -> column: %3, swimlane: %4")
                  .arg(id, task->name(), uuidText(*columnId), uuidText(*laneId)));
    }
    info(QStringLiteral("Reprocessing complete for source: %1 - repositioned: %2, skipped completed: %3")
             .arg(logging::argText(taskSource), logging::argText(repositioned), logging::argText(skipped)));
}

// The task has no say: the first column of type queue wins, otherwise the first column of the
// board. Only a board without columns gives nothing.
std::optional<QUuid> BoardState::determineColumnForTask(const WorkItem& /*task*/) const {
    const QList<Column>& board = columns();
    for (const Column& column : board)
        if (column.type == ColumnType::queue) return column.id;
    if (!board.isEmpty()) return board.first().id;
    return std::nullopt;
}

// Finds the default lane by its stable id and passes it to the overload that takes a lane id along
// with the task and the folders. Without a default lane the first lane is used, whatever the task
// or hierarchy, and a board with no lanes gives nothing.
std::optional<QUuid> BoardState::determineSwimlaneForTask(const WorkItem& task, const FolderHierarchy& hierarchy) {
    const QList<SwimLane>& lanes = swimLanes();
    for (const SwimLane& lane : lanes)
        if (lane.stableId == SwimLaneManager::defaultStableId())
            return determineSwimlaneForTask(task, hierarchy, lane.id);
    if (!lanes.isEmpty()) return lanes.first().id;
    return std::nullopt;
}
