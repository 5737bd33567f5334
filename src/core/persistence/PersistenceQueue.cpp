#include "core/persistence/PersistenceQueue.h"

#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/PersistenceManager.h"

#include <QCoreApplication>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

struct PersistenceQueue::State {
    PersistenceManager* manager = nullptr;
    QPointer<BackgroundSaveIndicator> indicator;
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    std::deque<PersistenceOperation> operations;
    bool processing = false;
};

namespace {

std::mutex registryMutex;
std::vector<std::weak_ptr<PersistenceQueue::State>>& registry() {
    static std::vector<std::weak_ptr<PersistenceQueue::State>> states;
    return states;
}

// Indicator calls happen on the main thread, each in a task of its own.
void onMainThread(QPointer<BackgroundSaveIndicator> indicator, bool start) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !indicator) return;
    QMetaObject::invokeMethod(
        app,
        [indicator, start] {
            if (!indicator) return;
            if (start)
                indicator->startSave();
            else
                indicator->endSave();
        },
        Qt::QueuedConnection);
}

}  // namespace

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

void PersistenceQueue::enqueue(PersistenceOperation operation) {
    bool startDrain = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->operations.push_back(std::move(operation));
        // Raised here, not when the drain begins, so there is only ever one drain.
        startDrain = !m_state->processing;
        m_state->processing = true;
    }
    onMainThread(m_state->indicator, true);
    if (startDrain) scheduleNextBatch(m_state);
}

void PersistenceQueue::scheduleNextBatch(const std::shared_ptr<State>& state) {
    PersistenceManager* manager = state->manager ? state->manager : &PersistenceManager::shared();
    if (manager->dbQueue().isShutDown()) {
        std::lock_guard lock(state->mutex);
        state->operations.clear();
        state->processing = false;
        state->idle.notify_all();
        return;
    }
    // One batch per executor job, so other database work can run between batches.
    manager->dbQueue().async([state] { writeNextBatch(state); });
}

void PersistenceQueue::writeNextBatch(const std::shared_ptr<State>& state) {
    PersistenceOperation operation;
    {
        std::lock_guard lock(state->mutex);
        if (state->operations.empty()) {
            state->processing = false;
            state->idle.notify_all();
            return;
        }
        operation = std::move(state->operations.front());
        state->operations.pop_front();
    }
    PersistenceManager* manager = state->manager ? state->manager : &PersistenceManager::shared();
    manager->batchSaveTaskPositions(operation.taskPositionUpdates);
    onMainThread(state->indicator, false);
    {
        std::lock_guard lock(state->mutex);
        if (state->operations.empty()) {
            state->processing = false;
            state->idle.notify_all();
            onMainThread(state->indicator, false);
            return;
        }
    }
    scheduleNextBatch(state);
}

bool PersistenceQueue::isProcessing() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->processing;
}

int PersistenceQueue::pendingCount() const {
    std::lock_guard lock(m_state->mutex);
    return int(m_state->operations.size());
}

void PersistenceQueue::waitUntilIdle() const {
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return !m_state->processing; });
}

void PersistenceQueue::waitForAllQueues(PersistenceManager* manager) {
    std::vector<std::shared_ptr<State>> live;
    {
        std::lock_guard lock(registryMutex);
        for (const auto& weak : registry()) {
            auto state = weak.lock();
            if (!state) continue;
            if (!manager || state->manager == manager) live.push_back(state);
        }
    }
    for (const auto& state : live) {
        std::unique_lock lock(state->mutex);
        state->idle.wait(lock, [&] { return !state->processing; });
    }
}
