// Layout traffic between boards and the direct move of one card: the update
// guard, the payload checks, the move to an index and its stored cell.

#include "BoardTestSupport.h"

#include "core/services/NotificationNames.h"

#include <QSignalSpy>
#include <QVariantMap>

// Tests how boards react to layout notifications sent through the shared notification center. A
// board that accepts one sets an update guard for a while, and further triggers or direct moves
// are skipped until it runs out. The fixture fills one cell with the cards A to D, and the tests
// drive time by hand with m_clock, so the guard's length can be checked exactly. Stored rows are
// captured in batches, and much of the behaviour is read from log lines.
class LayoutNotificationsTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        board = makeBoard();
        doing = board->columns().at(1).id;
        lane = board->swimLanes().at(0).id;
        // The places are spaced like indexes times 1024, so the cell starts out exactly as a
        // stored cell would and later batches hold only real changes.
        const QList<qint64> positions{0, 1024, 2048, 3072};
        const QStringList ids{"A", "B", "C", "D"};
        for (int i = 0; i < ids.size(); ++i) board->addTaskToColumn(plainTask(ids.at(i)), doing, lane, positions.at(i));
        // Work scheduled by the adds is finished before the test, and what it wrote or logged is
        // dropped.
        m_clock->runAll();
        batches.clear();
        m_log->clear();
    }
    void TearDown() override {
        board.reset();
        BoardTest::TearDown();
    }
    // Builds the map a direct move expects: the task as its shared pointer, both ids as QUuid and
    // the position. The position is a QVariant so that a test can pass one of the wrong type.
    QVariantMap payload(const QString& taskId, const QVariant& position) {
        return {{QStringLiteral("task"), QVariant::fromValue(board->task(taskId))},
                {QStringLiteral("columnId"), doing},
                {QStringLiteral("swimLaneId"), lane},
                {QStringLiteral("position"), position}};
    }
    // The post is handled before it returns: the tests look at the cell right afterwards without
    // advancing the clock.
    void requestMove(const QString& taskId, int position) {
        NotificationCenter::defaultCenter().post(NotificationNames::taskDirectMoveRequested,
                                                 payload(taskId, position));
    }

    std::unique_ptr<BoardState> board;
    QUuid doing, lane;
};

// The board that posts ignores its own post; another board redraws; a second
// call inside the 0.5 s guard is skipped, one after it posts again.
TEST_F(LayoutNotificationsTest, TriggerUIUpdateIsThrottledAndReachesOtherBoards) {
    // The second board has to exist before the trigger, since it stands for a listener that did
    // not send the post.
    auto other = makeBoard();
    m_clock->runAll();
    m_log->clear();
    NotificationRecorder posts({NotificationNames::boardStateChanged});
    QSignalSpy otherRedraws(other.get(), &BoardState::willChange);

    board->triggerUIUpdate();
    ASSERT_EQ(posts.posts.size(), 1);
    EXPECT_EQ(posts.posts.at(0).object.toString(), QStringLiteral("fromSettings"));
    // One post reaches both boards. The sender has already set its guard and ignores it, while the
    // other board accepts it, so each message appears once.
    EXPECT_EQ(m_log->count(QStringLiteral("Ignoring swimlane change notification during update")), 1);
    EXPECT_EQ(m_log->count(QStringLiteral("Received swimlane change notification - triggering UI update")), 1);
    EXPECT_EQ(m_log->count(QStringLiteral("Triggered UI update after external board state change")), 1);
    EXPECT_TRUE(board->isUpdating());
    EXPECT_TRUE(other->isUpdating());
    EXPECT_EQ(otherRedraws.count(), 0);  // on the next turn of the loop
    // Runs what is already due without moving the time forward, so the guards remain set.
    m_clock->runDue();
    EXPECT_EQ(otherRedraws.count(), 1);

    m_clock->advance(200);
    board->triggerUIUpdate();
    // At 0.2 s the guard still holds, so the number of posts does not grow.
    EXPECT_EQ(posts.posts.size(), 1);
    EXPECT_EQ(m_log->count(QStringLiteral("UI update already in progress, skipping to avoid loops")), 1);

    m_clock->advance(400);  // 0.6 s after the first call
    EXPECT_FALSE(board->isUpdating());
    EXPECT_FALSE(other->isUpdating());
    board->triggerUIUpdate();
    EXPECT_EQ(posts.posts.size(), 2);
    // The log was not cleared in between, so this counts the first accepted post and the one just
    // made.
    EXPECT_EQ(m_log->count(QStringLiteral("Received swimlane change notification - triggering UI update")), 2);
}

TEST_F(LayoutNotificationsTest, ColumnAndLaneUpdatesRebuildSearchTextsEvenWhileGuarded) {
    // Sets the guard. The clock is not advanced in this test, so both notifications arrive while
    // it is active.
    board->triggerUIUpdate();
    for (const QString& name : {QString(NotificationNames::columnsUpdated), QString(NotificationNames::swimlanesUpdated)}) {
        board->insertTask(plainTask(QStringLiteral("new-") + name, QStringLiteral("Quarterly report")));
        // Inserting a task does not fill the cache by itself, so an entry found after the post
        // must come from the notification.
        ASSERT_FALSE(board->searchableTextCache().contains(QStringLiteral("new-") + name));
        QSignalSpy places(board.get(), &BoardState::taskPositionsChanged);
        NotificationCenter::defaultCenter().post(name, QString(NotificationNames::fromSettings));
        EXPECT_TRUE(board->searchableTextCache().contains(QStringLiteral("new-") + name)) << name.toStdString();
        // Rebuilding the search texts must not disturb the cards' places.
        EXPECT_EQ(places.count(), 0);
        EXPECT_TRUE(board->isUpdating());
    }
}

TEST_F(LayoutNotificationsTest, MalformedDirectMoveRequestsAreRejectedWhole) {
    struct Case {
        const char* label;
        QVariant object;
        QVariantMap userInfo;
    };
    // Most cases start from a valid payload for D and spoil one entry. A position as text is
    // refused although it could be read as a number, and so is a column id given as text.
    QVariantMap textPosition = payload(QStringLiteral("D"), QStringLiteral("2"));
    QVariantMap textColumn = payload(QStringLiteral("D"), 2);
    textColumn.insert(QStringLiteral("columnId"), doing.toString(QUuid::WithoutBraces));
    QVariantMap noTask = payload(QStringLiteral("D"), 2);
    noTask.remove(QStringLiteral("task"));
    QVariantMap noLane = payload(QStringLiteral("D"), 2);
    noLane.remove(QStringLiteral("swimLaneId"));
    QVariantMap taskAsId = payload(QStringLiteral("D"), 2);
    // insert() replaces the entry already stored under this key, so the map now holds a string
    // where a task pointer is expected.
    taskAsId.insert(QStringLiteral("task"), QStringLiteral("D"));
    const QList<Case> cases{
        {"position as text", textPosition, {}},
        {"column id as text", textColumn, {}},
        {"no task", noTask, {}},
        {"no lane", noLane, {}},
        {"task as its id", taskAsId, {}},
        {"payload in the user info", {}, payload(QStringLiteral("D"), 2)},
        {"object not a map", QStringLiteral("D"), {}},
    };
    for (const Case& c : cases) {
        m_log->clear();
        NotificationCenter::defaultCenter().post(NotificationNames::taskDirectMoveRequested, c.object, c.userInfo);
        EXPECT_EQ(m_log->count(QStringLiteral("Direct task move notification had invalid data")), 1) << c.label;
        // A rejected request must not set the guard. Time stands still in this loop, so otherwise
        // the next case would be ignored as a move during an update and not reported as invalid.
        EXPECT_FALSE(board->isUpdating()) << c.label;
        EXPECT_EQ(cell(*board, doing, lane), (QStringList{"A", "B", "C", "D"})) << c.label;
        EXPECT_TRUE(batches.isEmpty()) << c.label;
    }
}

TEST_F(LayoutNotificationsTest, DirectMovePutsTheCardAtTheIndexAndStoresTheCell) {
    struct Case {
        const char* task;
        int position;
        QStringList order;
        int oldIndex;
    };
    // The second case works on the result of the first. D goes from index 3 to 2, giving A, B, D,
    // C, so D is written at 2048 and C at 3072. Then A goes from index 0 to 1, giving B, A, D, C,
    // so B is written at 0 and A at 1024.
    for (const Case& c : {Case{"D", 2, {"A", "B", "D", "C"}, 3}, Case{"A", 1, {"B", "A", "D", "C"}, 0}}) {
        batches.clear();
        m_log->clear();
        const QString id = QString::fromLatin1(c.task);
        // Taken before the request, as the expected rows are found by comparing the two orders.
        const QStringList before = cell(*board, doing, lane);
        requestMove(id, c.position);
        EXPECT_EQ(cell(*board, doing, lane), c.order) << c.task;
        ASSERT_FALSE(batches.isEmpty());
        // The cell is stored at its indexes: the rows whose index changed are written.
        QStringList expected;
        for (int i = 0; i < c.order.size(); ++i)
            if (before.value(i) != c.order.at(i))
                expected << c.order.at(i) + QLatin1Char('@') + QString::number(i * 1024);
        EXPECT_EQ(batchText(batches.last()), expected) << c.task;
        EXPECT_TRUE(m_log->contains(QStringLiteral("Directly moved task '%1' from position %2 to %3 in column %4")
                                        .arg(id)
                                        .arg(c.oldIndex)
                                        .arg(c.position)
                                        .arg(doing.toString(QUuid::WithoutBraces).toUpper())))
            << c.task;
        EXPECT_EQ(board->taskOperationStatus(id).kind(), TaskMoveStatus::Case::success);
        // Lets the guard of this move run out; without it the next request would be ignored.
        m_clock->advance(100);
    }
    // The loop has already advanced 100 ms since the second move, so 900 more make the full second
    // after which the success status goes back to idle.
    m_clock->advance(900);  // one second after the second move
    EXPECT_EQ(board->taskOperationStatus(QStringLiteral("A")).kind(), TaskMoveStatus::Case::idle);
}

TEST_F(LayoutNotificationsTest, DirectMovesInsideTheGuardAreIgnored) {
    requestMove(QStringLiteral("D"), 2);
    // Only 50 ms after the first move its guard is still set, so the request for A is dropped and
    // not kept for later.
    m_clock->advance(50);
    requestMove(QStringLiteral("A"), 1);
    EXPECT_EQ(m_log->count(QStringLiteral("Ignoring direct task move notification during update")), 1);
    EXPECT_EQ(cell(*board, doing, lane), (QStringList{"A", "B", "D", "C"}));

    // Now 100 ms have passed since the move and its guard is over, so the trigger below can start
    // its own, longer one.
    m_clock->advance(50);
    board->triggerUIUpdate();
    m_clock->advance(400);
    requestMove(QStringLiteral("A"), 1);
    // The total includes the request refused at 50 ms. This one came 0.4 s after the trigger,
    // inside its guard.
    EXPECT_EQ(m_log->count(QStringLiteral("Ignoring direct task move notification during update")), 2);
    m_clock->advance(100);  // 0.5 s after the trigger
    requestMove(QStringLiteral("A"), 1);
    // The same request now succeeds and moves A behind B, starting from the order the first move
    // left.
    EXPECT_EQ(cell(*board, doing, lane), (QStringList{"B", "A", "D", "C"}));
}
