/*
 * Checks how the settings window and the main board keep each other informed without looping, and
 * that editing columns or lanes there leaves stored task data alone. A change to the board makes
 * AppSettingsView post notifications marked with a string; the same view hears them come back and
 * ignores them, while posts without that mark make it ask the board for a refresh. The tests count
 * log lines and recorded posts to see which path was taken. The board ignores refreshes that
 * follow too closely, so the fake clock is moved past that guard before a fresh case.
 */
#include "SettingsTestSupport.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/BaseWorkItem.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "core/services/NotificationNames.h"
#include "ui/settings/AppSettingsView.h"
#include "ui/settings/SettingsView.h"
#include "support/MessageCapture.h"

namespace {

// The mark carried in a notification's object. It is compared exactly: a post with "FromSettings"
// counts as coming from elsewhere, as one of the cases below shows.
const QString fromSettings = QStringLiteral("fromSettings");

// The optional fields stay empty and there is no project or tag. Places, blocks and priorities are
// stored apart from the item under the same id, so "a" here belongs to the row saved for "a".
WorkItemPtr mirroredTask(const QString& id) {
    return std::make_shared<BaseWorkItem>(id, id, std::nullopt, std::nullopt, std::nullopt,
                                          QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false,
                                          ProjectPtr(), TagPtr(), false, false, std::nullopt, std::nullopt,
                                          std::nullopt, QStringList(), std::nullopt);
}

class BoardMirroringTest : public SettingsTest {
protected:
    // The log level is lowered before the board is built, because the tests count messages that a
    // higher level could hold back. The second of fake time at the end takes the board past any
    // refresh guard its own start has set, so a test's first refresh isn't skipped because of it.
    void SetUp() override {
        SettingsTest::SetUp();
        LogManager::shared().setMinimumLogLevel(LogLevel::debug);
        LogManager::shared().setFileLoggingEnabled(false);
        board = std::make_unique<BoardState>();
        settle();
        m_clock->advance(1000);
    }
    // The settings view was built on a reference to the board, so it has to go first.
    void TearDown() override {
        root.reset();
        board.reset();
        SettingsTest::TearDown();
    }
    // Opening is left to each test so that it can start a recorder before the window appears, or
    // prepare stored rows first.
    void open() {
        root = std::make_unique<AppSettingsView>(*board);
        root->show();
        QCoreApplication::processEvents();
    }
    // The expected texts end with an open bracket, and this adds the board's present description
    // and closes it. The description is taken at the time of the call, so the check has to come
    // before the board changes again, or the text no longer equals the logged one.
    QString described(const QString& text) const { return text + board->debugDescription() + QLatin1Char(')'); }
    static Column newColumn(const QString& name) {
        Column column;
        column.id = QUuid::createUuid();
        column.name = name;
        column.type = ColumnType::active;
        return column;
    }
    // A lane starts as a copy of the default one, so its id and stableId must both be replaced to
    // keep it from being taken for the default. "Work" gets the stableId "work".
    static SwimLane newLane(const QString& name) {
        SwimLane lane = SwimLaneManager::makeDefaultLane();
        lane.id = QUuid::createUuid();
        lane.name = name;
        lane.stableId = name.toLower();
        return lane;
    }

    std::unique_ptr<BoardState> board;
    std::unique_ptr<AppSettingsView> root;
    LogCapture log;
    const QStringList names{NotificationNames::columnsUpdated, NotificationNames::swimlanesUpdated,
                            NotificationNames::boardStateChanged};
};

TEST_F(BoardMirroringTest, OpeningPostsNothingAndLogsOnlyTheAppearance) {
    // The recorder exists before the window is opened, so a post made during opening would be
    // caught too.
    PostRecorder posts(names);
    open();
    EXPECT_TRUE(posts.posts.isEmpty());
    EXPECT_EQ(log.count(described(QStringLiteral("System Settings: View appeared with environmentObject board state ("))), 1);
    // The previous check finds the full line once; this one counts the bare prefix, so a total of
    // one means that nothing else was logged by the settings window.
    EXPECT_EQ(log.count(QStringLiteral("System Settings: ")), 1);
}

TEST_F(BoardMirroringTest, AColumnChangePostsOneMarkedPairThatComesBackIgnored) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    open();
    PostRecorder posts(names);
    log.clear();
    // The change is made on the board itself, not through the window's controls, so what is tested
    // is the view's listening to its board.
    board->addColumn(newColumn(QStringLiteral("Review")));
    QCoreApplication::processEvents();

    EXPECT_EQ(posts.names(), (QStringList{"ColumnsUpdated", "BoardStateChanged"}));
    for (const Notification& n : posts.posts) {
        EXPECT_EQ(n.object.typeId(), QMetaType::QString);
        EXPECT_EQ(n.object.toString(), fromSettings);
        EXPECT_TRUE(n.userInfo.isEmpty());
    }
    // Each post leaves two traces: the notice that the window is telling the main app, and the
    // notice that it recognised its own post on return. No refresh may follow, or one change could
    // set off an endless exchange.
    EXPECT_EQ(log.count(described(QStringLiteral("System Settings: Columns changed, notifying main app ("))), 1);
    EXPECT_EQ(log.count(described(QStringLiteral("System Settings: Ignoring column update from self ("))), 1);
    EXPECT_EQ(log.count(described(QStringLiteral("System Settings: Ignoring board state update from self ("))), 1);
    EXPECT_EQ(log.count(QStringLiteral("Triggered UI update after external board state change")), 0);

    // A change notice whose list equals the last one posts nothing.
    posts.posts.clear();
    // The signals are emitted by hand with nothing changed. The view compares each list with the
    // one it saw last, so a repeated signal stays silent.
    emit board->columnManager().columnsChanged();
    emit board->swimLaneManager().swimLanesChanged();
    EXPECT_TRUE(posts.posts.isEmpty());
}

TEST_F(BoardMirroringTest, ALaneChangePostsSwimlanesUpdatedThenBoardStateChanged) {
    open();
    PostRecorder posts(names);
    ASSERT_TRUE(board->swimLaneManager().addSwimLane(newLane(QStringLiteral("Work"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(posts.names(), (QStringList{"SwimlanesUpdated", "BoardStateChanged"}));
    for (const Notification& n : posts.posts) EXPECT_EQ(n.object.toString(), fromSettings);
    EXPECT_EQ(log.count(described(QStringLiteral("System Settings: Swimlanes changed, notifying main app ("))), 1);
    EXPECT_EQ(log.count(described(QStringLiteral("System Settings: Ignoring swimlane update from self ("))), 1);
}

TEST_F(BoardMirroringTest, UnmarkedPostsAskTheBoardToRefreshWithinItsGuard) {
    open();
    struct Case {
        QString name;
        QVariant object;
        QString message;
    };
    // The cases cover the ways in which a post can lack the mark: no object at all, another
    // string, a value that isn't a string, and the right word in the wrong case.
    const QList<Case> cases{
        {NotificationNames::columnsUpdated, QVariant(),
         QStringLiteral("System Settings: Columns updated from main app, triggering UI refresh (")},
        {NotificationNames::swimlanesUpdated, QStringLiteral("main"),
         QStringLiteral("System Settings: Swimlanes updated from main app, triggering UI refresh (")},
        {NotificationNames::boardStateChanged, QVariant::fromValue(42),
         QStringLiteral("System Settings: Board state changed from main app, triggering UI refresh (")},
        {NotificationNames::boardStateChanged, QStringLiteral("FromSettings"),
         QStringLiteral("System Settings: Board state changed from main app, triggering UI refresh (")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.object.toString().toStdString());
        m_clock->advance(1000);  // past the board's guard of the previous case
        log.clear();
        const QString triggered = QStringLiteral("Triggered UI update after external board state change");
        const QString skipped = QStringLiteral("UI update already in progress, skipping to avoid loops");
        NotificationCenter::defaultCenter().post(c.name, c.object);
        EXPECT_EQ(log.count(described(c.message)), 1);
        // Exactly one refresh request reached the board (which skips it when
        // its own observer of "BoardStateChanged" has just refreshed).
        EXPECT_EQ(log.count(triggered) + log.count(skipped), 1);
        // The first post may have ended as a refresh or as a skip, so both counts are remembered
        // and the second post is judged by the difference.
        const int triggeredBefore = log.count(triggered);
        const int skippedBefore = log.count(skipped);
        // A second one within half a second is skipped by the board.
        m_clock->advance(100);
        NotificationCenter::defaultCenter().post(c.name, c.object);
        EXPECT_EQ(log.count(described(c.message)), 2);
        EXPECT_EQ(log.count(triggered), triggeredBefore);
        // 100 ms later the guard still holds: the view passes the request on again, but the board
        // counts it as skipped and refreshes nothing.
        EXPECT_EQ(log.count(skipped), skippedBefore + 1);
    }
}

// A loaded main board with stored places, a block and a priority; the
// settings window edits columns and lanes beside it, over the main board and
// over a board of its own. Nothing stored about the user's tasks may move.
TEST_F(BoardMirroringTest, EditingColumnsAndLanesInSettingsKeepsEveryStoredRowBlockAndPriority) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    const QUuid todo = board->columns().at(0).id;
    const QUuid doing = board->columns().at(1).id;
    const QUuid lane = board->swimLaneManager().defaultLane()->id;
    auto rowOf = [](const QString& id, const QUuid& column, qint64 position, const QUuid& laneId) {
        PersistentTaskPosition row;
        row.id = id;
        row.columnId = column;
        row.position = position;
        row.swimLaneId = laneId;
        return row;
    };
    // Places, block and priority are stored before the board is given its tasks, so that the board
    // finds them when it arranges the tasks and has no reason to assign new places.
    ASSERT_TRUE(PersistenceManager::shared().positionService().batchSavePositions(
        {rowOf("a", todo, 0, lane), rowOf("b", doing, 1024, lane), rowOf("c", doing, 2048, lane)}));
    ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked("a", true, QStringLiteral("waiting")));
    ASSERT_TRUE(PersistenceManager::shared().saveEisenhowerPriority("b", EisenhowerPriority::doNow));
    board->updateTasks({mirroredTask("a"), mirroredTask("b"), mirroredTask("c")});
    pump([&] { return !board->isOrganizing(); });
    settle();
    // Without this the test would prove little: a board that holds none of the user's tasks would
    // have no rows to disturb.
    ASSERT_TRUE(board->holdsUserTasks());

    // Turns everything stored into lines of text, so one comparison covers column, position, lane,
    // block and reason. Rows are sorted because the order of loading doesn't matter here; an unset
    // lane prints as the null id and an unset reason as empty text. Priorities are added after the
    // sort.
    auto snapshot = [] {
        QStringList out;
        for (const PersistentTaskPosition& row : PersistenceManager::shared().positionService().loadAllPositions().value())
            out.append(QStringLiteral("%1 %2 %3 %4 %5 %6")
                           .arg(row.id, row.columnId.toString(), QString::number(row.position),
                                row.swimLaneId.value_or(QUuid()).toString(), row.isBlocked ? "blocked" : "open",
                                row.blockReason.value_or(QString())));
        out.sort();
        const auto priorities = PersistenceManager::shared().loadEisenhowerPriorities().value();
        for (auto it = priorities.begin(); it != priorities.end(); ++it)
            out.append(it.key() + QStringLiteral(" priority ") + QString::number(int(it.value())));
        return out;
    };
    const QStringList before = snapshot();
    // Three rows and one priority make four lines. Checking this first keeps the final comparison
    // from passing on two empty lists.
    ASSERT_EQ(before.size(), 4) << before.join("\n").toStdString();

    open();
    SettingsView alone;  // a settings window built without the main board
    alone.show();
    // This window has a board of its own that shares the storage but never received the tasks. Its
    // edits are the risky ones, since saving its view of the world could wipe rows it doesn't know
    // about.
    BoardState* own = alone.boardForPanes();
    settle();
    m_clock->advance(1000);

    // Over the main board (the mirrored settings window).
    Column renamed = board->columns().at(0);
    renamed.name = QStringLiteral("Backlog");
    board->updateColumn(renamed);
    board->addColumn(newColumn(QStringLiteral("Review")));
    ASSERT_TRUE(board->swimLaneManager().addSwimLane(newLane(QStringLiteral("Work"))));
    SwimLane lane2 = board->swimLanes().at(0);
    lane2.name = QStringLiteral("Everything");
    board->swimLaneManager().updateSwimLane(lane2);
    // Over the window's own board, which never held the user's tasks.
    own->addColumn(newColumn(QStringLiteral("Waiting")));
    ASSERT_TRUE(own->swimLaneManager().addSwimLane(newLane(QStringLiteral("Home"))));
    Column ownRenamed = own->columns().at(1);
    ownRenamed.name = QStringLiteral("In Progress");
    own->updateColumn(ownRenamed);

    // Every kind of pending work is finished before the storage is read: arranging on both boards,
    // delayed steps on the fake clock, then the two save queues. A snapshot taken earlier could
    // still look unchanged while a harmful write was waiting.
    pump([&] { return !board->isOrganizing() && !own->isOrganizing(); });
    m_clock->runAll();
    settle();
    board->persistenceQueue().waitUntilIdle();
    own->persistenceQueue().waitUntilIdle();
    settle();

    EXPECT_FALSE(own->holdsUserTasks());
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
