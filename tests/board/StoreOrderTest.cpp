// The board's writes and reads of the store keep the order they were asked
// in: a reload right after a move reads the moved card's new place, and a
// place the write queue has not written yet is not saved over.

#include "PlacementTestSupport.h"
#include "support/MessageCapture.h"

#include <QThread>

#include <algorithm>

class StoreOrderTest : public PlacementTest {
protected:
    // A board loaded with the cards x and y, both stored in To Do.
    void loadTwoCards() {
        board = storingBoard();
        todo = columnOfType(*board, ColumnType::queue);
        doing = columnOfType(*board, ColumnType::active);
        board->updateTasks(tasks());
        settle(*board);
        board->persistenceQueue().waitUntilIdle();
        ASSERT_EQ(placeOf(*board, QStringLiteral("x"))->columnId, todo);
        ASSERT_EQ(stored(QStringLiteral("x"))->columnId, todo);
    }
    // New objects for the same tasks, as a reload from the source gives.
    static QList<WorkItemPtr> tasks() { return {baseTask(QStringLiteral("x")), baseTask(QStringLiteral("y"))}; }

    std::unique_ptr<BoardState> board;
    QUuid todo;
    QUuid doing;
};

TEST_F(StoreOrderTest, AReloadRightAfterAMoveKeepsTheMoveInMemoryAndOnDisk) {
    loadTwoCards();

    // The database is busy when the move's batches are handed in, so they
    // are all still waiting when the reload asks for the stored rows.
    PersistenceManager::shared().dbQueue().async([] { QThread::msleep(100); });
    board->moveTask(board->task(QStringLiteral("x")), doing);
    board->updateTasks(tasks());
    settle(*board);
    board->persistenceQueue().waitUntilIdle();

    EXPECT_EQ(placeOf(*board, QStringLiteral("x"))->columnId, doing);
    EXPECT_EQ(placeOf(*board, QStringLiteral("y"))->columnId, todo);
    const auto row = stored(QStringLiteral("x"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->columnId, doing);
}

TEST_F(StoreOrderTest, AFullSaveThatKeepsFailingIsToldAndTheBoardKeepsItsPlaces) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Failed to upsert position for task x"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, rolled back transaction"));
    MessageCapture::expectInTest(QStringLiteral("task positions after"));
    QStringList told;
    PersistenceQueue::setFailureReporter([&](const QString& message) { told << message; });
    board = storingBoard();
    todo = columnOfType(*board, ColumnType::queue);
    ASSERT_TRUE(PersistenceManager::shared().executeSQL(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON taskPositions BEGIN SELECT RAISE(ABORT, 'refused'); END;")));

    board->updateTasks({baseTask(QStringLiteral("x"))});
    settle(*board);
    pump([&] { return !told.isEmpty(); });
    PersistenceQueue::setFailureReporter({});

    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(placeOf(*board, QStringLiteral("x"))->columnId, todo);
    EXPECT_FALSE(stored(QStringLiteral("x")));
}

// A move handed to the write queue after a reload read the stored places,
// and held there after its write failed, is newer than the places the reload
// works out: the reload's full save leaves that card to the held place.
TEST_F(StoreOrderTest, AReloadsFullSaveLeavesAPlaceHeldSinceItsReadToTheQueue) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Failed to upsert position for task x"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, rolled back transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    QStringList told;
    PersistenceQueue::setFailureReporter([&](const QString& message) { told << message; });
    loadTwoCards();

    // The reload reads the stored places, then waits for the folders.
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
    auto folders = std::make_shared<QPromise<QList<FolderInfo>>>();
    folders->start();
    bool asked = false;
    BoardState::setFolderFetcher([&asked, folders] {
        asked = true;
        return folders->future();
    });
    board->updateTasks(tasks());
    pump([&] { return asked; });

    // Meanwhile the card's move cannot be written and is held.
    PersistenceManager& db = PersistenceManager::shared();
    for (const char* when : {"INSERT", "UPDATE"})
        ASSERT_TRUE(db.executeSQL(QStringLiteral("CREATE TRIGGER refuse%1 BEFORE %1 ON taskPositions WHEN NEW.id = 'x' "
                                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                      .arg(QString::fromLatin1(when))));
    board->persistenceQueue().setRetryPolicy({1, 0});
    board->persistenceQueue().enqueue(PersistenceOperation{{{QStringLiteral("x"), doing, 0, defaultLaneId(*board)}}});
    board->persistenceQueue().waitUntilIdle();
    ASSERT_EQ(board->persistenceQueue().heldCount(), 1);
    ASSERT_TRUE(db.executeSQL(QStringLiteral("DROP TRIGGER refuseINSERT")));
    ASSERT_TRUE(db.executeSQL(QStringLiteral("DROP TRIGGER refuseUPDATE")));

    folders->addResult(QList<FolderInfo>{});
    folders->finish();
    settle(*board);
    EXPECT_EQ(board->persistenceQueue().heldCount(), 1);
    // The next write of the queue writes the held place first.
    board->persistenceQueue().enqueue(PersistenceOperation{{{QStringLiteral("y"), todo, 0, defaultLaneId(*board)}}});
    board->persistenceQueue().waitUntilIdle();
    EXPECT_EQ(board->persistenceQueue().heldCount(), 0);
    EXPECT_EQ(stored(QStringLiteral("x"))->columnId, doing);
    pump([&] { return !told.isEmpty(); });
    PersistenceQueue::setFailureReporter({});
}

// A run of moves, each writing only the rows whose place changed: after
// every move the store orders every cell as the board does, the neighbours
// whose index shifted included, and a board started again over the same
// file shows every card where it was.
TEST_F(StoreOrderTest, EveryMoveLeavesTheStoreInTheBoardsOrderAndARestartShowsIt) {
    QList<WorkItemPtr> cards;
    for (int i = 0; i < 6; ++i) cards.append(baseTask(QStringLiteral("t%1").arg(i)));
    board = storingBoard();
    todo = columnOfType(*board, ColumnType::queue);
    doing = columnOfType(*board, ColumnType::active);
    const QUuid lane = defaultLaneId(*board);
    board->updateTasks(cards);
    settle(*board);

    // The order a cell's stored rows give.
    const auto storedCell = [&](const QUuid& columnId) {
        const auto rows = PersistenceManager::shared().positionService().loadAllPositions();
        EXPECT_TRUE(rows.ok());
        QList<PersistentTaskPosition> inCell;
        for (const PersistentTaskPosition& r : rows.value())
            if (r.columnId == columnId && r.swimLaneId == lane) inCell.append(r);
        std::sort(inCell.begin(), inCell.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
        QStringList ids;
        for (const PersistentTaskPosition& r : inCell) ids.append(r.id);
        return ids;
    };

    struct Step {
        const char* card;
        bool toDoing;
        std::optional<qint64> slot;
    };
    const Step steps[] = {
        {"t2", true, std::nullopt},  // out of the middle: t3..t5 shift up
        {"t4", true, 0},             // in at the front: t2 shifts down
        {"t0", true, 1},             // in between two
        {"t2", false, 1},            // back, at another index
        {"t4", true, 2},             // reordered within its cell
        {"t5", true, std::nullopt},  // appended
        {"t3", true, std::nullopt},  // out and back to the index it left
        {"t3", false, 1},
    };
    for (const Step& step : steps) {
        const QString id = QString::fromLatin1(step.card);
        SCOPED_TRACE(id.toStdString());
        board->moveTask(board->task(id), step.toDoing ? doing : todo, lane, step.slot);
        board->persistenceQueue().waitUntilIdle();
        EXPECT_EQ(storedCell(todo), cell(*board, todo, lane));
        EXPECT_EQ(storedCell(doing), cell(*board, doing, lane));
    }
    const QStringList todoBefore = cell(*board, todo, lane);
    const QStringList doingBefore = cell(*board, doing, lane);
    ASSERT_EQ(doingBefore.size(), 3);
    board.reset();

    PersistenceManager::resetShared();
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
    auto again = storingBoard();
    QList<WorkItemPtr> reloaded;
    for (int i = 0; i < 6; ++i) reloaded.append(baseTask(QStringLiteral("t%1").arg(i)));
    again->updateTasks(reloaded);
    settle(*again);
    EXPECT_EQ(cell(*again, todo, lane), todoBefore);
    EXPECT_EQ(cell(*again, doing, lane), doingBefore);
}

// Once a cell has been stored, a card leaving its end writes its own row
// and nothing of the cells it left and joined besides.
TEST_F(StoreOrderTest, ALaterMoveWritesOnlyTheRowsWhosePlaceChanged) {
    auto sinkBoard = makeBoard();
    const QUuid queue = sinkBoard->columns().at(0).id;
    const QUuid active = sinkBoard->columns().at(1).id;
    const QUuid lane = sinkBoard->swimLanes().at(0).id;
    for (int i = 0; i < 5; ++i) sinkBoard->addTaskToColumn(plainTask(QStringLiteral("p%1").arg(i)), queue, lane);
    sinkBoard->moveTask(sinkBoard->task(QStringLiteral("p4")), active, lane);
    sinkBoard->moveTask(sinkBoard->task(QStringLiteral("p3")), active, lane);
    batches.clear();

    sinkBoard->moveTask(sinkBoard->task(QStringLiteral("p2")), active, lane);
    QStringList written;
    for (const PersistenceOperation& batch : std::as_const(batches)) written += batchText(batch);
    EXPECT_EQ(written, QStringList{QStringLiteral("p2@2048")});

    // Out of the front: every card behind it moves up one index.
    batches.clear();
    sinkBoard->moveTask(sinkBoard->task(QStringLiteral("p0")), active, lane);
    written.clear();
    for (const PersistenceOperation& batch : std::as_const(batches)) written += batchText(batch);
    EXPECT_EQ(written, (QStringList{QStringLiteral("p1@0"), QStringLiteral("p0@3072")}));
}
