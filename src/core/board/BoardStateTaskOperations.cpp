// Task operations: the board's notification handlers, selection and focus mode.

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/PriorityManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/UuidText.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/services/AppError.h"
#include "core/sources/PlainTextTaskManager.h"
#include "core/sources/ReloadableTaskSource.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/ContextContinuation.h"

#include <QPointer>

namespace {
// Handles the board's notifications about the priority filter, focus mode and newly added tasks,
// and changes the selection and the focused task. A new task travels from a forced reload of the
// plain text source, through a search for its id, to an import into a chosen column and lane, and
// then to a rebuild of the derived collections. Re-placing and importing are refused on a board
// that does not hold the user's tasks, and both run later, tied to the board as their context. The
// source to reload can be swapped through a provider kept in a function-local static.
BoardState::PlainTextSourceProvider& plainTextSourceProvider() {
    static BoardState::PlainTextSourceProvider provider;
    return provider;
}

// An installed provider decides alone, even when it answers null, and the caller then gives up.
// The factory's plain text manager serves just when no provider is set.
ReloadableTaskSource* plainTextSource() {
    if (const auto& provider = plainTextSourceProvider()) return provider();
    return &TaskManagerFactory::plainTextManager();
}
}  // namespace

// Replaces the provider for the whole process, not for one board, since it lives in a
// function-local static. Passing an empty function brings the factory's manager back.
void BoardState::setPlainTextSourceProvider(PlainTextSourceProvider provider) {
    plainTextSourceProvider() = std::move(provider);
}

// ---- notification handlers

void BoardState::handlePriorityFilterChangedNotification(const Notification& /*notification*/) {
    debug(QStringLiteral("Received priority filter change notification - refreshing task organization"));
    if (m_tasks.isEmpty()) return;
    // Only a board loaded with the user's tasks places them again: a board
    // that never held them would treat every other stored task as gone.
    if (!m_holdsUserTasks) {
        debug(QStringLiteral("Board holds none of the user's tasks; not re-placing"));
        return;
    }
    // On a later turn, with the tasks as they stand then; dropped with the board.
    // No load result comes with it: what a failed or unasked source still
    // owns stays spared.
    Scheduler::shared().schedule(0, this,
                                 [this] { organizeTasks(heldTasksForRePlacement(), {}, m_idsOfFailedSources, std::nullopt); });
}

void BoardState::handleToggleTaskFocusModeNotification(const Notification& /*notification*/) {
    debug(QStringLiteral("Received toggle task focus mode notification"));
    const QSet<QString>& selected = m_selectionManager->selectedTaskIds();
    if (selected.isEmpty()) {
        warning(QStringLiteral("No task selected for focus mode toggle"));
        return;
    }
    // QSet has no defined order, so with several tasks selected the one taken here is arbitrary.
    const QString taskId = *selected.cbegin();
    if (isTaskFocused(taskId))
        clearTaskFocus();
    else
        focusTask(taskId);
}

void BoardState::handleTaskAddedToBoardStateNotification(const Notification& notification) {
    info(QStringLiteral("🎯🎯🎯 RECEIVED TASK ADDED TO BOARD STATE NOTIFICATION 🎯🎯🎯"));
    // The object must carry the task id as a QString; a notification with another type is dropped
    // without a warning.
    if (notification.object.typeId() != QMetaType::QString) return;
    const QString taskId = notification.object.toString();
    info(QStringLiteral("🎯 Loading task: %1 from notification").arg(taskId));
    // A board that was never given the user's tasks (the settings window's,
    // the blocking service's) shows no cards; a task imported there would
    // make its next placement treat every other stored task as gone.
    if (!m_holdsUserTasks) {
        debug(QStringLiteral("Board holds none of the user's tasks; not importing ") + taskId);
        return;
    }

    // Null is possible when an installed provider returns it; the import is then dropped.
    ReloadableTaskSource* source = plainTextSource();
    if (!source) return;
    info(QStringLiteral("🎯 Got plain text manager: Plain Text"));
    info(QStringLiteral("🎯 Force reloading tasks from plain text manager"));
    // The continuation runs on this board's thread and is dropped with the board.
    thenIn(source->forceReloadTasks(), this, [this, taskId](QFuture<WorkItemList> reload) {
        WorkItemList reloaded;
        try {
            // result() rethrows whatever the reload failed with, so a failed load ends in the
            // catch below and the board stays as it was.
            reloaded = reload.result();
        } catch (...) {
            error(QStringLiteral("❌ Failed to load tasks from plain text manager: ") +
                  AppError::fromException(std::current_exception())->message());
            return;
        }
        info(QStringLiteral("🎯 Loaded %1 tasks from plain text manager (force reload)").arg(reloaded.size()));

        const auto found = std::find_if(reloaded.cbegin(), reloaded.cend(),
                                        [&](const WorkItemPtr& task) { return task && task->id() == taskId; });
        // The cast gives null for a task of another class, so the check below covers both an id
        // that was not found and one that belongs to a different kind of task.
        const auto plainTask = found == reloaded.cend() ? nullptr : std::dynamic_pointer_cast<PlainTextWorkItem>(*found);
        if (!plainTask) {
            warning(QStringLiteral("❌ Could not find task %1 in task manager").arg(taskId));
            return;
        }
        info(QStringLiteral("🎯 Found task %1 in task manager: %2").arg(taskId, plainTask->name()));

        const QList<Column>& board = columns();
        if (board.isEmpty()) {
            warning(QStringLiteral("❌ No columns available to add task"));
            return;
        }
        // The first queue column takes the new task; a board without one uses its first column,
        // whatever the type. With the columns active, queue, completed the second is chosen.
        auto column = std::find_if(board.begin(), board.end(), [](const Column& c) { return c.type == ColumnType::queue; });
        if (column == board.end()) column = board.begin();
        info(QStringLiteral("🎯 Using column: %1, ID: %2").arg(column->name, uuidText(column->id)));

        const QList<SwimLane>& lanes = swimLanes();
        if (lanes.isEmpty()) {
            warning(QStringLiteral("❌ No swimlanes available to add task"));
            return;
        }
        // The default lane is recognised by its stable id, with the board's first lane as the
        // fallback.
        auto lane = std::find_if(lanes.begin(), lanes.end(),
                                 [](const SwimLane& l) { return l.stableId == SwimLaneManager::defaultStableId(); });
        if (lane == lanes.end()) lane = lanes.begin();
        info(QStringLiteral("🎯 Using swimlane: %1, ID: %2").arg(lane->name, uuidText(lane->id)));

        // The stored place is looked up for the log alone; the column and lane handed to the
        // import do not depend on it.
        const QList<PersistentTaskPosition> stored = PersistenceManager::shared().positionService().loadAllPositions();
        const auto storedPlace = std::find_if(stored.cbegin(), stored.cend(),
                                              [&](const PersistentTaskPosition& p) { return p.id == taskId; });
        if (storedPlace != stored.cend())
            info(QStringLiteral("🎯 Found task position in persistence manager: %1 in column %2")
                     .arg(storedPlace->id, uuidText(storedPlace->columnId)));
        else
            warning(QStringLiteral("⚠️ Task position not found in persistence manager, will be created during import"));

        info(QStringLiteral("🎯 Importing plain text task to board state"));
        const int added = importPlainTextTasks({plainTask}, column->id, lane->id);
        info(QStringLiteral("🎯 Successfully added %1 tasks to board state").arg(added));

        // Runs on a later turn than the import, and even when the import added nothing: the
        // collections are marked stale first and then rebuilt.
        Scheduler::shared().schedule(0, this, [this] {
            info(QStringLiteral("🎯 Forcing UI update"));
            emit willChange();
            setNeedsRecalculation(true);
            rebuildDerivedCollections();
        });
    });
}

// ---- selection

void BoardState::removeFromSelection(const QStringList& taskIds) {
    for (const QString& id : taskIds) m_selectionManager->removeFromSelection(id);
    // The version goes up once for the whole list, even when the list is empty or holds ids that
    // were not selected.
    setSelectionVersion(m_selectionVersion + 1);
}

void BoardState::clearSelection() {
    m_selectionManager->clearSelectionOnReload();
    setSelectionVersion(m_selectionVersion + 1);
}

// Same effect as clearSelection, which already goes through the manager's reload variant and
// raises the version.
void BoardState::clearSelectionOnReload() { clearSelection(); }

// ---- focus mode

bool BoardState::isTaskFocused(const QString& taskId) const {
    // Both parts must agree: an id does not count while the mode is off, and an unset id equals no
    // string, not even an empty one.
    return m_isTaskFocusActive && m_focusedTaskId == taskId;
}

void BoardState::focusTask(const QString& taskId) {
    // Asking again for the focused task ends focus mode, so this method is a toggle. Focusing one
    // task twice leaves none focused; focusing a second task moves the focus there with the mode
    // still on.
    if (isTaskFocused(taskId)) {
        clearTaskFocus();
        return;
    }
    setIsTaskFocusActive(true);
    setFocusedTaskId(taskId);
    giveMoveFeedback(MoveSound::taskFocus, QStringLiteral("Task focus mode activated"));
    debug(QStringLiteral("Focused on task: ") + taskId);
}

void BoardState::clearTaskFocus() {
    // Without an active focus there is nothing to end, so a repeated call gives no sound or
    // message.
    if (!m_isTaskFocusActive) return;
    setIsTaskFocusActive(false);
    setFocusedTaskId(std::nullopt);
    giveMoveFeedback(MoveSound::taskFocus, QStringLiteral("Task focus mode exited"));
    debug(QStringLiteral("Cleared task focus"));
}
