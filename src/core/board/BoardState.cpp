/*
 * Builds and tears down the board model and publishes the changes of its fields. Construction
 * creates the managers around the shared persistence object, registers the observers, and only
 * then reads the zoom, places the tasks it was given and sets up the search. Afterwards outside
 * events enter through observe(), batches of card places leave through enqueueBatch(), and field
 * changes pass through setters that announce, store and signal in that order. Work delayed on the
 * shared scheduler must not outlive the board, so it is tied to a context object, a guarded
 * pointer or an id the destructor cancels.
 */
#include "core/board/BoardState.h"

#include "core/board/ColumnManager.h"
#include "core/board/DragDropManager.h"
#include "core/board/FilterManager.h"
#include "core/board/PriorityManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/board/MovingCard.h"
#include "core/board/WIPGaugeSettings.h"
#include "core/model/UuidText.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/services/NotificationNames.h"

#include <QPointer>

#include <QSet>

#include <algorithm>
#include <cmath>

BoardState::BoardState(const QList<WorkItemPtr>& tasks, QObject* parent) : QObject(parent) {
    // Loading, isolation and focus fields start at their member defaults.
    m_persistenceQueue = std::make_unique<PersistenceQueue>();
    m_selectionManager = new SelectionManager(this);
    m_selectionVersion = 0;
    m_filterManager = new FilterManager(this);
    m_dragDropManager = new DragDropManager(this);
    // The first use of the shared manager opens and migrates the database, so
    // the managers below read a current schema.
    PersistenceManager& persistence = PersistenceManager::shared();
    m_columnManager = new ColumnManager(persistence, this);
    m_swimLaneManager = new SwimLaneManager(persistence, this);
    // Folder routing decides lanes too: unreadable, it holds the stored places back as the lanes do.
    if (persistence.getAllFolderAssociations().failed()) persistence.holdStoredPlaces(QStringLiteral("folder associations"));
    m_id = QUuid::createUuid();
    m_priorityManager = new PriorityManager(persistence, this);
    m_wipGaugeSettings = new WIPGaugeSettings(this);

    // Observers start only once every manager exists, so no handler can meet a manager pointer
    // that is still null.
    registerObservers();
    trackWIPCounts();

    // The zoom and the sidebar flag are written straight to their fields: nobody can be connected
    // to the board's signals yet, so the setters would announce to no one. The stored zoom may lie
    // outside the range and is clamped first.
    m_zoomLevel = clampedZoom(persistence.loadAppConfiguration().zoomLevel);
    m_tagSidebarVisible = m_filterManager->isTagSidebarVisible();
    debug(QStringLiteral("Board initialized: %1 columns, %2 swimlanes")
              .arg(logging::argText(m_columnManager->columns().size()),
                   logging::argText(m_swimLaneManager->swimLanes().size())));

    // Views that watch only the board redraw when the columns change.
    connect(m_columnManager, &ColumnManager::willChange, this, &BoardState::willChange);

    // A board made with the user's tasks holds them as after a load.
    if (!tasks.isEmpty()) {
        // Set before organizeTasks(), so the placement run already finds a board that holds user
        // tasks.
        m_holdsUserTasks = true;
        organizeTasks(tasks);
    }

    configureBoardSearchPipeline();

    // Tells the lane WIP counters to read the new board once it has settled.
    QPointer<BoardState> self(this);
    // This call passes no context object, so the guarded pointer takes its place: it turns null
    // when the board is destroyed, and the post is then skipped.
    Scheduler::shared().schedule(500, [self] {
        if (!self) return;
        NotificationCenter::defaultCenter().post(swimLaneWIPCountsChanged(), QVariant::fromValue<QObject*>(self.data()));
    });
}

BoardState::~BoardState() {
    // Observers end with the board (registered with it as context); a pending
    // search evaluation is dropped with it by the scheduler.
    NotificationCenter::defaultCenter().removeObservers(this);
    cancelSearchEvaluation();
    // An id of 0 means that no query is waiting for its debounce.
    if (m_searchDebounceId) Scheduler::shared().cancel(m_searchDebounceId);
}

QString BoardState::debugDescription() const {
    return QStringLiteral("BoardState(id: %1, columns: %2, swimLanes: %3 items)")
        .arg(uuidText(m_id))
        .arg(m_columnManager->columns().size())
        .arg(m_swimLaneManager->swimLanes().size());
}

const QList<Column>& BoardState::columns() const { return m_columnManager->columns(); }
const QList<SwimLane>& BoardState::swimLanes() const { return m_swimLaneManager->swimLanes(); }

double BoardState::clampedZoom(double zoom) {
    // Every comparison with NaN is false, so it would slip through both limits below; it is
    // answered first. Otherwise 3.0 gives 2.0, 0.1 gives 0.5 and 1.2 stays as it is.
    if (std::isnan(zoom)) return 0.5;
    if (zoom > 2.0) zoom = 2.0;
    if (zoom < 0.5) zoom = 0.5;
    return zoom;
}

// Binds one notification name to a member function. The board is the observer's context, which is
// also the key the destructor uses to remove all of these registrations at once.
void BoardState::observe(const QString& name, void (BoardState::*handler)(const Notification&)) {
    NotificationCenter::defaultCenter().addObserver(name, this, [this, name, handler](const Notification& n) {
        emit notificationReceived(name);
        (this->*handler)(n);
    });
}

void BoardState::registerObservers() {
    observe(NotificationNames::boardStateChanged, &BoardState::handleSwimLaneChangedNotification);
    observe(NotificationNames::taskDirectMoveRequested, &BoardState::handleDirectTaskMoveNotification);
    observe(NotificationNames::columnsUpdated, &BoardState::handleColumnsUpdatedNotification);
    observe(NotificationNames::swimlanesUpdated, &BoardState::handleSwimlanesUpdatedNotification);
    observe(NotificationNames::eisenhowerPriorityUpdated, &BoardState::handlePriorityFilterChangedNotification);
    observe(NotificationNames::toggleTaskFocusModeRequested, &BoardState::handleToggleTaskFocusModeNotification);
    observe(NotificationNames::taskAddedToBoardState, &BoardState::handleTaskAddedToBoardStateNotification);
}

namespace {

// The card of the batch the user is moving, if one is.
QSet<QString> movedIn(const PersistenceOperation& operation) {
    // Empty while no card is being moved.
    const QString& moving = MovingCard::current();
    if (moving.isEmpty()) return {};
    const auto& places = operation.taskPositionUpdates;
    // A batch can be queued during a move without holding the moving card. With "a" moving, a
    // batch that places "b" and "c" gives an empty set, while one that places "a" and "b" gives
    // just "a".
    if (std::none_of(places.cbegin(), places.cend(), [&](const TaskPositionUpdate& p) { return p.taskId == moving; }))
        return {};
    return {moving};
}

}  // namespace

void BoardState::enqueueBatch(const PersistenceOperation& operation) {
    // The queue notes the batch on both paths, even when a sink takes it and nothing is enqueued.
    m_persistenceQueue->noteSent(operation);
    if (m_batchSink)
        m_batchSink(operation);
    else
        m_persistenceQueue->enqueue(operation, movedIn(operation));
}

// ---- published fields

void BoardState::setLoadingState(const BoardLoadingState& state) {
    // Emitted before the store, so a listener still reads the old state here and the new one on
    // the signal that follows. The setters below keep the same order, and none compares old with
    // new: setting an equal value signals again.
    emit willChange();
    m_loadingState = state;
    emit loadingStateChanged();
}

void BoardState::setLoadingProgress(double progress) {
    emit willChange();
    m_loadingProgress = progress;
    emit loadingProgressChanged(progress);
}

void BoardState::setLoadingStatusMessage(const QString& message) {
    emit willChange();
    m_loadingStatusMessage = message;
    emit loadingStatusMessageChanged(message);
}

// Takes the value as given: neither clamps it nor stores it in the configuration, so a caller with
// an unchecked number passes it through clampedZoom() first.
void BoardState::setZoomLevel(double zoom) {
    emit willChange();
    m_zoomLevel = zoom;
    emit zoomLevelChanged(zoom);
}

void BoardState::setIsSwimLaneIsolationActive(bool active) {
    emit willChange();
    m_isSwimLaneIsolationActive = active;
    emit isSwimLaneIsolationActiveChanged(active);
}

void BoardState::setIsolatedSwimLaneId(const std::optional<QUuid>& id) {
    emit willChange();
    m_isolatedSwimLaneId = id;
    emit isolatedSwimLaneIdChanged();
}

void BoardState::setIsTaskFocusActive(bool active) {
    emit willChange();
    m_isTaskFocusActive = active;
    emit isTaskFocusActiveChanged(active);
}

void BoardState::setFocusedTaskId(const std::optional<QString>& id) {
    emit willChange();
    m_focusedTaskId = id;
    emit focusedTaskIdChanged();
}

void BoardState::setSelectionVersion(int version) {
    emit willChange();
    m_selectionVersion = version;
    emit selectionVersionChanged(version);
}

void BoardState::setTagSidebarVisible(bool visible) {
    emit willChange();
    m_tagSidebarVisible = visible;
    emit tagSidebarVisibleChanged(visible);
}

void BoardState::setTaskOperationStatus(const QString& taskId, const TaskMoveStatus& status) {
    emit willChange();
    // Replaces any earlier status of the task. A task that returns to idle keeps an entry holding
    // idle; it is not removed from the map.
    m_taskOperationStatus.insert(taskId, status);
    emit taskOperationStatusChanged(taskId);
}

void BoardState::markTaskOperationSuccessful(const QString& taskId) {
    setTaskOperationStatus(taskId, TaskMoveStatus::success());
    // The board is the context, so the reset is dropped with it. The kind is checked when the
    // delay ends, not when it starts: a failure set 1 s after the success is still there at 1.5 s
    // and is left alone.
    Scheduler::shared().schedule(1500, this, [this, taskId] {
        if (m_taskOperationStatus.value(taskId).kind() == TaskMoveStatus::Case::success)
            setTaskOperationStatus(taskId, TaskMoveStatus::idle());
    });
}
