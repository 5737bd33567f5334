// Taking plain-text tasks off the board and out of the plain-text store.

#include "PlacementTestSupport.h"

#include "core/persistence/PositionService.h"
#include "core/persistence/TaskService.h"
#include "support/MessageCapture.h"

namespace {

// Holds a board that stores its places. The plain-text store and the board are filled separately
// in each test, since a task can be in one without the other and a removal has to deal with both.
class PlainTextRemovalPlacementTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        board = storingBoard();
    }
    void TearDown() override {
        // The board goes first, while what the base fixture set up still stands.
        board.reset();
        PlacementTest::TearDown();
    }

    bool await(QFuture<bool> future) {
        // Pumps until the future has finished. Calling result() straight away would block this
        // thread, and the answer may need its event loop to arrive.
        pump([&] { return future.isFinished(); });
        return future.result();
    }

    static QStringList storedPlainTextIds() {
        QStringList ids;
        for (const auto& task : PersistenceManager::shared().loadPlainTextTasks().value()) ids.append(task->id());
        // Sorted, so that comparisons do not depend on the order in which the store returns its
        // rows.
        ids.sort();
        return ids;
    }

    std::unique_ptr<BoardState> board;
};

}  // namespace

TEST_F(PlainTextRemovalPlacementTest, RemovingAllWithNoneOnTheBoardLeavesTheStoreAlone) {
    // Saved to the store but never given to the board, so only the store knows it.
    ASSERT_TRUE(PersistenceManager::shared().savePlainTextTask(*plainTask(QStringLiteral("plaintext-stored"))));
    board->updateTasks({reminderTask(QStringLiteral("reminder_1"))});
    settle(*board);
    // The tasks to remove are counted on the board: that gives 0 although the store holds one, and
    // the call succeeds without touching the store.
    EXPECT_TRUE(await(board->removeAllPlainTextTasks()));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Found 0 plain text tasks to remove")));
    EXPECT_TRUE(m_log->contains(QStringLiteral("No plain text tasks to remove")));
    EXPECT_EQ(storedPlainTextIds(), QStringList{QStringLiteral("plaintext-stored")});
    EXPECT_TRUE(placeOf(*board, QStringLiteral("reminder_1")));
}

TEST_F(PlainTextRemovalPlacementTest, RemovingAllTakesEveryStoredPlainTextTask) {
    // The third id is saved but not put on the board below. With two plain-text tasks on the
    // board, removing all clears the store completely and takes this one along.
    for (const QString& id : {QStringLiteral("plaintext-a"), QStringLiteral("plaintext-b"),
                              QStringLiteral("plaintext-off-board")})
        ASSERT_TRUE(PersistenceManager::shared().savePlainTextTask(*plainTask(id)));
    board->updateTasks({plainTask(QStringLiteral("plaintext-a")), plainTask(QStringLiteral("plaintext-b")),
                        reminderTask(QStringLiteral("reminder_1"))});
    settle(*board);

    EXPECT_TRUE(await(board->removeAllPlainTextTasks()));
    EXPECT_FALSE(board->tasks().contains(QStringLiteral("plaintext-a")));
    EXPECT_FALSE(placeOf(*board, QStringLiteral("plaintext-b")));
    EXPECT_TRUE(placeOf(*board, QStringLiteral("reminder_1")));
    EXPECT_TRUE(storedPlainTextIds().isEmpty());
    // The stored place goes along with the task, while the reminder's row stays.
    EXPECT_FALSE(stored(QStringLiteral("plaintext-a")));
    EXPECT_TRUE(stored(QStringLiteral("reminder_1")));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Successfully removed all plain text tasks from persistence")));
}

TEST_F(PlainTextRemovalPlacementTest, RemovingSomeActsOnlyOnPlainTextIds) {
    MessageCapture::expectInTest(QStringLiteral("task ids that are not plain text tasks"));
    ASSERT_TRUE(PersistenceManager::shared().savePlainTextTask(*plainTask(QStringLiteral("plaintext-a"))));
    board->updateTasks({plainTask(QStringLiteral("plaintext-a")), reminderTask(QStringLiteral("reminder_1"))});
    settle(*board);
    // The row has to exist beforehand, or finding it after the removal would prove nothing.
    ASSERT_TRUE(stored(QStringLiteral("reminder_1")));

    // An empty list is a success, not an error.
    EXPECT_TRUE(await(board->removePlainTextTasks({})));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Removing 0 specific plain text tasks from the board")));

    // Another source's id is neither taken off the board nor handed to the
    // plain-text store, which would delete its stored place (and block).
    EXPECT_TRUE(await(board->removePlainTextTasks({QStringLiteral("reminder_1"), QStringLiteral("plaintext-a")})));
    EXPECT_TRUE(placeOf(*board, QStringLiteral("reminder_1")));
    EXPECT_TRUE(stored(QStringLiteral("reminder_1")));
    EXPECT_FALSE(board->tasks().contains(QStringLiteral("plaintext-a")));
    EXPECT_TRUE(storedPlainTextIds().isEmpty());
    EXPECT_FALSE(stored(QStringLiteral("plaintext-a")));
}

TEST_F(PlainTextRemovalPlacementTest, ARefusalOfTheStoreIsTheAnswer) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Failed to remove some plain text tasks from the board database"));
    ASSERT_TRUE(PersistenceManager::shared().savePlainTextTask(*plainTask(QStringLiteral("plaintext-a"))));
    board->updateTasks({plainTask(QStringLiteral("plaintext-a"))});
    settle(*board);
    // The trigger makes the store refuse each delete on this table: RAISE(ABORT) fails the
    // statement with SQLite's constraint code, 19, the rc expected above. The statement is run
    // through onQueue, as the work on the database is.
    ASSERT_TRUE(PersistenceManager::shared().onQueue([] {
        return PersistenceManager::shared().executeSQL(QStringLiteral(
            "CREATE TRIGGER refuseDelete BEFORE DELETE ON plainTextTasks BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }));
    // The refusal arrives as false in the future, so a caller has to read the result to notice it.
    EXPECT_FALSE(await(board->removePlainTextTasks({QStringLiteral("plaintext-a")})));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Failed to remove some plain text tasks from persistence")));
}
