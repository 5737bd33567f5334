// Lane isolation (states, remembered flags, stored flags) and lane heights
// with an injected main-screen height.

#include "BoardTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/persistence/ConfigService.h"
#include "core/persistence/PersistenceManager.h"

// Exercises lane isolation, in which one lane stays expanded while the others collapse, and checks
// that ending it brings back the earlier view. Each test starts from a board with three lanes, and
// the expansion flags are compared both in memory and as stored. The tests also cover the height
// reported for isolated, collapsed and unknown lanes, which depends on a screen height supplied by
// a provider. That provider is static state of BoardState, so the fixture sets it before a test
// and resets it afterwards.
class IsolationTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        // A fixed height keeps the results independent of the screen of the machine that runs the
        // tests.
        BoardState::setMainScreenHeightProvider([] { return std::optional<double>(1080.0); });
        board = makeBoard();
        a = board->swimLanes().at(0).id;
        b = addLane(*board, QStringLiteral("B"));
        c = addLane(*board, QStringLiteral("C"));
        // Work scheduled by the setup is finished and its log lines dropped, so the log counts in
        // the tests start at zero.
        m_clock->runAll();
        m_log->clear();
    }
    void TearDown() override {
        // The board goes first, while the provider and the base fixture's support are still in
        // place.
        board.reset();
        BoardState::setMainScreenHeightProvider({});
        BoardTest::TearDown();
    }
    // "+" expanded, "-" collapsed, in lane order.
    QString flags() const {
        QString out;
        for (const SwimLane& l : board->swimLanes()) out += l.isExpanded ? QLatin1Char('+') : QLatin1Char('-');
        return out;
    }
    // Reads the flags back from the database in the same notation as flags(). If no lanes are
    // stored the text is empty, which fails the comparison rather than crashing.
    QString storedFlags() const {
        QString out;
        for (const SwimLane& l :
             PersistenceManager::shared().configService().loadSwimLanes().value().value_or(QList<SwimLane>{}))
            out += l.isExpanded ? QLatin1Char('+') : QLatin1Char('-');
        return out;
    }

    std::unique_ptr<BoardState> board;
    QUuid a, b, c;
};

TEST_F(IsolationTest, StateTable) {
    struct Step {
        const char* label;
        std::function<void()> act;
        const char* flags;
        std::optional<QUuid> isolated;
    };
    const QUuid unknown = QUuid::createUuid();
    // The steps share one board, so each starts from the state the previous one left and their
    // order matters. Isolating C while B is isolated remembers B's view, so the following clear
    // gives "-+-" and not "+++". An unknown id is accepted as well: isolation becomes active and
    // the three lanes collapse.
    const QList<Step> steps{
        {"isolate B", [&] { board->isolateSwimLane(b); }, "-+-", b},
        {"clear", [&] { board->clearSwimLaneIsolation(); }, "+++", std::nullopt},
        {"clear again: nothing", [&] { board->clearSwimLaneIsolation(); }, "+++", std::nullopt},
        {"isolate B", [&] { board->isolateSwimLane(b); }, "-+-", b},
        {"isolate B again ends it", [&] { board->isolateSwimLane(b); }, "+++", std::nullopt},
        {"isolate B", [&] { board->isolateSwimLane(b); }, "-+-", b},
        {"isolate C while B is", [&] { board->isolateSwimLane(c); }, "--+", c},
        {"clear restores B's view", [&] { board->clearSwimLaneIsolation(); }, "-+-", std::nullopt},
        {"isolate an unknown id", [&] { board->isolateSwimLane(unknown); }, "---", unknown},
    };
    for (const Step& s : steps) {
        s.act();
        // Scheduled work has to run before the stored flags are compared with those in memory.
        m_clock->runAll();
        EXPECT_EQ(flags(), QString::fromLatin1(s.flags)) << s.label;
        EXPECT_EQ(storedFlags(), QString::fromLatin1(s.flags)) << s.label;
        EXPECT_EQ(board->isSwimLaneIsolationActive(), s.isolated.has_value()) << s.label;
        EXPECT_EQ(board->isolatedSwimLaneId(), s.isolated) << s.label;
        // An empty optional never equals a lane id, so without isolation this expects false for
        // the three lanes.
        for (const QUuid& l : {a, b, c}) EXPECT_EQ(board->isSwimLaneIsolated(l), s.isolated == l) << s.label;
        // States remembered for an ended isolation must not linger, or a later one could restore
        // an outdated view.
        if (!s.isolated) {
            EXPECT_TRUE(board->preIsolationExpansionStates().isEmpty()) << s.label;
            EXPECT_TRUE(board->preIsolationHeights().isEmpty()) << s.label;
        }
    }
    // The last step isolated an unknown id, so a, b and c are collapsed and report the collapsed
    // height.
    for (const QUuid& l : {a, b, c}) EXPECT_EQ(board->heightForSwimLane(l), 60.0);
    // B is named in four steps, but one of them ends the isolation and logs a clearing instead.
    // The clearings are that step and two of the three clear calls; the clear without an isolation
    // logs nothing.
    EXPECT_EQ(m_log->count(QStringLiteral("Isolated swimlane: ") + uuidText(b)), 3);
    EXPECT_EQ(m_log->count(QStringLiteral("Cleared swimlane isolation")), 3);
}

TEST_F(IsolationTest, LaneAddedDuringIsolationKeepsItsFlag) {
    board->isolateSwimLane(b);
    const QUuid d = addLane(*board, QStringLiteral("D"));  // expanded
    board->clearSwimLaneIsolation();
    // D arrived after the flags were remembered, so there is nothing to restore for it and it
    // stays expanded.
    EXPECT_EQ(flags(), QStringLiteral("++++"));
    board->isolateSwimLane(b);
    board->swimLaneManager().toggleSwimLaneExpanded(d);  // "----" except B
    SwimLane added;
    added.id = QUuid::createUuid();
    added.name = QStringLiteral("E");
    added.stableId = QStringLiteral("e");
    added.isExpanded = false;
    added.height = 300;
    board->swimLaneManager().addSwimLane(added);
    board->clearSwimLaneIsolation();
    // D was expanded when the second isolation began and ends expanded despite the toggle. E came
    // in collapsed during the isolation and stays so.
    EXPECT_EQ(flags(), QStringLiteral("++++-"));
}

TEST_F(IsolationTest, HeightsFromTheInjectedScreen) {
    struct Case {
        const char* label;
        std::optional<double> screen;
        int lanes;
        double expected;
    };
    // The numbers fit a base height less 80 for each other lane. For a screen of 1080 the base is
    // 972, nine tenths of it: 972 - 3 * 80 = 732 and 972 - 2 * 80 = 812. Without a screen the base
    // is 900, so two lanes give 820, and 14 lanes would fall below zero and end at 150.
    const QList<Case> cases{
        {"1080 high, 4 lanes", 1080.0, 4, 732.0},
        {"no screen, 2 lanes", std::nullopt, 2, 820.0},
        {"small screen raised to 800, 1 lane", 600.0, 1, 800.0},
        {"1080 high, 3 lanes", 1080.0, 3, 812.0},
        // 800 - 10 * 80 = 0: the isolated lane keeps the smallest lane height.
        {"small screen, 11 lanes", 600.0, 11, 150.0},
        {"no screen, 14 lanes", std::nullopt, 14, 150.0},
    };
    // The fixture's board must be gone and its scheduled work done before the loop resets the
    // database.
    board.reset();
    m_clock->runAll();
    for (const Case& k : cases) {
        resetDatabase();  // a board with the default lane only
        auto laneBoard = makeBoard();
        while (laneBoard->swimLanes().size() < k.lanes)
            addLane(*laneBoard, QStringLiteral("L%1").arg(laneBoard->swimLanes().size()));
        // The provider outlives this pass of the loop, so it captures its own copy of the height
        // and not a reference to the case.
        const std::optional<double> screen = k.screen;
        BoardState::setMainScreenHeightProvider([screen] { return screen; });
        const QUuid isolated = laneBoard->swimLanes().at(0).id;
        EXPECT_EQ(laneBoard->heightForSwimLane(isolated), 300.0) << k.label;  // the stored height
        laneBoard->isolateSwimLane(isolated);
        EXPECT_EQ(laneBoard->heightForSwimLane(isolated), k.expected) << k.label;
        // With a single lane there is no second one to look up, hence the condition.
        if (k.lanes > 1) { EXPECT_EQ(laneBoard->heightForSwimLane(laneBoard->swimLanes().at(1).id), 60.0) << k.label; }
        EXPECT_EQ(laneBoard->heightForSwimLane(QUuid::createUuid()), 300.0) << k.label;
        laneBoard.reset();
        m_clock->runAll();
    }
}

TEST_F(IsolationTest, UnknownLaneIsThreeHundredHighIsolatedOrNot) {
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(board->heightForSwimLane(unknown), 300.0);
    // A height other than the default of 300 is needed to show that clearing brings back the
    // lane's own value.
    board->swimLaneManager().updateSwimLaneHeight(b, 420.0);
    EXPECT_EQ(board->heightForSwimLane(b), 420.0);
    board->isolateSwimLane(a);
    EXPECT_EQ(board->heightForSwimLane(unknown), 300.0);
    // Isolation never changes a lane's stored height.
    board->clearSwimLaneIsolation();
    EXPECT_EQ(board->heightForSwimLane(b), 420.0);
}
