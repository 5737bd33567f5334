/*
 * Exercises storing and reading back columns, swim lanes, folder associations and the app
 * configuration, partly through ConfigService and partly through PersistenceManager, which keeps
 * caches above it. Tests that need the manager to answer from the database therefore empty its
 * cache first. RawDb opens the same database file to plant or inspect rows without the code under
 * test. The app configuration lives in UserDefaults and is tied to the tables by its last board
 * id: saving columns records it, and the default board id is taken from it when it can be read.
 */
#include "PersistenceTestSupport.h"

#include "core/model/UuidText.h"
#include "core/persistence/ConfigService.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QThread>

#include <thread>

namespace {

// Each call makes a new id, so two columns built with the same arguments are different rows. To
// save the same column twice, a test has to reuse the value itself. The limit, its type and the
// colour are filled in so that comparing whole lists also covers the optional fields.
Column makeColumn(const QString& name, qint64 position, std::optional<QString> stableId = std::nullopt) {
    Column c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.type = ColumnType::active;
    c.position = position;
    c.wipLimit = 3;
    c.wipLimitType = WIPLimitType::column;
    c.colorHex = QStringLiteral("#FF8000");
    c.stableId = std::move(stableId);
    return c;
}

// The stable id has no default here because it must be unique across the lanes table, and two
// lanes sharing one by accident would make a save fail.
SwimLane makeLane(const QString& name, qint64 position, const QString& stableId) {
    SwimLane l;
    l.id = QUuid::createUuid();
    l.name = name;
    l.icon = QStringLiteral("star");
    l.position = position;
    l.isExpanded = false;
    l.stableId = stableId;
    l.height = 250.0;
    return l;
}

}  // namespace

// Opens a manager before each test body. Calling open() again inside a test puts a new manager
// over the same stored data, which is how the tests imitate a restart.
class ConfigStorageTest : public PersistenceTest {
protected:
    void SetUp() override {
        PersistenceTest::SetUp();
        open();
    }
    // Asks the current manager at each call, so a test that reopens does not go on using the
    // earlier manager's service.
    ConfigService& config() { return manager().configService(); }
};

TEST_F(ConfigStorageTest, ColumnSaveReplacesThisBoardOnlyAndRecordsTheBoard) {
    const QUuid other = QUuid::createUuid();
    const QList<Column> first{makeColumn("A", 0, "a"), makeColumn("B", 1)};
    const QList<Column> others{makeColumn("Other", 0)};
    // The other board is saved first, so the last board id checked below must come from the later
    // save, and the default board's replacements have a foreign row they could wrongly delete.
    ASSERT_TRUE(config().saveColumns(others, other));
    ASSERT_TRUE(config().saveColumns(first));
    EXPECT_EQ(manager().loadAppConfiguration().lastBoardId, manager().defaultBoardId());

    // B keeps its id, A is left out and C is new, so the load must give exactly B and C, with
    // positions 1 and 2 as they were passed and not renumbered from 0.
    const QList<Column> second{first.at(1), makeColumn("C", 2)};
    ASSERT_TRUE(config().saveColumns(second));
    EXPECT_EQ(config().loadColumns().value(), std::optional<QList<Column>>(second));
    EXPECT_EQ(config().loadColumns(other).value(), std::optional<QList<Column>>(others));

    // An empty list clears the board; a load then answers absent (not an empty list).
    ASSERT_TRUE(config().saveColumns({}));
    // No rows is still a successful read: ok() reports whether the query worked, and the optional
    // inside tells whether the board has columns.
    const auto cleared = config().loadColumns();
    EXPECT_TRUE(cleared.ok());
    EXPECT_FALSE(cleared.value().has_value());

    // A column saved under another board moves to the saving board; duplicates keep the later entry.
    Column moved = others.first();
    moved.name = QStringLiteral("Moved");
    // Copying keeps the id, so both entries and the row stored under the other board are one
    // column as far as the table is concerned.
    Column later = moved;
    later.name = QStringLiteral("Later");
    ASSERT_TRUE(config().saveColumns({moved, later}));
    EXPECT_FALSE(config().loadColumns(other).value().has_value());
    EXPECT_EQ(config().loadColumns().value()->first().name, QStringLiteral("Later"));
}

TEST_F(ConfigStorageTest, StoredColumnAndLaneRowsReadByTheEncodingRules) {
    const QString board = uuidText(manager().defaultBoardId());
    // The rows are written with SQL because a Column cannot hold a misspelt type or a malformed
    // id, so saving could not produce them.
    RawDb raw(dbPath());
    const QString insert = QStringLiteral(
        "INSERT INTO columns (id, boardId, name, type, position, wipLimit, wipLimitType, colorHex, stableId, updatedAt) "
        "VALUES ('%1', '%2', '%3', '%4', %5, %6, %7, %8, %9, 0)");
    // Type names are matched by case. A row with an unknown type is left out of the result and
    // does not fail the load, whereas an unknown limit type, as in the next row, keeps the row and
    // falls back to swimlane.
    raw.exec(insert.arg("00000000-0000-0000-0000-000000000001", board, "lower type", "queue", "0", "NULL", "NULL", "NULL", "NULL"));
    raw.exec(insert.arg("00000000-0000-0000-0000-000000000002", board, "wip", "Queue", "1", "NULL", "'column'", "''", "''"));
    // 4294967296 is 2^32 and 5000000000 is larger still, so reading either through a 32-bit
    // integer would change it.
    raw.exec(insert.arg("00000000-0000-0000-0000-000000000003", board, "big", "Completed", "4294967296", "5000000000",
                        "'Column'", "'#123456'", "'s'"));
    raw.exec(insert.arg("not-a-uuid", board, "bad id", "Active", "3", "NULL", "NULL", "NULL", "NULL"));
    const auto columns = config().loadColumns().value();
    ASSERT_TRUE(columns.has_value());
    // Of the four rows, the one with the unknown type and the one with the malformed id are
    // dropped.
    ASSERT_EQ(columns->size(), 2);
    const Column& wip = columns->at(0);
    EXPECT_EQ(wip.name, QStringLiteral("wip"));
    EXPECT_FALSE(wip.wipLimit.has_value());
    EXPECT_EQ(wip.wipLimitType, WIPLimitType::swimlane);  // "column" is not "Column"
    EXPECT_FALSE(wip.colorHex.has_value());
    EXPECT_FALSE(wip.stableId.has_value());
    const Column& big = columns->at(1);
    EXPECT_EQ(big.position, 4294967296LL);
    EXPECT_EQ(big.wipLimit, 5000000000LL);
    EXPECT_EQ(big.wipLimitType, WIPLimitType::column);

    raw.exec(QStringLiteral("INSERT INTO swimLanes (id, boardId, name, icon, position, colorHex, isExpanded, stableId, "
                            "height, updatedAt) VALUES ('00000000-0000-0000-0000-00000000000A', '%1', 'L', '', 2, '', 2, "
                            "'', 80.5, 0)")
                 .arg(board));
    const auto lanes = config().loadSwimLanes().value();
    ASSERT_TRUE(lanes.has_value());
    EXPECT_FALSE(lanes->first().icon.has_value());
    EXPECT_FALSE(lanes->first().colorHex.has_value());
    EXPECT_FALSE(lanes->first().isExpanded);  // only 1 is true
    EXPECT_EQ(lanes->first().stableId, QString(""));
    EXPECT_EQ(lanes->first().height, 80.5);
}

TEST_F(ConfigStorageTest, FailingLaneRollsBackAndLeavesEarlierLanes) {
    MessageCapture::expectInTest(QStringLiteral("UNIQUE constraint failed: swimLanes.stableId"));
    MessageCapture::expectInTest(QStringLiteral("ConfigRepository] Failed to save swimlane: Four"));
    MessageCapture::expectInTest(QStringLiteral("ConfigRepository] Failed to save swimlane: Elsewhere"));
    const QList<SwimLane> earlier{makeLane("One", 0, "one"), makeLane("Two", 1, "two")};
    ASSERT_TRUE(manager().saveSwimLaneConfiguration(earlier));
    // Removes the last board id recorded by the successful save, so that finding it absent below
    // proves the failed save did not record a board.
    UserDefaults::standard().removeObject(manager().appConfigKey());

    // Two lanes with one stable id: the unique stable id refuses the second.
    const QList<SwimLane> clash{makeLane("Three", 0, "same"), makeLane("Four", 1, "same")};
    // Three goes in before Four is refused, so without a rollback the table would be left holding
    // part of the new list.
    EXPECT_FALSE(manager().saveSwimLaneConfiguration(clash));
    EXPECT_FALSE(manager().loadAppConfiguration().lastBoardId.has_value());
    EXPECT_EQ(manager().cachedSwimLaneConfiguration(), std::optional<QList<SwimLane>>(earlier));
    // The cache still holds the earlier lanes and would answer the next load by itself; emptying
    // it makes the load show what the rollback left in the table.
    manager().setCachedSwimLaneConfiguration(std::nullopt);
    EXPECT_EQ(manager().loadSwimLaneConfiguration().value(), std::optional<QList<SwimLane>>(earlier));

    // A stable id held by a lane of another board refuses the save as well.
    const QUuid other = QUuid::createUuid();
    // The stable id is unique over the whole table and not per board. This lane has a new id, so
    // it collides with lane One instead of taking over its row.
    EXPECT_FALSE(config().saveSwimLanes({makeLane("Elsewhere", 0, "one")}, other));
}

TEST_F(ConfigStorageTest, LaneSaveRefreshesTheCacheAndMovesLanesToTheSavingBoard) {
    ASSERT_TRUE(manager().loadSwimLaneConfiguration().ok());
    // A load that finds no lanes succeeds but leaves the cache empty, so absence is not remembered
    // as an answer.
    EXPECT_FALSE(manager().cachedSwimLaneConfiguration().has_value());
    SwimLane lane = makeLane("Lane", 0, "lane");
    ASSERT_TRUE(manager().saveSwimLaneConfiguration({lane}));
    EXPECT_EQ(manager().cachedSwimLaneConfiguration(), std::optional<QList<SwimLane>>(QList<SwimLane>{lane}));

    // Saved once under another board, the lane follows the board that saves it next.
    const QUuid other = QUuid::createUuid();
    SwimLane foreign = makeLane("Foreign", 1, "foreign");
    ASSERT_TRUE(config().saveSwimLanes({foreign}, other));
    // Foreign keeps its id, so this save takes over its row instead of adding a second one, and
    // the other board is left without lanes.
    ASSERT_TRUE(config().saveSwimLanes({lane, foreign}));
    EXPECT_EQ(config().loadSwimLanes().value()->size(), 2);
    EXPECT_FALSE(config().loadSwimLanes(other).value().has_value());
}

TEST_F(ConfigStorageTest, ColumnCacheFollowsSavesAndCleanup) {
    const QList<Column> columns{makeColumn("A", 0, "a")};
    ASSERT_TRUE(manager().saveBoardConfiguration(columns));
    EXPECT_EQ(manager().cachedBoardConfiguration(), std::optional<QList<Column>>(columns));
    // SQL run this way does not touch the cache, so table and cache now disagree. Code that
    // deletes rows like this has to reset the cache itself.
    manager().executeSQL(QStringLiteral("DELETE FROM columns"));
    // Answered from the cache until something forgets it.
    EXPECT_EQ(manager().loadBoardConfiguration().value(), std::optional<QList<Column>>(columns));
    manager().setCachedBoardConfiguration(std::nullopt);
    EXPECT_FALSE(manager().loadBoardConfiguration().value().has_value());
}

TEST_F(ConfigStorageTest, FolderAssociationsKeepOneLanePerFolder) {
    const QUuid laneA = QUuid::createUuid();
    const QUuid laneB = QUuid::createUuid();
    ASSERT_TRUE(manager().saveFolderAssociation("f1", "Folder", laneA));
    RawDb raw(dbPath());
    // The row id is noted to show that saving the same folder and lane again updates the row in
    // place; deleting and inserting would give a different id.
    const QString rowId = raw.column(QStringLiteral("SELECT id FROM folderAssociations")).value(0);
    ASSERT_TRUE(manager().saveFolderAssociation("f1", "Renamed", laneA));
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, folderName FROM folderAssociations")),
              QStringList{rowId + QStringLiteral("|Renamed")});
    ASSERT_TRUE(manager().saveFolderAssociation("f1", "Renamed", laneB));
    // Comparing with a one-element list also proves that the row for the first lane is gone, not
    // just that a second row was added.
    EXPECT_EQ(raw.column(QStringLiteral("SELECT swimlaneId FROM folderAssociations")), QStringList{uuidText(laneB)});
    EXPECT_EQ(manager().getAllFolderAssociations().value(), (QHash<QString, QUuid>{{"f1", laneB}}));

    EXPECT_TRUE(manager().deleteFolderAssociation("f1"));
    // The result tells whether a row was removed, so deleting the same folder again answers false.
    EXPECT_FALSE(manager().deleteFolderAssociation("f1"));

    // Older data with two lanes for one folder still reads as one entry.
    raw.exec(QStringLiteral("INSERT INTO folderAssociations VALUES ('x1', '%1', 'f2', 'F', 1, 0), "
                            "('x2', '%2', 'f2', 'F', 1, 0), ('x3', 'not a uuid', 'f3', 'F', 1, 0), "
                            "('x4', '%1', 'f4', 'F', 0, 0)")
                 .arg(uuidText(laneA), uuidText(laneB)));
    // Four rows give one entry: the two f2 rows share a key, f3 has a lane id that is not a UUID,
    // and f4 differs from the accepted rows by the 0 in its fifth column. Which lane wins for f2
    // is left open, so the test checks the key alone.
    const auto map = manager().getAllFolderAssociations().value();
    EXPECT_EQ(map.size(), 1);
    EXPECT_TRUE(map.contains("f2"));
}

TEST_F(ConfigStorageTest, FolderRoutingWalksToTheNearestAssociatedAncestor) {
    const QUuid own = QUuid::createUuid();
    const QUuid grand = QUuid::createUuid();
    ASSERT_TRUE(manager().saveFolderAssociation("child", "Child", own));
    ASSERT_TRUE(manager().saveFolderAssociation("grand", "Grand", grand));
    // Maps each folder to its parent, with no value for a root. The lookup tries the folder itself
    // first and then climbs, ending at a match, a root, a folder missing from the map or a cycle.
    const QHash<QString, std::optional<QString>> hierarchy{
        {"child", QString("parent")}, {"parent", QString("grand")}, {"grand", std::nullopt},
        {"leaf", QString("parent")},  {"top", std::nullopt},        {"loopA", QString("loopB")},
        {"loopB", QString("loopA")},
    };
    // The leaf folder has no association, nor has its parent, so the walk ends at grand. The child
    // folder stops at its own lane although grand is also above it. From loopA the walk comes back
    // to loopA by way of loopB, and must give up instead of circling.
    struct Case {
        const char* folder;
        std::optional<QUuid> lane;
    } cases[] = {
        {"child", own}, {"leaf", grand}, {"parent", grand}, {"top", std::nullopt}, {"unknown", std::nullopt},
        {"loopA", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager().findSwimlaneForFolder(c.folder, hierarchy), c.lane) << c.folder;

    LogCapture log;
    manager().findSwimlaneForFolder("unknown", hierarchy);
    EXPECT_TRUE(log.contains(QStringLiteral("Folder unknown not found in hierarchy — cannot continue")));
    EXPECT_TRUE(log.contains(QStringLiteral("No association found for folder unknown or any ancestors")));
    // Cleared so that the count below belongs to a single lookup.
    log.clear();
    manager().findSwimlaneForFolder("leaf", hierarchy);
    EXPECT_EQ(log.count(QStringLiteral("Ancestor association: grand → ") + uuidText(grand)), 1);
}

TEST_F(ConfigStorageTest, DefaultBoardIdComesFromConfigurationThenStoredRows) {
    // Nothing stored: a new id, stable within the manager, not written anywhere.
    const QUuid fresh = manager().defaultBoardId();
    EXPECT_EQ(manager().defaultBoardId(), fresh);
    EXPECT_FALSE(UserDefaults::standard().contains(manager().appConfigKey()));
    open();
    EXPECT_NE(manager().defaultBoardId(), fresh);

    // Columns saved: the id is kept as the last board.
    ASSERT_TRUE(manager().saveBoardConfiguration({makeColumn("A", 0)}));
    const QUuid board = manager().defaultBoardId();
    open();
    EXPECT_EQ(manager().defaultBoardId(), board);

    // The configuration lost or unreadable: the board the stored columns belong to.
    UserDefaults::standard().setData(manager().appConfigKey(), QByteArray("{not json"));
    // Opening again drops the id held in memory, so the new manager has to work it out from what
    // is stored.
    open();
    EXPECT_EQ(manager().defaultBoardId(), board);
    // A newly made id would leave the stored columns under a board that is no longer asked for.
    // This load shows that the recovered id is also the one used in the query.
    EXPECT_TRUE(manager().loadBoardConfiguration().value().has_value());
}

TEST_F(ConfigStorageTest, FirstReadsFromTwoThreadsAgree) {
    QUuid fromWorker;
    // Either thread may be the first to ask, so the id must be settled once for both. If each made
    // its own, rows could end up under two boards.
    std::thread worker([&] { fromWorker = manager().defaultBoardId(); });
    const QUuid fromMain = manager().defaultBoardId();
    // The join must come before the comparison, since reading fromWorker while the worker may
    // still write it would be a data race.
    worker.join();
    EXPECT_EQ(fromMain, fromWorker);
    ConfigService* a = nullptr;
    // These two calls do not overlap. They check that a service first asked for on another thread
    // is the same object when the main thread asks.
    std::thread other([&] { a = &manager().configService(); });
    other.join();
    EXPECT_EQ(a, &manager().configService());
}

TEST_F(ConfigStorageTest, AppConfigurationStoredAsJsonBytes) {
    LogCapture log;
    const AppConfiguration fallback = manager().loadAppConfiguration();
    EXPECT_FALSE(fallback.lastBoardId.has_value());
    EXPECT_TRUE(fallback.autoSyncEnabled);
    EXPECT_EQ(fallback.zoomLevel, 1.0);
    EXPECT_TRUE(log.contains(QStringLiteral("Created default app configuration")));
    // Answering with defaults does not store them, so a missing configuration stays missing until
    // something is saved.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("appConfiguration")));

    // The values differ from the defaults checked above, so a field lost in saving or loading
    // would show. 1.75 has an exact binary form, which makes the plain equality check reliable.
    AppConfiguration c;
    c.lastBoardId = QUuid::createUuid();
    c.autoSyncEnabled = false;
    c.zoomLevel = 1.75;
    manager().saveAppConfiguration(c);
    EXPECT_TRUE(log.contains(QStringLiteral("Saved app configuration")));
    EXPECT_EQ(UserDefaults::standard().typeForKey(QStringLiteral("appConfiguration")), UserDefaults::Type::Bytes);
    const AppConfiguration back = manager().loadAppConfiguration();
    EXPECT_EQ(back.lastBoardId, c.lastBoardId);
    EXPECT_FALSE(back.autoSyncEnabled);
    EXPECT_EQ(back.zoomLevel, 1.75);
}
