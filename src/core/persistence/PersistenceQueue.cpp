#include "core/persistence/PersistenceQueue.h"

#include "core/services/ToastManager.h"
#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/PersistenceManager.h"
#include "core/model/Column.h"
#include "core/model/SwimLane.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct PersistenceQueue::State {
    PersistenceManager* manager = nullptr;
    // Set once `manager` is destroyed (under registryMutex): a queue may
    // outlive its manager, and its pointer must not be followed then, nor
    // match a new manager made at the same address.
    bool managerGone = false;
    QPointer<BackgroundSaveIndicator> indicator;
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    int waiting = 0;     // handed to the executor, not begun
    int unfinished = 0;  // handed to the executor, not yet written
    RetryPolicy retry;
    // Places of batches that failed for good, oldest first, one per card.
    QList<TaskPositionUpdate> held;
    // The held cards the user moved; a card no longer held is not one.
    QSet<QString> heldMoved;
    // Batches handed to the executor and neither written nor held yet, in
    // the order they were handed in.
    struct Queued {
        quint64 serial = 0;
        QList<TaskPositionUpdate> places;
        QSet<QString> moved;
    };
    QList<Queued> queued;
    quint64 lastSerial = 0;
    bool userTold = false;

    PersistenceManager& db() const { return manager ? *manager : PersistenceManager::shared(); }
};

namespace {

// Never destroyed: an exit() from inside a library runs the static
// destructors, the shared database's among them, which waits for every queue.
std::mutex registryMutex;
std::vector<std::weak_ptr<PersistenceQueue::State>>& registry() {
    static auto* const states = new std::vector<std::weak_ptr<PersistenceQueue::State>>;
    return *states;
}

std::mutex reporterMutex;
PersistenceQueue::FailureReporter& queueFailureReporter() {
    static auto* const reporter = new PersistenceQueue::FailureReporter;
    return *reporter;
}

// Held places are written ahead of the next batch (the next move of a card),
// by the full save of the next reload, and at quit.
const QString failureMessage = QStringLiteral(
    "Could not save where some cards were moved. They stay where you put them, and saving is tried again with "
    "your next move and when Brevant quits.");
// The same when the disk is full, which only the user can change.
const QString diskFullMessage = QStringLiteral(
    "Could not save where some cards were moved: the disk that holds the board database is full. They stay where "
    "you put them; make room on that disk, and saving is tried again with your next move and when Brevant quits.");

void onMainThread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// Indicator calls happen on the main thread, each in a task of its own.
void notifyIndicator(QPointer<BackgroundSaveIndicator> indicator, bool start) {
    if (!indicator) return;
    onMainThread([indicator, start] {
        if (!indicator) return;
        if (start)
            indicator->startSave();
        else
            indicator->endSave();
    });
}

void reportFailure(const QString& message, double duration = ToastManager::defaultDuration) {
    onMainThread([message, duration] {
        PersistenceQueue::FailureReporter reporter;
        {
            std::lock_guard lock(reporterMutex);
            reporter = queueFailureReporter();
        }
        if (reporter) {
            reporter(message);
            return;
        }
        ToastManager::shared().show(message, ToastManager::ToastStyle::error, duration);
    });
}

// A database that cannot be written at all is told once, with its reason,
// until dismissed: trying again would not help.
void reportFailureOf(PersistenceManager& manager) {
    if (manager.openProblem()) {
        if (const std::optional<QString> notice = manager.unsavedChangesNoticeOnce())
            reportFailure(*notice, ToastManager::untilDismissed);
        return;
    }
    reportFailure(manager.lastFailure() == SQLITE_FULL ? diskFullMessage : failureMessage);
}

template <typename Rows>
bool writeWithRetries(PersistenceManager& manager, const Rows& entries, const PersistenceQueue::RetryPolicy& retry) {
    // A file that can only be read, or not opened, does not change by
    // waiting, and a quit that gives up on a lock tries once.
    const int attempts = manager.openProblem() || manager.isGivingUpOnLocks() ? 1 : std::max(1, retry.attempts);
    int backoff = std::max(0, retry.firstBackoffMs);
    for (int attempt = 1;; ++attempt) {
        if (manager.batchSaveTaskPositions(entries)) return true;
        if (attempt >= attempts || manager.isGivingUpOnLocks()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(backoff));
        backoff *= 2;
    }
}


// Later places of a card replace its earlier ones; a card the user moved
// stays one while it is held, whatever renumbers it meanwhile.
void holdEntries(PersistenceQueue::State& state, const PersistenceOperation& operation, const QSet<QString>& moved) {
    QSet<QString> stillHeld;
    for (const TaskPositionUpdate& h : std::as_const(state.held))
        if (state.heldMoved.contains(h.taskId)) stillHeld.insert(h.taskId);
    state.heldMoved = std::move(stillHeld);
    for (const TaskPositionUpdate& entry : operation.taskPositionUpdates) {
        state.held.removeIf([&](const TaskPositionUpdate& h) { return h.taskId == entry.taskId; });
        state.held.append(entry);
        if (moved.contains(entry.taskId)) state.heldMoved.insert(entry.taskId);
    }
}

}  // namespace

QList<TaskPositionUpdate> PersistenceQueue::withoutRemovedCells(PersistenceManager& manager,
                                                                QList<TaskPositionUpdate> held) {
    const auto columns = manager.loadBoardConfiguration();
    const auto lanes = manager.loadSwimLaneConfiguration();
    QSet<QUuid> columnIds;
    QSet<QUuid> laneIds;
    const bool knowColumns = !columns.failed() && columns.value().has_value();
    const bool knowLanes = !lanes.failed() && lanes.value().has_value();
    if (knowColumns)
        for (const Column& column : *columns.value()) columnIds.insert(column.id);
    if (knowLanes)
        for (const SwimLane& lane : *lanes.value()) laneIds.insert(lane.id);
    held.removeIf([&](const TaskPositionUpdate& h) {
        return (knowColumns && !columnIds.contains(h.columnId)) ||
               (knowLanes && h.swimLaneId && !laneIds.contains(*h.swimLaneId));
    });
    return held;
}


PersistenceQueue::PersistenceQueue(PersistenceManager* manager, BackgroundSaveIndicator* indicator)
    : m_state(std::make_shared<State>()) {
    m_state->manager = manager;
    m_state->indicator = indicator ? indicator : &BackgroundSaveIndicator::shared();
    std::lock_guard lock(registryMutex);
    auto& states = registry();
    std::erase_if(states, [](const auto& weak) { return weak.expired(); });
    states.push_back(m_state);
}

// Batches already handed in are still written: the work holds the state.
PersistenceQueue::~PersistenceQueue() = default;

void PersistenceQueue::setRetryPolicy(RetryPolicy policy) {
    std::lock_guard lock(m_state->mutex);
    m_state->retry = policy;
}

void PersistenceQueue::setFailureReporter(FailureReporter reporter) {
    std::lock_guard lock(reporterMutex);
    queueFailureReporter() = std::move(reporter);
}

bool PersistenceQueue::saveWithRetries(PersistenceManager& manager, const QList<PersistentTaskPosition>& rows) {
    const RetryPolicy retry;
    if (writeWithRetries(manager, rows, retry)) return true;
    error(QStringLiteral("Failed to save %1 task positions after %2 attempts")
              .arg(QString::number(rows.size()), QString::number(retry.attempts)));
    reportFailureOf(manager);
    return false;
}

void PersistenceQueue::enqueue(PersistenceOperation operation, QSet<QString> moved) {
    submit(m_state, std::move(operation), false, std::move(moved));
}

void PersistenceQueue::noteSent(const PersistenceOperation& operation) {
    for (const TaskPositionUpdate& place : operation.taskPositionUpdates) {
        const auto sent = m_sent.find(place.taskId);
        if (sent != m_sent.end()) {
            cutRunAt(place.taskId, *sent);
            *sent = {place.columnId, place.swimLaneId, place.position};
        } else {
            m_sent.insert(place.taskId, {place.columnId, place.swimLaneId, place.position});
        }
    }
}

void PersistenceQueue::forgetSent(const QString& taskId) {
    const auto sent = m_sent.constFind(taskId);
    if (sent == m_sent.cend()) return;
    cutRunAt(taskId, *sent);
    m_sent.erase(sent);
}

void PersistenceQueue::cutRunAt(const QString& taskId, const SentPlace& place) {
    // A card of a run was sent at its index times the run's gap, and only a
    // send or a forget changes that: its place as sent finds its index.
    if (!place.swimLaneId || m_runs.isEmpty()) return;
    const auto run = m_runs.find({place.columnId, *place.swimLaneId});
    if (run == m_runs.end() || run->gap <= 0 || place.position % run->gap != 0) return;
    const qint64 index = place.position / run->gap;
    if (index >= 0 && index < run->length && run->ids.at(index) == taskId) run->length = index;
}

void PersistenceQueue::noteSentRun(const QUuid& columnId, const QUuid& swimLaneId, const QStringList& ids,
                                   qsizetype length, qint64 gap) {
    if (length <= 0 || gap <= 0) {
        m_runs.remove({columnId, swimLaneId});
        return;
    }
    m_runs.insert({columnId, swimLaneId}, {ids, std::min(length, ids.size()), gap});
}

qsizetype PersistenceQueue::sentRunLength(const QUuid& columnId, const QUuid& swimLaneId,
                                          const QStringList& ids) const {
    const auto run = m_runs.constFind({columnId, swimLaneId});
    if (run == m_runs.cend()) return 0;
    const qsizetype n = std::min(run->length, ids.size());
    qsizetype i = 0;
    // The cell's list and the run share their strings while the card stays:
    // the same text is seen without reading it.
    while (i < n && (ids.at(i).constData() == run->ids.at(i).constData() || ids.at(i) == run->ids.at(i))) ++i;
    return i;
}

bool PersistenceQueue::sentAlready(const TaskPositionUpdate& place) const {
    const auto sent = m_sent.constFind(place.taskId);
    return sent != m_sent.cend() && sent->position == place.position && sent->columnId == place.columnId &&
           sent->swimLaneId == place.swimLaneId;
}

std::vector<std::shared_ptr<PersistenceQueue::State>> PersistenceQueue::statesOf(PersistenceManager& manager) {
    // A queue made without a manager writes to the shared one; asking for it
    // here must not make one.
    const bool isShared = PersistenceManager::existingShared() == &manager;
    std::vector<std::shared_ptr<State>> states;
    std::lock_guard lock(registryMutex);
    for (const auto& weak : registry()) {
        auto state = weak.lock();
        if (state && !state->managerGone && (state->manager ? state->manager == &manager : isShared))
            states.push_back(std::move(state));
    }
    return states;
}

void PersistenceQueue::dropHeldWhere(PersistenceManager& manager,
                                     const std::function<bool(const TaskPositionUpdate&)>& drop) {
    for (const auto& state : statesOf(manager)) {
        std::lock_guard lock(state->mutex);
        if (state->held.isEmpty()) continue;
        state->held.removeIf(drop);
        if (state->held.isEmpty()) state->userTold = false;
    }
}

void PersistenceQueue::supersedeHeld(PersistenceManager& manager, const QSet<QString>& taskIds,
                                     const std::optional<QUuid>& columnId) {
    dropHeldWhere(manager, [&](const TaskPositionUpdate& h) {
        return taskIds.contains(h.taskId) || (columnId && h.columnId == *columnId);
    });
}

void PersistenceQueue::dropHeldOfSource(PersistenceManager& manager,
                                        const std::function<bool(const QString& taskId)>& ofSource) {
    dropHeldWhere(manager, [&](const TaskPositionUpdate& h) { return ofSource(h.taskId); });
}

QHash<QString, TaskPositionUpdate> PersistenceQueue::unwrittenPlaces(PersistenceManager& manager) {
    QHash<QString, TaskPositionUpdate> places;
    for (const auto& state : statesOf(manager)) {
        std::lock_guard lock(state->mutex);
        // Held places are older than any batch still waiting.
        for (const TaskPositionUpdate& place : std::as_const(state->held)) places.insert(place.taskId, place);
        for (const State::Queued& batch : std::as_const(state->queued))
            for (const TaskPositionUpdate& place : batch.places) places.insert(place.taskId, place);
    }
    return places;
}

int PersistenceQueue::unwrittenMoveCount(PersistenceManager& manager) {
    QSet<QString> moved;
    for (const auto& state : statesOf(manager)) {
        std::lock_guard lock(state->mutex);
        for (const TaskPositionUpdate& place : std::as_const(state->held))
            if (state->heldMoved.contains(place.taskId)) moved.insert(place.taskId);
        for (const State::Queued& batch : std::as_const(state->queued)) moved.unite(batch.moved);
    }
    return int(moved.size());
}

void PersistenceQueue::submit(const std::shared_ptr<State>& state, PersistenceOperation operation, bool flush,
                              QSet<QString> moved) {
    {
        std::lock_guard lock(registryMutex);
        if (state->managerGone) {
            error(QStringLiteral("Database closed; %1 task positions not saved").arg(operation.taskPositionUpdates.size()));
            return;
        }
    }
    quint64 serial = 0;
    {
        std::lock_guard lock(state->mutex);
        ++state->waiting;
        ++state->unfinished;
        serial = ++state->lastSerial;
        if (!operation.taskPositionUpdates.isEmpty()) state->queued.append({serial, operation.taskPositionUpdates, std::move(moved)});
    }
    notifyIndicator(state->indicator, true);
    // The batch takes its place in the executor's queue now, behind the work
    // asked for before it and ahead of the work asked for after it.
    auto ran = std::make_shared<std::atomic_bool>(false);
    const qsizetype count = operation.taskPositionUpdates.size();
    const QFuture<void> accepted =
        state->db().dbQueue().async([state, operation = std::move(operation), serial, flush, ran] {
            ran->store(true);
            writeBatch(state, operation, serial, flush);
        });
    if (accepted.isFinished() && !ran->load()) {
        // The executor has shut down: nothing can be written any more.
        error(QStringLiteral("Database closed; %1 task positions not saved").arg(count));
        {
            std::lock_guard lock(state->mutex);
            --state->waiting;
            state->queued.removeIf([serial](const State::Queued& batch) { return batch.serial == serial; });
        }
        notifyIndicator(state->indicator, false);
        finishBatch(state);
    }
}

void PersistenceQueue::writeBatch(const std::shared_ptr<State>& state, const PersistenceOperation& operation,
                                  quint64 serial, bool flush) {
    const auto isThisBatch = [serial](const State::Queued& batch) { return batch.serial == serial; };
    QList<TaskPositionUpdate> held;
    RetryPolicy retry;
    {
        std::lock_guard lock(state->mutex);
        --state->waiting;
        held = state->held;
        retry = state->retry;
    }
    PersistenceManager& manager = state->db();

    // The user was told at start that no place is saved this session; the
    // batch is not a failure to report, nor one to keep for later.
    if (manager.storedPlacesHeld()) {
        warning(QStringLiteral("%1 task positions not saved: the board configuration could not be read at start")
                    .arg(operation.taskPositionUpdates.size()));
        {
            std::lock_guard lock(state->mutex);
            state->held.clear();
            state->queued.removeIf(isThisBatch);
            state->userTold = false;
        }
        notifyIndicator(state->indicator, false);
        finishBatch(state);
        return;
    }

    // Places that failed earlier go first, as they are older; once per batch
    // (retried only at quit, the last chance), so a batch that can never be
    // written does not hold up the ones after it.
    bool heldWritten = false;
    if (!held.isEmpty()) {
        const qsizetype before = held.size();
        const QList<TaskPositionUpdate> kept = withoutRemovedCells(manager, held);
        if (kept.size() != before) {
            info(QStringLiteral("Dropped %1 held task positions whose column or lane was deleted").arg(before - kept.size()));
            std::lock_guard lock(state->mutex);
            state->held.removeIf([&](const TaskPositionUpdate& h) {
                return std::any_of(held.cbegin(), held.cend(), [&](const TaskPositionUpdate& w) { return w == h; }) &&
                       !kept.contains(h);
            });
        }
        held = kept;
    }
    if (!held.isEmpty()) {
        heldWritten = flush ? writeWithRetries(manager, held, retry) : manager.batchSaveTaskPositions(held);
        if (heldWritten) info(QStringLiteral("Saved %1 task positions held from a failed write").arg(held.size()));
    }
    const QList<TaskPositionUpdate>& entries = operation.taskPositionUpdates;
    const bool written = (flush && entries.isEmpty()) || writeWithRetries(manager, entries, retry);

    bool tellUser = false;
    {
        std::lock_guard lock(state->mutex);
        QSet<QString> movedOfBatch;
        for (const State::Queued& batch : std::as_const(state->queued))
            if (batch.serial == serial) movedOfBatch = batch.moved;
        state->queued.removeIf(isThisBatch);
        if (heldWritten)
            state->held.removeIf([&](const TaskPositionUpdate& h) {
                return std::any_of(held.cbegin(), held.cend(), [&](const TaskPositionUpdate& w) { return w == h; });
            });
        if (written) {
            // A newer place of a card supersedes the one that failed.
            state->held.removeIf([&](const TaskPositionUpdate& h) {
                return std::any_of(entries.cbegin(), entries.cend(),
                                   [&](const TaskPositionUpdate& e) { return e.taskId == h.taskId; });
            });
        } else {
            holdEntries(*state, operation, movedOfBatch);
        }
        if (state->held.isEmpty()) {
            state->userTold = false;
        } else if (!state->userTold) {
            state->userTold = true;
            tellUser = true;
        }
    }
    if (!written)
        error(QStringLiteral("Failed to save %1 task positions after %2 attempts; kept for the next write")
                  .arg(QString::number(entries.size()), QString::number(std::max(1, retry.attempts))));
    if (tellUser) reportFailureOf(manager);

    notifyIndicator(state->indicator, false);
    finishBatch(state);
}

void PersistenceQueue::finishBatch(const std::shared_ptr<State>& state) {
    std::lock_guard lock(state->mutex);
    if (--state->unfinished > 0) return;
    state->idle.notify_all();
    // The queue ran dry: one more end, which leaves the count at zero.
    notifyIndicator(state->indicator, false);
}

bool PersistenceQueue::isProcessing() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->unfinished > 0;
}

int PersistenceQueue::pendingCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->waiting;
}

int PersistenceQueue::heldCount() const {
    std::lock_guard lock(m_state->mutex);
    return int(m_state->held.size());
}

void PersistenceQueue::waitUntilIdle() const {
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return m_state->unfinished == 0; });
}

void PersistenceQueue::waitForAllQueues(PersistenceManager* manager) {
    std::vector<std::shared_ptr<State>> live;
    {
        std::lock_guard lock(registryMutex);
        for (const auto& weak : registry()) {
            auto state = weak.lock();
            if (!state || state->managerGone) continue;
            if (!manager || state->manager == manager) live.push_back(state);
        }
    }
    const auto waitFor = [](const std::shared_ptr<State>& state) {
        std::unique_lock lock(state->mutex);
        state->idle.wait(lock, [&] { return state->unfinished == 0; });
    };
    for (const auto& state : live) {
        waitFor(state);
        bool hasHeld = false;
        {
            std::lock_guard lock(state->mutex);
            hasHeld = !state->held.isEmpty();
        }
        if (!hasHeld || state->db().dbQueue().isShutDown()) continue;
        submit(state, PersistenceOperation{}, true);
        waitFor(state);
    }
}

void PersistenceQueue::managerDestroyed(PersistenceManager* manager) {
    std::lock_guard lock(registryMutex);
    for (const auto& weak : registry())
        if (const auto state = weak.lock(); state && state->manager == manager) state->managerGone = true;
}

void PersistenceQueue::retryHeld(PersistenceManager& manager) {
    if (manager.dbQueue().isShutDown()) return;
    for (const auto& state : statesOf(manager)) {
        {
            std::lock_guard lock(state->mutex);
            if (state->held.isEmpty() || state->unfinished > 0) continue;
        }
        submit(state, PersistenceOperation{}, true);
    }
}
