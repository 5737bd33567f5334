/*
 * Checks the one-time import of columns and swim lanes from JSON files, which takes place while a
 * manager opens. The fixture therefore does not open one by itself: each test writes its files
 * first and opens afterwards. An imported file is renamed to a backup if it can be moved, and a
 * file that is not imported stays in place. The migration is recorded even when the content was
 * refused, so a later open does not read the file again. Log messages show which path was taken,
 * and the stored rows show the result.
 */
#include "PersistenceTestSupport.h"
#include "support/UnmovableFile.h"

#include "core/persistence/MigrationManager.h"
#include "core/services/AppConfig.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>

namespace {

// Leaves out the limit, its type and the colour, to show that a record without them is still
// imported.
const char* columnA = R"({"id":"00000000-0000-0000-0000-0000000000A1","name":"Queue","type":"Queue","position":0,"stableId":"todo"})";
// Carries the optional keys, and one unknown key that must not make the record fail.
const char* columnB =
    R"({"id":"00000000-0000-0000-0000-0000000000B2","name":"Doing","type":"Active","position":1,"wipLimit":4,)"
    R"("wipLimitType":"Column","colorHex":"#00FF00","stableId":"doing","extra":true})";
const char* laneA =
    R"({"id":"00000000-0000-0000-0000-0000000000C3","name":"Work","position":0,"isExpanded":false,"stableId":"work","height":180.5})";

}  // namespace

class LegacyImportTest : public PersistenceTest {
protected:
    // Worked out at each call, because a test may replace the environment and with it the data
    // directory.
    QString appDir() const { return m_env->dataHome() + QStringLiteral("/Brevant"); }
    QString columnsFile() const { return appDir() + QStringLiteral("/brevant-board-configuration.json"); }
    QString lanesFile() const { return appDir() + QStringLiteral("/swimlanes.json"); }
    // A failed assertion here leaves just this helper, not the calling test. The file is closed on
    // return, so its content is written out before a manager opens.
    void write(const QString& path, const QByteArray& content) {
        QDir().mkpath(appDir());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

TEST_F(LegacyImportTest, ColumnsAndLanesAreImportedOnceAndTheFilesSetAside) {
    write(columnsFile(), QByteArray("[") + columnA + "," + columnB + "]");
    write(lanesFile(), QByteArray("[") + laneA + "]");
    // Planted beforehand so that moving the imported file aside meets a name that is already
    // taken.
    write(appDir() + QStringLiteral("/brevant-board-configuration.json.migrated"), "old backup");
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(QStringLiteral("Migrated 2 columns into database")));
    EXPECT_TRUE(log.contains(QStringLiteral("Decoded 1 swimlanes from JSON")));

    // The imported columns are what the board's first load answers.
    const auto cached = manager().cachedBoardConfiguration();
    ASSERT_TRUE(cached.has_value());
    ASSERT_EQ(cached->size(), 2);
    EXPECT_EQ(cached->at(0).wipLimitType, WIPLimitType::swimlane);  // absent in the file
    EXPECT_EQ(cached->at(1).wipLimitType, WIPLimitType::column);
    EXPECT_EQ(cached->at(1).wipLimit, 4);
    EXPECT_EQ(cached->at(0).stableId, QString("todo"));
    // Emptying the cache makes the next load read the table, which shows that the import put the
    // same columns in both.
    manager().setCachedBoardConfiguration(std::nullopt);
    EXPECT_EQ(manager().loadBoardConfiguration().value(), cached);
    // Unlike the columns, imported lanes are not put in the cache; the first load fetches them
    // from the database.
    EXPECT_FALSE(manager().cachedSwimLaneConfiguration().has_value());
    const auto lanes = manager().loadSwimLaneConfiguration().value();
    ASSERT_TRUE(lanes.has_value());
    EXPECT_EQ(lanes->first().height, 180.5);
    EXPECT_FALSE(lanes->first().isExpanded);
    EXPECT_FALSE(lanes->first().icon.has_value());

    EXPECT_FALSE(QFile::exists(columnsFile()));
    EXPECT_FALSE(QFile::exists(lanesFile()));
    // ".json" becomes ".json.migrated"; an older backup is replaced.
    ASSERT_TRUE(QFile::exists(appDir() + QStringLiteral("/brevant-board-configuration.json.migrated")));
    QFile replaced(appDir() + QStringLiteral("/brevant-board-configuration.json.migrated"));
    replaced.open(QIODevice::ReadOnly);
    EXPECT_TRUE(replaced.readAll().startsWith("["));
    EXPECT_TRUE(QFile::exists(appDir() + QStringLiteral("/swimlanes.json.migrated")));

    // A file put back later is not imported again: the migration is recorded.
    write(columnsFile(), QByteArray("[") + columnA + "]");
    LogCapture second;
    open();
    // The missing message shows that the import was not even started, rather than started and
    // refused.
    EXPECT_FALSE(second.contains(QStringLiteral("Migrating columns from JSON")));
    EXPECT_TRUE(QFile::exists(columnsFile()));
}

TEST_F(LegacyImportTest, FilesThatCannotBeImportedStayInPlace) {
    MessageCapture::expectInTest(QStringLiteral("Error migrating swimlanes from JSON: element"));
    MessageCapture::expectInTest(QStringLiteral("Error migrating columns from JSON: element"));
    MessageCapture::expectInTest(QStringLiteral("Swimlanes JSON file contains no swimlanes; skipping migration"));
    MessageCapture::expectInTest(QStringLiteral("Column JSON file contains no columns; skipping migration"));
    // Each case names one message to look for, though both files are tried. In the first case the
    // lane lacks a height and is refused too, as the checks below expect no lanes. The lower-case
    // type fails its whole file here, while in a database row it costs that row alone.
    struct Case {
        const char* name;
        QByteArray columns;
        QByteArray lanes;
        const char* message;
    } cases[] = {
        {"missing stableId", R"([{"id":"00000000-0000-0000-0000-000000000001","name":"x","type":"Queue","position":0}])",
         R"([{"id":"00000000-0000-0000-0000-000000000002","name":"y","position":0,"isExpanded":true,"stableId":"s"}])",
         "Error migrating columns from JSON: "},
        {"lower-case type", R"([{"id":"00000000-0000-0000-0000-000000000001","name":"x","type":"queue","position":0,"stableId":"s"}])",
         "not json", "Error migrating swimlanes from JSON: "},
        {"empty arrays", "[]", "[]", "Column JSON file contains no columns; skipping migration"},
        // Numbers no 64-bit integer holds fail the whole file, good records included.
        {"position 1e300", QByteArray("[") + columnA + R"(,{"id":"00000000-0000-0000-0000-000000000001","name":"x","type":"Queue","position":1e300,"stableId":"s"}])",
         "[]", "Error migrating columns from JSON: "},
        {"lane position -1e300", "[]",
         QByteArray("[") + laneA + R"(,{"id":"00000000-0000-0000-0000-000000000002","name":"y","position":-1e300,"isExpanded":true,"stableId":"s","height":1}])",
         "Error migrating swimlanes from JSON: "},
    };
    for (const Case& c : cases) {
        close();
        // Each case needs a new data directory, because the migrations recorded by the previous
        // case would keep its files from being read. The manager is closed first so that it no
        // longer uses the old one.
        m_env = std::make_unique<TestEnvironment>();
        write(columnsFile(), c.columns);
        write(lanesFile(), c.lanes);
        LogCapture log;
        open();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.message))) << c.name;
        EXPECT_TRUE(QFile::exists(columnsFile())) << c.name;
        EXPECT_TRUE(QFile::exists(lanesFile())) << c.name;
        EXPECT_FALSE(manager().loadBoardConfiguration().value().has_value()) << c.name;
        EXPECT_FALSE(manager().loadSwimLaneConfiguration().value().has_value()) << c.name;
        // Content problems are not retried: the migrations are recorded.
        RawDb raw(dbPath());
        // Compared with the list of names and not with a fixed number, so adding a migration does
        // not break this check.
        EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM schema_migrations")), MigrationManager::migrationNames().size()) << c.name;
    }
}

TEST_F(LegacyImportTest, AFileThatCannotBeMovedAsideLeavesTheOlderBackupInPlace) {
    MessageCapture::expectInTest(QStringLiteral("Could not back up JSON file: "));
    const QString backup = columnsFile() + QStringLiteral(".migrated");
    const QByteArray columns = QByteArray("[") + columnA + "]";
    write(columnsFile(), columns);
    write(backup, "old backup");
    LogCapture log;
    {
        // Held just while the manager opens, so the attempt to move the file fails but the checks
        // below can read it freely.
        UnmovableFile held(columnsFile());
        open();
    }
    // The import does not depend on the backup: the columns stay in the database although the file
    // could not be moved.
    EXPECT_TRUE(log.contains(QStringLiteral("Migrated 1 columns into database")));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not back up JSON file: ")));
    // Imported, the file is where it was and so is the older backup.
    ASSERT_TRUE(manager().loadBoardConfiguration().value().has_value());
    QFile file(columnsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), columns);
    // Removing the older backup before the move is known to work would lose it here, so its
    // content has to be unchanged.
    QFile older(backup);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly)) << "the older backup is gone";
    EXPECT_EQ(older.readAll(), QByteArray("old backup"));
}

TEST_F(LegacyImportTest, WholeNumbersAreImportedExactlyUpToTheLimitsOf64Bits) {
    // Written without fraction, the largest values would round to 2^63 as
    // doubles and fail the whole file.
    write(columnsFile(), R"([{"id":"00000000-0000-0000-0000-000000000001","name":"Last","type":"Completed",)"
                         R"("position":9223372036854775807,"wipLimit":-9223372036854775808,"stableId":"done"},)"
                         R"({"id":"00000000-0000-0000-0000-000000000002","name":"Near","type":"Queue",)"
                         R"("position":9007199254740993,"wipLimit":2.0,"stableId":"todo"}])");
    // Works on the exact text of the lane record. If its spacing changed, nothing would be
    // replaced and the position check below would fail.
    write(lanesFile(), QByteArray("[") + QByteArray(laneA).replace(R"("position":0)", R"("position":9223372036854775807)") + "]");
    open();
    EXPECT_FALSE(QFile::exists(columnsFile()));
    EXPECT_FALSE(QFile::exists(lanesFile()));
    RawDb raw(dbPath());
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so seeing it
    // unchanged proves that it was read as an integer. A limit written as 2.0 has no fractional
    // part and is accepted as 2.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT stableId, position, wipLimit FROM columns ORDER BY rowid")),
              QStringList({"done|9223372036854775807|-9223372036854775808", "todo|9007199254740993|2"}));
    EXPECT_EQ(raw.column(QStringLiteral("SELECT position FROM swimLanes")), QStringList({"9223372036854775807"}));
}

TEST_F(LegacyImportTest, PopulatedTablesLeaveTheFilesAlone) {
    QDir().mkpath(appDir());
    {
        // Older lane rows are copied by the lane upgrade, so the lanes file is not needed.
        RawDb raw(dbPath());
        // This older table has indexPosition where the current one has position, and no boardId,
        // so the row must be converted before the load at the end can find it. The enclosing block
        // ends the raw connection before the manager opens.
        raw.exec(QStringLiteral("CREATE TABLE swimLanes (id TEXT PRIMARY KEY, name TEXT, stableId TEXT, indexPosition INTEGER);"
                                "INSERT INTO swimLanes VALUES ('00000000-0000-0000-0000-0000000000D4', 'Old', 'old', 0);"));
    }
    write(lanesFile(), QByteArray("[") + laneA + "]");
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(QStringLiteral("SwimLanes table already populated; skipping JSON migration")));
    EXPECT_TRUE(QFile::exists(lanesFile()));
    // The name tells the sources apart: the table row is called Old, and the record in the file is
    // called Work.
    EXPECT_EQ(manager().loadSwimLaneConfiguration().value()->first().name, QStringLiteral("Old"));
}

TEST_F(LegacyImportTest, TestingEnvironmentUsesTheDevelopmentNames) {
    // Must be set before the manager is built, as this decides which file, database and key names
    // it uses.
    AppConfig::shared().setCurrentEnvironment(AppEnvironment::testing);
    write(appDir() + QStringLiteral("/dev-swimlanes.json"), QByteArray("[") + laneA + "]");
    write(lanesFile(), QByteArray("[") + laneA + "]");
    m_manager = std::make_unique<PersistenceManager>();
    // The import has to finish before the environment is switched back. The environment is shared,
    // so leaving it on testing would also reach later tests.
    waitUntilOpened(*m_manager);
    AppConfig::shared().setCurrentEnvironment(AppEnvironment::production);
    // Checked after the switch back to production, which shows that the manager keeps the names it
    // was built with.
    EXPECT_EQ(manager().databasePath(), appDir() + QStringLiteral("/devTaskPositions.sqlite"));
    EXPECT_EQ(manager().appConfigKey(), QStringLiteral("devAppConfiguration"));
    EXPECT_TRUE(QFile::exists(appDir() + QStringLiteral("/dev-swimlanes.json.migrated")));
    EXPECT_TRUE(QFile::exists(lanesFile()));
    // Saving lanes, even an empty list, writes the app configuration, and the two checks below
    // show that it goes under the development key alone.
    EXPECT_TRUE(manager().saveSwimLaneConfiguration({}));
    EXPECT_TRUE(UserDefaults::standard().contains(QStringLiteral("devAppConfiguration")));
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("appConfiguration")));
}
