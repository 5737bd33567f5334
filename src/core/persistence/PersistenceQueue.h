#pragma once

#include "core/persistence/PersistenceOperation.h"
#include "core/persistence/PersistentTaskPosition.h"
#include "core/services/Loggable.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class BackgroundSaveIndicator;
class PersistenceManager;

// Writes batches of card places in the background, each in its own
// transaction. A batch joins the database executor's queue the moment it is
// enqueued, so it is written before any read or write of the board store
// asked for after it, and after everything asked for before it.
//
// Every batch raises the save indicator when enqueued and lowers it once
// written; the queue lowers it once more each time it runs dry.
//
// A batch that fails is retried a few times with a short back-off. When it
// still fails, the user is told (once until a later write succeeds) and its
// places are held: they are written ahead of the next batch, or at quit.
// Every later successful write of the same card, queued or direct, or the
// removal of its stored place (or of its source's places), supersedes a held
// place; a held place in a column or lane that no longer exists is dropped.
// Until a place is written, the board's reload takes it over the stored one
// (unwrittenPlaces()): the user's last move is the one that counts.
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

    // `moved` names the cards of the batch the user moved; the others only
    // make room for them.
    void enqueue(PersistenceOperation operation, QSet<QString> moved = {});

    // The place last sent for each card by the board that owns this queue
    // (also when a test takes its batches instead). A board storing a whole
    // cell again leaves out the rows already sent as they are: a move of one
    // card among thousands writes a handful of rows. The board forgets them
    // whenever the store is written another way (a load, a full save, a
    // source's reset). Main thread only, as the board.
    void noteSent(const PersistenceOperation& operation);
    bool sentAlready(const TaskPositionUpdate& place) const;
    void forgetSent(const QString& taskId);
    void forgetSent() {
        m_sent.clear();
        m_runs.clear();
    }
    // A cell's cards in order, each sent at its index times `gap` (the
    // first `length` of `ids`). Storing the cell again then looks only at
    // the cards after the part of the run that still stands: a card sent
    // elsewhere or forgotten since ends its run before it.
    void noteSentRun(const QUuid& columnId, const QUuid& swimLaneId, const QStringList& ids, qsizetype length,
                     qint64 gap);
    // How many of `ids`, from the first, stand in the cell's run as sent.
    qsizetype sentRunLength(const QUuid& columnId, const QUuid& swimLaneId, const QStringList& ids) const;
    // For a board whose cards' indices in their cells may have changed
    // without a place being sent (a task gone from the board).
    void forgetSentRuns() { m_runs.clear(); }

    bool isProcessing() const;
    // Batches handed in that have not begun to be written.
    int pendingCount() const;
    // Places of failed batches waiting for the next successful write.
    int heldCount() const;
    // Blocks until every batch handed in so far is written (never call it
    // from the database executor).
    void waitUntilIdle() const;

    // Waits until every queue made for `manager` (null: every queue) has
    // written what it was handed, including queues already destroyed, and
    // tries once more to write the places that failed; the manager calls it
    // before it closes.
    static void waitForAllQueues(PersistenceManager* manager = nullptr);
    // The manager calls it as it is destroyed, after waiting for its queues:
    // a queue that outlives it drops what it is handed from then on.
    static void managerDestroyed(PersistenceManager* manager);

    // Attempts per batch and the pause before the first retry (doubled for
    // each further one). Tests shorten them.
    struct RetryPolicy {
        int attempts = 3;
        int firstBackoffMs = 250;
    };
    void setRetryPolicy(RetryPolicy policy);

    // Writes whole position records (a board's full save) with the same
    // retries; when they still fail, logs and tells the user. Answers whether
    // they were written. Runs on the calling thread (the database executor).
    static bool saveWithRetries(PersistenceManager& manager, const QList<PersistentTaskPosition>& rows);

    // How a batch that failed for good reaches the user (on the main thread).
    // Unset: an error toast, which the screen reader speaks too.
    using FailureReporter = std::function<void(const QString& message)>;
    static void setFailureReporter(FailureReporter reporter);

    // Called by the store after it wrote or removed the places of these
    // cards (every card in `columnId` when given), on the database thread:
    // the held places of those cards are out of date.
    static void supersedeHeld(PersistenceManager& manager, const QSet<QString>& taskIds,
                              const std::optional<QUuid>& columnId = std::nullopt);
    // Called by the store when it removes every place of a source, on the
    // database thread: the held places of the cards `ofSource` claims go too.
    static void dropHeldOfSource(PersistenceManager& manager, const std::function<bool(const QString& taskId)>& ofSource);

    // On the database thread: the places handed to the queues of `manager`
    // and not written yet, those held after a failure and those of batches
    // still waiting, the newest of each card. Each is newer than the card's
    // stored place.
    static QHash<QString, TaskPositionUpdate> unwrittenPlaces(PersistenceManager& manager);
    // How many of those are of cards the user moved, not only renumbered
    // to make room for one.
    static int unwrittenMoveCount(PersistenceManager& manager);

    // Tries once more to write the places held after failed writes, for
    // every queue of `manager` that is not writing now (the quit's window
    // does, until they are written or the user quits).
    static void retryHeld(PersistenceManager& manager);

    // The places whose column or lane the stored board no longer has are
    // left out: writing them would put a card back into something the user
    // deleted. Without a readable stored configuration nothing is left out.
    // On the database thread.
    static QList<TaskPositionUpdate> withoutRemovedCells(PersistenceManager& manager, QList<TaskPositionUpdate> places);

    // Shared with the executor work, which may outlive the queue.
    struct State;

private:
    static void submit(const std::shared_ptr<State>& state, PersistenceOperation operation, bool flush,
                       QSet<QString> moved = {});
    static void writeBatch(const std::shared_ptr<State>& state, const PersistenceOperation& operation, quint64 serial,
                           bool flush);
    // The live queues writing to `manager`.
    static std::vector<std::shared_ptr<State>> statesOf(PersistenceManager& manager);
    static void dropHeldWhere(PersistenceManager& manager, const std::function<bool(const TaskPositionUpdate&)>& drop);
    static void finishBatch(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    struct SentPlace {
        QUuid columnId;
        std::optional<QUuid> swimLaneId;
        qint64 position = 0;
    };
    QHash<QString, SentPlace> m_sent;
    struct SentRun {
        QStringList ids;
        qsizetype length = 0;
        qint64 gap = 0;
    };
    // By (column, lane).
    QHash<std::pair<QUuid, QUuid>, SentRun> m_runs;
    // Ends the run that holds the card at `place`, if one does, before it.
    void cutRunAt(const QString& taskId, const SentPlace& place);
};
