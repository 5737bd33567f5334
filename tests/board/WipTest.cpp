// Work-in-progress counts per lane, column and board, the thresholds, and
// the notice when a change crosses one.

#include "BoardTestSupport.h"

#include "core/board/ColumnManager.h"
#include "core/board/WIPGaugeSettings.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"
#include "support/MessageCapture.h"

#include <functional>
#include <ostream>

// Gives each test a stored board with three columns, its first lane and an added lane "Work". The
// column and lane ids belong to the current board, so they are read again whenever freshBoard()
// replaces it.
class WipTest : public BoardTest {
protected:
    void SetUp() override {
        // The base class comes first, because freshBoard() needs the test clock and database it
        // prepares.
        BoardTest::SetUp();
        freshBoard();
    }
    void freshBoard() {
        // The old board goes before its database is reset, so that it cannot work on the new one.
        // The ids that follow depend on the column order of a new board: queue, active, completed.
        board.reset();
        resetDatabase();
        board = makeBoard();
        todo = board->columns().at(0).id;
        doing = board->columns().at(1).id;
        done = board->columns().at(2).id;
        lane = board->swimLanes().at(0).id;
        work = addLane(*board, QStringLiteral("Work"));
        // Runs whatever the new board and the added lane have scheduled, so that a test does not
        // start with old timers pending.
        m_clock->runAll();
    }
    void TearDown() override {
        // The board is destroyed while the services set up by the base class still exist.
        board.reset();
        BoardTest::TearDown();
    }
    WorkItemPtr place(const QString& id, const QUuid& column, const QUuid& cellLane, bool complete = false) {
        auto task = plainTask(id);
        // Completion is set before the card is added, so the board never sees a completed card as
        // open. The returned pointer lets a test change the same task later.
        task->setIsComplete(complete);
        board->addTaskToColumn(task, column, cellLane);
        return task;
    }

    std::unique_ptr<BoardState> board;
    QUuid todo, doing, done, lane, work;
};

TEST_F(WipTest, LaneSharesAndCounts) {
    MessageCapture::expectInTest(QStringLiteral("No incomplete tasks found, but there are"));
    // An empty board counts 0 without a warning. The warning is meant for a count of 0 while tasks
    // exist, which is checked further down.
    EXPECT_EQ(board->calculateTotalIncompleteWorkItems(), 0);
    EXPECT_FALSE(m_log->contains(QStringLiteral("No incomplete tasks found")));

    place(QStringLiteral("a"), todo, lane);
    place(QStringLiteral("b"), doing, work);
    place(QStringLiteral("c"), doing, work);
    // One of three open cards is 33 percent. Two of three are 66.7, which shows as 66: the
    // fraction is cut off, not rounded.
    EXPECT_EQ(board->calculateSwimLaneIncompletePercentage(lane), QStringLiteral("33%"));
    EXPECT_EQ(board->calculateSwimLaneIncompletePercentage(work), QStringLiteral("66%"));
    // The move changes the lane but not the column or the number of open cards, so the shares
    // become 3 of 3 and 0 of 3.
    board->moveTask(board->task(QStringLiteral("a")), todo, work);
    EXPECT_EQ(board->calculateSwimLaneIncompletePercentage(work), QStringLiteral("100%"));
    EXPECT_EQ(board->calculateSwimLaneIncompletePercentage(lane), QStringLiteral("0%"));
    EXPECT_EQ(board->calculateSwimLaneIncompleteWorkItems(work), 3);
    EXPECT_EQ(board->calculateColumnTaskCount(doing), 2);
    EXPECT_EQ(board->calculateColumnTaskCount(done), 0);

    const QUuid unknown = QUuid::createUuid();
    m_log->clear();
    // A lane the board does not know counts as empty and leaves a log line, not an error.
    EXPECT_EQ(board->calculateSwimLaneIncompleteWorkItems(unknown), 0);
    EXPECT_TRUE(m_log->contains(QStringLiteral("No tasks found for swimlane: ") + uuidText(unknown)));

    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        board->task(id)->setIsComplete(true);
    // Cleared so that the message found below must come from the next count.
    m_log->clear();
    EXPECT_EQ(board->calculateTotalIncompleteWorkItems(), 0);
    EXPECT_TRUE(m_log->contains(
        QStringLiteral("No incomplete tasks found, but there are 3 total tasks - might be a calculation issue")));
    // With no open card left the share would be 0 of 0; it is reported as 0% instead of being
    // divided.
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
    // d1 and d2 count. closedInDoing is completed, q stands in a queue column and openInDone in a
    // completed one. With the queue included, q makes it 3.
    EXPECT_EQ(board->calculateTotalWIP(), 2);
    board->wipGaugeSettings().setIncludeQueueColumns(true);
    EXPECT_EQ(board->calculateTotalWIP(), 3);
    // The open card in the completed column counts for its lane only.
    EXPECT_EQ(board->calculateSwimLaneIncompleteWorkItems(work), 2);
    EXPECT_EQ(board->calculateColumnTaskCount(doing), 2);
    // q, d1, d2 and openInDone. The total goes by completion alone, so a card in the completed
    // column that is still open counts here, unlike in the work in progress.
    EXPECT_EQ(board->calculateTotalIncompleteWorkItems(), 4);
}

// The counts keep what they looked up between calls; whatever changed the
// board since, the next count sees it.
TEST_F(WipTest, CountsTakenAgainFollowEveryChangeSinceTheLastCount) {
    // The expected numbers are, in order, the first lane, the lane "Work", the whole board and the
    // column doing. Before a change they are 1, 2, 3 and 2.
    struct Counts {
        int lane, work, total, doing;
    };
    struct Case {
        const char* change;
        // The functions reach the board through the fixture when they run, not when the table is
        // built. That is why they work on the new board that each case gets.
        std::function<void()> apply;
        Counts after;
    };
    // Completing, replacing or removing b takes it out of its lane, its column and the total.
    // Removing just its place leaves the task on the board, so the total stays 3 while lane and
    // column lose it. Moving it shifts one card between lanes: 2 and 1, total still 3.
    const QList<Case> cases{
        {"nothing", [] {}, {1, 2, 3, 2}},
        {"the task itself completed", [&] { board->task(QStringLiteral("b"))->setIsComplete(true); }, {1, 1, 2, 1}},
        {"the task replaced under its id by a completed one",
         [&] {
             auto done = plainTask(QStringLiteral("b"));
             done->setIsComplete(true);
             board->insertTask(done);
         },
         {1, 1, 2, 1}},
        {"the task removed", [&] { board->removeTask(QStringLiteral("b")); }, {1, 1, 2, 1}},
        {"the task set given again without it",
         [&] {
             // Works on a copy of the map and hands it back whole. The place of b is not touched,
             // so the counts must not take a place for a card.
             BoardState::TaskMap tasks = board->tasks();
             tasks.remove(QStringLiteral("b"));
             board->setTasks(tasks);
         },
         {1, 1, 2, 1}},
        {"its place removed", [&] { board->removeTaskPosition(QStringLiteral("b")); }, {1, 1, 3, 1}},
        {"the card moved to the other lane", [&] { board->moveTask(board->task(QStringLiteral("b")), todo, lane); },
         {2, 1, 3, 1}},
    };
    for (const Case& c : cases) {
        // Each case needs its own board, because the changes cannot be undone by the next one.
        freshBoard();
        place(QStringLiteral("a"), todo, lane);
        place(QStringLiteral("b"), doing, work);
        place(QStringLiteral("c"), doing, work);
        // Counted once before the change.
        EXPECT_EQ(board->calculateSwimLaneIncompleteWorkItems(work), 2) << c.change;
        // These first counts matter: they fill what the board keeps between calls, so that a stale
        // value would show after the change.
        EXPECT_EQ(board->calculateTotalIncompleteWorkItems(), 3) << c.change;
        EXPECT_EQ(board->calculateColumnTaskCount(doing), 2) << c.change;
        c.apply();
        EXPECT_EQ(board->calculateSwimLaneIncompleteWorkItems(lane), c.after.lane) << c.change;
        EXPECT_EQ(board->calculateSwimLaneIncompleteWorkItems(work), c.after.work) << c.change;
        EXPECT_EQ(board->calculateTotalIncompleteWorkItems(), c.after.total) << c.change;
        EXPECT_EQ(board->calculateColumnTaskCount(doing), c.after.doing) << c.change;
    }
}

TEST_F(WipTest, ThresholdCrossingTable) {
    board->wipGaugeSettings().setIncludeQueueColumns(false);
    board->wipGaugeSettings().setWarnThreshold(20);
    board->wipGaugeSettings().setMaxThreshold(30);
    QList<WorkItemPtr> cards;
    // Forty cards are enough for the highest count in the table, 35. They stay in one active
    // column, and the count is set through completion alone.
    for (int i = 0; i < 40; ++i) cards.append(place(QStringLiteral("t%1").arg(i), doing, lane));
    // Leaves the first cards open and completes the rest: setCount(19) keeps t0 to t18 open. It
    // also reopens cards, so the cases can go up and down in any order.
    auto setCount = [&](int open) {
        for (int i = 0; i < cards.size(); ++i) cards.at(i)->setIsComplete(i >= open);
    };

    struct Case {
        int previous, current;
        bool posts;
        bool isWarning, isOverLimit;
    };
    // There are three levels: below 20, from 20 to 30, and above 30. A post is due when the level
    // changes, so 25 to 26 is silent and 10 to 35 posts once although it passes two thresholds.
    // isWarning stays true above the maximum, and falling from 31 to 30 posts because the count is
    // no longer over the limit.
    const QList<Case> cases{
        {19, 20, true, true, false},  {20, 19, true, false, false}, {30, 31, true, true, true},
        {31, 30, true, true, false},  {25, 26, false, true, false}, {10, 35, true, true, true},
        {35, 10, true, false, false}, {20, 20, false, true, false}, {31, 31, false, true, true},
        {0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        setCount(c.current);
        m_log->clear();
        // Starts recording after the cards were changed, so that it holds just the posts of the
        // call below.
        NotificationRecorder posts({NotificationNames::wipThresholdChanged});
        // Only the earlier count is handed over; the board works out the current one itself.
        board->notifyWIPThresholdChanges(c.previous);
        const std::string label = std::to_string(c.previous) + "->" + std::to_string(c.current);
        // The remembered count is updated even when no threshold was crossed. Otherwise the next
        // comparison would start from an old number.
        EXPECT_EQ(board->lastWIPCount(), c.current) << label;
        if (!c.posts) {
            EXPECT_TRUE(posts.posts.isEmpty()) << label;
            EXPECT_FALSE(m_log->contains(QStringLiteral("WIP threshold crossed"))) << label;
            continue;
        }
        // The next line reads the first post, so the test has to stop here if there is none.
        ASSERT_EQ(posts.posts.size(), 1) << label;
        const Notification& n = posts.posts.at(0);
        // The post names its board, which lets a listener tell several boards in one process
        // apart.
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
    // The recount asked for by the post is scheduled on the clock, so it has to run before the
    // remembered count is right. "busy" is the one card in an active column; "next" waits in the
    // queue and is not counted.
    m_clock->runDue();
    ASSERT_EQ(board->lastWIPCount(), 1);

    NotificationRecorder alerts({NotificationNames::wipThresholdChanged});
    // The remembered count is read when the move is announced. It still holds the number from
    // before the move at that moment, which is what the comparison needs.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationNames::taskMoved, [&](const Notification&) { board->notifyWIPThresholdChanges(board->lastWIPCount()); });

    board->moveTask(board->task(QStringLiteral("next")), doing, lane);
    // The count goes from 1 to 2 and reaches the warning threshold of 2, but not the maximum of 3.
    ASSERT_EQ(alerts.posts.size(), 1);
    EXPECT_EQ(alerts.posts.at(0).userInfo.value(QStringLiteral("wipCount")).toInt(), 2);
    EXPECT_TRUE(alerts.posts.at(0).userInfo.value(QStringLiteral("isWarning")).toBool());
    EXPECT_FALSE(alerts.posts.at(0).userInfo.value(QStringLiteral("isOverLimit")).toBool());
    // Lets the delayed work after the move finish. A recount there must not post the same crossing
    // again.
    m_clock->runAll();
    EXPECT_EQ(alerts.posts.size(), 1);

    // Back from 2 to 1, which leaves the warning level: a second post, now with the warning off.
    board->moveTask(board->task(QStringLiteral("next")), todo, lane);
    ASSERT_EQ(alerts.posts.size(), 2);
    EXPECT_FALSE(alerts.posts.at(1).userInfo.value(QStringLiteral("isWarning")).toBool());
    // The function refers to the board and to locals of this test, so it must not stay registered
    // after the test ends.
    NotificationCenter::defaultCenter().removeObserver(token);
}

// The count changes without a move (a task completed where it stands, a
// column changing type, the gauge's settings); the next move across a
// threshold must be compared with the count just before it, not with the
// count remembered from the last load.
namespace {
// One row of the table below. The first function builds the board for the remembered count, the
// second changes the real count or its limits; after that a single card is moved and the last
// three fields are expected in the post.
struct SilentChangeCase {
    const char* name;
    int warnThreshold, maxThreshold;
    bool includeQueueColumns;
    // Places the cards (todo, doing, backlog: an extra queue column), then
    // changes the count without moving a card.
    std::function<void(BoardState&, const QUuid& todo, const QUuid& doing, const QUuid& backlog)> arrange, change;
    int before;      // the count the last load left
    QString moved;   // the card then moved: "q…" into doing, "d…" into backlog
    int wipCount;
    bool isWarning, isOverLimit;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// struct. Without it a failure would print the raw bytes of the case.
void PrintTo(const SilentChangeCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture with the table of cases. The card helper is public and static because the
// functions in that table are not members and have only a board to work with.
class WipSilentChangeTest : public WipTest, public ::testing::WithParamInterface<SilentChangeCase> {
public:
    // An open card at the end of a cell of the board's first lane.
    static void card(BoardState& board, const QString& id, const QUuid& column) {
        board.addTaskToColumn(plainTask(id), column, board.swimLanes().at(0).id);
    }
};
}  // namespace

TEST_P(WipSilentChangeTest, TheNextMoveIsComparedWithTheCountJustBeforeIt) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    const SilentChangeCase& c = GetParam();
    Column backlogColumn;
    backlogColumn.id = QUuid::createUuid();
    backlogColumn.name = QStringLiteral("Backlog");
    backlogColumn.type = ColumnType::queue;
    board->addColumn(backlogColumn);
    const QUuid backlog = backlogColumn.id;
    // The settings are in place before the cards arrive, so that the recount after the post
    // already uses them.
    board->wipGaugeSettings().setIncludeQueueColumns(c.includeQueueColumns);
    board->wipGaugeSettings().setWarnThreshold(c.warnThreshold);
    board->wipGaugeSettings().setMaxThreshold(c.maxThreshold);
    c.arrange(*board, todo, doing, backlog);
    // As after a load: the board tells its lane counters to recount.
    NotificationCenter::defaultCenter().post(BoardState::swimLaneWIPCountsChanged(),
                                             QVariant::fromValue<QObject*>(board.get()));
    m_clock->runAll();
    // Makes sure the starting point is the remembered number; otherwise a later match could be
    // chance.
    ASSERT_EQ(board->lastWIPCount(), c.before);

    // The main window's check after every move.
    NotificationRecorder alerts({NotificationNames::wipThresholdChanged});
    QObject listener;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::taskMoved, &listener, [&](const Notification&) {
        board->notifyWIPThresholdChanges(board->lastWIPCount());
    });

    // From here the remembered count may be out of date. The listener still passes on
    // lastWIPCount(), so the test holds only if the board has brought that number up to date
    // before the move is announced.
    c.change(*board, todo, doing, backlog);
    // The first letter of the id picks the direction: q1 enters the active column and raises the
    // count, while d1 leaves it for the backlog and lowers it.
    const QUuid target = c.moved.startsWith(QLatin1Char('q')) ? doing : backlog;
    board->moveTask(board->task(c.moved), target, lane);
    m_clock->runAll();

    // Exactly one post, also after the delayed work has run. In the first three cases a comparison
    // with the count from the last load would stay within one level and post nothing.
    ASSERT_EQ(alerts.posts.size(), 1);
    const QVariantMap info = alerts.posts.at(0).userInfo;
    EXPECT_EQ(info.value(QStringLiteral("wipCount")).toInt(), c.wipCount);
    EXPECT_EQ(info.value(QStringLiteral("isWarning")).toBool(), c.isWarning);
    EXPECT_EQ(info.value(QStringLiteral("isOverLimit")).toBool(), c.isOverLimit);
    EXPECT_EQ(board->lastWIPCount(), c.wipCount);
}

// The function at the end turns the name of each case into part of the test name, so the names
// must be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Changes, WipSilentChangeTest,
    ::testing::Values(
        // 3 remembered; one completed where it stands (2); a move in makes 3
        // again, over the maximum of 2.
        SilentChangeCase{"completionInPlace", 1, 2, false,
                         [](BoardState& b, const QUuid& todo, const QUuid& doing, const QUuid&) {
                             for (const char* id : {"d1", "d2", "d3"})
                                 WipSilentChangeTest::card(b, QString::fromLatin1(id), doing);
                             WipSilentChangeTest::card(b, QStringLiteral("q1"), todo);
                         },
                         [](BoardState& b, const QUuid&, const QUuid&, const QUuid&) {
                             // Completes the card through the board without moving it. Compared
                             // with the old 3, the later 3 would look like no change; compared
                             // with 2, it crosses the maximum.
                             const auto done = b.updateTaskCompletionStatus(QStringLiteral("d1"), true, std::nullopt);
                             ASSERT_TRUE(done.success);
                         },
                         3, QStringLiteral("q1"), 3, true, true},
        // 2 remembered; the queue column of two cards turns active (4, over
        // 3); a card leaving for the backlog makes 3: back under the maximum.
        SilentChangeCase{"columnTypeChange", 2, 3, false,
                         [](BoardState& b, const QUuid& todo, const QUuid& doing, const QUuid&) {
                             for (const char* id : {"t1", "t2"})
                                 WipSilentChangeTest::card(b, QString::fromLatin1(id), todo);
                             for (const char* id : {"d1", "d2"})
                                 WipSilentChangeTest::card(b, QString::fromLatin1(id), doing);
                         },
                         [](BoardState& b, const QUuid& todo, const QUuid&, const QUuid&) {
                             // Works on a copy of the column and hands it to the board, which is
                             // how the board learns of the new type. From the old count, 2 to 3
                             // would stay within the warning level and hide that the board was
                             // over its limit.
                             Column column = *b.columnManager().findColumn(todo);
                             column.type = ColumnType::active;
                             b.updateColumn(column);
                         },
                         2, QStringLiteral("d1"), 3, true, false},
        // 4 remembered with the queue counted; the gauge stops counting it
        // (2); a card moving from the queue to doing makes 3, over 2.
        SilentChangeCase{"queueColumnsSwitchedOff", 1, 2, true,
                         [](BoardState& b, const QUuid& todo, const QUuid& doing, const QUuid&) {
                             for (const char* id : {"q1", "q2"})
                                 WipSilentChangeTest::card(b, QString::fromLatin1(id), todo);
                             for (const char* id : {"d1", "d2"})
                                 WipSilentChangeTest::card(b, QString::fromLatin1(id), doing);
                         },
                         [](BoardState& b, const QUuid&, const QUuid&, const QUuid&) {
                             // No card changes at all, only what is counted. From the old 4 to 3
                             // the board would seem to be over the limit throughout, and the
                             // crossing from 2 would be missed.
                             b.wipGaugeSettings().setIncludeQueueColumns(false);
                         },
                         4, QStringLiteral("q1"), 3, true, true},
        // 2 remembered; the maximum drops from 5 to 2; a move in makes 3, over it.
        SilentChangeCase{"thresholdChange", 1, 5, false,
                         [](BoardState& b, const QUuid& todo, const QUuid& doing, const QUuid&) {
                             for (const char* id : {"d1", "d2"})
                                 WipSilentChangeTest::card(b, QString::fromLatin1(id), doing);
                             WipSilentChangeTest::card(b, QStringLiteral("q1"), todo);
                         },
                         [](BoardState& b, const QUuid&, const QUuid&, const QUuid&) {
                             // The count stays at 2 and the limit moves instead. Under the old
                             // maximum of 5, a third card would have been within the warning
                             // level, so the move must be judged by the new one.
                             b.wipGaugeSettings().setMaxThreshold(2);
                         },
                         2, QStringLiteral("q1"), 3, true, true}),
    [](const ::testing::TestParamInfo<SilentChangeCase>& info) { return std::string(info.param.name); });
