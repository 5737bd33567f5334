// A board database written by a later version: only read, never migrated or
// written; and rows this version updates keep the columns it does not know.

#include "PersistenceTestSupport.h"

#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/PersistentTaskPosition.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// The creation date is fixed, so saving the same id twice differs only in the name or completion
// passed in.
PlainTextWorkItem plainTask(const QString& id, const QString& name, bool complete = false) {
    return PlainTextWorkItem(id, name, std::nullopt, std::nullopt, std::nullopt,
                             QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false, ProjectPtr(),
                             TagPtr(), complete, false, std::nullopt, std::nullopt, std::nullopt, QStringList(),
                             std::nullopt);
}

// Each call makes a new id. A test that wants to change a stored column has to copy the one it
// saved, not call this again.
Column column(const QString& name, qint64 position) {
    Column c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.position = position;
    return c;
}

}  // namespace

class NewerVersionTest : public PersistenceTest {
protected:
    // A board as this version leaves it: a task, its place and its priority.
    void seed() {
        open();
        ASSERT_TRUE(manager().savePlainTextTask(plainTask(QStringLiteral("plaintext-1"), QStringLiteral("Write"))));
        ASSERT_TRUE(manager().saveTaskPosition(QStringLiteral("plaintext-1"), QUuid::createUuid(), 0, std::nullopt));
        ASSERT_TRUE(manager().saveEisenhowerPriority(QStringLiteral("plaintext-1"), EisenhowerPriority::doNow));
        close();
    }
    // Lists the database together with its neighbours, so a journal, -wal or -shm file left behind
    // would show. entryList sorts by name, which makes two listings comparable.
    QStringList filesBeside() const { return QDir(QFileInfo(dbPath()).absolutePath()).entryList(QDir::Files); }
};

TEST_F(NewerVersionTest, AFileALaterVersionMadeIsOnlyReadAndKeptByteForByte) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    MessageCapture::expectInTest(QStringLiteral("Database opened read-only at"));
    MessageCapture::expectInTest(QStringLiteral("attempt to write a readonly database"));
    MessageCapture::expectInTest(QStringLiteral("Failed to clear existing columns for board"));
    struct Case {
        const char* name;
        const char* sql;
    };
    // The first two cases carry one sign each, as either must be enough by itself to keep the file
    // read-only. The third joins them and adds a column with a value, which must not disturb
    // reading.
    const Case cases[] = {
        {"a higher schema version", "PRAGMA user_version = 3"},
        {"a migration this version does not know",
         "INSERT INTO schema_migrations (migration_name, applied_at) VALUES ('addTaskEstimates', 0)"},
        {"both, and a column this version does not know",
         "PRAGMA user_version = 3; ALTER TABLE plainTextTasks ADD COLUMN estimate INTEGER;"
         "UPDATE plainTextTasks SET estimate = 25;"
         "INSERT INTO schema_migrations (migration_name, applied_at) VALUES ('addTaskEstimates', 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework sets the fixture up once per test, so the loop does it by hand to give
        // each case a fresh database.
        TearDown();
        SetUp();
        seed();
        {
            // This connection has to end before the digest is taken. When the last connection
            // closes, SQLite moves WAL content into the main file, and a later digest would differ
            // for that reason alone.
            RawDb raw(dbPath());
            ASSERT_TRUE(raw.exec(QString::fromUtf8(c.sql))) << raw.lastError().toStdString();
        }
        const QByteArray before = fileDigest(dbPath());
        const QStringList beside = filesBeside();
        LogCapture log;

        open();
        // Being read-only is reported as a problem, yet the manager stays usable: the loads below
        // succeed and only the saves are turned down.
        ASSERT_TRUE(manager().openProblem().has_value());
        EXPECT_EQ(manager().openProblem()->kind, PersistenceManager::OpenProblem::Kind::readOnly);
        EXPECT_EQ(manager().openProblem()->reason,
                  QStringLiteral("It was made by a newer version of Brevant. Use that version to change the board, "
                                 "or quit Brevant and move the file elsewhere to start afresh."));
        EXPECT_FALSE(log.contains(QStringLiteral("Running migration: ")));
        // The board reads as stored ...
        const auto tasks = manager().loadPlainTextTasks();
        ASSERT_TRUE(tasks.ok());
        ASSERT_EQ(tasks.value().size(), 1);
        EXPECT_EQ(tasks.value().first()->name(), QStringLiteral("Write"));
        EXPECT_EQ(manager().loadAllTaskPositions().value().size(), 1);
        // ... and nothing reaches the file.
        EXPECT_FALSE(manager().savePlainTextTask(plainTask(QStringLiteral("plaintext-1"), QStringLiteral("Renamed"))));
        EXPECT_FALSE(manager().saveTaskPosition(QStringLiteral("plaintext-1"), QUuid::createUuid(), 5, std::nullopt));
        EXPECT_FALSE(manager().saveBoardConfiguration({column(QStringLiteral("Later"), 0)}));
        // The user is told what to do, naming the file, once.
        const std::optional<QString> notice = manager().unsavedChangesNoticeOnce();
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(*notice, QStringLiteral("Changes to the board cannot be saved: the board database %1 can only be "
                                          "read. It was made by a newer version of Brevant. Use that version to "
                                          "change the board, or quit Brevant and move the file elsewhere to start "
                                          "afresh.")
                               .arg(dbPath()));
        EXPECT_FALSE(manager().unsavedChangesNoticeOnce().has_value());
        close();
        // Compared after close(), so that anything written while closing would be caught as well.
        EXPECT_EQ(fileDigest(dbPath()), before);
        EXPECT_EQ(filesBeside(), beside);
    }
}

// A column only added (the version is one this build knows) is no sign of a
// later version: the file opens for writing as usual.
TEST_F(NewerVersionTest, RowsAreUpdatedInPlaceSoColumnsThisVersionDoesNotKnowKeepTheirValues) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    open();
    const QList<Column> columns{column(QStringLiteral("To Do"), 0), column(QStringLiteral("Done"), 1)};
    ASSERT_TRUE(manager().saveBoardConfiguration(columns));
    SwimLane lane;
    lane.id = QUuid::createUuid();
    lane.name = QStringLiteral("Work");
    lane.stableId = QStringLiteral("lane-work");
    ASSERT_TRUE(manager().saveSwimLaneConfiguration({lane}));
    ASSERT_TRUE(manager().savePlainTextTask(plainTask(QStringLiteral("plaintext-1"), QStringLiteral("Write"))));
    ASSERT_TRUE(manager().saveTaskPosition(QStringLiteral("plaintext-1"), columns.first().id, 0, lane.id));
    ASSERT_TRUE(manager().saveEisenhowerPriority(QStringLiteral("plaintext-1"), EisenhowerPriority::doNow));
    close();

    // Each case saves a changed object under the id it already has and then reads the row. If a
    // save deleted the row and inserted it anew, addedLater would come back NULL instead of
    // "kept".
    struct Case {
        const char* table;
        const char* read;  // the known columns the write changes, with the added one
        QStringList expected;
        std::function<bool(PersistenceManager&)> write;
    };
    // The cases share one file and run in this order. The second saves the name the first left
    // behind, so only completion changes there. Lambdas that capture by reference rely on columns
    // and lane, which outlive this array.
    const Case cases[] = {
        {"plainTextTasks", "SELECT name, addedLater FROM plainTextTasks", {"Write more|kept"},
         [](PersistenceManager& m) {
             return m.savePlainTextTask(plainTask(QStringLiteral("plaintext-1"), QStringLiteral("Write more")));
         }},
        {"plainTextTasks", "SELECT isComplete, addedLater FROM plainTextTasks", {"1|kept"},
         [](PersistenceManager& m) {
             return m.savePlainTextTask(plainTask(QStringLiteral("plaintext-1"), QStringLiteral("Write more"), true));
         }},
        {"eisenhowerAssignments", "SELECT priority, addedLater FROM eisenhowerAssignments", {"schedule|kept"},
         [](PersistenceManager& m) {
             return m.saveEisenhowerPriority(QStringLiteral("plaintext-1"), EisenhowerPriority::schedule);
         }},
        {"taskPositions", "SELECT position, addedLater FROM taskPositions", {"2048|kept"},
         [&](PersistenceManager& m) {
             return m.batchSaveTaskPositions(
                 QList<TaskPositionUpdate>{{QStringLiteral("plaintext-1"), columns.first().id, 2048, lane.id}});
         }},
        {"columns", "SELECT name, addedLater FROM columns ORDER BY position", {"Doing|kept", "Done|kept"},
         [&](PersistenceManager& m) {
             // The copy keeps both ids and renames the first column only. Done is saved unchanged
             // and must keep its added value too.
             QList<Column> renamed = columns;
             renamed.first().name = QStringLiteral("Doing");
             return m.saveBoardConfiguration(renamed);
         }},
        {"swimLanes", "SELECT name, addedLater FROM swimLanes", {"Home|kept"},
         [&](PersistenceManager& m) {
             SwimLane renamed = lane;
             renamed.name = QStringLiteral("Home");
             return m.saveSwimLaneConfiguration({renamed});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        {
            RawDb raw(dbPath());
            // plainTextTasks comes up twice, and the second ALTER TABLE fails because the column
            // is already there. That result is therefore not asserted; the UPDATE after it fails
            // if the column is really missing.
            raw.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN addedLater TEXT").arg(QLatin1String(c.table)));
            ASSERT_TRUE(raw.exec(QStringLiteral("UPDATE %1 SET addedLater = 'kept'").arg(QLatin1String(c.table))))
                << raw.lastError().toStdString();
        }
        open();
        EXPECT_FALSE(manager().openProblem().has_value());
        ASSERT_TRUE(c.write(manager()));
        close();
        // The temporary RawDb lasts until the end of this statement, so it is gone before the next
        // case alters the file.
        EXPECT_EQ(RawDb(dbPath()).rows(QString::fromUtf8(c.read)), c.expected);
    }
}
