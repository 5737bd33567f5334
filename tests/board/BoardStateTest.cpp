/*
 * Checks a board as a whole: what it loads when constructed, how it tells outside listeners about
 * changes, and how its small value types compare. The board tests run on a fixture that gives them
 * a fresh database and a fake clock, so delayed work runs when the test advances that clock. Spies
 * and recorders are attached before the action under test, because they see nothing that was sent
 * earlier. The comparison test needs neither board nor database and runs without the fixture.
 */
#include "BoardTestSupport.h"

#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/persistence/PersistenceManager.h"
#include "core/services/NotificationNames.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {
// Used both as the posts to send and as the expected result: the board answers a post by emitting
// notificationReceived with the name as first argument, and the test compares the two by index. A
// new entry here therefore also raises the expected counts.
const QStringList observedNames{
    QStringLiteral("BoardStateChanged"),          QStringLiteral("TaskDirectMoveRequested"),
    QStringLiteral("ColumnsUpdated"),             QStringLiteral("SwimlanesUpdated"),
    QStringLiteral("EisenhowerPriorityUpdated"),  QStringLiteral("ToggleTaskFocusModeRequested"),
    QStringLiteral("TaskAddedToBoardState"),
};
}  // namespace

using BoardStateTest = BoardTest;

TEST_F(BoardStateTest, ConstructionOpensTheDatabaseBeforeLoadingColumnsAndLanes) {
    // SetUp has already installed a manager on the test's database path. Dropping it makes the
    // constructor below start without a shared one.
    PersistenceManager::resetShared();  // the board's first use must open and migrate
    auto board = std::make_unique<BoardState>();
    EXPECT_TRUE(PersistenceManager::shared().isOpen());
    // A first run: the three default columns and the default lane, both stored.
    ASSERT_EQ(board->columns().size(), 3);
    EXPECT_EQ(board->columns().at(1).name, QStringLiteral("Doing"));
    ASSERT_EQ(board->swimLanes().size(), 1);
    EXPECT_EQ(board->swimLanes().first().stableId, QStringLiteral("default_swimlane"));
    // Reading the configuration back shows that the defaults were written and not just held by the
    // board. The load can fail, or succeed with nothing stored, so both are ruled out before the
    // value is dereferenced.
    const auto storedColumns = PersistenceManager::shared().loadBoardConfiguration();
    ASSERT_TRUE(storedColumns.ok() && storedColumns.value());
    EXPECT_EQ(storedColumns.value()->size(), 3);

    // Construction stops short of tasks: columns and lanes are there, but the state is still
    // notLoaded, no position is known and the layout is marked for recalculation.
    EXPECT_EQ(board->loadingState(), BoardLoadingState::notLoaded());
    EXPECT_EQ(board->loadingProgress(), 0.0);
    EXPECT_TRUE(board->tasks().isEmpty());
    EXPECT_TRUE(board->taskPositions().isEmpty());
    EXPECT_TRUE(board->needsRecalculation());
    EXPECT_EQ(board->zoomLevel(), 1.0);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Board initialized: 3 columns, 1 swimlanes")));
    EXPECT_TRUE(board->debugDescription().startsWith(QStringLiteral("BoardState(id: ") + uuidText(board->id())));
    EXPECT_TRUE(board->debugDescription().endsWith(QStringLiteral(", columns: 3, swimLanes: 1 items)")));
}

TEST_F(BoardStateTest, ZoomFromTheStoredConfigurationIsClamped) {
    struct Case {
        std::optional<double> stored;
        double expected;
    };
    // The allowed range is 0.5 to 2.0. So 3.0 comes down to 2.0, 0.25 goes up to 0.5, 1.3 passes
    // unchanged, and with nothing stored the board takes 1.0.
    const Case cases[] = {{3.0, 2.0}, {0.25, 0.5}, {1.3, 1.3}, {std::nullopt, 1.0}};
    for (const Case& c : cases) {
        // Without this the last case would still find the 1.3 stored by the case before it and not
        // the absence it is about.
        UserDefaults::standard().removeObject(PersistenceManager::shared().appConfigKey());
        if (c.stored) {
            // Loading first and changing one field keeps the rest of the configuration as it was.
            AppConfiguration config = PersistenceManager::shared().loadAppConfiguration();
            config.zoomLevel = *c.stored;
            PersistenceManager::shared().saveAppConfiguration(config);
        }
        // The zoom is read while the board is built, so the configuration has to be saved before
        // this line.
        auto board = makeBoard();
        // The -1 in the failure text marks the case with nothing stored.
        EXPECT_DOUBLE_EQ(board->zoomLevel(), c.expected) << (c.stored ? *c.stored : -1);
    }
    // NaN compares false with both bounds, so a clamp made of plain comparisons would let it
    // through. It has to end at the lower bound, while infinity ends at the upper one.
    EXPECT_EQ(BoardState::clampedZoom(std::numeric_limits<double>::quiet_NaN()), 0.5);
    EXPECT_EQ(BoardState::clampedZoom(std::numeric_limits<double>::infinity()), 2.0);
}

TEST_F(BoardStateTest, PostsLaneWipCountsHalfASecondAfterConstruction) {
    // Recording starts before the board exists, so a post made by the constructor itself would be
    // caught by the zero check below.
    NotificationRecorder wip({BoardState::swimLaneWIPCountsChanged()});
    auto board = makeBoard();
    // Stopping at 499 ms and then adding 1 pins the delay to exactly 500 ms.
    m_clock->advance(499);
    EXPECT_EQ(wip.posts.size(), 0);
    m_clock->advance(1);
    ASSERT_EQ(wip.posts.size(), 1);
    EXPECT_EQ(wip.posts.first().object.value<QObject*>(), board.get());
    // Another five seconds without a second post shows that the timer fires once and does not
    // repeat.
    m_clock->advance(5000);
    EXPECT_EQ(wip.posts.size(), 1);
}

TEST_F(BoardStateTest, EveryBoardReceivesEveryObservedPostAndADestroyedBoardNothing) {
    // The focus mode post finds no selected task on these boards, which logs this message.
    MessageCapture::expectInTest(QStringLiteral("No task selected for focus mode toggle"));
    auto first = makeBoard();
    auto second = makeBoard();
    QSignalSpy firstSpy(first.get(), &BoardState::notificationReceived);
    QSignalSpy secondSpy(second.get(), &BoardState::notificationReceived);

    for (const QString& name : observedNames) NotificationCenter::defaultCenter().post(name, QStringLiteral("x"));
    // These are assertions that stop the test, because the loop below indexes both spies up to the
    // length of the list.
    ASSERT_EQ(firstSpy.size(), observedNames.size());
    ASSERT_EQ(secondSpy.size(), observedNames.size());
    for (int i = 0; i < observedNames.size(); ++i) {
        EXPECT_EQ(firstSpy.at(i).at(0).toString(), observedNames.at(i));
        EXPECT_EQ(secondSpy.at(i).at(0).toString(), observedNames.at(i));
    }

    // Counted while both boards live, so that destroying one must lower it by exactly one. A
    // registration left behind would call into a destroyed board.
    const int before = NotificationCenter::defaultCenter().observerCount(QStringLiteral("BoardStateChanged"));
    first.reset();
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(QStringLiteral("BoardStateChanged")), before - 1);
    for (const QString& name : observedNames) NotificationCenter::defaultCenter().post(name);
    // The second board has the seven posts of the first round and seven more from this one, 14 in
    // all, so losing its neighbour did not disturb its own registrations.
    EXPECT_EQ(secondSpy.size(), 2 * observedNames.size());
}

TEST_F(BoardStateTest, ColumnManagerChangesReachTheBoardsWillChangeSignal) {
    auto board = makeBoard();
    QSignalSpy spy(board.get(), &BoardState::willChange);
    Column extra;
    extra.id = QUuid::createUuid();
    extra.name = QStringLiteral("Review");
    extra.type = ColumnType::active;
    board->columnManager().addColumn(extra, {});
    board->columnManager().refreshColumns();
    // A lower bound, since adding and refreshing may both signal; what matters is that the
    // manager's change comes through the board.
    EXPECT_GE(spy.size(), 1);
    EXPECT_EQ(board->columns().size(), 4);
    // The new active column stands at index 2, ahead of the last default column, and is not
    // appended at index 3.
    EXPECT_EQ(board->columns().at(2).name, QStringLiteral("Review"));
}

TEST_F(BoardStateTest, PublishedFieldsSignalBeforeAndAfterTheStore) {
    auto board = makeBoard();
    // No progress is negative, so a handler that did not run would leave -1 and fail the check.
    // The handler reads the field during willChange: seeing 0.0 there proves that the signal comes
    // before the store, while loadingProgressChanged carries the new 0.7.
    double seenBefore = -1;
    QObject::connect(board.get(), &BoardState::willChange, board.get(), [&] { seenBefore = board->loadingProgress(); });
    QSignalSpy changed(board.get(), &BoardState::loadingProgressChanged);
    board->setLoadingProgress(0.7);
    EXPECT_EQ(seenBefore, 0.0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().first().toDouble(), 0.7);
}

TEST(BoardValueTypes, LoadingStateAndMoveStatusCompareByCase) {
    // Equality looks at the case alone, so two failures with different texts are equal. A test
    // that cares about the reason must compare the description itself.
    const auto a = BoardLoadingState::failed(nullptr, QStringLiteral("one"));
    const auto b = BoardLoadingState::failed(nullptr, QStringLiteral("two"));
    EXPECT_EQ(a, b);
    EXPECT_FALSE(BoardLoadingState::loading() == BoardLoadingState::loaded());
    EXPECT_EQ(TaskMoveStatus::failure(nullptr, QStringLiteral("x")), TaskMoveStatus::failure(nullptr, QString()));
    EXPECT_FALSE(TaskMoveStatus::doing() == TaskMoveStatus::success());
    const TaskPosition p{QStringLiteral("t"), QUuid::createUuid(), QUuid::createUuid(), 5};
    TaskPosition q = p;
    EXPECT_EQ(p, q);
    // Equal positions must hash equally to work as keys in Qt's hash containers. The reverse is
    // not promised, so no hash is compared after the position changes to 6.
    EXPECT_EQ(qHash(p), qHash(q));
    q.position = 6;
    EXPECT_NE(p, q);
}
