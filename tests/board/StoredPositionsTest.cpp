/*
 * Places three cards on a board, blocks one of them straight through the block service, queues two
 * moves and reads the rows back from the store. Writes reach the store through the board's queue
 * after the call, so the queue is drained before the block is set and again before the rows are
 * compared. The checks set a position in memory beside the stored one.
 */
#include "BoardTestSupport.h"

#include "core/board/ColumnManager.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"

using StoredPositionsTest = BoardTest;

// The board's real write queue: memory and store agree in order, the store
// holds index * 1024, and a stored block survives the queued writes.
TEST_F(StoredPositionsTest, QueuedCellsReachTheStoreWithBlocksKept) {
    BoardState board;
    const QUuid todo = board.columns().at(0).id;
    const QUuid doing = board.columns().at(1).id;
    const QUuid lane = board.swimLanes().at(0).id;
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        board.addTaskToColumn(plainTask(id), doing, lane);
    // The three rows have to be stored before the block is set, so that the later queued writes
    // meet a row that already carries one.
    board.persistenceQueue().waitUntilIdle();
    PositionService& positions = PersistenceManager::shared().positionService();
    ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("b"), true,
                                                                           QStringLiteral("waiting on parts")));

    board.moveTask(board.task(QStringLiteral("c")), doing, std::nullopt, 0);  // reorder: c first (memory -1024)
    board.moveTask(board.task(QStringLiteral("b")), todo, lane);
    board.persistenceQueue().waitUntilIdle();

    auto stored = [&](const QString& id) { return positions.loadPosition(id).value().value(); };
    EXPECT_EQ(board.taskPosition(QStringLiteral("c"))->position, -1024);
    // The cell is numbered by index when stored: c at index 0 gives 0, a at index 1 gives 1024.
    EXPECT_EQ(stored(QStringLiteral("c")).position, 0);
    EXPECT_EQ(stored(QStringLiteral("a")).position, 1024);
    EXPECT_EQ(stored(QStringLiteral("b")).columnId, todo);
    EXPECT_EQ(stored(QStringLiteral("b")).position, 0);
    EXPECT_TRUE(stored(QStringLiteral("b")).isBlocked);
    EXPECT_EQ(stored(QStringLiteral("b")).blockReason, QStringLiteral("waiting on parts"));
    EXPECT_EQ(stored(QStringLiteral("b")).stableColumnId, QStringLiteral("default_todo"));
    EXPECT_EQ(stored(QStringLiteral("b")).stableSwimLaneId, QStringLiteral("default_swimlane"));
}
