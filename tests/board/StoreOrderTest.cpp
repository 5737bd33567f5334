// The board's writes and reads of the store keep the order they were asked
// in: a reload right after a move reads the moved card's new place, and a
// place the write queue has not written yet is not saved over.

#include "PlacementTestSupport.h"

#include <QThread>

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
