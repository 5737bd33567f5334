// The per-source reset: the open tasks of one source are placed again by
// rule, completed ones keep their places, and stored blocks survive.

#include "PlacementTestSupport.h"

#include "core/persistence/BlockService.h"
#include "core/persistence/PositionService.h"
#include "support/MessageCapture.h"

namespace {

// Sets up a board that stores its places, with one column of each type and a second lane besides
// the default one, so that a card placed again can change both column and lane. Tests store rows
// first, load tasks over them with updateTasks and settle the board before they reset. Results are
// then checked in memory through placeOf and in the database through stored.
class SourceResetPlacementTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        board = storingBoard();
        todo = columnOfType(*board, ColumnType::queue);
        doing = columnOfType(*board, ColumnType::active);
        done = columnOfType(*board, ColumnType::completed);
        main = defaultLaneId(*board);
        work = addLane(*board, QStringLiteral("Work"));
    }
    void TearDown() override {
        board.reset();
        PlacementTest::TearDown();
    }

    BoardState::SourceResetResult reset(const QString& source) {
        // Work that returns to the main loop can run only while that loop is pumped, so blocking
        // on the future instead could wait forever. The flush afterwards lets the database finish
        // before a test reads the rows.
        QFuture<BoardState::SourceResetResult> future = board->resetTaskPositionsForTaskSource(source);
        pump([&] { return future.isFinished(); });
        flushDatabase();
        return future.result();
    }

    std::unique_ptr<BoardState> board;
    QUuid todo, doing, done, main, work;
};

}  // namespace

TEST_F(SourceResetPlacementTest, AnUnknownOrMiscapitalisedSourceNameIsRefused) {
    MessageCapture::expectInTest(QStringLiteral("Invalid task source"));
    storeRows({row(QStringLiteral("reminder_1"), doing, 0, work)});
    board->updateTasks({reminderTask(QStringLiteral("reminder_1"))});
    settle(*board);
    const auto places = board->taskPositions();
    // Source names are compared with their case: "reminders" is accepted in a later test,
    // "Reminders" is not. The error repeats the name as it was given.
    for (const QString& name : {QStringLiteral("Reminders"), QStringLiteral("calendar"), QString()}) {
        const auto result = reset(name);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.count, 0);
        EXPECT_EQ(result.error, QStringLiteral("Invalid task source: ") + name);
    }
    // The refusal comes before any card is touched, so both the board and the stored row are as
    // they were.
    EXPECT_EQ(board->taskPositions(), places);
    EXPECT_EQ(stored(QStringLiteral("reminder_1"))->columnId, doing);
}

TEST_F(SourceResetPlacementTest, OpenTasksOfTheSourceGoToTheQueueOthersStayAndBlocksSurvive) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    auto doneReminder = reminderTask(QStringLiteral("reminder_done"));
    doneReminder->setIsComplete(true);
    // Positions are stored in steps of 1024 for each index, so reminder_b at 1024 is second in its
    // cell. The card q already stands in the cell the reset will fill, which shows where the new
    // cards join it.
    storeRows({row(QStringLiteral("reminder_a"), doing, 0, work), row(QStringLiteral("reminder_b"), doing, 1024, work),
               row(QStringLiteral("reminder_done"), done, 0, work), row(QStringLiteral("of-1"), doing, 0, main),
               row(QStringLiteral("q"), todo, 0, main)});
    // The block is read back from the same stored row as the place, so a reset that just deleted
    // the row would lose it.
    PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("reminder_a"), true, QStringLiteral("why"));
    board->updateTasks({reminderTask(QStringLiteral("reminder_a")), reminderTask(QStringLiteral("reminder_b")),
                        doneReminder, omniTask(QStringLiteral("of-1")), omniTask(QStringLiteral("q"))});
    settle(*board);
    // The counting fetcher is installed after the load has settled, so it counts fetches made by
    // the reset alone.
    int fetches = 0;
    BoardState::setFolderFetcher([&fetches] {
        ++fetches;
        return readyFuture(QList<FolderInfo>{});
    });

    const auto result = reset(QStringLiteral("reminders"));
    EXPECT_TRUE(result.success);
    // Two of the five cards count: reminder_done is complete, and of-1 and q belong to another
    // source.
    EXPECT_EQ(result.count, 2);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(fetches, 0);  // OmniFocus is switched off: no folder script

    // Both open reminders at the end of the first queue column in the default lane.
    for (const QString& id : {QStringLiteral("reminder_a"), QStringLiteral("reminder_b")}) {
        EXPECT_EQ(placeOf(*board, id)->columnId, todo) << id.toStdString();
        EXPECT_EQ(placeOf(*board, id)->swimLaneId, main) << id.toStdString();
        EXPECT_EQ(stored(id)->columnId, todo) << id.toStdString();
    }
    // Cards placed again go behind those already in the cell, so q stays first and the cell grows
    // from one card to three.
    EXPECT_EQ(board->cellTaskIds(todo, main).first(), QStringLiteral("q"));
    EXPECT_EQ(board->cellTaskIds(todo, main).size(), 3);
    // Completed reminders and other sources' tasks keep their places.
    EXPECT_EQ(placeOf(*board, QStringLiteral("reminder_done"))->columnId, done);
    EXPECT_EQ(placeOf(*board, QStringLiteral("of-1"))->columnId, doing);
    EXPECT_EQ(stored(QStringLiteral("of-1"))->columnId, doing);
    // The block stays, on the board and stored.
    EXPECT_TRUE(board->task(QStringLiteral("reminder_a"))->isBlocked());
    EXPECT_TRUE(stored(QStringLiteral("reminder_a"))->isBlocked);
    EXPECT_EQ(stored(QStringLiteral("reminder_a"))->blockReason, QStringLiteral("why"));
}

TEST_F(SourceResetPlacementTest, FolderRoutingAppliesWhileOmniFocusIsEnabledAndAFailedFetchIsTolerated) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
    // Only the folder "top" is tied to the lane. The task lies in "sub", so its lane is found by
    // going up from "sub" to its parent, which needs the fetched folder list.
    ASSERT_TRUE(PersistenceManager::shared().saveFolderAssociation(QStringLiteral("top"), QStringLiteral("Top"), work));
    BoardState::setFolderFetcher([] {
        return readyFuture(QList<FolderInfo>{{QStringLiteral("top"), QStringLiteral("Top"), std::nullopt},
                                             {QStringLiteral("sub"), QStringLiteral("Sub"), QStringLiteral("top")}});
    });
    board->updateTasks({taskInFolder(QStringLiteral("of-r"), QStringLiteral("sub"))});
    settle(*board);
    // Moves the card away from where the rules put it, so the reset has both a column and a lane
    // to change.
    board->moveTask(board->task(QStringLiteral("of-r")), doing, main);
    // The move has to be written before the reset starts, or its write could land after the
    // reset's own.
    board->persistenceQueue().waitUntilIdle();

    auto result = reset(QStringLiteral("omnifocus"));
    EXPECT_TRUE(result.success);
    // The card comes back to the queue column in the lane of its parent folder, at index 0 because
    // that cell is otherwise empty.
    EXPECT_EQ(*placeOf(*board, QStringLiteral("of-r")), (TaskPosition{QStringLiteral("of-r"), todo, work, 0}));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Fetched 2 folders for routing during reset")));

    BoardState::setFolderFetcher(
        [] { return failedFuture<QList<FolderInfo>>(AppleScriptError::jxaExecutionFailed(QStringLiteral("x"))); });
    result = reset(QStringLiteral("omnifocus"));
    EXPECT_TRUE(result.success);
    // Without the folder list "sub" cannot be traced to "top", so the card falls back to the
    // default lane. The reset before left it in the other lane, so this shows it was placed anew.
    EXPECT_EQ(placeOf(*board, QStringLiteral("of-r"))->swimLaneId, main);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Failed to fetch folders during reset: ")));
}

TEST_F(SourceResetPlacementTest, ARefusedDatabaseWriteIsReportedAsAFailure) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    storeRows({row(QStringLiteral("plaintext-1"), doing, 0, main)});
    board->updateTasks({plainTask(QStringLiteral("plaintext-1"))});
    settle(*board);
    // The trigger is created after the load so that it meets only the reset's delete. SQLite
    // reports RAISE(ABORT) as a constraint failure, code 19, which is the message expected above.
    ASSERT_TRUE(PersistenceManager::shared().onQueue([] {
        return PersistenceManager::shared().executeSQL(QStringLiteral(
            "CREATE TRIGGER refuseDelete BEFORE DELETE ON taskPositions BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }));
    const auto result = reset(QStringLiteral("plaintext"));
    EXPECT_FALSE(result.success);
    // The count tells how many cards the reset took up, even when the database refused the write.
    EXPECT_EQ(result.count, 1);
    EXPECT_TRUE(result.error);
}

TEST_F(SourceResetPlacementTest, ASourceWithoutOpenTasksResetsNothing) {
    // No tasks were loaded at all. Having nothing to place is a success with a count of zero, not
    // an error.
    const auto result = reset(QStringLiteral("plaintext"));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.count, 0);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Reprocessing complete for source: plaintext - repositioned: 0, "
                                               "skipped completed: 0")));
}

// A reset asked while a reload runs: the reload read the stored rows before
// the reset deleted them, and its full save must not put the old places
// back. After both, the source's open cards stand where the reset puts them
// (first queue column, the lane their folder routes to), with their blocks.
TEST_F(SourceResetPlacementTest, AResetAskedDuringAReloadTakesEffectAfterIt) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
    ASSERT_TRUE(PersistenceManager::shared().saveFolderAssociation(QStringLiteral("top"), QStringLiteral("Top"), work));
    BoardState::setFolderFetcher([] {
        return readyFuture(QList<FolderInfo>{{QStringLiteral("top"), QStringLiteral("Top"), std::nullopt},
                                             {QStringLiteral("sub"), QStringLiteral("Sub"), QStringLiteral("top")}});
    });
    // Builds new task objects on each call, so the two loads below do not share any.
    auto tasks = [] {
        auto finished = omniTask(QStringLiteral("of-done"));
        finished->setIsComplete(true);
        return QList<WorkItemPtr>{taskInFolder(QStringLiteral("of-routed"), QStringLiteral("sub")),
                                  omniTask(QStringLiteral("of-plain")), finished,
                                  reminderTask(QStringLiteral("reminder_1"))};
    };
    // Both open cards start in a lane the rules would not choose: of-routed in the default lane
    // although its folder leads to the other, and of-plain the other way round. A stored place
    // wins over routing on load, so only the reset can swap them.
    storeRows({row(QStringLiteral("of-routed"), doing, 0, main), row(QStringLiteral("of-plain"), doing, 1024, work),
               row(QStringLiteral("of-done"), done, 0, main), row(QStringLiteral("reminder_1"), doing, 2048, main)});
    PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("of-plain"), true, QStringLiteral("why"));
    board->updateTasks(tasks());
    settle(*board);
    // The first load's writes are drained here, so that whatever is still pending later belongs to
    // the second load or the reset.
    board->persistenceQueue().waitUntilIdle();
    flushDatabase();
    ASSERT_EQ(placeOf(*board, QStringLiteral("of-plain"))->columnId, doing);

    // The reload has read the stored rows and waits for the main loop.
    board->updateTasks(tasks());
    // Flushing without pumping lets the read finish while its continuation stays queued for the
    // main loop. The assertion after it makes sure the test really is in that gap.
    flushDatabase();
    ASSERT_TRUE(board->isOrganizing());
    QFuture<BoardState::SourceResetResult> resetting =
        board->resetTaskPositionsForTaskSource(QStringLiteral("omnifocus"));
    // Waits for the reset and the reload together, since either one still running could change
    // places after the checks. The fixture's own helper would wait for the reset alone.
    pump([&] { return resetting.isFinished() && !board->isOrganizing(); });
    // The write queue is emptied first because it hands its batches to the database; flushing the
    // database before that could miss the last of them.
    board->persistenceQueue().waitUntilIdle();
    flushDatabase();
    const BoardState::SourceResetResult result = resetting.result();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.count, 2);

    EXPECT_EQ(placeOf(*board, QStringLiteral("of-routed"))->columnId, todo);
    EXPECT_EQ(placeOf(*board, QStringLiteral("of-routed"))->swimLaneId, work);
    EXPECT_EQ(placeOf(*board, QStringLiteral("of-plain"))->columnId, todo);
    EXPECT_EQ(placeOf(*board, QStringLiteral("of-plain"))->swimLaneId, main);
    for (const QString& id : {QStringLiteral("of-routed"), QStringLiteral("of-plain")}) {
        EXPECT_EQ(stored(id)->columnId, todo) << id.toStdString();
        // The two cards end in different lanes, so the stored lane is compared with the board's
        // own, which was checked above.
        EXPECT_EQ(stored(id)->swimLaneId, placeOf(*board, id)->swimLaneId) << id.toStdString();
    }
    EXPECT_TRUE(board->task(QStringLiteral("of-plain"))->isBlocked());
    EXPECT_TRUE(stored(QStringLiteral("of-plain"))->isBlocked);
    EXPECT_EQ(stored(QStringLiteral("of-plain"))->blockReason, QStringLiteral("why"));
    // Completed cards and other sources keep their places.
    EXPECT_EQ(stored(QStringLiteral("of-done"))->columnId, done);
    EXPECT_EQ(stored(QStringLiteral("reminder_1"))->columnId, doing);
    EXPECT_EQ(placeOf(*board, QStringLiteral("reminder_1"))->columnId, doing);
}
