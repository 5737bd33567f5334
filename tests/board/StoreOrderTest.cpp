// The board's writes and reads of the store keep the order they were asked
// in: a reload right after a move reads the moved card's new place.

#include "PlacementTestSupport.h"

#include <QThread>

using StoreOrderTest = PlacementTest;

TEST_F(StoreOrderTest, AReloadRightAfterAMoveKeepsTheMoveInMemoryAndOnDisk) {
    auto board = storingBoard();
    const QUuid todo = columnOfType(*board, ColumnType::queue);
    const QUuid doing = columnOfType(*board, ColumnType::active);
    auto tasks = [] { return QList<WorkItemPtr>{baseTask(QStringLiteral("x")), baseTask(QStringLiteral("y"))}; };
    board->updateTasks(tasks());
    settle(*board);
    board->persistenceQueue().waitUntilIdle();
    ASSERT_EQ(placeOf(*board, QStringLiteral("x"))->columnId, todo);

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
    auto board = storingBoard();
    const QUuid todo = columnOfType(*board, ColumnType::queue);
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
