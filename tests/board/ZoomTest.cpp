// Zoom steps with their exact floating-point levels, the clamp of a given
// level, and the stored configuration (its other fields untouched).

#include "BoardTestSupport.h"

#include "core/persistence/PersistenceManager.h"

#include <limits>

// Drives a board's zoom by steps, by a given level and by reset, and compares the level in memory
// with the stored configuration. SetUp builds the board first and then saves a configuration with
// marked values, so a zoom write that dropped one of them would show in expectStored. The log is
// the third witness: tests clear it and then look for the message of the call they just made, or
// for its absence at a limit.
class ZoomTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        board = makeBoard();  // storing the first columns records the board id
        // Fields the zoom must write back as they are.
        AppConfiguration configuration;
        configuration.lastBoardId = QUuid::fromString(QStringLiteral("0C8A6E52-3B4D-4D1B-9E43-5B6E2F7A9C10"));
        configuration.autoSyncEnabled = false;
        configuration.zoomLevel = 1.0;
        PersistenceManager::shared().saveAppConfiguration(configuration);
        // Messages from building the board must not count towards a test's own log checks.
        m_log->clear();
    }
    void TearDown() override {
        board.reset();
        BoardTest::TearDown();
    }
    void expectStored(const std::string& label) {
        const AppConfiguration stored = PersistenceManager::shared().loadAppConfiguration();
        EXPECT_EQ(stored.zoomLevel, board->zoomLevel()) << label;
        EXPECT_EQ(stored.lastBoardId, QUuid::fromString(QStringLiteral("0C8A6E52-3B4D-4D1B-9E43-5B6E2F7A9C10"))) << label;
        EXPECT_FALSE(stored.autoSyncEnabled) << label;
    }

    std::unique_ptr<BoardState> board;
};

TEST_F(ZoomTest, TenStepsInPassTheFloatingPointLevels) {
    // Each level is the previous one plus 0.1 in doubles, so the rounding error is carried along:
    // 1.1 + 0.1 gives 1.2000000000000002. The tenth sum would pass 2.0 slightly and is cut to
    // exactly 2.0. Comparison is exact, so computing a level as 1 + n * 0.1 would fail here.
    const QList<double> levels{1.1,
                               1.2000000000000002,
                               1.3000000000000003,
                               1.4000000000000004,
                               1.5000000000000004,
                               1.6000000000000005,
                               1.7000000000000006,
                               1.8000000000000007,
                               1.9000000000000008,
                               2.0};
    const QStringList texts{"1.1", "1.2000000000000002", "1.3000000000000003", "1.4000000000000004",
                            "1.5000000000000004", "1.6000000000000005", "1.7000000000000006", "1.8000000000000007",
                            "1.9000000000000008", "2.0"};
    for (int i = 0; i < levels.size(); ++i) {
        board->zoomIn();
        EXPECT_EQ(board->zoomLevel(), levels.at(i)) << i;
        EXPECT_TRUE(m_log->contains(QStringLiteral("Zoomed in to level: ") + texts.at(i))) << i;
        expectStored("in " + std::to_string(i));
    }
    // At the upper limit a further step neither moves the level nor logs.
    m_log->clear();
    board->zoomIn();
    EXPECT_EQ(board->zoomLevel(), 2.0);
    EXPECT_FALSE(m_log->contains(QStringLiteral("Zoomed in")));
}

TEST_F(ZoomTest, StepsOutFromOneAndFromTwo) {
    // The sixth step goes from 0.5000000000000001 to 0.5; tiny as it is, it still counts as a
    // step.
    const QList<double> levels{0.9, 0.8, 0.7000000000000001, 0.6000000000000001, 0.5000000000000001, 0.5};
    for (int i = 0; i < levels.size(); ++i) {
        board->zoomOut();
        EXPECT_EQ(board->zoomLevel(), levels.at(i)) << i;
        expectStored("out " + std::to_string(i));
    }
    EXPECT_TRUE(m_log->contains(QStringLiteral("Zoomed out to level: 0.7000000000000001")));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Zoomed out to level: 0.5")));
    m_log->clear();
    board->zoomOut();
    EXPECT_EQ(board->zoomLevel(), 0.5);
    EXPECT_FALSE(m_log->contains(QStringLiteral("Zoomed out")));

    // Going down from 2.0 the errors differ: the tenth step gives 0.9999999999999992, so a walk
    // back past the default does not meet 1.0 exactly.
    board->setZoom(2.0);
    QList<double> passed;
    for (int i = 0; i < 15; ++i) {
        board->zoomOut();
        passed.append(board->zoomLevel());
    }
    EXPECT_EQ(passed.last(), 0.5);
    EXPECT_TRUE(passed.contains(0.9999999999999992));
    EXPECT_FALSE(passed.contains(1.0));
    expectStored("from two");
}

TEST_F(ZoomTest, SetAndResetClampLogAndStoreEveryTime) {
    struct Case {
        double given;
        double level;
        const char* text;
    };
    // NaN goes to the lower limit, and the 1.25 after it shows that a later valid level still
    // takes effect.
    for (const Case& c : {Case{3, 2.0, "2.0"}, Case{0.1, 0.5, "0.5"}, Case{1.25, 1.25, "1.25"},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0.5, "0.5"}, Case{1.25, 1.25, "1.25"}}) {
        m_log->clear();
        board->setZoom(c.given);
        EXPECT_EQ(board->zoomLevel(), c.level) << c.given;
        EXPECT_EQ(m_log->count(QStringLiteral("Set zoom level to: ") + QString::fromLatin1(c.text)), 1) << c.given;
        expectStored("set " + std::to_string(c.given));
    }

    board->resetZoom();
    EXPECT_EQ(board->zoomLevel(), 1.0);
    // At 1.0 already: still logged and stored.
    AppConfiguration changed = PersistenceManager::shared().loadAppConfiguration();
    // Storage is moved away from the board's 1.0, so a reset that skipped the write because
    // nothing changed would leave 1.7 behind.
    changed.zoomLevel = 1.7;
    PersistenceManager::shared().saveAppConfiguration(changed);
    m_log->clear();
    board->resetZoom();
    EXPECT_EQ(m_log->count(QStringLiteral("Reset zoom to default level")), 1);
    expectStored("reset");

    // A new board starts at the stored level.
    board->setZoom(1.3);
    auto next = makeBoard();
    EXPECT_EQ(next->zoomLevel(), 1.3);
}
