/*
 * Checks that the lane list held by the manager, the stored lane configuration and the posted
 * board changes stay in step through loading, editing and removing lanes. Each test builds a
 * manager on the shared store, edits it and then reads the lanes back past the cache. Posts are
 * deferred, so the test clock has to run before they are counted. Removing a lane also rewrites
 * the stored task rows that pointed to it, which ties these tests to the position and block
 * services.
 */
#include "BoardTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "platform/DatabaseExecutor.h"
#include "support/MessageCapture.h"

#include <QFuture>
#include <QSignalSpy>

#include <chrono>
#include <future>
#include <limits>

namespace {
// Builds a lane whose stable id falls back to the lower-cased name, so "Work" gets "work". The
// position is not set: a test that saves a list directly numbers it itself, while addSwimLane
// numbers the lane by its place.
SwimLane lane(const QString& name, const QString& stable = {}) {
    SwimLane l;
    l.id = QUuid::createUuid();
    l.name = name;
    l.stableId = stable.isEmpty() ? name.toLower() : stable;
    l.height = 300;
    return l;
}
}  // namespace

class SwimLaneManagerTest : public BoardTest {
protected:
    PersistenceManager& store() { return PersistenceManager::shared(); }
    // The cached configuration is dropped first so that the lanes come from the database;
    // otherwise a comparison could pass on the cached copy alone. A store without a configuration
    // gives an empty list.
    QList<SwimLane> storedLanes() {
        store().setCachedSwimLaneConfiguration(std::nullopt);
        return store().loadSwimLaneConfiguration().value().value_or(QList<SwimLane>{});
    }
};

TEST_F(SwimLaneManagerTest, EmptyStoreGetsOneStoredDefaultLaneWithoutPost) {
    NotificationRecorder posts({QStringLiteral("BoardStateChanged")});
    m_log->clear();
    SwimLaneManager manager(store());
    ASSERT_EQ(manager.swimLanes().size(), 1);
    const SwimLane& d = manager.swimLanes().first();
    EXPECT_EQ(d.name, QStringLiteral("Default"));
    EXPECT_EQ(d.icon, QStringLiteral("rectangle.3.group"));
    EXPECT_EQ(d.stableId, QStringLiteral("default_swimlane"));
    EXPECT_EQ(d.height, 300.0);
    EXPECT_TRUE(d.isExpanded);
    EXPECT_EQ(d.position, 0);
    EXPECT_EQ(storedLanes(), manager.swimLanes());
    // A deferred post would not show until the clock runs, so counting before this would prove
    // nothing.
    m_clock->runAll();
    EXPECT_EQ(posts.posts.size(), 0);
    EXPECT_EQ(m_log->count(QStringLiteral("SwimLaneManager")), 0);
}

TEST_F(SwimLaneManagerTest, StoredLanesWithoutDefaultLoadUnchangedAndCannotBeRemoved) {
    QList<SwimLane> lanes{lane("A"), lane("B")};
    lanes[1].position = 1;
    ASSERT_TRUE(store().saveSwimLaneConfiguration(lanes));
    SwimLaneManager manager(store());
    EXPECT_EQ(manager.swimLanes(), lanes);
    // Neither lane has the stable id default_swimlane (theirs are "a" and "b"), and the removal is
    // still refused with an empty answer.
    EXPECT_TRUE(manager.removeSwimLane(lanes.at(0).id).isEmpty());
    EXPECT_EQ(manager.swimLanes(), lanes);
}

TEST_F(SwimLaneManagerTest, UnreadableLaneTableKeepsTheStoredLanes) {
    MessageCapture::expectInTest(QStringLiteral("Failed to prepare query: no such table: swimLanes"));
    MessageCapture::expectInTest(QStringLiteral("The board's swim lanes could not be read; stored task positions"));
    QList<SwimLane> lanes{SwimLaneManager::makeDefaultLane(), lane("Work")};
    lanes[1].position = 1;
    ASSERT_TRUE(store().saveSwimLaneConfiguration(lanes));
    // Without the cached copy the manager has to turn to the table, which the next step renames
    // away.
    store().setCachedSwimLaneConfiguration(std::nullopt);
    ASSERT_TRUE(store().executeSQL(QStringLiteral("ALTER TABLE swimLanes RENAME TO swimLanesAside")));
    SwimLaneManager blind(store());
    ASSERT_EQ(blind.swimLanes().size(), 1);  // the board still has a default lane to place cards in
    EXPECT_EQ(blind.swimLanes().first().stableId, QStringLiteral("default_swimlane"));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Swimlane configuration could not be read")));
    // The table was set aside rather than dropped, so its rows can be compared once the name is
    // back. They must still be the two saved lanes, not the single fallback lane the manager
    // showed meanwhile.
    ASSERT_TRUE(store().executeSQL(QStringLiteral("ALTER TABLE swimLanesAside RENAME TO swimLanes")));
    EXPECT_EQ(storedLanes(), lanes);
}

TEST_F(SwimLaneManagerTest, HeightClampStoresAndPostsOncePerEdit) {
    SwimLaneManager manager(store());
    const QUuid id = manager.swimLanes().first().id;
    NotificationRecorder posts({QStringLiteral("BoardStateChanged")});
    struct Case {
        double given, stored;
        int posts;
    };
    // Heights are held between 150 and 800, and each case starts from the height the one before
    // left. 1000 becomes 800 and 100 becomes 150, one post each. The third case asks for 150 again
    // and NaN is ignored, so neither posts, and 420.5 lies in range and is kept as given.
    const Case cases[] = {{1000, 800, 1}, {100, 150, 1}, {150, 150, 0}, {std::numeric_limits<double>::quiet_NaN(), 150, 0},
                          {420.5, 420.5, 1}};
    for (const Case& c : cases) {
        posts.posts.clear();
        manager.updateSwimLaneHeight(id, c.given);
        EXPECT_EQ(posts.posts.size(), 0) << "posted before the edit returned";
        m_clock->runAll();
        EXPECT_EQ(manager.swimLanes().first().height, c.stored);
        EXPECT_EQ(storedLanes().first().height, c.stored);
        EXPECT_EQ(posts.posts.size(), c.posts) << c.given;
    }
    EXPECT_TRUE(m_log->contains(QStringLiteral("Updated swimlane height to 800.0")));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Updated swimlane height to 420.5")));
}

// A height being dragged or stepped must not hold the window while the
// database is busy with other work; the new height is stored once it is
// free, where the next start reads it.
TEST_F(SwimLaneManagerTest, HeightEditDoesNotWaitForABusyDatabaseAndIsStoredAfter) {
    SwimLaneManager manager(store());
    const QUuid id = manager.swimLanes().first().id;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Bounded: on a queue that makes the edit wait, the busy job gives up.
    QFuture<bool> busy = store().dbQueue().async(
        [released] { return released.wait_for(std::chrono::seconds(5)) == std::future_status::ready; });

    // The job on the database queue is still waiting for the promise here. If this call waited
    // behind it, the promise could not be fulfilled, the job would give up after five seconds with
    // false, and the check on its result would fail.
    manager.updateSwimLaneHeight(id, 420.0);
    EXPECT_EQ(manager.swimLanes().first().height, 420.0);
    release.set_value();
    EXPECT_TRUE(busy.result()) << "the edit waited for the busy database";

    // An empty job sent through the same queue returns after the height write that was queued
    // ahead of it, so the reads below find the new height.
    store().dbQueue().sync([] {});
    m_clock->runAll();
    EXPECT_EQ(storedLanes().first().height, 420.0);
    // A second manager stands for the next start: it has nothing but the store to take the height
    // from.
    EXPECT_EQ(SwimLaneManager(store()).swimLanes().first().height, 420.0);
}

TEST_F(SwimLaneManagerTest, EditsRenumberStoreAndPost) {
    SwimLaneManager manager(store());
    NotificationRecorder posts({QStringLiteral("BoardStateChanged")});
    QSignalSpy willChange(&manager, &SwimLaneManager::willChange);
    EXPECT_TRUE(manager.addSwimLane(lane("Work")));
    EXPECT_TRUE(manager.addSwimLane(lane("Home")));
    EXPECT_EQ(manager.swimLanes().at(2).position, 2);
    const QUuid defaultId = manager.swimLanes().at(0).id;

    manager.toggleSwimLaneExpanded(defaultId);
    manager.toggleSwimLaneExpanded(defaultId);
    EXPECT_TRUE(manager.swimLanes().at(0).isExpanded);

    EXPECT_TRUE(manager.moveSwimLane(0, 2));  // the default lane may leave the top
    EXPECT_EQ(manager.swimLanes().at(2).id, defaultId);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(manager.swimLanes().at(i).position, i);
    // A move to the lane's own index is accepted and counts as an edit, with a post of its own in
    // the total below.
    EXPECT_TRUE(manager.moveSwimLane(1, 1));
    // The target is the final index, so with three lanes 2 is the last valid one and 3 is refused,
    // as is a negative source.
    EXPECT_FALSE(manager.moveSwimLane(0, 3));
    EXPECT_FALSE(manager.moveSwimLane(-1, 0));

    // An update finds the lane by id and takes the new name, but the stable id and the position
    // stay the manager's own: "other" and 7 are dropped, and default_swimlane and 2 remain.
    SwimLane renamed = manager.swimLanes().at(2);
    renamed.stableId = QStringLiteral("other");
    renamed.position = 7;
    renamed.name = QStringLiteral("Inbox");
    manager.updateSwimLane(renamed);
    EXPECT_EQ(manager.swimLanes().at(2).stableId, QStringLiteral("default_swimlane"));
    EXPECT_EQ(manager.swimLanes().at(2).position, 2);
    EXPECT_EQ(manager.getSwimLaneName(defaultId), QStringLiteral("Inbox"));
    EXPECT_EQ(manager.getSwimLaneName(QUuid::createUuid()), QStringLiteral("unknown"));
    manager.updateSwimLane(lane("ghost"));  // unknown: nothing

    EXPECT_EQ(posts.posts.size(), 0);
    m_clock->runAll();
    // add, add, toggle, toggle, move, move, update: one post each.
    EXPECT_EQ(posts.posts.size(), 7);
    // Fourteen is two signals for each of the seven posted edits; more are accepted.
    EXPECT_GE(willChange.size(), 14);
    EXPECT_EQ(storedLanes(), manager.swimLanes());
}

TEST_F(SwimLaneManagerTest, RemovalRefusalsAndStoredCardsMoveToTheDefaultLaneWithTheirBlocks) {
    SwimLaneManager manager(store());
    const QUuid defaultId = manager.swimLanes().first().id;
    // A refusal answers with an empty hash, and so does a removal that found no stored cards, so
    // the lane count has to be checked to tell the two apart.
    EXPECT_TRUE(manager.removeSwimLane(defaultId).isEmpty());  // only lane
    manager.addSwimLane(lane("Work"));
    const QUuid work = manager.swimLanes().at(1).id;
    EXPECT_TRUE(manager.removeSwimLane(defaultId).isEmpty());  // default lane
    EXPECT_TRUE(manager.removeSwimLane(QUuid::createUuid()).isEmpty());
    EXPECT_EQ(manager.swimLanes().size(), 2);

    // Columns were never stored (a rebuilt board): the rows still move.
    const QUuid column = QUuid::createUuid();
    // Row a lies in the lane to be removed, and its copy b in the default lane. The answer must
    // therefore name a alone, with the lane it went to.
    PersistentTaskPosition a;
    a.id = QStringLiteral("a");
    a.columnId = column;
    a.position = 2048;
    a.swimLaneId = work;
    PersistentTaskPosition b = a;
    b.id = QStringLiteral("b");
    b.swimLaneId = defaultId;
    ASSERT_TRUE(store().positionService().batchSavePositions({a, b}));
    ASSERT_TRUE(store().blockService().setTaskBlocked(QStringLiteral("a"), true, QStringLiteral("parts")));

    const auto moved = manager.removeSwimLane(work);
    EXPECT_EQ(moved, (QHash<QString, QUuid>{{QStringLiteral("a"), defaultId}}));
    const auto row = store().positionService().loadPosition(QStringLiteral("a")).value();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->swimLaneId, defaultId);
    EXPECT_EQ(row->columnId, column);
    // The move changes the lane of the row and nothing else: column, position 2048, block and
    // reason stay as stored.
    EXPECT_EQ(row->position, 2048);
    EXPECT_TRUE(row->isBlocked);
    EXPECT_EQ(row->blockReason, QStringLiteral("parts"));
    EXPECT_EQ(manager.swimLanes().size(), 1);

    // A lane whose cards have no stored place: removed, empty answer.
    manager.addSwimLane(lane("Empty"));
    EXPECT_TRUE(manager.removeSwimLane(manager.swimLanes().at(1).id).isEmpty());
    EXPECT_EQ(manager.swimLanes().size(), 1);
}
