// Write-back of moves across the completed boundary to the task's source,
// the operation status with its clearing, and completion status of tasks.

#include "PlacementTestSupport.h"

#include "core/persistence/BlockService.h"
#include "core/persistence/PositionService.h"
#include "core/services/NotificationNames.h"
#include "core/services/ToastManager.h"
#include "platform/Announcer.h"
#include "support/MessageCapture.h"

#include <QTimeZone>

namespace {

// A stored board together with one scripted source that the factory hands out for OmniFocus. A
// test places tasks, queues replies in source.answers, moves a card, and then reads from
// source.completed and source.reopened what was asked. With no reply queued the source accepts the
// change.
class BoardWriteBackTest : public PlacementTest {
protected:
    void SetUp() override {
        // The base must come first: the board built below needs its clock and database.
        PlacementTest::SetUp();
        // The pointer is to a member of this fixture, so whoever receives it must not delete it.
        TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [this] { return &source; });
        // Announcer and toasts are shared by the whole process, so what an earlier test left there
        // would otherwise count in this one.
        Announcer::shared().clearRecent();
        ToastManager::shared().resetForTesting();
        board = storingBoard();
        todo = columnOfType(*board, ColumnType::queue);
        done = columnOfType(*board, ColumnType::completed);
        lane = defaultLaneId(*board);
    }
    void TearDown() override {
        // The board goes while the clock and the database it works with still exist.
        board.reset();
        PlacementTest::TearDown();
    }

    // Puts the tasks on the board.
    void place(const QList<WorkItemPtr>& tasks) {
        board->updateTasks(tasks);
        settle(*board);
    }

    // Lets work due now, and what it hands back to the main thread, run.
    void spin() {
        // Several rounds, because the two sides feed each other: a handled event may schedule
        // work, and work that runs may post another event. The clock is not moved, so a retry that
        // is still waiting stays waiting.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            m_clock->runDue();
        }
    }

    // Gives the case alone; the reason of a failure has to be read through errorDescription().
    TaskMoveStatus::Case status(const QString& id) const { return board->taskOperationStatus(id).kind(); }

    // Waits for the status to leave doing, whatever the outcome, so the caller must check whether
    // it was success or failure. This relies on moveTask() having set doing before it returns;
    // otherwise the wait would end at once.
    void moveAndSettle(const QString& id, const QUuid& column) {
        board->moveTask(board->task(id), column, lane);
        pump([&] { return status(id) != TaskMoveStatus::Case::doing; });
    }

    // Declared ahead of the board, so that if both are still alive at destruction the source goes
    // after it.
    ScriptedTaskSource source;
    std::unique_ptr<BoardState> board;
    QUuid todo, done, lane;
};

}  // namespace

TEST_F(BoardWriteBackTest, CompletingByAMoveCallsTheSourceOnceAndClearsTheStatusAfterThreeSeconds) {
    place({omniTask(QStringLiteral("of-1"))});
    // Created after placing, so that just the posts caused by the move are counted.
    NotificationRecorder recorder({NotificationNames::taskCompletionAnimation});
    moveAndSettle(QStringLiteral("of-1"), done);

    EXPECT_EQ(source.completed, QStringList{QStringLiteral("of-1")});
    EXPECT_TRUE(source.reopened.isEmpty());
    EXPECT_TRUE(board->task(QStringLiteral("of-1"))->isComplete());
    EXPECT_EQ(recorder.count(NotificationNames::taskCompletionAnimation), 1);
    EXPECT_EQ(status(QStringLiteral("of-1")), TaskMoveStatus::Case::success);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Marking task of-1 as complete using OmniFocusTask task manager")));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Using OmniFocus manager for task completion")));

    // The two checks bracket the three seconds by 50 ms: still success at 2950, back to idle at
    // 3050.
    m_clock->advance(2950);
    EXPECT_EQ(status(QStringLiteral("of-1")), TaskMoveStatus::Case::success);
    m_clock->advance(100);
    EXPECT_EQ(status(QStringLiteral("of-1")), TaskMoveStatus::Case::idle);
}

TEST_F(BoardWriteBackTest, ReopeningByAMoveOutOfTheCompletedColumn) {
    auto task = omniTask(QStringLiteral("of-2"));
    // Completed before it is placed, which is what puts the card in the completed column. The
    // assertion below makes sure that the move really crosses the boundary and does not start in
    // an open column.
    task->setIsComplete(true);
    place({task});
    ASSERT_EQ(placeOf(*board, QStringLiteral("of-2"))->columnId, done);
    moveAndSettle(QStringLiteral("of-2"), todo);
    EXPECT_EQ(source.reopened, QStringList{QStringLiteral("of-2")});
    // The test holds the same object as the board, so the change can be read from its own pointer.
    EXPECT_FALSE(task->isComplete());
    EXPECT_TRUE(m_log->contains(QStringLiteral("Using OmniFocus manager for task reopening")));
}

TEST_F(BoardWriteBackTest, AFailurePutsTheCardBackRecordsTheStatusAndTellsTheUser) {
    struct Case {
        const char* name;
        ScriptedTaskSource::Answer answer;
        QString description;
    };
    // An answer is a flag, an optional error and a third part left empty here. In the first case
    // the flag is true and an error is present: the error wins. In the second the flag is false
    // without an error, so the board has to supply the sentence itself.
    const QList<Case> cases = {
        {"an error", {true, AppError(QStringLiteral("OmniFocus"), 5, QStringLiteral("OmniFocus is not running")), {}},
         QStringLiteral("OmniFocus is not running")},
        // A source that answers false did not apply the change.
        {"a false answer", {false, std::nullopt, {}}, QStringLiteral("OmniFocus did not complete the task")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new id for each case, of-fail-1 and of-fail-2, keeps the failure left by the first
        // from satisfying the checks of the second.
        const QString id = QStringLiteral("of-fail-%1").arg(++n);
        auto task = omniTask(id, QStringLiteral("Write report"));
        place({task});
        // Completing a task lifts its block, so a task that is still blocked after the failure
        // shows that the undo covers the block as well as the column.
        task->setIsBlocked(true);
        source.answers.push_back(c.answer);
        // The check further down expects exactly one spoken text, so the one from the previous
        // case must be gone.
        Announcer::shared().clearRecent();
        // A copy of the whole position: the comparison after the move covers column, lane and
        // place within the cell.
        const TaskPosition before = *placeOf(*board, id);

        moveAndSettle(id, done);
        EXPECT_EQ(*placeOf(*board, id), before) << c.name;
        // The store is written through a queue. Reading the row earlier could find a state from
        // before the card was put back.
        board->persistenceQueue().waitUntilIdle();
        EXPECT_EQ(PlacementTest::stored(id)->columnId, before.columnId) << c.name;
        EXPECT_FALSE(task->isComplete()) << c.name;
        EXPECT_TRUE(task->isBlocked()) << c.name;
        EXPECT_EQ(status(id), TaskMoveStatus::Case::failure) << c.name;
        EXPECT_EQ(board->taskOperationStatus(id).errorDescription(), c.description) << c.name;
        EXPECT_TRUE(m_log->contains(QStringLiteral("Failed to update OmniFocus for task %1: %2").arg(id, c.description)))
            << c.name;
        // An error toast naming the task and its source, spoken as well.
        EXPECT_TRUE(ToastManager::shared().isShowing()) << c.name;
        EXPECT_EQ(ToastManager::shared().style(), ToastManager::ToastStyle::error) << c.name;
        EXPECT_EQ(ToastManager::shared().message(),
                  QStringLiteral("Could not complete \u201CWrite report\u201D in OmniFocus: ") + c.description)
            << c.name;
        // The spoken text is read after a short delay. Other announcements are then filtered out,
        // so the check counts the failure alone: it must be spoken once, not once for the toast
        // and again for the move.
        m_clock->advance(100);
        QStringList said = Announcer::shared().recentTexts();
        said.removeIf([](const QString& text) { return !text.contains(QLatin1String("Could not complete")); });
        EXPECT_EQ(said.size(), 1) << c.name;
        // A failure stays until something writes over it.
        m_clock->advance(5000);
        // Five seconds is beyond the three after which a success is cleared, so the same timer is
        // evidently not applied to failures.
        EXPECT_EQ(status(id), TaskMoveStatus::Case::failure) << c.name;
    }
    // One request per case: neither failure led to a second attempt.
    EXPECT_EQ(source.completed.size(), 2);
}

TEST_F(BoardWriteBackTest, AnInstalledReporterTellsTheUserInsteadOfTheDefault) {
    MessageCapture::expectInTest(QStringLiteral("Failed to update OmniFocus for task"));
    QStringList reported;
    // Replaces the toast as the way to tell the user. The reporter gets one finished sentence with
    // the task's title, the source and the reason, so it has nothing to look up.
    BoardState::setWriteBackFailureReporter([&](const QString& message) { reported.append(message); });
    place({omniTask(QStringLiteral("of-r"), QStringLiteral("Pay rent"))});
    source.answers.push_back({false, std::nullopt, {}});
    moveAndSettle(QStringLiteral("of-r"), done);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first(),
              QStringLiteral("Could not complete \u201CPay rent\u201D in OmniFocus: OmniFocus did not complete the task"));
}

TEST_F(BoardWriteBackTest, APermissionRefusalIsRetriedOnceAfterHalfASecond) {
    MessageCapture::expectInTest(QStringLiteral("Permission denied, attempting to trigger permission dialog"));
    MessageCapture::expectInTest(QStringLiteral("Failed to update OmniFocus for task"));
    place({omniTask(QStringLiteral("of-p1")), omniTask(QStringLiteral("of-p2"))});

    // One refusal only. The retry finds the queue empty and is therefore accepted.
    source.answers.push_back(ScriptedTaskSource::permissionDenied());
    // Moved by hand and not with moveAndSettle(), which would wait until the status leaves doing
    // and so run past the delay to be measured.
    board->moveTask(board->task(QStringLiteral("of-p1")), done, lane);
    spin();
    EXPECT_EQ(source.completed.size(), 1);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Permission denied, attempting to trigger permission dialog")));
    // At 499 ms the source has still been asked once; the next millisecond brings the second
    // request, which fixes the delay at 500 ms.
    m_clock->advance(499);
    spin();
    EXPECT_EQ(source.completed.size(), 1);
    m_clock->advance(1);
    spin();
    EXPECT_EQ(source.completed.size(), 2);
    EXPECT_EQ(status(QStringLiteral("of-p1")), TaskMoveStatus::Case::success);

    // Two refusals, for the first attempt and its retry. The total goes from 2 to 4 and stops
    // there, so a refused retry ends in failure and is not followed by a third attempt.
    source.answers.push_back(ScriptedTaskSource::permissionDenied());
    source.answers.push_back(ScriptedTaskSource::permissionDenied());
    moveAndSettle(QStringLiteral("of-p2"), done);
    EXPECT_EQ(source.completed.size(), 4);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Failed on retry: ")));
    EXPECT_EQ(status(QStringLiteral("of-p2")), TaskMoveStatus::Case::failure);

    // Other failures are never retried.
    place({omniTask(QStringLiteral("of-p3"))});
    source.answers.push_back({true, AppError(QStringLiteral("OmniFocus"), 1, QStringLiteral("gone")), {}});
    moveAndSettle(QStringLiteral("of-p3"), done);
    // One more request, from 4 to 5: an error that is not a refusal of permission fails at once.
    EXPECT_EQ(source.completed.size(), 5);
}

TEST_F(BoardWriteBackTest, ATaskOfNoSourceCannotBeWrittenBack) {
    // A plain BaseWorkItem belongs to no source, so the log says "its source" where other failures
    // name one.
    MessageCapture::expectInTest(QStringLiteral("Failed to update its source for task generic: No task manager"));
    place({baseTask(QStringLiteral("generic"))});
    moveAndSettle(QStringLiteral("generic"), done);
    EXPECT_TRUE(source.completed.isEmpty());
    EXPECT_EQ(status(QStringLiteral("generic")), TaskMoveStatus::Case::failure);
    EXPECT_EQ(board->taskOperationStatus(QStringLiteral("generic")).errorDescription(),
              QStringLiteral("No task manager available for WorkItem type: BaseWorkItem"));
}

TEST_F(BoardWriteBackTest, CompletingABlockedTaskLiftsTheBlockOnTheBoardAndInTheStore) {
    storeRows({row(QStringLiteral("of-b"), todo, 0, lane)});
    PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("of-b"), true, QStringLiteral("waiting"));
    place({omniTask(QStringLiteral("of-b"))});
    // The task was created unblocked, so the block seen here can only come from the stored row.
    // That makes it a real block for the move to lift.
    ASSERT_TRUE(board->task(QStringLiteral("of-b"))->isBlocked());
    NotificationRecorder recorder({NotificationNames::taskBlockingStatusChanged});

    moveAndSettle(QStringLiteral("of-b"), done);
    const WorkItemPtr task = board->task(QStringLiteral("of-b"));
    EXPECT_FALSE(task->isBlocked());
    EXPECT_FALSE(task->blockReason());
    ASSERT_EQ(recorder.count(NotificationNames::taskBlockingStatusChanged), 1);
    // The post carries the task's id as its object, not the task.
    EXPECT_EQ(recorder.posts.first().object.toString(), QStringLiteral("of-b"));
    board->persistenceQueue().waitUntilIdle();
    const auto stored = PlacementTest::stored(QStringLiteral("of-b"));
    ASSERT_TRUE(stored);
    // Flag and reason must both go; a reason left in the row would outlive the block it explains.
    EXPECT_FALSE(stored->isBlocked);
    EXPECT_FALSE(stored->blockReason);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Auto-unblocking task moved to completed column: of-b")));
}

TEST_F(BoardWriteBackTest, ALaterStatusSurvivesAnEarlierClearingTimer) {
    // The status is kept by id alone; no task t is on the board. This success schedules its
    // clearing at 3000 ms.
    board->markTaskOperationSuccessful(QStringLiteral("t"), 3.0);
    m_clock->advance(1000);
    // Set at 1000 ms, and the clock then runs to 3500, past the timer of the earlier success. That
    // timer must notice that the status is no longer the one it was started for, or it would reset
    // a running operation to idle.
    board->setTaskOperationStatus(QStringLiteral("t"), TaskMoveStatus::doing());
    m_clock->advance(2500);
    EXPECT_EQ(status(QStringLiteral("t")), TaskMoveStatus::Case::doing);
}

// A refused completion put the card back in its open column, so a retry
// asks the source for what that column means: the task open.
TEST_F(BoardWriteBackTest, RetryRepeatsTheOperationOfTheCardsColumn) {
    MessageCapture::expectInTest(QStringLiteral("Failed to update OmniFocus for task"));
    place({omniTask(QStringLiteral("of-x"))});
    source.answers.push_back({true, AppError(QStringLiteral("OmniFocus"), 5, QStringLiteral("busy")), {}});
    moveAndSettle(QStringLiteral("of-x"), done);
    ASSERT_EQ(status(QStringLiteral("of-x")), TaskMoveStatus::Case::failure);

    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
    board->retryFailedOperation(QStringLiteral("of-x"));
    // The status is failure when the retry starts, so waiting for anything other than doing could
    // end before the retry has begun. Waiting for success cannot.
    pump([&] { return status(QStringLiteral("of-x")) == TaskMoveStatus::Case::success; });
    // Still the one request of the original move: the retry did not ask for completion again.
    EXPECT_EQ(source.completed.size(), 1);
    EXPECT_EQ(source.reopened, QStringList{QStringLiteral("of-x")});
    EXPECT_FALSE(board->task(QStringLiteral("of-x"))->isComplete());

    // An id that is not on the board is logged and leads to no request.
    board->retryFailedOperation(QStringLiteral("nowhere"));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Cannot retry operation: Task nowhere not found")));
}

TEST_F(BoardWriteBackTest, CompletionStatusPerModelClass) {
    auto plainOpen = plainTask(QStringLiteral("plaintext-1"));
    auto plainDated = plainTask(QStringLiteral("plaintext-2"));
    // Well before the fake clock's time, so a date that was kept can be told from one that was
    // newly set.
    const QDateTime earlier(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
    plainDated->setCompletionDate(earlier);
    auto reminder = reminderTask(QStringLiteral("reminder_1"));
    reminder->setCompletionDate(earlier);
    place({plainOpen, plainDated, reminder, omniTask(QStringLiteral("of-c")), baseTask(QStringLiteral("task-9"))});
    NotificationRecorder recorder({NotificationNames::taskCompletionAnimation});

    for (const QString& id : {QStringLiteral("plaintext-1"), QStringLiteral("plaintext-2"), QStringLiteral("reminder_1"),
                              QStringLiteral("of-c"), QStringLiteral("task-9")}) {
        const auto result = board->updateTaskCompletionStatus(id, true);
        EXPECT_TRUE(result.success) << id.toStdString();
        // The result hands back the board's own object, not a copy.
        EXPECT_EQ(result.task, board->task(id));
        EXPECT_TRUE(board->task(id)->isComplete());
    }
    // One post per task, whatever its model class.
    EXPECT_EQ(recorder.count(NotificationNames::taskCompletionAnimation), 5);
    // A task without a completion date gets the clock's current time. One that already has a date
    // keeps it, so completing does not overwrite when the work was done.
    EXPECT_EQ(plainOpen->completionDate(), m_clock->now());
    EXPECT_EQ(plainDated->completionDate(), earlier);
    EXPECT_EQ(reminder->completionDate(), earlier);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Updated completion status for PlainTextWorkItem: plaintext-1 -> true")));
    // The two plain text tasks are in the store with their new state. The reminder, the OmniFocus
    // task and the base task do not appear among them.
    const auto stored = PersistenceManager::shared().loadPlainTextTasks().value();
    ASSERT_EQ(stored.size(), 2);
    for (const auto& task : stored) EXPECT_TRUE(task->isComplete());

    board->updateTaskCompletionStatus(QStringLiteral("plaintext-1"), false);
    board->updateTaskCompletionStatus(QStringLiteral("reminder_1"), false);
    // Reopening differs by class: the plain text task loses its date, while the reminder keeps the
    // one it had.
    EXPECT_FALSE(plainOpen->completionDate());
    EXPECT_EQ(reminder->completionDate(), earlier);
    // Reopening posts no completion animation, so the count stays at five.
    EXPECT_EQ(recorder.count(NotificationNames::taskCompletionAnimation), 5);

    // An unknown id gives a failed result with a null task, so callers must check before they use
    // it.
    const auto missing = board->updateTaskCompletionStatus(QStringLiteral("absent"), true);
    EXPECT_FALSE(missing.success);
    EXPECT_FALSE(missing.task);
    EXPECT_EQ(recorder.count(NotificationNames::taskCompletionAnimation), 5);
}
