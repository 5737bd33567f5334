/*
 * Exercises the schema migrations on real SQLite files by working on each file from two sides.
 * RawDb puts a file into some earlier state with plain SQL, the fixture's open() and close() then
 * take the manager through its migrations, and a fresh RawDb reads back the tables, the rows and
 * schema_migrations. The captured log tells which migrations ran; the recorded names tell which
 * will be skipped at the next start. A block around a RawDb ends that connection before the
 * following open(), while the lock test keeps one alive on purpose so that it stands in the
 * manager's way.
 */
#include "PersistenceTestSupport.h"

#include "core/persistence/DatabaseSchema.h"
#include "core/persistence/MigrationManager.h"
#include "core/model/UuidText.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTest>

namespace {

// How SQLite keeps a CREATE statement in sqlite_master.
QString stored(const char* ddl) {
    // SQLite keeps the statement's own text, spacing included, but without IF NOT EXISTS and the
    // final semicolon. "CREATE INDEX IF NOT EXISTS i ON t(c);" is therefore compared as "CREATE
    // INDEX i ON t(c)". The replacement is case-sensitive, so the DDL constants have to write
    // those words in capitals.
    QString text = QString::fromUtf8(ddl);
    text.replace(QStringLiteral("IF NOT EXISTS "), QString());
    if (text.endsWith(QLatin1Char(';'))) text.chop(1);
    return text;
}

// A database as an early version left it: board-less columns and lanes, and
// positions without a task source.
void buildOlderSchema(RawDb& raw) {
    // No schema_migrations table is made, so a manager opening this file finds nothing recorded.
    // swimLanes.stableId may be NULL here, which the failing-copy test relies on. ASSERT_TRUE in a
    // helper returns from the helper only; the calling test carries on after a failure.
    ASSERT_TRUE(raw.exec(QStringLiteral(
        "CREATE TABLE taskPositions (id TEXT PRIMARY KEY, columnId TEXT NOT NULL, position INTEGER NOT NULL, "
        "lastUpdated REAL NOT NULL, stableColumnId TEXT, swimLaneId TEXT, stableSwimLaneId TEXT, "
        "isBlocked INTEGER DEFAULT 0, blockReason TEXT);"
        "CREATE TABLE columns (id TEXT PRIMARY KEY, name TEXT NOT NULL, stableId TEXT NOT NULL, "
        "indexPosition INTEGER NOT NULL);"
        "CREATE TABLE swimLanes (id TEXT PRIMARY KEY, name TEXT NOT NULL, stableId TEXT, "
        "indexPosition INTEGER NOT NULL);")))
        << raw.lastError().toStdString();
}

// Fixed ids let the expected rows be written out in full. The older tables declare no foreign
// keys, so positions may name a column or lane that has no row of its own.
const QString colA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString colB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
const QString colC = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");
const QString lane1 = QStringLiteral("11111111-0000-0000-0000-000000000001");

// An empty lane is written as SQL NULL, not as an empty string, because "no lane" has to look as
// it does in an older file. The values are spliced into the SQL text, so ids must not contain a
// quote.
void insertPosition(RawDb& raw, const QString& id, const QString& column, const QString& lane, qint64 position) {
    ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO taskPositions (id, columnId, position, lastUpdated, swimLaneId) "
                                        "VALUES ('%1', '%2', %3, 0, %4)")
                             .arg(id, column)
                             .arg(position)
                             .arg(lane.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + lane + QLatin1Char('\''))))
        << raw.lastError().toStdString();
}

}  // namespace

// Adds nothing to the shared fixture; it gives these tests their own suite name and a base for
// UpgradeRerunTest.
class MigrationTest : public PersistenceTest {};

TEST_F(MigrationTest, FreshDatabaseRunsEveryMigrationAndHoldsExactlyTheSchema) {
    // Capturing starts before open(), since the migrations log while the database is being opened.
    LogCapture log;
    open();
    // Driven by the manager's own list, so a migration added there is expected here without an
    // edit.
    for (const QString& name : MigrationManager::migrationNames())
        EXPECT_TRUE(log.contains(QStringLiteral("Running migration: ") + name)) << name.toStdString();
    // The two JSON imports looked for a file and found none, which is why both tables are expected
    // to be empty at the end.
    EXPECT_TRUE(log.contains(QStringLiteral("No column JSON file found at ")));
    EXPECT_TRUE(log.contains(QStringLiteral("No swimlanes JSON file found at ")));
    close();

    RawDb raw(dbPath());
    // WAL mode is stored in the file itself, so a connection opened after the manager has gone
    // still reports it.
    EXPECT_EQ(raw.column(QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
    // Migrations applied within the same instant share an applied_at; rowid then settles the order
    // by insertion. The comparison thus checks the order of running as well as the names.
    EXPECT_EQ(raw.column(QStringLiteral("SELECT migration_name FROM schema_migrations ORDER BY applied_at, rowid")),
              MigrationManager::migrationNames());

    // stored() has already dropped the semicolon, so the last character is the closing
    // parenthesis: "... blockReason TEXT)" loses it and ends as "... blockReason TEXT, taskSource
    // TEXT)".
    QString taskPositions = stored(DatabaseSchema::taskPositions);
    taskPositions.chop(1);  // ALTER TABLE appends the new column before the closing parenthesis
    taskPositions += QStringLiteral(", taskSource TEXT)");
    // A fresh swimLanes table is current from the first migration on; the
    // lane upgrade still makes its indexes.
    const QStringList expected = {
        QStringLiteral("index|idx_columns_boardId|") + stored(DatabaseSchema::columnsBoardIdIndex),
        QStringLiteral("index|idx_columns_position|") + stored(DatabaseSchema::columnsPositionIndex),
        QStringLiteral("index|idx_columns_stableId|") + stored(DatabaseSchema::columnsStableIdIndex),
        QStringLiteral("index|idx_plainTextTasks_creationDate|") + stored(DatabaseSchema::plainTextCreationDateIndex),
        QStringLiteral("index|idx_swimLanes_boardId|") + stored(DatabaseSchema::swimLanesBoardIdIndex),
        QStringLiteral("index|idx_swimLanes_position|") + stored(DatabaseSchema::swimLanesPositionIndex),
        QStringLiteral("index|idx_swimLanes_stableId|") + stored(DatabaseSchema::swimLanesStableIdIndex),
        QStringLiteral("index|idx_taskPositions_taskSource|") + stored(DatabaseSchema::taskSourceIndex),
        QStringLiteral("table|columns|") + stored(DatabaseSchema::columns),
        QStringLiteral("table|eisenhowerAssignments|") + stored(DatabaseSchema::eisenhowerAssignments),
        QStringLiteral("table|folderAssociations|") + stored(DatabaseSchema::folderAssociations),
        QStringLiteral("table|plainTextTasks|") + stored(DatabaseSchema::plainTextTasks),
        QStringLiteral("table|reminderLists|") + stored(DatabaseSchema::reminderLists),
        QStringLiteral("table|schema_migrations|") + stored(DatabaseSchema::schemaMigrations),
        QStringLiteral("table|swimLanes|") + stored(DatabaseSchema::swimLanes),
        QStringLiteral("table|taskPositions|") + taskPositions,
    };
    // Indexes that SQLite makes by itself for PRIMARY KEY or UNIQUE have a NULL sql and are left
    // out. The sort is by type and then by name, so a new table or index has to enter the expected
    // list at its sorted place.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                      "ORDER BY type, name")),
              expected);
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM columns")), 0);
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM swimLanes")), 0);
}

TEST_F(MigrationTest, SecondStartRunsNothingAndChangesNothing) {
    open();
    close();
    QStringList before;
    {
        // The snapshot holds the applied_at times too, so a record that was deleted and written
        // again would show even though its name is the same.
        RawDb raw(dbPath());
        before = raw.rows(QStringLiteral("SELECT migration_name, applied_at FROM schema_migrations ORDER BY 1"));
        before += raw.rows(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name"));
    }
    LogCapture log;
    open();
    close();
    // The fragment begins with the quote that closes a name, so it matches a pending message
    // whichever migration it is about.
    EXPECT_FALSE(log.contains(QStringLiteral("': pending")));
    EXPECT_FALSE(log.contains(QStringLiteral("Running migration")));
    // One message for each known migration: one passed over in silence would make the count too
    // small.
    EXPECT_EQ(log.count(QStringLiteral("already applied")), MigrationManager::migrationNames().size());
    RawDb raw(dbPath());
    QStringList after = raw.rows(QStringLiteral("SELECT migration_name, applied_at FROM schema_migrations ORDER BY 1"));
    after += raw.rows(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name"));
    EXPECT_EQ(after, before);
}

TEST_F(MigrationTest, StoredPlainTextTasksGainTheirIndexOnceAndKeepEveryRow) {
    // Both messages come from the blocked first try and are announced before the start that logs
    // them.
    MessageCapture::expectInTest(QStringLiteral("Prepare failed: there is already a table named"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'createPlainTextCreationDateIndex' did not complete; it"));
    open();
    close();
    const QString indexName = QStringLiteral("idx_plainTextTasks_creationDate");
    QStringList rowsBefore;
    {
        // The database as the previous version left it: every earlier
        // migration recorded, tasks stored, no index. A table under the
        // index's name makes the first try fail.
        RawDb raw(dbPath());
        // Index and record have to go together. With the record left in place the migration would
        // count as applied and the index would stay missing.
        ASSERT_TRUE(raw.exec(QStringLiteral("DROP INDEX %1").arg(indexName)));
        ASSERT_TRUE(raw.exec(QStringLiteral("DELETE FROM schema_migrations WHERE migration_name = "
                                            "'createPlainTextCreationDateIndex'")));
        // creationDate runs 0, 1, 0, 1, 0, so the index has to accept equal keys. The two-argument
        // arg() fills both uses of %1 in one pass.
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO plainTextTasks (id, name, creationDate, modificationDate, "
                                                "hashtags) VALUES ('plaintext-%1', 'Task %1', %2, 7, 'a,b')")
                                     .arg(QString::number(i), QString::number(i % 2))));
        // Tables and indexes share one namespace in SQLite, and IF NOT EXISTS only forgives an
        // index of that name, so CREATE INDEX fails while this table exists.
        ASSERT_TRUE(raw.exec(QStringLiteral("CREATE TABLE %1 (x)").arg(indexName)));
        rowsBefore = raw.rows(QStringLiteral("SELECT * FROM plainTextTasks ORDER BY rowid"));
    }
    LogCapture failing;
    open();
    close();
    EXPECT_TRUE(failing.contains(QStringLiteral("Failed to create idx_plainTextTasks_creationDate")));
    {
        RawDb raw(dbPath());
        // No record after the failure is what makes the next start try again; dropping the table
        // below then lets that try succeed.
        EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM schema_migrations WHERE migration_name = "
                                             "'createPlainTextCreationDateIndex'")),
                  0);
        ASSERT_TRUE(raw.exec(QStringLiteral("DROP TABLE %1").arg(indexName)));
    }
    LogCapture retried;
    open();
    close();
    EXPECT_TRUE(retried.contains(QStringLiteral("Running migration: createPlainTextCreationDateIndex")));
    open();  // a further start runs nothing more
    close();
    RawDb raw(dbPath());
    // The text must equal the schema constant, so an index of the right name over other columns
    // would not pass.
    EXPECT_EQ(raw.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(indexName)),
              QStringList{stored(DatabaseSchema::plainTextCreationDateIndex)});
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM schema_migrations WHERE migration_name = "
                                         "'createPlainTextCreationDateIndex'")),
              1);
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM plainTextTasks ORDER BY rowid")), rowsBefore);
    // The newest-first read walks the index instead of sorting the table.
    const QString plan =
        raw.rows(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM plainTextTasks ORDER BY creationDate DESC"))
            .join(QLatin1Char(' '));
    EXPECT_TRUE(plan.contains(indexName)) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
}

TEST_F(MigrationTest, UserDefaultsFlagsSeedOnlyAnEmptyMigrationTable) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"createFolderAssociationsTableComplete\" holds \"yes\""));
    // The flag marks createInitialSchema as applied, so plainTextTasks, which the older file
    // lacks, is not created. The index migration then has no table to work on and fails with these
    // three messages.
    MessageCapture::expectInTest(QStringLiteral("Prepare failed: no such table: main.plainTextTasks"));
    MessageCapture::expectInTest(QStringLiteral("Failed to create idx_plainTextTasks_creationDate"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'createPlainTextCreationDateIndex' did not complete; it"));
    UserDefaults::standard().setBool(QStringLiteral("createInitialSchemaComplete"), true);
    UserDefaults::standard().setBool(QStringLiteral("positionsGappedMigrationComplete"), true);
    // Text where a boolean belongs: the value is reported and not taken as true, so this migration
    // still has to run.
    UserDefaults::standard().setString(QStringLiteral("createFolderAssociationsTableComplete"), QStringLiteral("yes"));
    // SQLite creates a missing file but not a missing directory, and here the raw connection comes
    // before the manager.
    QDir().mkpath(m_env->dataHome() + QStringLiteral("/Brevant"));
    {
        RawDb raw(dbPath());
        buildOlderSchema(raw);
        // A single row in its cell would be renumbered to 0, so a 7 that survives proves the step
        // was skipped.
        insertPosition(raw, QStringLiteral("a"), colA, {}, 7);
    }
    LogCapture log;
    open();
    close();
    EXPECT_TRUE(log.contains(QStringLiteral("Seeding migration tracking from UserDefaults (one-time upgrade)")));
    EXPECT_TRUE(log.contains(QStringLiteral("  Seeding: createInitialSchema from UserDefaults")));
    EXPECT_FALSE(log.contains(QStringLiteral("Running migration: positionsGappedMigration")));
    EXPECT_TRUE(log.contains(QStringLiteral("Running migration: createFolderAssociationsTable")));
    RawDb raw(dbPath());
    // The seeded renumbering never ran, so the old position stays.
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT position FROM taskPositions WHERE id = 'a'")), 7);

    // With rows recorded, the flags are not read again.
    raw.exec(QStringLiteral("DELETE FROM schema_migrations WHERE migration_name = 'positionsGappedMigration'"));
    LogCapture second;
    open();
    EXPECT_FALSE(second.contains(QStringLiteral("Seeding migration tracking")));
    EXPECT_TRUE(second.contains(QStringLiteral("Running migration: positionsGappedMigration")));
}

// A cell is one column together with one lane. Renumbering sorts a cell by its old position and
// hands out 0, 1024, 2048 and so on.
TEST_F(MigrationTest, OlderSchemaIsUpgradedAndPositionsRenumberedInStableOrder) {
    QDir().mkpath(m_env->dataHome() + QStringLiteral("/Brevant"));
    {
        RawDb raw(dbPath());
        buildOlderSchema(raw);
        // Cell A: 5, 5, 9 (the two 5s keep the order the query returns them in).
        insertPosition(raw, QStringLiteral("a1"), colA, lane1, 5);
        insertPosition(raw, QStringLiteral("a2"), colA, lane1, 5);
        insertPosition(raw, QStringLiteral("a3"), colA, lane1, 9);
        // Cell B is already renumbered.
        insertPosition(raw, QStringLiteral("b1"), colB, lane1, 0);
        insertPosition(raw, QStringLiteral("b2"), colB, lane1, 1024);
        // Rows of column C without a lane form one cell.
        insertPosition(raw, QStringLiteral("c1"), colC, {}, 7);
        insertPosition(raw, QStringLiteral("c2"), colC, {}, 3);
        // Values are given in the older table's order: id, name, stableId, indexPosition.
        raw.exec(QStringLiteral("INSERT INTO columns VALUES ('%1', 'Old', 'old', 0)").arg(colA));
        // The doubled quote stores a single apostrophe, which shows that the copy keeps such names
        // intact. The indexPosition of 4 has to turn up as the new position.
        raw.exec(QStringLiteral("INSERT INTO swimLanes VALUES ('%1', 'Lane''s one', 'lane-one', 4)").arg(lane1));
    }
    LogCapture log;
    open();
    // The default board's id is needed for the expected lane row, so it is asked for while the
    // manager is still there.
    const QUuid board = manager().defaultBoardId();
    close();
    // Three rows of cell A and two of cell C are counted. Cell B already stands at 0 and 1024 and
    // adds nothing.
    EXPECT_TRUE(log.contains(QStringLiteral("Migration complete: updated 5 task positions with gaps of 1024")));

    RawDb raw(dbPath());
    const QStringList positions = raw.rows(QStringLiteral("SELECT id, position FROM taskPositions ORDER BY id"));
    const QStringList a = raw.column(QStringLiteral("SELECT id FROM taskPositions WHERE columnId = '%1' ORDER BY position").arg(colA));
    EXPECT_EQ(raw.column(QStringLiteral("SELECT position FROM taskPositions WHERE columnId = '%1' ORDER BY position").arg(colA)),
              (QStringList{"0", "1024", "2048"}));
    // a1 and a2 were tied at 5, so their order is not asserted. a3 held 9 and must come last, at
    // 2048.
    EXPECT_EQ(a.last(), QStringLiteral("a3"));
    // c2 held 3 and becomes 0, c1 held 7 and becomes 1024. Had NULL lanes been treated as
    // different cells, both would be 0.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, position FROM taskPositions WHERE columnId = '%1' ORDER BY id").arg(colC)),
              (QStringList{"c1|1024", "c2|0"}));
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, position FROM taskPositions WHERE columnId = '%1' ORDER BY id").arg(colB)),
              (QStringList{"b1|0", "b2|1024"}));
    EXPECT_FALSE(log.contains(QStringLiteral("Failed to update position")));

    // Columns: current form, old rows not carried over; lanes: copied into the default board.
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('columns') WHERE name = 'boardId'")), 1);
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM columns")), 0);
    // id, name, stableId and indexPosition come from the old row. icon and colorHex had no source
    // and stay NULL, while isExpanded and height take the values 1 and 300.0.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, boardId, name, icon, position, colorHex, isExpanded, stableId, height "
                                      "FROM swimLanes")),
              QStringList{lane1 + "|" + uuidText(board) + "|Lane's one|<null>|4|<null>|1|lane-one|300.0"});
    // The upgrade sets the old rows aside in a table with "legacy" in its name, which must be gone
    // once they are copied.
    EXPECT_TRUE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE '%legacy%'")).isEmpty());
}

// Ids starting with "plaintext-" become plaintext, those starting with "reminder_" become
// reminders, and the others omnifocus. A plain LIKE would get this wrong: it ignores ASCII case,
// which would admit PLAINTEXT-2 and Reminder_2, and its underscore matches any character, which
// would admit reminderX1.
TEST_F(MigrationTest, BackfillUsesExactCaseSensitivePrefixes) {
    QDir().mkpath(m_env->dataHome() + QStringLiteral("/Brevant"));
    {
        RawDb raw(dbPath());
        buildOlderSchema(raw);
        int n = 0;
        // Positions run from 0 to 6144 in steps of 1024, a cell that is already spaced, so
        // renumbering has nothing to change.
        for (const char* id : {"plaintext-1", "PLAINTEXT-2", "reminder_1", "reminderX1", "Reminder_2", "task-1", "abc"})
            insertPosition(raw, QString::fromUtf8(id), colA, {}, 1024 * n++);
    }
    open();
    close();
    RawDb raw(dbPath());
    // The default order compares bytes: capitals come before small letters, and X before the
    // underscore, so reminderX1 precedes reminder_1.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, taskSource FROM taskPositions ORDER BY id")),
              (QStringList{"PLAINTEXT-2|omnifocus", "Reminder_2|omnifocus", "abc|omnifocus", "plaintext-1|plaintext",
                           "reminderX1|omnifocus", "reminder_1|reminders", "task-1|omnifocus"}));
}

TEST_F(MigrationTest, ColumnsTableWithBoardIdInAnyCaseCountsAsCurrent) {
    QDir().mkpath(m_env->dataHome() + QStringLiteral("/Brevant"));
    {
        RawDb raw(dbPath());
        // SQLite treats column names without regard to case, so the check for an upgraded table
        // has to do the same; an exact comparison with boardId would miss this one.
        raw.exec(QStringLiteral("CREATE TABLE columns (id TEXT PRIMARY KEY, BOARDID TEXT, name TEXT, type TEXT, "
                                "position INTEGER, wipLimit INTEGER, wipLimitType TEXT, colorHex TEXT, stableId TEXT, "
                                "updatedAt REAL)"));
    }
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(QStringLiteral("Columns table already uses upgraded schema")));
}

TEST_F(MigrationTest, FailingStepIsNotRecordedAndIsRetriedAtTheNextStart) {
    // 19 is SQLite's constraint error, the code a trigger's RAISE(ABORT) gives back.
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Failed to update position for task"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'positionsGappedMigration' did not complete; it will be"));
    MessageCapture::expectInTest(QStringLiteral("NOT NULL constraint failed: swimLanes.stableId"));
    MessageCapture::expectInTest(QStringLiteral("Failed to migrate legacy swimLanes data"));
    MessageCapture::expectInTest(QStringLiteral("Keeping swimLanes_legacy table until its rows are copied"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'upgradeSwimLanesStorage' did not complete; it will be"));
    QDir().mkpath(m_env->dataHome() + QStringLiteral("/Brevant"));
    {
        RawDb raw(dbPath());
        buildOlderSchema(raw);
        insertPosition(raw, QStringLiteral("a1"), colA, {}, 5);
        insertPosition(raw, QStringLiteral("a2"), colA, {}, 9);
        // Renumbering fails on its first update; the lanes copy fails on a lane without stable id.
        raw.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF position ON taskPositions "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        // The older table allows a NULL stableId and the current one does not, so copying this row
        // breaks the NOT NULL rule.
        raw.exec(QStringLiteral("INSERT INTO swimLanes VALUES ('%1', 'Kept', NULL, 0)").arg(lane1));
    }
    open();
    close();
    {
        RawDb raw(dbPath());
        // A failing migration does not stop the others: the two that failed are missing, while
        // unrelated ones are recorded and will not run again.
        const QStringList recorded = raw.column(QStringLiteral("SELECT migration_name FROM schema_migrations"));
        EXPECT_FALSE(recorded.contains(QStringLiteral("positionsGappedMigration")));
        EXPECT_FALSE(recorded.contains(QStringLiteral("upgradeSwimLanesStorage")));
        EXPECT_TRUE(recorded.contains(QStringLiteral("createFolderAssociationsTable")));
        EXPECT_TRUE(recorded.contains(QStringLiteral("addTaskSourceColumn")));
        // Nothing half-done: positions unchanged, the older lanes kept.
        EXPECT_EQ(raw.column(QStringLiteral("SELECT position FROM taskPositions ORDER BY id")), (QStringList{"5", "9"}));
        EXPECT_EQ(raw.column(QStringLiteral("SELECT name FROM swimLanes_legacy")), QStringList{"Kept"});
        raw.exec(QStringLiteral("DROP TRIGGER refuse"));
        // By now the row lives in swimLanes_legacy, so the repair has to be made there; the next
        // start copies from that table.
        raw.exec(QStringLiteral("UPDATE swimLanes_legacy SET stableId = 'kept'"));
    }
    LogCapture log;
    open();
    close();
    EXPECT_TRUE(log.contains(QStringLiteral("Running migration: positionsGappedMigration")));
    EXPECT_TRUE(log.contains(QStringLiteral("Running migration: upgradeSwimLanesStorage")));
    EXPECT_FALSE(log.contains(QStringLiteral("Running migration: addTaskSourceColumn")));
    RawDb raw(dbPath());
    // Together with the earlier records this makes one row per migration, so the retry recorded
    // only what was missing.
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM schema_migrations")), MigrationManager::migrationNames().size());
    EXPECT_EQ(raw.column(QStringLiteral("SELECT position FROM taskPositions ORDER BY id")), (QStringList{"0", "1024"}));
    EXPECT_EQ(raw.column(QStringLiteral("SELECT stableId FROM swimLanes")), QStringList{"kept"});
    EXPECT_TRUE(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'swimLanes_legacy'")).isEmpty());
}

TEST_F(MigrationTest, DatabaseLockedByAnotherWriterRecordsNothingItCouldNotDo) {
    // Every statement of the run fails, each migration with its own record.
    MessageCapture::expectInTest(QStringLiteral("The board database is in use by another program; waiting for it"));
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    // Any migration name is accepted, because the whole run fails and not one chosen step.
    MessageCapture::expectInTest(QRegularExpression(QStringLiteral("^\\[General\\] Migration '\\w+' did not complete")));
    MessageCapture::expectInTest(
        QRegularExpression(QStringLiteral("^\\[General\\] (Failed to |Prepare failed: |\\w+ schema upgrade failed: )")));
    QDir().mkpath(m_env->dataHome() + QStringLiteral("/Brevant"));
    RawDb holder(dbPath());
    // The table is committed before BEGIN IMMEDIATE, which takes the write lock at once without
    // waiting for a first write. From here until COMMIT no other connection can write.
    ASSERT_TRUE(holder.exec(QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE keep (x); BEGIN IMMEDIATE;")));
    // The opening waits for the lock for as long as it is held; told to stop
    // waiting (the user quits), every statement of the run fails.
    m_manager = std::make_unique<PersistenceManager>(dbPath());
    // Waiting has to be seen before it is called off, otherwise the test would not show that the
    // opening was held up by the lock. qWaitFor keeps processing events and gives up after 10
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager().isWaitingForLock(); }, 10000));
    EXPECT_TRUE(manager().isOpening());
    manager().stopWaitingForLock();
    waitUntilOpened(manager());
    close();
    ASSERT_TRUE(holder.exec(QStringLiteral("COMMIT")));
    // Not even the tracking table was made, so the following start, with the lock released, begins
    // from nothing and records the full list.
    EXPECT_EQ(holder.column(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'schema_migrations'")),
              QStringList());
    open();
    close();
    RawDb raw(dbPath());
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM schema_migrations")), MigrationManager::migrationNames().size());
}

// An upgrade whose first run stopped at one of its index statements: the
// rerun finds the table already upgraded and still makes every index.
struct IndexRerunCase {
    // The name under which the upgrade is recorded in schema_migrations.
    const char* migration;
    const char* table;
    // An ordinary table takes this name before the first start, so the upgrade fails at this
    // index.
    const char* blockedIndex;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from MigrationTest.
class UpgradeRerunTest : public MigrationTest, public ::testing::WithParamInterface<IndexRerunCase> {};

TEST_P(UpgradeRerunTest, RerunAfterAFailedIndexMakesEveryIndexAndRecordsOnce) {
    // Messages for both tables are listed because one body serves all the cases, although a case
    // blocks an index of one table only.
    MessageCapture::expectInTest(QStringLiteral("Prepare failed: there is already a table named"));
    MessageCapture::expectInTest(QStringLiteral("SwimLanes schema upgrade failed: Failed to create"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'upgradeSwimLanesStorage' did not complete; it will be"));
    MessageCapture::expectInTest(QStringLiteral("Prepare failed: there is already a table named idx_columns_stableId"));
    MessageCapture::expectInTest(QStringLiteral("Columns schema upgrade failed: Failed to create"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'upgradeColumnsStorage' did not complete; it will be"));
    MessageCapture::expectInTest(QStringLiteral("Prepare failed: there is already a table named idx_columns_position"));
    const IndexRerunCase c = GetParam();
    const QString blocker = QString::fromUtf8(c.blockedIndex);
    QDir().mkpath(m_env->dataHome() + QStringLiteral("/Brevant"));
    {
        RawDb raw(dbPath());
        buildOlderSchema(raw);
        // A table under the index's name makes its CREATE INDEX fail.
        ASSERT_TRUE(raw.exec(QStringLiteral("CREATE TABLE %1 (x)").arg(blocker)));
    }
    open();
    close();
    {
        RawDb raw(dbPath());
        EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM schema_migrations WHERE migration_name = '%1'")
                                  .arg(QString::fromUtf8(c.migration))),
                  0);
        // The table has its new form although the migration is unrecorded: the rerun must not take
        // the finished table as a reason to skip the indexes.
        EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('%1') WHERE name = 'boardId'")
                                  .arg(QString::fromUtf8(c.table))),
                  1);
        ASSERT_TRUE(raw.exec(QStringLiteral("DROP TABLE %1").arg(blocker)));
    }
    open();
    close();
    open();  // a third start runs nothing more
    close();
    RawDb raw(dbPath());
    const QString table = QString::fromUtf8(c.table);
    // Automatic indexes for PRIMARY KEY or UNIQUE are left out by name. arg() replaces only a
    // percent sign followed by a digit, so the LIKE pattern stays whole.
    EXPECT_EQ(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '%1' "
                                        "AND name NOT LIKE 'sqlite_autoindex%' ORDER BY name")
                             .arg(table)),
              (QStringList{"idx_" + table + "_boardId", "idx_" + table + "_position", "idx_" + table + "_stableId"}));
    // Exactly one record after three starts: the failed one wrote none, the second wrote it, the
    // third left it alone.
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM schema_migrations WHERE migration_name = '%1'")
                              .arg(QString::fromUtf8(c.migration))),
              1);
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM schema_migrations")), MigrationManager::migrationNames().size());
}

// Each upgrade is stopped at two different indexes, so the rerun is tried from two different
// points.
INSTANTIATE_TEST_SUITE_P(Upgrades, UpgradeRerunTest,
                         ::testing::Values(IndexRerunCase{"upgradeColumnsStorage", "columns", "idx_columns_position"},
                                           IndexRerunCase{"upgradeColumnsStorage", "columns", "idx_columns_stableId"},
                                           IndexRerunCase{"upgradeSwimLanesStorage", "swimLanes",
                                                          "idx_swimLanes_position"},
                                           IndexRerunCase{"upgradeSwimLanesStorage", "swimLanes",
                                                          "idx_swimLanes_stableId"}));
