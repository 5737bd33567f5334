/*
 * Checks blocking and unblocking of tasks through the shared blocking service, comparing the task
 * object, the stored row, the log and the posted notifications after each call. The fixture loads
 * one task onto a board, and that load hands the board to the service, which looks tasks up there.
 * A successful change shows in the task and in the store and is posted once, while a refused one
 * leaves them alone and posts nothing. The last test follows which board the service works on as
 * boards are offered, loaded and destroyed.
 */
#include "TaskOperationsTestSupport.h"

#include "core/board/TaskBlockingManager.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/services/NotificationNames.h"
#include "support/MessageCapture.h"

#include <functional>

struct PersistenceTestRow {
    static bool exists(const QString& id) {
        return PersistenceManager::shared().positionService().loadPosition(id).value().has_value();
    }
};

// The stored flag and reason of one task's position row.
struct StoredBlock {
    bool blocked = false;
    std::optional<QString> reason;
    // Flag and reason are compared together, and a missing reason is not equal to an empty one.
    friend bool operator==(const StoredBlock&, const StoredBlock&) = default;
};

class TaskBlockingManagerTest : public TaskOperationsTest {
protected:
    // The shared service is reset before the load, so the board is handed to a fresh instance and
    // nothing carries over from an earlier test. The asserts confirm the handover and the stored
    // row that the tests start from.
    void SetUp() override {
        TaskOperationsTest::SetUp();
        TaskBlockingManager::resetShared();
        task = plainTask("plaintext-A", "Write");
        // The first load places and stores the task and hands the board over.
        loadUserTasks({task});
        blocking = &TaskBlockingManager::shared();
        ASSERT_EQ(blocking->boardState(), board.get());
        ASSERT_TRUE(PersistenceTestRow::exists("plaintext-A"));
        // Messages from the load are dropped, so that a log check in a test can match only what
        // the test itself caused.
        m_log->clear();
    }
    // The service is shared between tests and may still point to this fixture's board, so it is
    // reset before the base fixture is taken down.
    void TearDown() override {
        TaskBlockingManager::resetShared();
        TaskOperationsTest::TearDown();
    }
    // Reads the block through the service's two queries, the blocked ids and the reasons by id.
    // The reason is set only when the hash holds the id; value() alone would turn a missing reason
    // into an empty string.
    static StoredBlock stored(const QString& id) {
        BlockService& service = PersistenceManager::shared().blockService();
        const QStringList blocked = service.loadBlockedTaskIds();
        const QHash<QString, QString> reasons = service.loadBlockReasons();
        StoredBlock out{blocked.contains(id), std::nullopt};
        if (reasons.contains(id)) out.reason = reasons.value(id);
        return out;
    }

    TaskBlockingManager* blocking = nullptr;
    std::shared_ptr<PlainTextWorkItem> task;
};

TEST_F(TaskBlockingManagerTest, ToggleTable) {
    NotificationRecorder posts({NotificationNames::taskBlockingStatusChanged});
    struct Step {
        const char* name;
        std::optional<QString> reason;
        bool blockedAfter;
        std::optional<QString> reasonAfter;
        const char* logLine;
    };
    // The steps run on the same task, each from the state the one before left. The third ends
    // without a reason because the second cleared "waiting on Sam" instead of keeping it for
    // later.
    const QList<Step> steps{
        {"block with a reason", QString("waiting on Sam"), true, QString("waiting on Sam"),
         "Task plaintext-A blocked: Write, reason: waiting on Sam"},
        {"unblock ignores the reason", QString("other"), false, std::nullopt, "Task plaintext-A unblocked: Write"},
        {"block without a reason", std::nullopt, true, std::nullopt, "Task plaintext-A blocked: Write, reason: none"},
    };
    int expectedPosts = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(blocking->toggleBlockedStatus(*task, s.reason));
        EXPECT_EQ(task->isBlocked(), s.blockedAfter);
        EXPECT_EQ(task->blockReason(), s.reasonAfter);
        EXPECT_EQ(stored("plaintext-A"), (StoredBlock{s.blockedAfter, s.reasonAfter}));
        EXPECT_TRUE(m_log->contains(s.logLine));
        // Each toggle must post exactly once, so the total goes 1, 2, 3, and the post carries the
        // task id as its object.
        EXPECT_EQ(posts.posts.size(), ++expectedPosts);
        EXPECT_EQ(posts.posts.last().object.toString(), "plaintext-A");
    }
}

TEST_F(TaskBlockingManagerTest, BlockingWithoutAReasonKeepsTheEarlierOne) {
    // The reason is set on the unblocked task object alone. A toggle without a reason then picks
    // it up and stores it together with the flag.
    task->setBlockReason(QString("old reason"));
    EXPECT_TRUE(blocking->toggleBlockedStatus(*task));
    EXPECT_EQ(task->blockReason(), std::optional<QString>("old reason"));
    EXPECT_EQ(stored("plaintext-A"), (StoredBlock{true, QString("old reason")}));
    EXPECT_TRUE(m_log->contains("reason: old reason"));
}

TEST_F(TaskBlockingManagerTest, ACompletedTaskIsRefused) {
    NotificationRecorder posts({NotificationNames::taskBlockingStatusChanged});
    task->setIsComplete(true);
    EXPECT_FALSE(blocking->toggleBlockedStatus(*task, QString("x")));
    EXPECT_TRUE(m_log->contains("🔐 BLOCKING: Cannot block a completed task: plaintext-A"));
    EXPECT_FALSE(blocking->setBlockedStatus(*task, true));
    EXPECT_TRUE(m_log->contains("Cannot block a completed task: plaintext-A"));
    EXPECT_FALSE(task->isBlocked());
    EXPECT_TRUE(posts.posts.isEmpty());
    EXPECT_EQ(stored("plaintext-A"), StoredBlock{});

    // A blocked completed task may still be unblocked.
    task->setIsBlocked(true);
    EXPECT_TRUE(blocking->toggleBlockedStatus(*task));
    EXPECT_FALSE(task->isBlocked());
    EXPECT_EQ(posts.posts.size(), 1);
}

TEST_F(TaskBlockingManagerTest, SetTable) {
    NotificationRecorder posts({NotificationNames::taskBlockingStatusChanged});
    struct Step {
        const char* name;
        bool blocked;
        std::optional<QString> reason;
        StoredBlock after;
        int posts;
    };
    // The last value is the running total of posts, not the number for the step. Setting the state
    // the task already has returns true but changes and posts nothing, so "r2" leaves "r1" in
    // place and the total at 1; the five steps give 1, 1, 2, 2, 3.
    const QList<Step> steps{
        {"block with a reason", true, QString("r1"), {true, QString("r1")}, 1},
        {"same state: no change, the new reason not applied", true, QString("r2"), {true, QString("r1")}, 1},
        {"unblock clears the reason", false, QString("ignored"), {false, std::nullopt}, 2},
        {"same state again", false, std::nullopt, {false, std::nullopt}, 2},
        {"block without a reason", true, std::nullopt, {true, std::nullopt}, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(blocking->setBlockedStatus(*task, s.blocked, s.reason));
        EXPECT_EQ((StoredBlock{task->isBlocked(), task->blockReason()}), s.after);
        EXPECT_EQ(stored("plaintext-A"), s.after);
        EXPECT_EQ(posts.posts.size(), s.posts);
    }
    EXPECT_TRUE(m_log->contains("Task plaintext-A set to blocked: Write, reason: r1"));
    EXPECT_TRUE(m_log->contains("Task plaintext-A set to unblocked: Write"));
}

TEST_F(TaskBlockingManagerTest, ReasonTable) {
    NotificationRecorder posts({NotificationNames::taskBlockingStatusChanged});
    // A reason is accepted only while the task is blocked; before that the call fails and posts
    // nothing.
    EXPECT_FALSE(blocking->setBlockReason(*task, QString("not blocked yet")));
    EXPECT_TRUE(posts.posts.isEmpty());

    ASSERT_TRUE(blocking->setBlockedStatus(*task, true));
    EXPECT_TRUE(blocking->setBlockReason(*task, QString("vendor")));
    EXPECT_EQ(stored("plaintext-A"), (StoredBlock{true, QString("vendor")}));
    EXPECT_TRUE(m_log->contains("Updated block reason for task plaintext-A: vendor"));

    // Here nullopt removes the reason and the block stays, whereas blocking with nullopt keeps a
    // reason the task already has.
    EXPECT_TRUE(blocking->setBlockReason(*task, std::nullopt));
    EXPECT_TRUE(task->isBlocked());
    EXPECT_EQ(task->blockReason(), std::nullopt);
    EXPECT_EQ(stored("plaintext-A"), (StoredBlock{true, std::nullopt}));
    EXPECT_TRUE(m_log->contains("Updated block reason for task plaintext-A: none"));
    // Three posts: the block, the reason "vendor" and its removal. The refused first call adds
    // none.
    EXPECT_EQ(posts.posts.size(), 3);
}

TEST_F(TaskBlockingManagerTest, RemindersTasksCannotBeBlocked) {
    // The reminder is placed on the board first, so the refusals below come from the kind of task
    // and not from a failed lookup.
    auto reminder = place(reminderTask("reminder_9"), todo);
    NotificationRecorder posts({NotificationNames::taskBlockingStatusChanged});
    EXPECT_FALSE(blocking->toggleBlockedStatus(*reminder, QString("x")));
    EXPECT_TRUE(m_log->contains("🔐 BLOCKING: Failed to toggle blocked status for task: reminder_9"));
    EXPECT_FALSE(blocking->setBlockedStatus(*reminder, true));
    EXPECT_TRUE(m_log->contains("Failed to set blocked status for task: reminder_9"));
    EXPECT_FALSE(blocking->setBlockReason(*reminder, QString("x")));
    EXPECT_FALSE(reminder->isBlocked());
    EXPECT_TRUE(posts.posts.isEmpty());
    // The board refuses the same changes when asked directly, without the service in between.
    EXPECT_FALSE(board->updateTaskBlockedStatus("reminder_9", true).success);
    EXPECT_FALSE(board->updateTaskBlockReason("reminder_9", QString("x")).success);
}

TEST_F(TaskBlockingManagerTest, AnUnknownTaskLogsTheSearchAndTheCounts) {
    MessageCapture::expectInTest(QStringLiteral("BLOCKING: Failed to toggle blocked status for task: not-on-board"));
    // This task is never given to the board, so the lookup has to fail, even after its retry.
    auto stranger = omniTask("not-on-board");
    EXPECT_FALSE(blocking->toggleBlockedStatus(*stranger));
    EXPECT_TRUE(m_log->contains("🔐 BLOCKING: Looking for task with ID: not-on-board"));
    EXPECT_TRUE(m_log->contains("🔐 BLOCKING: Failed to find task with ID: not-on-board in BoardState"));
    // The one task counted in each place is the fixture's own, loaded in the set-up.
    EXPECT_TRUE(m_log->contains("🔐 BLOCKING: Current task counts: 1 in tasks collection, 1 in swimlanes, 1 in columns"));
    EXPECT_TRUE(m_log->contains("🔐 BLOCKING: Task not-on-board still not found in BoardState.shared after retry"));
    EXPECT_FALSE(stranger->isBlocked());
}

TEST_F(TaskBlockingManagerTest, ATaskWithoutAStoredRowGetsOneThatSurvives) {
    auto fresh = place(omniTask("omni-fresh", "Call"), doing);  // placed, never stored
    batches.clear();
    ASSERT_FALSE(PersistenceManager::shared().positionService().loadPosition("omni-fresh").value().has_value());

    // With no row to mark, the service has to store one. The checks below show that it takes
    // column, lane and position from the task's place on the board.
    EXPECT_TRUE(blocking->setBlockedStatus(*fresh, true, QString("needs input")));
    EXPECT_EQ(stored("omni-fresh"), (StoredBlock{true, QString("needs input")}));
    const auto row = PersistenceManager::shared().positionService().loadPosition("omni-fresh").value();
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->columnId, doing);
    EXPECT_EQ(row->swimLaneId, std::optional<QUuid>(defaultLane));
    EXPECT_EQ(row->position, board->taskPosition("omni-fresh")->position);

    // The block is there again after a reload of fresh task objects.
    board->updateTasks({plainTask("plaintext-A", "Write"), omniTask("omni-fresh", "Call")});
    settle(*board);
    ASSERT_TRUE(board->task("omni-fresh"));
    EXPECT_TRUE(board->task("omni-fresh")->isBlocked());
    EXPECT_EQ(board->task("omni-fresh")->blockReason(), std::optional<QString>("needs input"));

    // Without a row, unblocking needs none.
    auto other = place(omniTask("omni-other"), doing);
    batches.clear();
    // The block exists on the task object only. Clearing it succeeds and must not leave a new row
    // behind.
    other->setIsBlocked(true);
    EXPECT_TRUE(blocking->setBlockedStatus(*other, false));
    EXPECT_FALSE(PersistenceManager::shared().positionService().loadPosition("omni-other").value().has_value());
}

TEST_F(TaskBlockingManagerTest, ABlockThatCannotBeStoredIsAFailureAndChangesNothing) {
    MessageCapture::expectInTest(QStringLiteral("has neither a stored row nor a place on the board; its block"));
    auto unplaced = baseTask("task-1");
    // A task inserted this way has no column, lane or position to build a row from, so the block
    // cannot be stored. The call then fails as a whole: the task object stays unblocked, without
    // the reason, and nothing is posted.
    board->insertTask(unplaced);  // on the board, but no place and no row
    NotificationRecorder posts({NotificationNames::taskBlockingStatusChanged});
    EXPECT_FALSE(blocking->setBlockedStatus(*unplaced, true, QString("x")));
    EXPECT_FALSE(unplaced->isBlocked());
    EXPECT_EQ(unplaced->blockReason(), std::nullopt);
    EXPECT_TRUE(posts.posts.isEmpty());
}

TEST_F(TaskBlockingManagerTest, OnlyABoardOfTheUsersTasksIsTakenOver) {
    MessageCapture::expectInTest(QStringLiteral("BLOCKING: Failed to toggle blocked status for task"));
    MessageCapture::expectInTest(QStringLiteral("BLOCKING: Failed to find task with ID"));
    MessageCapture::expectInTest(QStringLiteral("BLOCKING: Current task counts"));
    MessageCapture::expectInTest(QStringLiteral("BLOCKING: Task plaintext-A still not found in BoardState.shared"));
    auto settingsBoard = makeBoard();  // never given the user's tasks
    // The board does hold a task, but one inserted singly and not loaded through updateTasks, so
    // it does not count as a board of the user's tasks and the offer is turned down.
    settingsBoard->insertTask(plainTask("x"));
    blocking->setBoardState(settingsBoard.get());
    EXPECT_EQ(blocking->boardState(), board.get());
    EXPECT_TRUE(m_log->contains("Not taking over a board that holds none of the user's tasks"));

    auto reloaded = makeBoard();
    reloaded->updateTasks({plainTask("plaintext-B")});
    // No setBoardState call is needed here; finishing the placement is enough for the service to
    // switch from the fixture's board to this one.
    settle(*reloaded);  // hands itself over at the end of its placement
    EXPECT_EQ(blocking->boardState(), reloaded.get());
    EXPECT_TRUE(m_log->contains("Updated TaskBlockingManager with populated BoardState containing 1 tasks"));
    EXPECT_TRUE(m_log->contains("Loaded 0 blocked tasks from SQLite database (0 with reasons)"));

    // A board that goes away leaves the service on an empty board of its own.
    reloaded.reset();
    // The service must not keep a pointer to the destroyed board. It does not return to the
    // fixture's board either, which is why a toggle of the fixture's task, still on that board,
    // fails.
    ASSERT_NE(blocking->boardState(), nullptr);
    EXPECT_FALSE(blocking->boardState()->holdsUserTasks());
    EXPECT_FALSE(blocking->toggleBlockedStatus(*task));
}
