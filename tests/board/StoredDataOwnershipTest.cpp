// What a board may change of the stored board data: only a board loaded
// with the user's tasks acts on them, and a load removes stored places only
// for the sources it asked.

#include "PlacementTestSupport.h"

#include "core/board/TaskBlockingManager.h"
#include "core/model/UuidText.h"
#include "core/persistence/BlockService.h"
#include "core/services/NotificationNames.h"
#include "core/sources/TaskRepository.h"

#include <QVariantMap>

namespace {

using P = EisenhowerPriority;

class StoredDataOwnershipTest : public PlacementTest {
protected:
    void TearDown() override {
        TaskBlockingManager::resetShared();
        TaskRepository::shared().setTaskManagersForTesting({});
        PlacementTest::TearDown();
    }

    // Every stored row with its place and block, then every priority; the
    // time of the last write is left out.
    static QStringList storedData() {
        QStringList lines;
        const auto rows = PersistenceManager::shared().positionService().loadAllPositions();
        EXPECT_TRUE(rows.ok());
        for (const PersistentTaskPosition& r : rows.value())
            lines.append(QStringLiteral("%1 %2 %3 %4 %5 %6")
                             .arg(r.id, uuidText(r.columnId), r.swimLaneId ? uuidText(*r.swimLaneId) : QString(),
                                  QString::number(r.position), r.isBlocked ? QStringLiteral("blocked") : QString(),
                                  r.blockReason.value_or(QString())));
        const auto priorities = PersistenceManager::shared().loadEisenhowerPriorities().value();
        for (auto it = priorities.cbegin(); it != priorities.cend(); ++it)
            lines.append(QStringLiteral("%1=%2").arg(it.key(), QString::number(int(it.value()))));
        lines.sort();
        return lines;
    }

    // One load through the shared repository, to its end.
    void load(BoardState& board) {
        QFuture<void> loading = board.loadDataAsync();
        pump([&] { return loading.isFinished(); });
        settle(board);
        board.persistenceQueue().waitUntilIdle();
        flushDatabase();
    }
};

}  // namespace

// A board that was never loaded (the settings window's, the blocking
// service's) hears a direct move and then a priority change, alone and
// beside the loaded main board: nothing stored changes, and the blocking
// service keeps working with the loaded board.
TEST_F(StoredDataOwnershipTest, ABoardNeverLoadedChangesNothingStoredOnADirectMoveOrAPriorityChange) {
    for (const bool besideLoadedBoard : {false, true}) {
        SCOPED_TRACE(besideLoadedBoard ? "beside the loaded board" : "alone");
        TaskBlockingManager::resetShared();
        resetDatabase();
        auto main = storingBoard();
        const QUuid todo = columnOfType(*main, ColumnType::queue);
        const QUuid doing = columnOfType(*main, ColumnType::active);
        const QUuid lane = defaultLaneId(*main);
        storeRows({row(QStringLiteral("a"), todo, 0, lane), row(QStringLiteral("b"), todo, 1024, lane),
                   row(QStringLiteral("c"), doing, 0, lane)});
        ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("c"), true,
                                                                               QStringLiteral("waiting on Sam")));
        ASSERT_TRUE(PersistenceManager::shared().saveEisenhowerPriority(QStringLiteral("a"), P::doNow));
        ASSERT_TRUE(PersistenceManager::shared().saveEisenhowerPriority(QStringLiteral("c"), P::delegate));

        WorkItemPtr moved = baseTask(QStringLiteral("a"));
        if (besideLoadedBoard) {
            main->updateTasks({moved, baseTask(QStringLiteral("b")), baseTask(QStringLiteral("c"))});
            settle(*main);
            main->persistenceQueue().waitUntilIdle();
            flushDatabase();
            pump([&] { return TaskBlockingManager::shared().boardState() == main.get(); });
        } else {
            main.reset();
        }
        const QStringList before = storedData();
        ASSERT_EQ(before.size(), 5);

        auto never = storingBoard();
        m_clock->advance(1000);  // past the guards of construction
        // The keyboard command asks for the card at its own index.
        const QVariantMap request{{QStringLiteral("task"), QVariant::fromValue(moved)},
                                  {QStringLiteral("columnId"), todo},
                                  {QStringLiteral("swimLaneId"), lane},
                                  {QStringLiteral("position"), 0}};
        NotificationCenter::defaultCenter().post(NotificationNames::taskDirectMoveRequested, request);
        EXPECT_TRUE(never->tasks().isEmpty());
        EXPECT_TRUE(never->taskPositions().isEmpty());

        NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
        m_clock->runDue();
        EXPECT_FALSE(never->isOrganizing());
        if (main) settle(*main);
        for (int turn = 0; turn < 30; ++turn) {  // whatever else was scheduled
            QCoreApplication::processEvents();
            m_clock->advance(10);
        }
        for (BoardState* board : {main.get(), never.get()})
            if (board) board->persistenceQueue().waitUntilIdle();
        flushDatabase();

        EXPECT_EQ(storedData(), before);
        EXPECT_FALSE(never->holdsUserTasks());
        EXPECT_NE(TaskBlockingManager::shared().boardState(), never.get());
        if (besideLoadedBoard) {
            EXPECT_EQ(TaskBlockingManager::shared().boardState(), main.get());
            EXPECT_EQ(main->cellTaskIds(todo, lane), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        }
    }
}

// Plain text switched off and the board reloaded: its cards leave the
// board, but their stored places, blocks and priorities stay, so switching
// it on again brings every card back to its cell with its block. A source
// that was asked still loses the rows of its vanished tasks.
TEST_F(StoredDataOwnershipTest, ASourceSwitchedOffKeepsItsStoredPlacesAndBlocksUntilItComesBack) {
    ScriptedTaskSource omniFocus(QStringLiteral("OmniFocus"));
    ScriptedTaskSource plainText(QStringLiteral("Text files"), QStringLiteral("plaintext-"));
    auto board = storingBoard();
    const QUuid todo = columnOfType(*board, ColumnType::queue);
    const QUuid doing = columnOfType(*board, ColumnType::active);
    const QUuid main = defaultLaneId(*board);
    const QUuid work = addLane(*board, QStringLiteral("Work"));
    storeRows({row(QStringLiteral("plaintext-1"), doing, 0, work),
               row(QStringLiteral("plaintext-2"), doing, 1024, work), row(QStringLiteral("plaintext-3"), todo, 0, main),
               row(QStringLiteral("of-1"), todo, 1024, main), row(QStringLiteral("of-gone"), doing, 0, main)});
    ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("plaintext-2"), true,
                                                                           QStringLiteral("waiting on Sam")));
    ASSERT_TRUE(PersistenceManager::shared().saveEisenhowerPriority(QStringLiteral("plaintext-1"), P::schedule));
    auto plainTasks = [] {
        return WorkItemList{plainTask(QStringLiteral("plaintext-1")), plainTask(QStringLiteral("plaintext-2")),
                            plainTask(QStringLiteral("plaintext-3"))};
    };
    omniFocus.tasks = {omniTask(QStringLiteral("of-1"))};

    // Switched off: only OmniFocus is asked.
    TaskRepository::shared().setTaskManagersForTesting({&omniFocus});
    load(*board);
    EXPECT_FALSE(board->task(QStringLiteral("plaintext-1")));
    EXPECT_FALSE(stored(QStringLiteral("of-gone")));  // a vanished task of a source that answered
    for (const char* id : {"plaintext-1", "plaintext-2", "plaintext-3"})
        EXPECT_TRUE(stored(QString::fromLatin1(id))) << id;
    EXPECT_EQ(PersistenceManager::shared().loadEisenhowerPriorities().value().value(QStringLiteral("plaintext-1")),
              P::schedule);

    // A priority change re-places the board's tasks and spares them too.
    NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
    m_clock->runDue();
    settle(*board);
    board->persistenceQueue().waitUntilIdle();
    flushDatabase();
    EXPECT_TRUE(stored(QStringLiteral("plaintext-2")));

    // Switched on again.
    plainText.tasks = plainTasks();
    TaskRepository::shared().setTaskManagersForTesting({&omniFocus, &plainText});
    load(*board);
    EXPECT_EQ(board->cellTaskIds(doing, work),
              (QStringList{QStringLiteral("plaintext-1"), QStringLiteral("plaintext-2")}));
    EXPECT_EQ(board->cellTaskIds(todo, main), (QStringList{QStringLiteral("plaintext-3"), QStringLiteral("of-1")}));
    const WorkItemPtr blocked = board->task(QStringLiteral("plaintext-2"));
    ASSERT_TRUE(blocked);
    EXPECT_TRUE(blocked->isBlocked());
    EXPECT_EQ(blocked->blockReason(), QStringLiteral("waiting on Sam"));
    EXPECT_TRUE(stored(QStringLiteral("plaintext-2"))->isBlocked);
    EXPECT_EQ(stored(QStringLiteral("plaintext-2"))->blockReason, QStringLiteral("waiting on Sam"));
    EXPECT_EQ(board->task(QStringLiteral("plaintext-1"))->eisenhowerPriority(), P::schedule);
}
