// The board's lane operations: removing a lane (its cards to the bottom of
// the default lane, in memory and stored) and moving a card to another lane.

#include "BoardTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/ConfigService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"

// Covers what happens to cards when their lane is removed or when a single card is moved to
// another lane. The first test works on a real BoardState and reads rows back from the database,
// so it waits for the persistence queue before looking. The others use makeBoard(), whose writes
// are captured in batches and can be compared as text. Cards in a cell are stored at their index
// times 1024, and a batch holds only the rows whose place changed.
class LaneOperationsTest : public BoardTest {
protected:
    PersistentTaskPosition stored(const QString& id) {
        // A missing row comes back as a default position instead of an error, so the tests notice
        // it by comparing the fields.
        return PersistenceManager::shared().positionService().loadPosition(id).value().value_or(PersistentTaskPosition{});
    }
    int storedLaneCount() {
        return int(PersistenceManager::shared().configService().loadSwimLanes().value().value_or(QList<SwimLane>{}).size());
    }
};

TEST_F(LaneOperationsTest, RemovedLaneCardsGoToTheBottomOfTheDefaultLaneInMemoryAndStored) {
    // Created directly rather than through makeBoard(), because this test needs the cell writes to
    // reach the database.
    BoardState board;
    const QUuid todo = board.columns().at(0).id;
    const QUuid doing = board.columns().at(1).id;
    const QUuid lane = board.swimLanes().at(0).id;
    const QUuid work = addLane(board, QStringLiteral("Work"));
    for (const QString& id : {QStringLiteral("d1"), QStringLiteral("d2")}) board.addTaskToColumn(plainTask(id), doing, lane);
    for (const QString& id : {QStringLiteral("w1"), QStringLiteral("w2")}) board.addTaskToColumn(plainTask(id), doing, work);
    board.addTaskToColumn(plainTask(QStringLiteral("w3")), todo, work);
    // Reverses the two cards, so that the later check can tell the lane's own order from the order
    // of adding or of the ids.
    board.moveTask(board.task(QStringLiteral("w2")), doing, work, 0);  // Work/Doing: w2, w1
    // The queued rows must be stored before the block service marks w2, and a late write must not
    // overlap with that change.
    board.persistenceQueue().waitUntilIdle();
    // The block is set through the service and not through the board. It shows whether the removal
    // rewrites only the place of a row or loses its other fields.
    ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("w2"), true,
                                                                           QStringLiteral("review")));
    m_clock->runAll();

    board.removeSwimLane(work);
    board.persistenceQueue().waitUntilIdle();

    ASSERT_EQ(board.swimLanes().size(), 1);
    EXPECT_EQ(storedLaneCount(), 1);
    // The cards of the removed lane follow those already in the default lane and keep their order,
    // w2 before w1. Columns stay separate, so w3 lands in its own column.
    EXPECT_EQ(cell(board, doing, lane), (QStringList{"d1", "d2", "w2", "w1"}));
    EXPECT_EQ(cell(board, todo, lane), (QStringList{"w3"}));
    for (const TaskPosition& p : board.taskPositions()) EXPECT_EQ(p.swimLaneId, lane) << p.taskId.toStdString();

    struct Row {
        const char* id;
        QUuid column;
        qint64 position;
    };
    // Doing holds d1, d2, w2, w1 at indexes 0 to 3, so w2 is stored at 2 * 1024 = 2048 and w1 at 3
    // * 1024 = 3072. w3 is alone in its cell and gets 0.
    for (const Row& r : {Row{"d1", doing, 0}, Row{"d2", doing, 1024}, Row{"w2", doing, 2048}, Row{"w1", doing, 3072},
                         Row{"w3", todo, 0}}) {
        const PersistentTaskPosition row = stored(QString::fromLatin1(r.id));
        EXPECT_EQ(row.columnId, r.column) << r.id;
        EXPECT_EQ(row.swimLaneId, lane) << r.id;
        EXPECT_EQ(row.position, r.position) << r.id;
    }
    // The row of w2 received a new lane and position, yet its block and the reason must survive.
    EXPECT_TRUE(stored(QStringLiteral("w2")).isBlocked);
    EXPECT_EQ(stored(QStringLiteral("w2")).blockReason, QStringLiteral("review"));
}

// Cards with no stored row and derived lists that are stale at the moment of
// removal still end in the default lane.
TEST_F(LaneOperationsTest, CardsMoveWithStaleListsAndWithoutStoredRows) {
    auto board = makeBoard();  // cells captured, nothing stored
    const QUuid doing = board->columns().at(1).id;
    const QUuid lane = board->swimLanes().at(0).id;
    const QUuid work = addLane(*board, QStringLiteral("Work"));
    board->addTaskToColumn(plainTask(QStringLiteral("d1")), doing, lane);
    board->addTaskToColumn(plainTask(QStringLiteral("w1")), doing, work);
    board->addTaskToColumn(plainTask(QStringLiteral("w2")), doing, work);
    // Marks the derived lists as out of date, so the removal cannot count on them to find the
    // lane's cards.
    board->setNeedsRecalculation(true);
    // Drops the batches written while adding cards, leaving only those of the removal.
    batches.clear();

    board->removeSwimLane(work);

    EXPECT_EQ(cell(*board, doing, lane), (QStringList{"d1", "w1", "w2"}));
    ASSERT_FALSE(batches.isEmpty());
    // d1 is stored at its place already.
    EXPECT_EQ(batchText(batches.last()), (QStringList{"w1@1024", "w2@2048"}));
}

TEST_F(LaneOperationsTest, RefusedRemovalsChangeNothing) {
    auto board = makeBoard();
    const QUuid doing = board->columns().at(1).id;
    const QUuid lane = board->swimLanes().at(0).id;
    board->addTaskToColumn(plainTask(QStringLiteral("d1")), doing, lane);
    batches.clear();

    // Two reasons to refuse apply here at once. The call is repeated below with a second lane
    // present, so that being the default lane is the only reason left.
    board->removeSwimLane(lane);  // the only lane, and the default lane
    const QUuid work = addLane(*board, QStringLiteral("Work"));
    board->removeSwimLane(lane);  // the default lane
    // An id that belongs to no lane is ignored without touching the others.
    board->removeSwimLane(QUuid::createUuid());

    EXPECT_EQ(board->swimLanes().size(), 2);
    EXPECT_EQ(storedLaneCount(), 2);
    EXPECT_EQ(board->taskPosition(QStringLiteral("d1"))->swimLaneId, lane);
    // Neither the refused removals nor adding an empty lane may write card rows.
    EXPECT_TRUE(batches.isEmpty());

    board->removeSwimLane(work);  // empty lane: removed, nothing else
    EXPECT_EQ(board->swimLanes().size(), 1);
    EXPECT_EQ(storedLaneCount(), 1);
    EXPECT_TRUE(batches.isEmpty());
}

TEST_F(LaneOperationsTest, MoveTaskToSwimLaneChecksInOrder) {
    auto board = makeBoard();
    const QUuid doing = board->columns().at(1).id;
    const QUuid lane = board->swimLanes().at(0).id;
    const QUuid work = addLane(*board, QStringLiteral("Work"));
    const QUuid gone = QUuid::createUuid();
    board->addTaskToColumn(plainTask(QStringLiteral("a")), doing, lane);
    // A place without a task: the position is known, but no task with this id was ever inserted.
    board->setTaskPosition({QStringLiteral("placeOnly"), doing, lane, 5});
    board->insertTask(plainTask(QStringLiteral("lost")));
    // The reverse kind of damage: the task exists, but its place names a lane that the board does
    // not have.
    board->setTaskPosition({QStringLiteral("lost"), doing, gone, 0});
    batches.clear();

    struct Case {
        const char* task;
        QUuid target;
        QString logged;
    };
    // nowhere has neither a place nor a task, and the message about the place wins, so the place
    // is looked up first. placeOnly and the last case each fail a single check, which leaves the
    // order of those two checks open.
    const QList<Case> cases{
        {"nowhere", work, QStringLiteral("Task not found in any column or swimlane: nowhere")},
        {"a", lane, QStringLiteral("Task is already in this swimlane - no action needed")},
        // Already there wins over the target lane not existing.
        {"lost", gone, QStringLiteral("Task is already in this swimlane - no action needed")},
        {"placeOnly", work, QStringLiteral("Task not found: placeOnly")},
        {"a", gone, QStringLiteral("Target swimlane not found: ") + uuidText(gone)},
    };
    for (const Case& c : cases) {
        // The log is checked with contains(), so a line left from an earlier case would let a
        // later one pass wrongly.
        m_log->clear();
        board->moveTaskToSwimLane(QString::fromLatin1(c.task), c.target);
        // The request itself is logged even when it is refused afterwards.
        EXPECT_TRUE(m_log->contains(QStringLiteral("Moving task %1 to swimlane %2")
                                        .arg(QString::fromLatin1(c.task), uuidText(c.target))));
        EXPECT_TRUE(m_log->contains(c.logged)) << c.task << ": " << c.logged.toStdString();
        EXPECT_FALSE(m_log->contains(QStringLiteral("Successfully moved task to new swimlane"))) << c.task;
    }
    // After the refused moves a is still in its lane, and no rows were written.
    EXPECT_EQ(board->taskPosition(QStringLiteral("a"))->swimLaneId, lane);
    EXPECT_TRUE(batches.isEmpty());
}

TEST_F(LaneOperationsTest, MovedCardGoesLastInTheTargetCellAndBothCellsAreStored) {
    auto board = makeBoard();
    const QUuid done = board->columns().at(2).id;
    const QUuid doing = board->columns().at(1).id;
    const QUuid lane = board->swimLanes().at(0).id;
    const QUuid work = addLane(*board, QStringLiteral("Work"));
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        board->addTaskToColumn(plainTask(id), doing, lane);
    for (const QString& id : {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")})
        board->addTaskToColumn(plainTask(id), doing, work);
    batches.clear();
    m_log->clear();

    // Only the lane is given; the column is taken from the card's present place.
    board->moveTaskToSwimLane(QStringLiteral("b"), work);

    EXPECT_EQ(board->taskPosition(QStringLiteral("b"))->columnId, doing);
    // x, y and z hold indexes 0 to 2 of the target cell, so b gets index 3, which is 3 * 1024 =
    // 3072.
    EXPECT_EQ(board->taskPosition(QStringLiteral("b"))->position, 3072);
    EXPECT_EQ(cell(*board, doing, work), (QStringList{"x", "y", "z", "b"}));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Moving task 'b' from swimlane %1 to %2 (same column %3)")
                                    .arg(uuidText(lane), uuidText(work), uuidText(doing))));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Successfully moved task to new swimlane")));
    // Each lane's cell writes the rows whose place changed: b joins the end
    // of its new lane, c moves up one index in the old one.
    ASSERT_GE(batches.size(), 2);
    // The target cell is written before the old one, and the test relies on that order. In the old
    // cell a stays at 0, while c goes from index 2 to 1, that is from 2048 to 1024.
    EXPECT_EQ(batchText(batches.at(batches.size() - 2)), QStringList{"b@3072"});
    EXPECT_EQ(batchText(batches.last()), QStringList{"c@1024"});

    // A completed task's card moves like any other.
    auto finished = plainTask(QStringLiteral("f"));
    finished->setIsComplete(true);
    board->addTaskToColumn(finished, done, lane);
    board->moveTaskToSwimLane(QStringLiteral("f"), work);
    EXPECT_EQ(board->taskPosition(QStringLiteral("f"))->swimLaneId, work);
    EXPECT_EQ(board->taskPosition(QStringLiteral("f"))->columnId, done);
    // Changing the lane must leave the completion flag of the task alone.
    EXPECT_TRUE(finished->isComplete());
}
