#include "PersistenceTestSupport.h"

#include "core/model/Column.h"
#include "core/model/SwimLane.h"
#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/ReferenceDate.h"
#include "core/model/UuidText.h"
#include "core/sources/TaskManagerFactory.h"
#include "support/FakeClock.h"
#include "support/MessageCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

namespace {

// Counts the calls the queue makes, on top of the real behaviour.
class CountingIndicator : public BackgroundSaveIndicator {
public:
    void startSave() override {
        ++starts;
        BackgroundSaveIndicator::startSave();
    }
    void endSave() override {
        ++ends;
        BackgroundSaveIndicator::endSave();
    }
    int starts = 0;
    int ends = 0;
};

PersistenceOperation move(const QString& id, const QUuid& column, qint64 position,
                          std::optional<QUuid> lane = std::nullopt) {
    return PersistenceOperation{{TaskPositionUpdate{id, column, position, lane}}};
}

// A column of the stored board, its stable id its name in lower case.
Column makeColumn(const QString& name, qint64 position) {
    Column c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.type = ColumnType::active;
    c.position = position;
    c.stableId = name.toLower();
    return c;
}

void processMainThreadWork() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

class WriteQueueTest : public PersistenceTest {
protected:
    void SetUp() override {
        PersistenceTest::SetUp();
        clock.install();
        open();
    }
    void TearDown() override {
        processMainThreadWork();
        PersistenceTest::TearDown();
    }
    FakeClock clock;
    CountingIndicator indicator;
    const QUuid column = QUuid::createUuid();
};

TEST_F(WriteQueueTest, RapidEnqueuesLandInEnqueueOrder) {
    // Every write of the card is recorded in order by the database itself.
    manager().executeSQL("CREATE TABLE audit (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT, position INTEGER)");
    manager().executeSQL("CREATE TRIGGER audit_insert AFTER INSERT ON taskPositions BEGIN "
                         "INSERT INTO audit (id, position) VALUES (NEW.id, NEW.position); END");
    manager().executeSQL("CREATE TRIGGER audit_update AFTER UPDATE ON taskPositions BEGIN "
                         "INSERT INTO audit (id, position) VALUES (NEW.id, NEW.position); END");
    PersistenceQueue queue(&manager(), &indicator);
    for (int i = 0; i < 100; ++i) queue.enqueue(move("card", column, i));
    queue.waitUntilIdle();
    EXPECT_FALSE(queue.isProcessing());
    QStringList expected;
    for (int i = 0; i < 100; ++i) expected << QString::number(i);
    RawDb raw(dbPath());
    EXPECT_EQ(raw.column("SELECT position FROM audit ORDER BY seq"), expected);

    processMainThreadWork();
    EXPECT_EQ(indicator.starts, 100);
    // One end per batch, and one more for every time the queue ran dry.
    EXPECT_GE(indicator.ends, 101);
    EXPECT_EQ(indicator.activeSaves(), 0);
}

TEST_F(WriteQueueTest, OneBatchGivesOneStartAndTwoEnds) {
    PersistenceQueue queue(&manager(), &indicator);
    queue.enqueue(PersistenceOperation{});  // an empty batch still commits and ends its save
    queue.waitUntilIdle();
    processMainThreadWork();
    EXPECT_EQ(indicator.starts, 1);
    EXPECT_EQ(indicator.ends, 2);
    clock.runDue();
    EXPECT_FALSE(indicator.isSaving());
    EXPECT_EQ(indicator.activeSaves(), 0);
}

TEST_F(WriteQueueTest, QueuedMoveKeepsTheBlockAndWritesStableIds) {
    Column known;
    known.id = column;
    known.name = "Doing";
    known.stableId = "doing";
    SwimLane lane;
    lane.id = QUuid::createUuid();
    lane.name = "Lane";
    lane.stableId = "lane";
    ASSERT_TRUE(manager().saveBoardConfiguration({known}));
    ASSERT_TRUE(manager().saveSwimLaneConfiguration({lane}));
    PersistentTaskPosition blocked;
    blocked.id = "blocked";
    blocked.columnId = QUuid::createUuid();
    ASSERT_TRUE(manager().batchSaveTaskPositions(QList<PersistentTaskPosition>{blocked}));
    ASSERT_TRUE(manager().saveTaskAsBlocked("blocked", QString("waiting")));

    PersistenceQueue queue(&manager(), &indicator);
    queue.enqueue(PersistenceOperation{{TaskPositionUpdate{"blocked", column, 2048, lane.id},
                                        TaskPositionUpdate{"fresh", column, 3072, lane.id}}});
    queue.waitUntilIdle();
    const auto moved = manager().loadTaskPosition("blocked").value();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->columnId, column);
    EXPECT_EQ(moved->position, 2048);
    EXPECT_EQ(moved->swimLaneId, lane.id);
    EXPECT_EQ(moved->stableColumnId, QString("doing"));
    EXPECT_EQ(moved->stableSwimLaneId, QString("lane"));
    EXPECT_TRUE(moved->isBlocked);
    EXPECT_EQ(moved->blockReason, QString("waiting"));
    const auto fresh = manager().loadTaskPosition("fresh").value();
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->isBlocked);
    EXPECT_FALSE(fresh->blockReason.has_value());
    EXPECT_EQ(fresh->stableColumnId, QString("doing"));
}

TEST_F(WriteQueueTest, AFailedBatchDoesNotStopTheOnesAfterIt) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Failed to upsert position for task bad"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, rolled back transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    PersistenceQueue::setFailureReporter([](const QString&) {});
    manager().executeSQL("CREATE TRIGGER refuse BEFORE INSERT ON taskPositions WHEN NEW.id = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    PersistenceQueue queue(&manager(), &indicator);
    queue.setRetryPolicy({2, 1});
    queue.enqueue(move("first", column, 0));
    queue.enqueue(PersistenceOperation{{TaskPositionUpdate{"second", column, 1024, std::nullopt},
                                        TaskPositionUpdate{"bad", column, 2048, std::nullopt}}});
    queue.enqueue(move("third", column, 3072));
    queue.waitUntilIdle();
    QStringList ids;
    for (const auto& p : manager().loadAllTaskPositions().value()) ids << p.id;
    EXPECT_EQ(ids, (QStringList{"first", "third"}));
    processMainThreadWork();
    PersistenceQueue::setFailureReporter({});
}

TEST_F(WriteQueueTest, QuitWritesWhatIsStillQueuedBeforeClosing) {
    PersistenceQueue queue(&manager(), &indicator);
    // Hold the executor so the batches are still queued when quit comes.
    QFuture<void> hold = manager().dbQueue().async([] { QThread::msleep(100); });
    for (int i = 0; i < 20; ++i) queue.enqueue(move(QStringLiteral("card-%1").arg(i), column, i * 1024));
    EXPECT_GT(queue.pendingCount(), 0);
    manager().closeAtQuit();
    EXPECT_FALSE(manager().isOpen());
    RawDb raw(dbPath());
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM taskPositions"), 20);
}

// Work asked of the database after queued batches runs after all of them,
// even while the executor is busy when the batches are handed in.
class WriteOrderTest : public WriteQueueTest {
protected:
    // Holds the executor so the batches are still waiting when the next call comes.
    QFuture<void> holdExecutor() {
        return manager().dbQueue().async([] { QThread::msleep(100); });
    }
    std::optional<PersistentTaskPosition> stored(const QString& id) {
        return manager().loadTaskPosition(id).value();
    }
    const QUuid other = QUuid::createUuid();
};

TEST_F(WriteOrderTest, AReadAfterQueuedMovesSeesAllOfThem) {
    PersistenceQueue queue(&manager(), &indicator);
    holdExecutor();
    queue.enqueue(move("x", other, 0));
    queue.enqueue(move("x", column, 4096));
    const auto row = stored("x");  // asked before the batches are written
    ASSERT_TRUE(row);
    EXPECT_EQ(row->columnId, column);
    EXPECT_EQ(row->position, 4096);
}

TEST_F(WriteOrderTest, AColumnDeletedAfterQueuedMovesIntoItKeepsNoRow) {
    PersistenceQueue queue(&manager(), &indicator);
    holdExecutor();
    queue.enqueue(move("a", column, 0));
    queue.enqueue(move("b", column, 1024));
    ASSERT_TRUE(manager().deleteColumnTaskPositions(column));
    queue.waitUntilIdle();
    RawDb raw(dbPath());
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM taskPositions"), 0);
}

TEST_F(WriteOrderTest, ADirectSaveAfterAQueuedMoveWins) {
    PersistenceQueue queue(&manager(), &indicator);
    holdExecutor();
    queue.enqueue(move("x", other, 0));
    queue.enqueue(move("x", other, 1024));
    ASSERT_TRUE(manager().saveTaskPosition("x", column, 8192, std::nullopt));
    queue.waitUntilIdle();
    const auto row = stored("x");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->columnId, column);
    EXPECT_EQ(row->position, 8192);
}

// Another connection holding the write lock: a short hold is waited out; one
// held past the retries is told to the user once, and the places are kept
// until a later write gets through.
class LockedStoreTest : public WriteQueueTest {
protected:
    void SetUp() override {
        WriteQueueTest::SetUp();
        PersistenceQueue::setFailureReporter([this](const QString& message) { reports << message; });
        holder = std::make_unique<RawDb>(dbPath());
    }
    void TearDown() override {
        if (releaser.joinable()) releaser.join();
        holder.reset();
        PersistenceQueue::setFailureReporter({});
        WriteQueueTest::TearDown();
    }
    void lock() { ASSERT_TRUE(holder->exec("BEGIN IMMEDIATE")) << holder->lastError().toStdString(); }
    void unlock() { ASSERT_TRUE(holder->exec("COMMIT")) << holder->lastError().toStdString(); }
    // A move of "a" to 512 that fails past its retries and is held; the lock stays taken.
    void holdOnePlace(PersistenceQueue& queue) {
        manager().setBusyTimeout(20);
        queue.setRetryPolicy({2, 5});
        lock();
        queue.enqueue(move("a", column, 512));
        queue.waitUntilIdle();
    }
    std::optional<PersistentTaskPosition> stored(const QString& id) {
        return manager().loadTaskPosition(id).value();
    }
    std::unique_ptr<RawDb> holder;
    std::thread releaser;
    QStringList reports;
};

TEST_F(LockedStoreTest, AMoveWaitsForALockHeldOneSecond) {
    lock();
    releaser = std::thread([this] {
        QThread::msleep(1000);
        holder->exec("COMMIT");
    });
    PersistenceQueue queue(&manager(), &indicator);
    queue.enqueue(move("x", column, 4096));
    queue.waitUntilIdle();
    releaser.join();
    const auto row = stored("x");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->position, 4096);
    processMainThreadWork();
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(queue.heldCount(), 0);
}

TEST_F(LockedStoreTest, ALockHeldPastTheRetriesIsToldOnceAndTheNextWriteCatchesUp) {
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, could not begin transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    manager().setBusyTimeout(20);
    PersistenceQueue queue(&manager(), &indicator);
    queue.setRetryPolicy({3, 5});
    lock();
    queue.enqueue(move("a", column, 0));
    queue.enqueue(move("b", column, 1024));
    queue.enqueue(move("a", column, 2048));  // the newer place of a is the one kept
    queue.waitUntilIdle();
    EXPECT_EQ(queue.heldCount(), 2);
    processMainThreadWork();
    EXPECT_EQ(reports.size(), 1);
    unlock();
    EXPECT_FALSE(stored("a"));

    queue.enqueue(move("c", column, 3072));
    queue.waitUntilIdle();
    EXPECT_EQ(queue.heldCount(), 0);
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows("SELECT id, position FROM taskPositions ORDER BY id"),
              (QStringList{"a|2048", "b|1024", "c|3072"}));

    // Told again only for a new run of failures after things recovered.
    lock();
    queue.enqueue(move("d", column, 4096));
    queue.waitUntilIdle();
    unlock();
    processMainThreadWork();
    EXPECT_EQ(reports.size(), 2);
    processMainThreadWork();
    EXPECT_EQ(indicator.activeSaves(), 0);
}

TEST_F(LockedStoreTest, PlacesHeldFromAFailedWriteAreWrittenAtQuit) {
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, could not begin transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    PersistenceQueue queue(&manager(), &indicator);
    holdOnePlace(queue);
    unlock();
    ASSERT_EQ(queue.heldCount(), 1);
    manager().closeAtQuit();
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows("SELECT id, position FROM taskPositions"), QStringList{"a|512"});
}

// A queue can outlive the manager it was made for (a board torn down after
// its database). Another manager's quit must not follow the dead one, nor
// take the old queue's places for its own, and the old queue drops what it
// is handed from then on.
TEST_F(LockedStoreTest, AQueueThatOutlivesItsManagerIsLeftOutOfAnotherManagersQuit) {
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, could not begin transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    MessageCapture::expectInTest(QStringLiteral("task positions that could not be saved in"));
    MessageCapture::expectInTest(QStringLiteral("task positions not saved"));
    PersistenceQueue queue(&manager(), &indicator);
    holdOnePlace(queue);
    ASSERT_EQ(queue.heldCount(), 1);
    close();  // the held place goes to the file beside the database
    unlock();

    PersistenceManager& next = open();  // applies that file
    EXPECT_TRUE(PersistenceQueue::unwrittenPlaces(next).isEmpty());
    queue.enqueue(move("b", column, 1024));
    queue.waitUntilIdle();
    next.closeAtQuit();
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows("SELECT id, position FROM taskPositions"), QStringList{"a|512"});
}

// Held places are older than every later write of the same card, and
// belong to no column or lane the user deleted since.
TEST_F(LockedStoreTest, ALaterDirectWriteOrADeletedCellSupersedesAHeldPlace) {
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, could not begin transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    MessageCapture::expectInTest(QStringLiteral("Position not found for task direct, creating new"));
    MessageCapture::expectInTest(QStringLiteral("Position not found for task deletedRow, creating new"));
    SwimLane lane;
    lane.id = QUuid::createUuid();
    lane.name = QStringLiteral("Home");
    lane.stableId = QStringLiteral("home");
    SwimLane keptLane = lane;
    keptLane.id = QUuid::createUuid();
    keptLane.name = QStringLiteral("Work");
    keptLane.stableId = QStringLiteral("work");
    const Column todo = makeColumn("Todo", 0);
    const Column doing = makeColumn("Doing", 1);
    ASSERT_TRUE(manager().saveBoardConfiguration({todo, doing}));
    ASSERT_TRUE(manager().saveSwimLaneConfiguration({lane, keptLane}));

    manager().setBusyTimeout(20);
    PersistenceQueue queue(&manager(), &indicator);
    queue.setRetryPolicy({2, 5});
    lock();
    queue.enqueue(PersistenceOperation{{TaskPositionUpdate{"direct", todo.id, 100, std::nullopt},
                                        TaskPositionUpdate{"inDeletedColumn", doing.id, 200, std::nullopt},
                                        TaskPositionUpdate{"inDeletedLane", todo.id, 300, lane.id},
                                        TaskPositionUpdate{"deletedRow", todo.id, 400, std::nullopt},
                                        TaskPositionUpdate{"kept", todo.id, 500, keptLane.id}}});
    queue.waitUntilIdle();
    unlock();
    ASSERT_EQ(queue.heldCount(), 5);

    // The user moves a card again and deletes a column and a lane, all
    // written directly, then the next batch goes through.
    ASSERT_TRUE(manager().saveTaskPosition("direct", doing.id, 9000, std::nullopt));
    ASSERT_TRUE(manager().saveTaskPosition("deletedRow", todo.id, 450, std::nullopt));
    ASSERT_TRUE(manager().deleteTaskPosition("deletedRow"));
    ASSERT_TRUE(manager().saveBoardConfiguration({todo}));
    ASSERT_TRUE(manager().saveSwimLaneConfiguration({keptLane}));
    EXPECT_EQ(queue.heldCount(), 3);
    queue.enqueue(move("next", todo.id, 600));
    queue.waitUntilIdle();

    EXPECT_EQ(queue.heldCount(), 0);
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows("SELECT id, position FROM taskPositions ORDER BY id"),
              (QStringList{"direct|0", "kept|500", "next|600"}));  // the direct save's place, not the held 100
    EXPECT_EQ(stored("direct")->columnId, doing.id);
}

namespace {

// Removing a source's places (its switch turned off) takes the places held
// for its cards with them: the next write and the quit bring none back.
struct SourceRemoval {
    const char* name;
    const char* removedId;  // a card of the removed source
    void (*remove)();
    bool atQuit;  // the held places' next chance: the quit, else the next write
};

void PrintTo(const SourceRemoval& removal, std::ostream* out) { *out << removal.name; }

void removeByPrefix() { PersistenceManager::shared().deleteTaskPositionsForSource("reminder_").waitForFinished(); }
void removeOmniFocus() { PersistenceManager::shared().deleteTaskPositionsForOmniFocus().waitForFinished(); }
// As the settings' switch does: the clean-up runs later on the database thread.
void switchRemindersOff() {
    TaskManagerFactory::setTaskSourceConfiguration({false, true, true});
    TaskManagerFactory::setTaskSourceConfiguration({false, false, true});
    PersistenceManager::shared().dbQueue().sync([] {});
}

}  // namespace

class HeldPlacesOfARemovedSource : public LockedStoreTest, public ::testing::WithParamInterface<SourceRemoval> {
protected:
    void SetUp() override {
        LockedStoreTest::SetUp();
        TaskManagerFactory::resetForTesting();
        // The clean-up of a switched-off source works on the shared manager.
        PersistenceManager::setShared(std::move(m_manager));
    }
    void TearDown() override {
        TaskManagerFactory::resetForTesting();
        PersistenceManager::resetShared();
        LockedStoreTest::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(
    Removals, HeldPlacesOfARemovedSource,
    ::testing::Values(SourceRemoval{"PrefixThenNextWrite", "reminder_1", &removeByPrefix, false},
                      SourceRemoval{"PrefixThenQuit", "reminder_1", &removeByPrefix, true},
                      SourceRemoval{"OmniFocusThenNextWrite", "OFTASK1", &removeOmniFocus, false},
                      SourceRemoval{"OmniFocusThenQuit", "OFTASK1", &removeOmniFocus, true},
                      SourceRemoval{"SwitchedOffThenNextWrite", "reminder_1", &switchRemindersOff, false},
                      SourceRemoval{"SwitchedOffThenQuit", "reminder_1", &switchRemindersOff, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(HeldPlacesOfARemovedSource, AreNotWrittenAgain) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, could not begin transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    PersistenceManager& db = PersistenceManager::shared();
    const QString removed = QString::fromLatin1(GetParam().removedId);
    ASSERT_TRUE(db.saveTaskPosition(removed, column, 0, std::nullopt));
    ASSERT_TRUE(db.saveTaskPosition("plaintext-2", column, 0, std::nullopt));
    db.setBusyTimeout(20);
    PersistenceQueue queue(&db, &indicator);
    queue.setRetryPolicy({2, 5});
    lock();
    queue.enqueue(PersistenceOperation{{TaskPositionUpdate{removed, column, 100, std::nullopt},
                                        TaskPositionUpdate{removed + "-new", column, 150, std::nullopt},
                                        TaskPositionUpdate{"plaintext-2", column, 200, std::nullopt}}});
    queue.waitUntilIdle();
    unlock();
    ASSERT_EQ(queue.heldCount(), 3);

    GetParam().remove();
    EXPECT_EQ(queue.heldCount(), 1);
    QStringList expected{"plaintext-2|200"};
    if (GetParam().atQuit) {
        db.closeAtQuit();
    } else {
        queue.enqueue(move("plaintext-3", column, 300));
        queue.waitUntilIdle();
        expected << "plaintext-3|300";
    }
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows("SELECT id, position FROM taskPositions ORDER BY id"), expected);
}

TEST_F(WriteQueueTest, IndicatorFollowsItsCountOnTheSchedulersTurn) {
    BackgroundSaveIndicator badge;
    QList<bool> changes;
    QObject::connect(&badge, &BackgroundSaveIndicator::isSavingChanged, [&](bool saving) { changes << saving; });

    // Two saves, one ended: still saving; the second end hides the badge.
    badge.startSave();
    badge.startSave();
    EXPECT_FALSE(badge.isSaving());  // shown from the next turn
    clock.runDue();
    EXPECT_TRUE(badge.isSaving());
    badge.endSave();
    clock.runDue();
    EXPECT_TRUE(badge.isSaving());
    badge.endSave();
    clock.runDue();
    EXPECT_FALSE(badge.isSaving());
    EXPECT_TRUE(badge.hasPendingClear());
    clock.advance(BackgroundSaveIndicator::clearDelayMs);
    EXPECT_FALSE(badge.hasPendingClear());
    EXPECT_EQ(changes, (QList<bool>{true, false}));

    // An end with nothing running stays at zero and starts the clear timer.
    badge.endSave();
    EXPECT_EQ(badge.activeSaves(), 0);
    EXPECT_TRUE(badge.hasPendingClear());
    clock.advance(BackgroundSaveIndicator::clearDelayMs);
    EXPECT_FALSE(badge.isSaving());

    // A start 0.2 s after the count reached zero shows the badge again, and the pending clear is gone.
    badge.startSave();
    badge.endSave();
    clock.runDue();
    clock.advance(200);
    badge.startSave();
    clock.runDue();
    EXPECT_TRUE(badge.isSaving());
    EXPECT_FALSE(badge.hasPendingClear());
    clock.advance(1000);
    EXPECT_TRUE(badge.isSaving());
}

// A quit while another program holds the database: the quit does not wait
// for the lock, the places the queue could not write are kept whole in a
// file beside the database, and the next opening writes them before anything
// reads a place, leaving out a place stored since and one whose column is gone.
TEST_F(LockedStoreTest, PlacesALockHoldsAtQuitAreKeptBesideTheDatabaseAndWrittenAtTheNextOpening) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task moved, creating new"));
    MessageCapture::expectInTest(QStringLiteral("Position not found for task placedAgain, creating new"));
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, could not begin transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    MessageCapture::expectInTest(QStringLiteral("task positions that could not be saved in"));
    MessageCapture::expectInTest(QStringLiteral("Database connection not established"));
    MessageCapture::expectInTest(QStringLiteral("Could not read the columns to find the stable id of column"));
    MessageCapture::expectInTest(QStringLiteral("Queued positions not saved: the board configuration could not be"));
    const Column todo = makeColumn("Todo", 0);
    const Column doing = makeColumn("Doing", 1);
    ASSERT_TRUE(manager().saveBoardConfiguration({todo, doing}));
    ASSERT_TRUE(manager().saveTaskPosition("moved", todo.id, 0, std::nullopt));
    ASSERT_TRUE(manager().saveTaskPosition("placedAgain", todo.id, 1024, std::nullopt));
    const QString kept = manager().unsavedPlacesPath();
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(dbPath()).absolutePath()) << "beside the database";

    // A quit that waited for the lock would wait a minute per try.
    constexpr int minute = 60000;
    manager().setBusyTimeout(minute);
    PersistenceQueue queue(&manager(), &indicator);
    lock();
    queue.enqueue(PersistenceOperation{{TaskPositionUpdate{"moved", doing.id, 2048, std::nullopt},
                                        TaskPositionUpdate{"placedAgain", doing.id, 512, std::nullopt},
                                        TaskPositionUpdate{"inGoneColumn", QUuid::createUuid(), 0, std::nullopt}}});
    QElapsedTimer quitting;
    quitting.start();
    manager().closeAtQuit();
    EXPECT_LT(quitting.elapsed(), minute) << "the quit waited for the lock";
    EXPECT_FALSE(manager().isOpen());
    ASSERT_TRUE(QFileInfo::exists(kept));
    unlock();
    {
        RawDb raw(dbPath());
        EXPECT_EQ(raw.rows("SELECT id, position FROM taskPositions ORDER BY id"),
                  (QStringList{"moved|0", "placedAgain|1024"}));
        // Another program places one of the cards again after the quit.
        ASSERT_TRUE(raw.exec(QStringLiteral("UPDATE taskPositions SET position = 7, lastUpdated = %1 WHERE id = "
                                            "'placedAgain'")
                                 .arg(ReferenceDate::now() + 60, 0, 'f', 3)));
    }

    open();
    waitUntilOpened(manager());
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows("SELECT id, columnId, position FROM taskPositions ORDER BY id"),
              (QStringList{"moved|" + uuidText(doing.id) + "|2048", "placedAgain|" + uuidText(todo.id) + "|7"}));
    EXPECT_EQ(raw.column("SELECT stableColumnId FROM taskPositions WHERE id = 'moved'"), QStringList{"doing"});
    EXPECT_FALSE(QFileInfo::exists(kept)) << "applied once";
}

// A file of kept places that cannot be read as ours (damaged by a crash of
// the disk, written by another version, or not a file at all) is neither
// applied in part nor read again at every start: it is put aside for a
// person to look at, an earlier one put aside stays, and the user is told
// where it is and how many places were lost. A named pipe at its path does
// not hold up the opening.
TEST_F(WriteQueueTest, AFileOfKeptPlacesThatDoesNotReadIsPutAsideAndTold) {
    MessageCapture::expectInTest(QStringLiteral("The task positions kept at the last quit in"));
    const QString kept = manager().unsavedPlacesPath();
    const QString whole = QStringLiteral(
        "{\"version\": 1, \"places\": [{\"id\": \"a\", \"columnId\": \"{6a9f0f5e-8a4e-4f7e-9d0b-1c2d3e4f5a6b}\", "
        "\"position\": 0, \"keptAt\": 1}, {\"id\": \"b\", \"columnId\": \"{6a9f0f5e-8a4e-4f7e-9d0b-1c2d3e4f5a6b}\", "
        "\"position\": 1024, \"keptAt\": 1}]}");
    enum class Kind { file, folder, pipe };
    const struct Case {
        const char* name;
        Kind kind;
        QByteArray bytes;
        QString problem;
        QString lost;
    } cases[] = {
        {"truncated", Kind::file, whole.left(whole.size() - 12).toUtf8(), "is damaged (unterminated string)",
         "where 2 cards were moved"},
        {"random bytes", Kind::file, QByteArray("\x93\x01\xfe\x7fq\x00\x11", 7), "is damaged (illegal value)",
         "where cards were moved"},
        {"empty", Kind::file, {}, "is empty", "where cards were moved"},
        {"another version", Kind::file, whole.toUtf8().replace("\"version\": 1", "\"version\": 2"),
         "was written by another version of Brevant", "where 2 cards were moved"},
        {"not an object", Kind::file, "[1, 2]", "is damaged (not a JSON object)", "where cards were moved"},
        {"a folder", Kind::folder, {}, "is a folder, not a regular file", "where cards were moved"},
        {"a named pipe", Kind::pipe, {}, "is a named pipe, not a regular file", "where cards were moved"},
    };
    close();
    QStringList asides;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.kind) {
        case Kind::file: {
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
            break;
        }
        case Kind::folder:
            ASSERT_TRUE(QDir().mkpath(kept + "/inside"));
            break;
        case Kind::pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(kept).constData(), 0600), 0);
            break;
        }
        QElapsedTimer opening;
        opening.start();
        open();
        waitUntilOpened(manager());
        EXPECT_LT(opening.elapsed(), 10000) << "the opening waited for the file";
        EXPECT_FALSE(QFileInfo::exists(kept) || QFileInfo(kept).isSymLink());
        const QString aside = asides.isEmpty() ? kept + ".unreadable"
                                               : kept + ".unreadable-" + QString::number(asides.size() + 1);
        asides.append(aside);
        if (c.kind == Kind::file) {
            QFile file(aside);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.bytes) << "kept as it was for a person to look at";
        }
        for (const QString& earlier : asides) EXPECT_TRUE(QFileInfo(earlier).exists()) << earlier.toStdString();
        const QString told = manager().takeUnsavedPlacesNotice();
        EXPECT_TRUE(told.startsWith("Brevant could not restore " + c.lost + " before it last quit: the file " + kept +
                                    " that kept them " + c.problem))
            << told.toStdString();
        EXPECT_TRUE(told.endsWith(". It is kept as " + aside + ", and those cards are where they were last saved."))
            << told.toStdString();
        EXPECT_EQ(manager().takeUnsavedPlacesNotice(), QString()) << "told once";
        EXPECT_EQ(RawDb(dbPath()).integer("SELECT COUNT(*) FROM taskPositions"), 0);
        close();
    }
}

// Places that read whole are restored; a plain-text task another program
// deleted since gets no place, so no card the user never made turns up;
// places that do not read whole are told, and the file kept aside.
TEST_F(WriteQueueTest, KeptPlacesGoOnlyToTasksThatExistAndThoseThatDoNotReadAreTold) {
    MessageCapture::expectInTest(QStringLiteral("The task positions kept at the last quit in"));
    const Column todo = makeColumn("Todo", 0);
    const Column doing = makeColumn("Doing", 1);
    ASSERT_TRUE(manager().saveBoardConfiguration({todo, doing}));
    const QString kept = manager().unsavedPlacesPath();
    {
        RawDb raw(dbPath());
        ASSERT_TRUE(raw.exec("INSERT INTO plainTextTasks (id, name, creationDate, modificationDate) VALUES "
                             "('plaintext-here', 'Still here', 0, 0)"))
            << raw.lastError().toStdString();
    }
    close();
    const QString doingId = uuidText(doing.id);
    const QByteArray text = QStringLiteral(
        "{\"version\": 1, \"places\": ["
        "{\"id\": \"plaintext-here\", \"columnId\": \"%1\", \"position\": 0, \"keptAt\": 1},"
        "{\"id\": \"plaintext-9a5793ad\", \"columnId\": \"%1\", \"position\": 1024, \"keptAt\": 1},"
        "{\"id\": \"reminder_x\", \"columnId\": \"%1\", \"position\": 2048, \"keptAt\": 1},"
        "{\"id\": \"no-column\", \"position\": 0, \"keptAt\": 1}]}")
                                .arg(doingId)
                                .toUtf8();
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    open();
    waitUntilOpened(manager());
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows("SELECT id, columnId FROM taskPositions ORDER BY id"),
              (QStringList{"plaintext-here|" + doingId, "reminder_x|" + doingId}));
    const QString told = manager().takeUnsavedPlacesNotice();
    EXPECT_EQ(told, "Brevant could not restore where 1 card was moved before it last quit: the file " + kept +
                        " that kept them holds a place that does not read whole. It is kept as " + kept +
                        ".unreadable, and those cards are where they were last saved.");
    EXPECT_FALSE(QFileInfo::exists(kept));
}

// A library's exit() (a display plugin's, on a lost connection) runs the
// static destructors with the shared database still open: its closing waits
// for every queue, and must find their registry still whole.
TEST(SharedDatabaseAtExit, ExitWithAQueueOfTheSharedDatabaseEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir folder;
            PersistenceManager::setShared(
                std::make_unique<PersistenceManager>(folder.filePath(QStringLiteral("board.sqlite"))));
            if (!QTest::qWaitFor([] { return !PersistenceManager::shared().isOpening(); }, 30000)) std::_Exit(3);
            CountingIndicator indicator;
            static PersistenceQueue* queue = new PersistenceQueue(&PersistenceManager::shared(), &indicator);
            queue->enqueue(move(QStringLiteral("a"), QUuid::createUuid(), 512));
            queue->waitUntilIdle();
            std::fprintf(stderr, "queued\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "queued");
}
