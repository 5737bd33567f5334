// Work-in-progress counts per lane, column and board, the thresholds, and
// the notice when a change crosses one.

#include "BoardTestSupport.h"

#include "core/board/WIPGaugeSettings.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"

class WipTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        board = makeBoard();
        todo = board->columns().at(0).id;
        doing = board->columns().at(1).id;
        done = board->columns().at(2).id;
        lane = board->swimLanes().at(0).id;
        work = addLane(*board, QStringLiteral("Work"));
        m_clock->runAll();
    }
    void TearDown() override {
        board.reset();
        BoardTest::TearDown();
    }
    WorkItemPtr place(const QString& id, const QUuid& column, const QUuid& cellLane, bool complete = false) {
        auto task = plainTask(id);
        task->setIsComplete(complete);
        board->addTaskToColumn(task, column, cellLane);
        return task;
    }

    std::unique_ptr<BoardState> board;
    QUuid todo, doing, done, lane, work;
};

TEST_F(WipTest, LaneSharesAndCounts) {
    EXPECT_EQ(board->calculateTotalIncompleteWorkItems(), 0);
    EXPECT_FALSE(m_log->contains(QStringLiteral("No incomplete tasks found")));

    place(QStringLiteral("a"), todo, lane);
    place(QStringLiteral("b"), doing, work);
    place(QStringLiteral("c"), doing, work);
    EXPECT_EQ(board->calculateSwimLaneIncompletePercentage(lane), QStringLiteral("33%"));
    EXPECT_EQ(board->calculateSwimLaneIncompletePercentage(work), QStringLiteral("66%"));
    board->moveTask(board->task(QStringLiteral("a")), todo, work);
    EXPECT_EQ(board->calculateSwimLaneIncompletePercentage(work), QStringLiteral("100%"));
    EXPECT_EQ(board->calculateSwimLaneIncompletePercentage(lane), QStringLiteral("0%"));
    EXPECT_EQ(board->calculateSwimLaneIncompleteWorkItems(work), 3);
    EXPECT_EQ(board->calculateColumnTaskCount(doing), 2);
    EXPECT_EQ(board->calculateColumnTaskCount(done), 0);

    const QUuid unknown = QUuid::createUuid();
    m_log->clear();
    EXPECT_EQ(board->calculateSwimLaneIncompleteWorkItems(unknown), 0);
    EXPECT_TRUE(m_log->contains(QStringLiteral("No tasks found for swimlane: ") + uuidText(unknown)));

    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        board->task(id)->setIsComplete(true);
    m_log->clear();
    EXPECT_EQ(board->calculateTotalIncompleteWorkItems(), 0);
    EXPECT_TRUE(m_log->contains(
        QStringLiteral("No incomplete tasks found, but there are 3 total tasks - might be a calculation issue")));
    EXPECT_EQ(board->calculateSwimLaneIncompletePercentage(work), QStringLiteral("0%"));
    EXPECT_EQ(board->calculateSwimLaneIncompletePercentage(lane), QStringLiteral("0%"));
}

TEST_F(WipTest, WorkInProgressCountsOpenCardsOfActiveAndOptionallyQueueColumns) {
    place(QStringLiteral("q"), todo, lane);
    place(QStringLiteral("d1"), doing, lane);
    place(QStringLiteral("d2"), doing, work);
    place(QStringLiteral("closedInDoing"), doing, lane, true);
    place(QStringLiteral("openInDone"), done, work);

    board->wipGaugeSettings().setIncludeQueueColumns(false);
    EXPECT_EQ(board->calculateTotalWIP(), 2);
    board->wipGaugeSettings().setIncludeQueueColumns(true);
    EXPECT_EQ(board->calculateTotalWIP(), 3);
    // The open card in the completed column counts for its lane only.
    EXPECT_EQ(board->calculateSwimLaneIncompleteWorkItems(work), 2);
    EXPECT_EQ(board->calculateColumnTaskCount(doing), 2);
    EXPECT_EQ(board->calculateTotalIncompleteWorkItems(), 4);
}

TEST_F(WipTest, ThresholdCrossingTable) {
    board->wipGaugeSettings().setIncludeQueueColumns(false);
    board->wipGaugeSettings().setWarnThreshold(20);
    board->wipGaugeSettings().setMaxThreshold(30);
    QList<WorkItemPtr> cards;
    for (int i = 0; i < 40; ++i) cards.append(place(QStringLiteral("t%1").arg(i), doing, lane));
    auto setCount = [&](int open) {
        for (int i = 0; i < cards.size(); ++i) cards.at(i)->setIsComplete(i >= open);
    };

    struct Case {
        int previous, current;
        bool posts;
        bool isWarning, isOverLimit;
    };
    const QList<Case> cases{
        {19, 20, true, true, false},  {20, 19, true, false, false}, {30, 31, true, true, true},
        {31, 30, true, true, false},  {25, 26, false, true, false}, {10, 35, true, true, true},
        {35, 10, true, false, false}, {20, 20, false, true, false}, {31, 31, false, true, true},
        {0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        setCount(c.current);
        m_log->clear();
        NotificationRecorder posts({NotificationNames::wipThresholdChanged});
        board->notifyWIPThresholdChanges(c.previous);
        const std::string label = std::to_string(c.previous) + "->" + std::to_string(c.current);
        EXPECT_EQ(board->lastWIPCount(), c.current) << label;
        if (!c.posts) {
            EXPECT_TRUE(posts.posts.isEmpty()) << label;
            EXPECT_FALSE(m_log->contains(QStringLiteral("WIP threshold crossed"))) << label;
            continue;
        }
        ASSERT_EQ(posts.posts.size(), 1) << label;
        const Notification& n = posts.posts.at(0);
        EXPECT_EQ(n.object.value<QObject*>(), board.get()) << label;
        EXPECT_EQ(n.userInfo.value(QStringLiteral("wipCount")).toInt(), c.current) << label;
        EXPECT_EQ(n.userInfo.value(QStringLiteral("isWarning")).toBool(), c.isWarning) << label;
        EXPECT_EQ(n.userInfo.value(QStringLiteral("isOverLimit")).toBool(), c.isOverLimit) << label;
        auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
        EXPECT_TRUE(m_log->contains(QStringLiteral("WIP threshold crossed: count=%1, warning=%2, overLimit=%3")
                                        .arg(c.current)
                                        .arg(flag(c.isWarning), flag(c.isOverLimit))))
            << label;
    }
}

// A listener of "TaskMoved" hands the board's count from before the move;
// one move across the warning threshold posts once, and moving back posts again.
TEST_F(WipTest, RealMoveAcrossAThresholdPostsOnce) {
    board->wipGaugeSettings().setIncludeQueueColumns(false);
    board->wipGaugeSettings().setWarnThreshold(2);
    board->wipGaugeSettings().setMaxThreshold(3);
    auto board2 = makeBoard();  // another board in the process must not disturb the count
    place(QStringLiteral("busy"), doing, lane);
    place(QStringLiteral("next"), todo, lane);
    board->updateTaskPositions(doing);
    NotificationCenter::defaultCenter().post(BoardState::swimLaneWIPCountsChanged(),
                                             QVariant::fromValue<QObject*>(board.get()));  // as after a load
    m_clock->runDue();
    ASSERT_EQ(board->lastWIPCount(), 1);

    NotificationRecorder alerts({NotificationNames::wipThresholdChanged});
    const auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationNames::taskMoved, [&](const Notification&) { board->notifyWIPThresholdChanges(board->lastWIPCount()); });

    board->moveTask(board->task(QStringLiteral("next")), doing, lane);
    ASSERT_EQ(alerts.posts.size(), 1);
    EXPECT_EQ(alerts.posts.at(0).userInfo.value(QStringLiteral("wipCount")).toInt(), 2);
    EXPECT_TRUE(alerts.posts.at(0).userInfo.value(QStringLiteral("isWarning")).toBool());
    EXPECT_FALSE(alerts.posts.at(0).userInfo.value(QStringLiteral("isOverLimit")).toBool());
    m_clock->runAll();
    EXPECT_EQ(alerts.posts.size(), 1);

    board->moveTask(board->task(QStringLiteral("next")), todo, lane);
    ASSERT_EQ(alerts.posts.size(), 2);
    EXPECT_FALSE(alerts.posts.at(1).userInfo.value(QStringLiteral("isWarning")).toBool());
    NotificationCenter::defaultCenter().removeObserver(token);
}
