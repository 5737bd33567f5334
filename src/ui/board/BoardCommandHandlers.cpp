/*
 * Carries out the board's commands, which arrive as notifications. The constructor ties each name
 * to a method through listen(), which drops a notice while the board is hidden and, for commands
 * marked as per-task, while the placeholder is shown. Card commands start from the one selected
 * task; those that move it also look up its column and lane and check the target before touching
 * the board. After a move the view is refreshed first and the keyboard is then put back on the
 * card, while an announcer hold spans these steps. Card commands that cannot go ahead write a log
 * line and change nothing.
 */
#include "ui/board/BoardCommandHandlers.h"

#include "core/services/Preferences.h"
#include "platform/Announcer.h"

#include "core/app/SoundManager.h"
#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/FilterManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/board/TaskBlockingManager.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"
#include "core/services/ToastManager.h"
#include "platform/ContextContinuation.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/board/BoardNavigator.h"
#include "ui/board/KanbanBoard.h"
#include "ui/common/TaskFlagAction.h"
#include "ui/editors/SwimLaneHeaderView.h"

#include <QPointer>

// The view is the QObject parent and so deletes this object. The second argument of each listen()
// call says whether the command also needs the lanes on screen, beyond the board being visible.
BoardCommandHandlers::BoardCommandHandlers(KanbanBoard& view)
    : QObject(&view), m_view(view), m_board(view.board()) {
    using H = BoardCommandHandlers;
    // Whole-board commands.
    listen(NotificationNames::zoomInRequested, false, &H::onZoomIn);
    listen(NotificationNames::zoomOutRequested, false, &H::onZoomOut);
    listen(NotificationNames::resetZoomRequested, false, &H::onResetZoom);
    listen(NotificationNames::columnsUpdated, false, &H::onSettingsChange);
    listen(NotificationNames::swimlanesUpdated, false, &H::onSettingsChange);
    listen(NotificationNames::boardStateChanged, false, &H::onSettingsChange);
    listen(NotificationNames::tagFilterUpdated, false, &H::onTagFilterUpdated);
    listen(NotificationNames::toggleTagSidebarRequested, false, &H::onToggleTagSidebar);
    listen(NotificationNames::clearTagFiltersRequested, false, &H::onClearTagFilters);
    listen(NotificationNames::toggleFlaggedFilterRequested, false, &H::onToggleFlaggedFilter);
    // Commands about the selected card.
    listen(NotificationNames::toggleTaskBlockedRequested, true, &H::onToggleBlocked);
    // Reports a change that has already happened and only refreshes the view, so unlike the toggle
    // above it is not held back by the placeholder.
    listen(NotificationNames::taskBlockingStatusChanged, false, &H::onBlockingChanged);
    listen(NotificationNames::toggleTaskFlagRequested, true, &H::onToggleFlag);
    listen(NotificationNames::moveTaskUpRequested, true, &H::onMoveUp);
    listen(NotificationNames::moveTaskDownRequested, true, &H::onMoveDown);
    listen(NotificationNames::moveTaskToNextColumnRequested, true, &H::onNextColumn);
    listen(NotificationNames::moveTaskToPreviousColumnRequested, true, &H::onPreviousColumn);
    listen(NotificationNames::moveTaskToPreviousSwimLaneRequested, true, &H::onPreviousLane);
    listen(NotificationNames::moveTaskToNextSwimLaneRequested, true, &H::onNextLane);
    listen(NotificationNames::taskFocusChanged, false, &H::onTaskFocusChanged);
    listen(NotificationNames::toggleSwimLaneExpansionRequested, false, &H::onLaneExpansion);
    listen(NotificationNames::cmdShiftEnterToCompleteRequested, true, &H::onCompleteShortcut);
    // The re-check after a move runs once, in the main window's listener,
    // comparing the count before the move with the count after it; here only
    // the alert is shown.
    listen(NotificationNames::wipThresholdChanged, false, &H::onWipThresholdChanged);
    listen(NotificationNames::showColumnManagementRequested, false, &H::onShowColumnManagement);
    listen(NotificationNames::showSwimLaneManagementRequested, false, &H::onShowSwimLaneManagement);
}

// The registered callbacks capture this, so they have to be removed before the object goes; a
// later notice would otherwise call into a destroyed object. The argument matches the observer
// that listen() registers.
BoardCommandHandlers::~BoardCommandHandlers() { NotificationCenter::defaultCenter().removeObservers(this); }

void BoardCommandHandlers::listen(const QString& name, bool perTask,
                                  void (BoardCommandHandlers::*handler)(const Notification&)) {
    // Visibility is tested when a notice arrives, not when it is registered, so the same
    // registration serves the board through hiding and showing. A notice that is dropped here is
    // not kept for later.
    NotificationCenter::defaultCenter().addObserver(name, this, [this, perTask, handler](const Notification& n) {
        if (!boardShown() || (perTask && !lanesShown()))
            return;
        (this->*handler)(n);
    });
}

bool BoardCommandHandlers::boardShown() const { return m_view.isVisible(); }

bool BoardCommandHandlers::lanesShown() const { return !m_view.isShowingPlaceholder(); }

std::optional<QString> BoardCommandHandlers::singleSelection(const QString& prefix) const {
    const QSet<QString>& selected = m_board.selectionManager().selectedTaskIds();
    // No selection and several selected tasks are turned down alike; the warning gives the count
    // after the caller's prefix.
    if (selected.size() != 1) {
        warning(prefix + QString::number(selected.size()) + QStringLiteral(" tasks selected, need exactly 1"));
        return std::nullopt;
    }
    // The size check above guarantees one element, so cbegin() may be dereferenced.
    return *selected.cbegin();
}

// Logs the failure itself, so callers only have to test for null and return.
WorkItemPtr BoardCommandHandlers::taskOrError(const QString& id, const QString& logPrefix) const {
    const WorkItemPtr task = m_board.task(id);
    if (!task)
        error(logPrefix + QStringLiteral("Cannot find task with ID: ") + id);
    return task;
}

std::optional<BoardCommandHandlers::SelectedPlace>
BoardCommandHandlers::selectedPlace(const QString& selectionPrefix, const QString& logPrefix) const {
    const auto id = singleSelection(selectionPrefix);
    if (!id)
        return std::nullopt;
    const auto place = m_board.findTaskLocation(*id);
    if (!place) {
        error(logPrefix + QStringLiteral("Cannot find task with ID: ") + *id);
        return std::nullopt;
    }
    // The location holds the column first and the lane second. Callers unpack the result as id,
    // column, lane, so the order of the fields matters.
    return SelectedPlace{*id, place->first, place->second};
}

void BoardCommandHandlers::moveAndKeepKeyboard(const WorkItemPtr& task, const QUuid& columnId, const QUuid& laneId,
                                               std::optional<qint64> position) {
    // The board gives the move's feedback (sound and words, one of each per
    // action) and writes a completion back; its words reach the screen
    // reader where the keyboard lands.
    const Announcer::DeliveryHold hold;
    m_board.moveTask(task, columnId, laneId, position);
    // The refresh has to sit between the move and the keyboard step, so that the view shows the
    // card in its new place before the keyboard is sent there. The hold declared above lasts until
    // the function returns and so covers all three calls.
    m_view.refresh();
    m_view.keepKeyboardWithMovedCard(task->id());
}

// ---- zoom, refresh, tags and filters

void BoardCommandHandlers::onZoomIn(const Notification&) { m_board.zoomIn(); }
void BoardCommandHandlers::onZoomOut(const Notification&) { m_board.zoomOut(); }
void BoardCommandHandlers::onResetZoom(const Notification&) { m_board.resetZoom(); }

void BoardCommandHandlers::onSettingsChange(const Notification& n) {
    // Only a notice whose object is the fromSettings text leads to a refresh; one without an
    // object, or with another text, is passed over.
    if (n.object.typeId() == QMetaType::QString && n.object.toString() == NotificationNames::fromSettings)
        m_view.refresh();
}

void BoardCommandHandlers::onTagFilterUpdated(const Notification&) { m_view.refresh(); }

void BoardCommandHandlers::onToggleTagSidebar(const Notification&) {
    // The toggle's "tag filter updated" notice has refreshed the view; the
    // board's flag then moves the sidebar.
    m_board.filterManager().toggleTagSidebar();
    // The state is read back from the filter manager instead of being flipped separately, so the
    // two flags cannot drift apart.
    m_board.setTagSidebarVisible(m_board.filterManager().isTagSidebarVisible());
}

void BoardCommandHandlers::onClearTagFilters(const Notification&) { m_board.filterManager().clearTagFilters(); }

void BoardCommandHandlers::onToggleFlaggedFilter(const Notification&) {
    // Its "tag filter updated" notice refreshes the view.
    m_board.filterManager().toggleFlaggedFilter();
}

// ---- focus

void BoardCommandHandlers::onTaskFocusChanged(const Notification& n) {
    // A notice without a string object leaves the focused task as it was.
    if (n.object.typeId() == QMetaType::QString)
        m_view.navigator().setFocusedTaskId(n.object.toString());
}

// ---- blocking and flags

void BoardCommandHandlers::handleToggleTaskBlock() {
    const auto id = singleSelection(QStringLiteral("Cannot toggle task blocked status: "));
    if (!id)
        return;
    const WorkItemPtr task = taskOrError(*id);
    if (!task)
        return;
    // Only blocking is barred for a completed task. One that is both completed and blocked passes
    // this test, so it can still be unblocked.
    if (!task->isBlocked() && task->isComplete()) {
        warning(QStringLiteral("Cannot block a completed task: ") + *id);
        ToastManager::shared().show(QStringLiteral("Cannot block a completed task"), ToastManager::ToastStyle::error);
        return;
    }
    if (TaskBlockingManager::shared().toggleBlockedStatus(*task)) {
        // The word follows the flag as the service left it.
        const WorkItemPtr after = m_board.task(*id);
        // If the board no longer finds the task, the word comes from the pointer fetched before
        // the toggle.
        const bool blocked = (after ? after : task)->isBlocked();
        const QString word = blocked ? QStringLiteral("blocked") : QStringLiteral("unblocked");
        SoundManager::shared().playSound(SoundManager::SoundType::columnMove, QStringLiteral("Task ") + word);
        m_view.refresh();
        info(QStringLiteral("Successfully %1 task %2").arg(word, *id));
    } else {
        ToastManager::shared().show(QStringLiteral("Unable to change blocked status on task"),
                                    ToastManager::ToastStyle::error);
        error(QStringLiteral("Failed to toggle blocked status for task ") + *id);
    }
}

void BoardCommandHandlers::onBlockingChanged(const Notification&) { m_view.refresh(); }

void BoardCommandHandlers::handleToggleTaskFlag() {
    const auto id = singleSelection(QStringLiteral("Cannot toggle task flag: "));
    if (!id)
        return;
    const WorkItemPtr task = taskOrError(*id);
    if (!task)
        return;
    // The flag goes through the task's own source, as the card's menu does;
    // the outcome arrives later, also after the board screen has gone.
    const QString taskId = *id;
    // Noted before the toggle starts, because the task's own flag may have changed by the time the
    // outcome arrives; the words spoken and logged below come from this copy.
    const bool flagging = !task->isFlagged();
    // Becomes null when the view is destroyed, which the continuation tests before refreshing.
    QPointer<KanbanBoard> view(&m_view);
    using O = SourceWrite::Outcome;
    // The continuation is tied to the board and does not capture this, since this object goes with
    // the view. Sound and log therefore still work when the outcome arrives after the screen has
    // closed.
    thenIn(TaskFlagAction::toggle(m_board, task, &m_board), &m_board, [view, taskId, flagging](O outcome) {
        // The outcomes that did not write the flag return from inside the switch, so the refresh,
        // sound and success line below belong to a written flag alone.
        switch (outcome) {
        case O::written: break;
        case O::declined: warning(QStringLiteral("Task type does not support flagging: ") + taskId); return;
        case O::noSource: error(QStringLiteral("No task manager available for task ") + taskId); return;
        case O::failed: error(QStringLiteral("Error toggling flag for task ") + taskId); return;
        case O::refused:
        case O::boardFailed: error(QStringLiteral("Failed to toggle flag for task ") + taskId); return;
        }
        const QString word = flagging ? QStringLiteral("flagged") : QStringLiteral("unflagged");
        if (view)
            view->refresh();
        SoundManager::shared().playSound(SoundManager::SoundType::columnMove, QStringLiteral("Task ") + word);
        info(QStringLiteral("Successfully %1 task %2").arg(word, taskId));
    });
}

// ---- movement

void BoardCommandHandlers::handleMoveTaskVertically(bool up) {
    const QString prefix = QStringLiteral("handleMoveTaskVertically: ");
    const auto place = selectedPlace(prefix + QStringLiteral("Cannot move task vertically: "), prefix);
    if (!place)
        return;
    const auto& [id, columnId, laneId] = *place;
    // Held in a local variable because the iterator below points into it; calling constFind() on
    // the temporary would leave the iterator dangling.
    const BoardState::TasksBySwimLane lanes = m_board.tasksBySwimLane();
    const auto lane = lanes.constFind(laneId);
    if (lane == lanes.cend() || !lane->contains(columnId)) {
        error(prefix + QStringLiteral("No tasks found in column %1 and swimlane %2")
                           .arg(uuidText(columnId), uuidText(laneId)));
        return;
    }
    const QList<WorkItemPtr> cell = lane->value(columnId);
    qsizetype index = -1;
    // A null entry is passed over but still takes up an index, so the result is the position in
    // the whole list.
    for (qsizetype i = 0; i < cell.size(); ++i)
        if (cell.at(i) && cell.at(i)->id() == id) {
            index = i;
            break;
        }
    if (index < 0) {
        error(prefix + QStringLiteral("Task not found in its expected location"));
        return;
    }
    if (up && index == 0) {
        info(prefix + QStringLiteral("Task at first position can't move up"));
        return;
    }
    if (!up && index == cell.size() - 1) {
        info(prefix + QStringLiteral("Task at last position can't move down"));
        return;
    }
    // This is the index the card should have after the move: from 2 in a cell of four it is 1
    // going up and 3 going down. The two edge checks above keep it between 0 and size - 1.
    const qsizetype target = up ? index - 1 : index + 1;
    const WorkItemPtr task = taskOrError(id, prefix);
    if (!task)
        return;
    QVariantMap payload;
    payload.insert(QStringLiteral("task"), QVariant::fromValue(task));
    payload.insert(QStringLiteral("columnId"), columnId);
    payload.insert(QStringLiteral("swimLaneId"), laneId);
    // Cast so that the variant holds the same integer type on every platform, whatever the width
    // of qsizetype.
    payload.insert(QStringLiteral("position"), qint64(target));
    // The move's words reach the screen reader where the keyboard lands.
    const Announcer::DeliveryHold hold;
    // The test that follows reads the board straight after this call, so the move must be finished
    // when post() returns. If it were delivered later, a good move would be taken for an ignored
    // one and get neither sound nor refresh.
    NotificationCenter::defaultCenter().post(NotificationNames::taskDirectMoveRequested, payload);
    // The board drops a direct move while it is still settling an earlier
    // change; only a move that happened is heard.
    if (m_board.cellTaskIds(columnId, laneId).indexOf(id) != target) {
        info(prefix + QStringLiteral("Board ignored the move of task %1; nothing moved").arg(id));
        return;
    }
    SoundManager::shared().playSound(SoundManager::SoundType::columnMove,
                                     QStringLiteral("Moved task ") +
                                         (up ? QStringLiteral("up") : QStringLiteral("down")) +
                                         QStringLiteral(" in column"));
    m_view.refresh();
    m_view.keepKeyboardWithMovedCard(id);
    info(prefix + QStringLiteral("Moved task %1 from position %2 to %3 in column %4")
                      .arg(id, QString::number(index), QString::number(target), uuidText(columnId)));
}

void BoardCommandHandlers::handleMoveTaskHorizontally(bool right) { moveToNeighbour(false, right); }

void BoardCommandHandlers::handleMoveTaskBetweenSwimLanes(bool down) { moveToNeighbour(true, down); }

// Shared by column and lane moves: acrossLanes picks the list of ids to walk, and onward picks the
// next entry over the previous one. Both lists keep their manager's order, so a neighbour here is
// a neighbour in that order.
void BoardCommandHandlers::moveToNeighbour(bool acrossLanes, bool onward) {
    const auto place = selectedPlace(acrossLanes ? QStringLiteral("Cannot move task between swimlanes: ")
                                                 : QStringLiteral("Cannot move task horizontally: "));
    if (!place)
        return;
    const auto& [id, columnId, laneId] = *place;
    QList<QUuid> order;
    if (acrossLanes)
        for (const SwimLane& lane : m_board.swimLaneManager().swimLanes()) order.append(lane.id);
    else
        for (const Column& column : m_board.columnManager().columns()) order.append(column.id);
    const QUuid from = acrossLanes ? laneId : columnId;
    // Gives -1 when the id is not in the list, which the test below catches before any arithmetic
    // is done with it.
    const qsizetype current = order.indexOf(from);
    if ((!acrossLanes && !m_board.columnManager().findColumn(columnId)) || current < 0) {
        error((acrossLanes ? QStringLiteral("Cannot find swimlane with ID: ") : QStringLiteral("Cannot find column with ID: ")) +
              uuidText(from));
        return;
    }
    // Clamped to the list: with four entries, onward from 3 gives min(4, 3) = 3 and back from 0
    // gives max(-1, 0) = 0. A target equal to the current index therefore means that the card is
    // already at the edge.
    const qsizetype target =
        onward ? std::min<qsizetype>(current + 1, order.size() - 1) : std::max<qsizetype>(current - 1, 0);
    if (target == current) {
        // Indexed by the two flags, with false as 0 and true as 1: a lane move going back reads
        // edges[1][0], "topmost swimlane".
        static const char* const edges[2][2] = {{"leftmost column", "rightmost column"},
                                                {"topmost swimlane", "bottommost swimlane"}};
        info(QStringLiteral("Task already in %1, no change").arg(QLatin1String(edges[acrossLanes][onward])));
        return;
    }
    const WorkItemPtr task = taskOrError(id);
    if (!task)
        return;
    const QUuid to = order.at(target);
    // Only one coordinate changes: a lane move keeps the column, a column move keeps the lane. No
    // position is given in this call.
    moveAndKeepKeyboard(task, acrossLanes ? columnId : to, acrossLanes ? to : laneId);
    if (acrossLanes)
        info(QStringLiteral("Moved task %1 from swimlane %2 to swimlane %3").arg(id, uuidText(laneId), uuidText(to)));
}

// ---- lanes, completion shortcut, WIP alert

void BoardCommandHandlers::handleSwimLaneExpansion(const Notification& notification) {
    const QVariant object = notification.object;
    const int type = object.typeId();
    // Other types are refused before the conversion, because toLongLong() turns a missing object
    // into 0 and would toggle the first lane.
    if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt &&
        type != QMetaType::ULongLong)
        return;
    const qint64 index = object.toLongLong();
    const QList<SwimLane>& lanes = m_board.swimLaneManager().swimLanes();
    // The index counts from zero, so three lanes allow 0 to 2; with no lanes every index is turned
    // away.
    if (index < 0 || index >= lanes.size()) {
        warning(QStringLiteral("Invalid swimlane index: %1, valid range is 0-%2")
                    .arg(QString::number(index), QString::number(lanes.size() - 1)));
        return;
    }
    // Copied out of the list, so the log line after the toggle does not depend on the list staying
    // unchanged.
    const QUuid laneId = lanes.at(index).id;
    SwimLaneHeaderView::toggleExpanded(m_board, laneId);
    debug(QStringLiteral("Toggled swimlane at index %1 (id: %2) via keyboard shortcut")
              .arg(QString::number(index), uuidText(laneId)));
}

void BoardCommandHandlers::handleCmdShiftEnterToComplete() {
    const auto stored = UserDefaults::standard().objectForKey(Preferences::enableCmdShiftEnterToComplete.name());
    // The shortcut is off only when a boolean false is stored. A missing value, or one of another
    // type, leaves it on.
    if (stored && stored->typeId() == QMetaType::Bool && !stored->toBool()) {
        debug(QStringLiteral("Ctrl+Shift+Enter to complete is disabled in preferences"));
        return;
    }
    const auto place = selectedPlace(QStringLiteral("Cannot complete task with ctrl+shift+enter: "));
    if (!place)
        return;
    std::optional<Column> done;
    // With several completed columns, the first in the manager's order is taken.
    for (const Column& column : m_board.columnManager().columns())
        if (column.type == ColumnType::completed) {
            done = column;
            break;
        }
    if (!done) {
        warning(QStringLiteral("No completed column found, cannot move task to done"));
        return;
    }
    // The move below keeps the card's lane and asks for position 0, the top of the cell. A card
    // already in that column is not treated apart; it is sent to position 0 too.
    const WorkItemPtr task = taskOrError(place->id);
    if (!task)
        return;
    // The board's own completion sound and "Task marked complete" are the
    // one feedback of this action.
    moveAndKeepKeyboard(task, done->id, place->laneId, 0);
    info(QStringLiteral("Moved task %1 to Done column %2 via ctrl+shift+enter").arg(place->id, uuidText(done->id)));
}

void BoardCommandHandlers::onWipThresholdChanged(const Notification& n) {
    // A missing key gives an invalid variant, whose type is not Bool, so such a notice counts as
    // within the limit and shows no alert.
    const QVariant over = n.userInfo.value(QStringLiteral("isOverLimit"));
    if (over.typeId() != QMetaType::Bool || !over.toBool())
        return;
    playWIPAlertFeedback();
}

void BoardCommandHandlers::playWIPAlertFeedback() {
    // The toast service replaces a showing toast and restarts its timer.
    ToastManager::shared().show(wipAlertMessage(), ToastManager::ToastStyle::warning, 3.0, true, false);
    warning(QStringLiteral("WIP limit exceeded - notification displayed"));
}

void BoardCommandHandlers::onShowColumnManagement(const Notification&) { m_view.showColumnManagement(); }

void BoardCommandHandlers::onShowSwimLaneManagement(const Notification&) { m_view.showSwimLaneManagement(); }
