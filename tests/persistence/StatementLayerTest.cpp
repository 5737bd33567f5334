/*
 * Checks the layer that runs SQL for the persistence manager: how values bind, how failures are
 * reported, which thread work runs on, and what closing does. The fixture adds a scratch table,
 * probe, and the tests write to it with executeSQL or executeSQLWithRowCount, which can be called
 * from any thread. Reads through query must be wrapped in onQueue, which carries them to the
 * database thread. Outcomes are checked by the returned value, by the captured log and, where the
 * file itself matters, by a second connection through RawDb.
 */
#include "PersistenceTestSupport.h"

#include "core/model/UuidText.h"
#include "support/MessageCapture.h"

#include <QFile>
#include <QThread>

#include <atomic>
#include <thread>

class StatementLayerTest : public PersistenceTest {
protected:
    void SetUp() override {
        PersistenceTest::SetUp();
        open();
        // The column has no declared type, so SQLite applies no conversion and typeof() reports
        // the type that was really bound.
        ASSERT_TRUE(manager().executeSQL(QStringLiteral("CREATE TABLE probe (v)")));
    }
    // What SQLite stored for one bound value: its type and text.
    QString storedAs(const QVariant& value) {
        // Emptied first, so the one row read back below is the value just stored.
        manager().executeSQL(QStringLiteral("DELETE FROM probe"));
        // A refused bind gets an answer of its own, which no stored value can be taken for.
        if (!manager().executeSQL(QStringLiteral("INSERT INTO probe (v) VALUES (?)"), {value})) return QStringLiteral("not run");
        return manager()
            .onQueue([&] {
                // Joining text with NULL gives NULL in SQL, so without ifnull a stored null would
                // lose its type name too. As written, null reads "null:" and 42 reads
                // "integer:42".
                return manager().query<QString>(QStringLiteral("SELECT typeof(v) || ':' || ifnull(v, '') FROM probe"), {},
                                                [](sqlite3_stmt* s) { return PersistenceManager::columnText(s, 0); });
            })
            .value()
            .value(0);
    }
};

TEST_F(StatementLayerTest, ValuesBindByTheTable) {
    // Given in lower case with braces but stored in upper case without them. SQLite compares text
    // case-sensitively by default, so a lookup by id relies on every write using one spelling.
    const QUuid uuid = QUuid::fromString(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    struct Case {
        QVariant value;
        QString stored;
    } cases[] = {
        {QVariant(), QStringLiteral("null:")},
        {PersistenceManager::param(std::optional<QString>()), QStringLiteral("null:")},
        {PersistenceManager::param(std::optional<QString>(QStringLiteral("x"))), QStringLiteral("text:x")},
        {QStringLiteral("héllo"), QStringLiteral("text:héllo")},
        {QVariant::fromValue(qint64(1) << 40), QStringLiteral("integer:1099511627776")},
        {42, QStringLiteral("integer:42")},
        {2.5, QStringLiteral("real:2.5")},
        {true, QStringLiteral("integer:1")},
        {false, QStringLiteral("integer:0")},
        {uuid, QStringLiteral("text:E621E1F8-C36C-495A-93FC-0C247A3E6E5F")},
        {PersistenceManager::param(std::optional<QUuid>(uuid)), QStringLiteral("text:E621E1F8-C36C-495A-93FC-0C247A3E6E5F")},
    };
    for (const Case& c : cases) EXPECT_EQ(storedAs(c.value), c.stored) << c.value.typeName();
}

TEST_F(StatementLayerTest, UnsupportedValueFailsTheBindAndTheStatementDoesNotRun) {
    LogCapture log;
    // The result is an optional count: a failure is absent, while a statement that ran and changed
    // nothing gives 0.
    EXPECT_FALSE(manager().executeSQLWithRowCount(QStringLiteral("INSERT INTO probe (v) VALUES (?)"),
                                                  {QDateTime::currentDateTimeUtc()}));
    EXPECT_TRUE(log.contains(QStringLiteral("Unsupported parameter type: QDateTime")));
    EXPECT_TRUE(log.contains(QStringLiteral("Bind failed at index 0 value=\"")));
    RawDb raw(dbPath());
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM probe")), 0);
}

TEST_F(StatementLayerTest, CountsAndFailures) {
    // A delete that matches nothing ran: 0 and true.
    EXPECT_EQ(manager().executeSQLWithRowCount(QStringLiteral("DELETE FROM probe WHERE v = ?"), {1}), 0);
    EXPECT_TRUE(manager().executeSQL(QStringLiteral("DELETE FROM probe WHERE v = ?"), {1}));
    // A statement that cannot be prepared answers absent and logs SQLite's message.
    LogCapture log;
    EXPECT_FALSE(manager().executeSQLWithRowCount(QStringLiteral("DELETE FROM nowhere")));
    EXPECT_TRUE(log.contains(QStringLiteral("Prepare failed: no such table: nowhere\nSQL: DELETE FROM nowhere")));
    // Constraint failure at step time.
    manager().executeSQL(QStringLiteral("CREATE TABLE uniq (v UNIQUE)"));
    manager().executeSQL(QStringLiteral("INSERT INTO uniq VALUES (1)"));
    // The statement prepares well and fails only when it runs, since the duplicate 1 is found at
    // the insert. The 19 in the log is SQLITE_CONSTRAINT.
    EXPECT_FALSE(manager().executeSQL(QStringLiteral("INSERT INTO uniq VALUES (1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Step failed rc=19: UNIQUE constraint failed: uniq.v")));
}

TEST_F(StatementLayerTest, QueryRefusesToRunOffTheExecutor) {
    LogCapture log;
    // The test's own thread is not the database thread, and query refuses the call here instead of
    // moving itself over.
    const auto rows = manager().query<int>(QStringLiteral("SELECT 1"), {}, [](sqlite3_stmt*) { return std::optional<int>(1); });
    EXPECT_TRUE(rows.failed());
    EXPECT_TRUE(log.contains(QStringLiteral("query called from outside dbQueue - this is a thread safety violation")));
    const auto onQueue = manager().onQueue([&] {
        return manager().query<int>(QStringLiteral("SELECT 1"), {}, [](sqlite3_stmt*) { return std::optional<int>(1); });
    });
    EXPECT_TRUE(onQueue.ok());
    EXPECT_EQ(onQueue.value(), QList<int>{1});
}

TEST_F(StatementLayerTest, FailedReadIsToldApartFromAnEmptyAnswer) {
    MessageCapture::expectInTest(QStringLiteral("Failed to prepare query: no such table: missing"));
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    // Carries the read to the database thread, so a failure seen below comes from the SQL and not
    // from the thread check.
    auto read = [&](const QString& sql) {
        return manager().onQueue([&] {
            return manager().query<int>(sql, {}, [](sqlite3_stmt*) { return std::optional<int>(1); });
        });
    };
    // The fixture creates probe without rows, so this read succeeds with an empty list.
    const auto empty = read(QStringLiteral("SELECT v FROM probe"));
    EXPECT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().isEmpty());
    EXPECT_TRUE(read(QStringLiteral("SELECT v FROM missing")).failed());

    // The stored-configuration loads pass the failure on.
    EXPECT_TRUE(manager().loadBoardConfiguration().ok());
    // The same load succeeded just above, so the failure that follows comes from the renamed
    // table.
    manager().executeSQL(QStringLiteral("ALTER TABLE columns RENAME TO columns_elsewhere"));
    EXPECT_TRUE(manager().loadBoardConfiguration().failed());
    // The folder load still works here, as a lost table fails only the loads that read it.
    EXPECT_TRUE(manager().getAllFolderAssociations().ok());
    manager().executeSQL(QStringLiteral("DROP TABLE folderAssociations"));
    EXPECT_TRUE(manager().getAllFolderAssociations().failed());
}

TEST_F(StatementLayerTest, RowReaderThatThrowsSkipsItsRowOnly) {
    manager().executeSQL(QStringLiteral("INSERT INTO probe VALUES (1), (2), (3)"));
    LogCapture log;
    const auto rows = manager().onQueue([&] {
        return manager().query<qint64>(QStringLiteral("SELECT v FROM probe ORDER BY v"), {},
                                       [](sqlite3_stmt* s) -> std::optional<qint64> {
                                           // The reader throws for the middle of three rows, so
                                           // getting 1 and 3 back shows that reading went on after
                                           // the exception.
                                           const qint64 v = sqlite3_column_int64(s, 0);
                                           if (v == 2) throw std::runtime_error("bad row");
                                           return v;
                                       });
    });
    EXPECT_EQ(rows.value(), (QList<qint64>{1, 3}));
    EXPECT_TRUE(log.contains(QStringLiteral("Row processing error: bad row")));
}

TEST_F(StatementLayerTest, NestedSynchronousWorkRunsInline) {
    // The inner call is already on the database thread. If it queued itself and waited, it would
    // wait for the outer job, which is waiting for it, and neither would end. The 7 shows that it
    // ran, and on the right thread.
    const int answer = manager().onQueue([&] {
        return manager().onQueue([&] { return manager().isOnDbQueue() ? 7 : 0; });
    });
    EXPECT_EQ(answer, 7);
    // Statements called from another thread are carried onto the executor.
    std::atomic<bool> ok = false;
    std::thread worker([&] { ok = manager().executeSQL(QStringLiteral("INSERT INTO probe VALUES (9)")); });
    worker.join();
    EXPECT_TRUE(ok);
}

TEST_F(StatementLayerTest, CleanupClosesBehindQueuedWorkAndNothingReopens) {
    // Work queued before the close still finds the connection.
    QFuture<bool> queued = manager().dbQueue().async([this] {
        // The pause keeps this job unfinished while cleanup() is called, so the close has to wait
        // its turn behind it.
        QThread::msleep(50);
        return manager().executeSQL(QStringLiteral("INSERT INTO probe VALUES (1)"));
    });
    manager().cleanup();
    EXPECT_TRUE(queued.result());
    EXPECT_FALSE(manager().isOpen());

    LogCapture log;
    // SELECT 1 needs no table, so only the closed connection can make it fail, and the call does
    // not open a new one.
    EXPECT_FALSE(manager().executeSQLWithRowCount(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("DB not established")));
    const auto loaded = manager().loadBoardConfiguration();
    EXPECT_TRUE(loaded.failed());
    // A failed load can still be asked for its value and gives an empty one, so a caller must look
    // at failed() to tell this from a board that was never stored.
    EXPECT_FALSE(loaded.value().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Database connection not established")));
    log.clear();
    // A second close finds nothing open and does not log the closing again.
    manager().cleanup();
    EXPECT_FALSE(log.contains(QStringLiteral("Database closed")));

    RawDb raw(dbPath());
    EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM probe")), 1);
}

TEST_F(StatementLayerTest, NamesWithQuotesSemicolonsAndWildcardsRoundTrip) {
    // Holds what would break SQL put together by pasting: both kinds of quote, a semicolon with a
    // statement behind it, a comment mark, LIKE wildcards, a backslash and a letter outside ASCII.
    const QString awkward = QStringLiteral("Rob's \"list\"; DROP TABLE columns; -- 100% _done_ \\ ü");
    Column column;
    column.id = QUuid::createUuid();
    column.name = awkward;
    column.stableId = awkward;
    column.colorHex = awkward;
    ASSERT_TRUE(manager().saveBoardConfiguration({column}));
    // Clears the cached copy so that the load has to read the table and cannot hand back the list
    // just saved.
    manager().setCachedBoardConfiguration(std::nullopt);
    EXPECT_EQ(manager().loadBoardConfiguration().value(), std::optional<QList<Column>>(QList<Column>{column}));

    SwimLane lane;
    lane.id = QUuid::createUuid();
    lane.name = awkward;
    lane.icon = awkward;
    lane.stableId = awkward;
    // 120.5 is exact in binary, so the lane read back can be compared for equality.
    lane.height = 120.5;
    ASSERT_TRUE(manager().saveSwimLaneConfiguration({lane}));
    manager().setCachedSwimLaneConfiguration(std::nullopt);
    EXPECT_EQ(manager().loadSwimLaneConfiguration().value(), std::optional<QList<SwimLane>>(QList<SwimLane>{lane}));

    ASSERT_TRUE(manager().saveFolderAssociation(awkward, awkward, lane.id));
    EXPECT_EQ(manager().getAllFolderAssociations().value(), (QHash<QString, QUuid>{{awkward, lane.id}}));
    ASSERT_TRUE(manager().deleteFolderAssociation(awkward));

    // Reads the names past the manager's own decoding. A single row holding the exact text also
    // shows that the DROP TABLE inside it never ran.
    RawDb raw(dbPath());
    EXPECT_EQ(raw.column(QStringLiteral("SELECT name FROM columns")), QStringList{awkward});
    EXPECT_EQ(raw.column(QStringLiteral("SELECT name FROM swimLanes")), QStringList{awkward});
}
