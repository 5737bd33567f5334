#pragma once

#include "core/persistence/PersistenceOperation.h"
#include "core/services/Loggable.h"

#include <memory>

class BackgroundSaveIndicator;
class PersistenceManager;

// Writes batches of card places in the background, one batch at a time in
// the order they were handed in, each in its own transaction. Every batch
// raises the save indicator when enqueued and lowers it once written; the
// drain lowers it once more when the queue runs dry.
//
// enqueue() may be called from any thread and returns at once. The pending
// batches are written before the database closes at quit.
class PersistenceQueue : public Loggable<PersistenceQueue> {
public:
    // Null manager or indicator: the shared ones.
    explicit PersistenceQueue(PersistenceManager* manager = nullptr, BackgroundSaveIndicator* indicator = nullptr);
    ~PersistenceQueue();

    PersistenceQueue(const PersistenceQueue&) = delete;
    PersistenceQueue& operator=(const PersistenceQueue&) = delete;

    void enqueue(PersistenceOperation operation);

    bool isProcessing() const;
    int pendingCount() const;
    // Blocks until every batch handed in so far is written (never call it
    // from the database executor).
    void waitUntilIdle() const;

    // Waits until every queue made for `manager` (null: every queue) has
    // written what it was handed, including queues already destroyed; the
    // manager calls it before it closes.
    static void waitForAllQueues(PersistenceManager* manager = nullptr);

    // Shared with the executor work, which may outlive the queue.
    struct State;

private:
    static void scheduleNextBatch(const std::shared_ptr<State>& state);
    static void writeNextBatch(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};
