/*
 * Opens database files that cannot be used and checks that the manager reports the problem,
 * answers calls with failures or empty results, and leaves the bytes on disk alone. The usual path
 * is to spoil a file or its folder, take fileDigest(), open a manager, wait until it has finished
 * opening, make the calls, close, and compare the digest again. Two tests look at timing instead:
 * one opens the file while a second connection checkpoints it, the other polls openProblem() while
 * reopen() is at work.
 */
#include "PersistenceTestSupport.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <thread>

namespace {

// ReadWrite keeps the rest of the file, where WriteOnly alone would truncate it. The file is
// closed on return, so the byte is on disk before the next step. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void patchByte(const QString& path, qint64 offset, char value) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    f.write(&value, 1);
}

}  // namespace

class OpenFailureTest : public PersistenceTest {
protected:
    // Every kind of call answers a failure or an empty result and nothing crashes.
    void exerciseEveryCall() {
        Column column;
        column.id = QUuid::createUuid();
        column.name = QStringLiteral("C");
        SwimLane lane;
        lane.id = QUuid::createUuid();
        lane.name = QStringLiteral("L");
        lane.stableId = QStringLiteral("l");
        EXPECT_FALSE(manager().saveBoardConfiguration({column}));
        EXPECT_FALSE(manager().saveSwimLaneConfiguration({lane}));
        EXPECT_FALSE(manager().saveFolderAssociation("f", "F", lane.id));
        EXPECT_FALSE(manager().deleteFolderAssociation("f"));
        EXPECT_FALSE(manager().findSwimlaneForFolder("f", {}).has_value());
        // The outer result must hold a value while the optional inside it is empty: a board that
        // cannot be read, or has nothing saved, answers "no configuration" here.
        EXPECT_FALSE(manager().loadBoardConfiguration().value().has_value());
        EXPECT_FALSE(manager().loadSwimLaneConfiguration().value().has_value());
        // These two calls have no result to check; they only have to return.
        manager().defaultBoardId();
        manager().cleanup();
    }
    // QFile does not create missing folders, so a test that writes dbPath() itself, before any
    // open(), needs this first.
    void prepareFolder() { QDir().mkpath(QFileInfo(dbPath()).absolutePath()); }
};

TEST_F(OpenFailureTest, FileThatIsNotADatabaseIsLeftAlone) {
    MessageCapture::expectInTest(QStringLiteral("DB not established"));
    MessageCapture::expectInTest(QStringLiteral("Failed to begin transaction for saving columns"));
    MessageCapture::expectInTest(QStringLiteral("ConfigRepository] Failed to begin transaction for saving swimlanes"));
    MessageCapture::expectInTest(QStringLiteral("Database connection not established"));
    prepareFolder();
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The line is 35 bytes, so 200 of them make 7000. That is well past SQLite's 100-byte
        // header, so SQLite finds a wrong header and not an empty file, which it would accept as a
        // new database.
        f.write(QByteArray("these are my notes, not a database\n").repeated(200));
    }
    const QByteArray before = fileDigest(dbPath());
    // Starts before open(), because the lines looked for are written while the database is being
    // opened. The digest above is taken before it too, so it also covers whatever the opening
    // itself might write.
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(QStringLiteral("file is not a database")));
    exerciseEveryCall();
    close();
    EXPECT_EQ(fileDigest(dbPath()), before);
    // SQLite keeps its write-ahead log beside the database under this suffix. A leftover one would
    // show that a foreign file had been treated as a database.
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral("-wal")));
}

TEST_F(OpenFailureTest, TruncatedDatabaseIsLeftAlone) {
    MessageCapture::expectInTest(QStringLiteral("DB not established"));
    MessageCapture::expectInTest(QStringLiteral("Failed to begin transaction for saving columns"));
    MessageCapture::expectInTest(QStringLiteral("ConfigRepository] Failed to begin transaction for saving swimlanes"));
    MessageCapture::expectInTest(QStringLiteral("Database connection not established"));
    open();
    {
        Column column;
        column.id = QUuid::createUuid();
        column.name = QStringLiteral("C");
        QList<Column> many;
        // 400 columns, each with its own id and position, make the file grow over enough pages
        // that cutting it loses some.
        for (int i = 0; i < 400; ++i) {
            column.id = QUuid::createUuid();
            column.position = i;
            many << column;
        }
        ASSERT_TRUE(manager().saveBoardConfiguration(many));
    }
    close();
    {
        QFile f(dbPath());
        // More than 16384 bytes leaves at least 5461 after the cut to a third. At SQLite's default
        // page size of 4096 the first page, with the header, survives while later pages are gone,
        // so the file is still recognised as a database but is found malformed.
        ASSERT_GT(f.size(), 16 * 1024);
        ASSERT_TRUE(f.resize(f.size() / 3));
    }
    const QByteArray before = fileDigest(dbPath());
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(QStringLiteral("database disk image is malformed")));
    exerciseEveryCall();
    close();
    EXPECT_EQ(fileDigest(dbPath()), before);
}

TEST_F(OpenFailureTest, ReadOnlyDatabaseIsLeftAlone) {
    MessageCapture::expectInTest(QStringLiteral("attempt to write a readonly database"));
    MessageCapture::expectInTest(QStringLiteral("Failed to clear existing columns for board"));
    MessageCapture::expectInTest(QStringLiteral("ConfigRepository] Failed to delete existing swimlanes - SQL error"));
    // Opening and closing once leaves a sound file with its tables; the only thing wrong with it
    // later is that it cannot be written.
    open();
    close();
    // A write-format version SQLite does not know makes the file read-only to
    // it, whatever the process may do to the file itself.
    patchByte(dbPath(), 19, 1);
    // In SQLite's header, byte 18 is the write version and byte 19 the read version. Read version
    // 1 is known, so reading works; write version 3 is above the highest known, 2, so each write
    // is refused.
    patchByte(dbPath(), 18, 3);
    // Comes after the patches, since patchByte() opens the file for writing and these permissions
    // would refuse that.
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = fileDigest(dbPath());
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(QStringLiteral("attempt to write a readonly database")));
    exerciseEveryCall();
    close();
    EXPECT_EQ(fileDigest(dbPath()), before);
}

TEST_F(OpenFailureTest, FolderThatCannotBeCreatedFailsTheOpen) {
    MessageCapture::expectInTest(QStringLiteral("DB not established"));
    MessageCapture::expectInTest(QStringLiteral("Failed to begin transaction for saving columns"));
    MessageCapture::expectInTest(QStringLiteral("ConfigRepository] Failed to begin transaction for saving swimlanes"));
    MessageCapture::expectInTest(QStringLiteral("Database connection not established"));
    prepareFolder();
    // A file where the database's folder should be.
    const QString blocked = m_env->dataHome() + QStringLiteral("/blocked");
    {
        QFile f(blocked);
        // Opening for writing is enough to create the file, empty; it is closed at the end of the
        // block.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    // open() would use dbPath(), so the manager is built by hand on this path and has to be waited
    // for separately. The folder "blocked/sub" cannot be made, because "blocked" is a regular
    // file.
    m_manager = std::make_unique<PersistenceManager>(blocked + QStringLiteral("/sub/taskPositions.sqlite"));
    waitUntilOpened(*m_manager);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to create directory: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to open database at ")));
    // Nothing is run against a database that was never opened.
    EXPECT_FALSE(log.contains(QStringLiteral("Running migration: ")));
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(manager().openProblem().has_value());
    EXPECT_EQ(manager().openProblem()->reason, QStringLiteral("The folder it belongs in could not be made."));
    exerciseEveryCall();
}

// Another program's checkpoint writes the file's first page, with the new
// page count, before the pages that make it that long: read at that moment,
// the file looks cut short although every page is in the write-ahead log.
TEST_F(OpenFailureTest, OpensRacingAnotherConnectionsCheckpointsNeverCallTheFileDamaged) {
    // Creates the file with its tables, so the opens in the loop below meet a finished database.
    open();
    close();
    // Shared between the two threads: the test sets stop and the writer reads it, while the writer
    // raises checkpoints and the test reads that at the end.
    std::atomic<bool> stop{false};
    std::atomic<int> checkpoints{0};
    std::thread writer([&] {
        RawDb raw(dbPath());
        raw.exec(QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS filler (data BLOB)"));
        for (int round = 0; !stop.load(); ++round) {
            // The file grows by some 600 pages a round, and now and then shrinks back.
            if (round % 10 == 9) raw.exec(QStringLiteral("DELETE FROM filler; VACUUM"));
            // Three blobs of 1200 bytes fit a 4096-byte page, so 2000 rows take about 667 pages.
            raw.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                    "INSERT INTO filler SELECT randomblob(1200) FROM n"));
            // Even rounds use RESTART, odd ones TRUNCATE, which also cuts the log to zero length.
            // Only commands that return without an error are counted.
            if (raw.exec(round % 2 ? QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")
                                   : QStringLiteral("PRAGMA wal_checkpoint(RESTART)")))
                checkpoints.fetch_add(1);
        }
    });
    QStringList falseAlarms;
    constexpr int opens = 500;
    // Stops early after three false alarms, which are enough to report.
    for (int i = 0; i < opens && falseAlarms.size() < 3; ++i) {
        // Local to the loop, so every pass opens and closes its own manager while the writer keeps
        // running.
        PersistenceManager racing(dbPath());
        racing.waitUntilOpen();
        if (const auto problem = racing.openProblem())
            falseAlarms.append(QStringLiteral("open %1: %2 (%3)").arg(i).arg(problem->reason, problem->detail));
    }
    // The writer must be stopped and joined before the test returns: it uses these locals by
    // reference, and destroying a joinable std::thread ends the program.
    stop.store(true);
    writer.join();
    // Without checkpoints during the opens, an empty list of false alarms would prove nothing.
    EXPECT_GE(checkpoints.load(), 5) << "the other connection checkpointed while the board opened";
    EXPECT_TRUE(falseAlarms.isEmpty()) << falseAlarms.join(QLatin1Char('\n')).toStdString();
}

// Cut short beside a write-ahead log that holds the first page but not the
// pages the cut took: SQLite reads the schema, yet the tasks are gone.
TEST_F(OpenFailureTest, FileCutShortBesideItsWriteAheadLogIsDamaged) {
    MessageCapture::expectInTest(QStringLiteral("Failed to open database at"));
    open();
    close();
    const QString copy = QFileInfo(dbPath()).absolutePath() + QStringLiteral("/copy.sqlite");
    {
        RawDb raw(dbPath());
        // The order matters. With automatic checkpoints off, the explicit one moves all 300 tasks
        // into the main file and empties the log. CREATE TABLE then changes the first page, and
        // that change stays in the log alone.
        ASSERT_TRUE(raw.exec(QStringLiteral(
            "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO plainTextTasks (id, name, creationDate, modificationDate) "
            "SELECT 'plaintext-' || i, hex(randomblob(400)), i, i FROM n;"
            "PRAGMA wal_checkpoint(TRUNCATE); CREATE TABLE later (x)")))
            << raw.lastError().toStdString();
        // Copied while the connection keeps its log: the log holds the new first page.
        ASSERT_TRUE(QFile::copy(dbPath(), copy));
        // SQLite finds a log by the database's name plus "-wal", so the copy's log has to be named
        // after the copy.
        ASSERT_TRUE(QFile::copy(dbPath() + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    }
    QFile cut(copy);
    // Each name is 800 hex digits, so 300 tasks hold 240000 bytes of names alone, well above this
    // limit.
    ASSERT_GT(cut.size(), 64 * 1024);
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    const QByteArray before = fileDigest(copy);

    m_manager = std::make_unique<PersistenceManager>(copy);
    waitUntilOpened(*m_manager);
    ASSERT_TRUE(manager().openProblem().has_value());
    EXPECT_EQ(manager().openProblem()->reason, QStringLiteral("It is damaged."));
    EXPECT_TRUE(manager().openProblem()->detail.startsWith(QStringLiteral("the file holds ")))
        << manager().openProblem()->detail.toStdString();
    close();
    EXPECT_EQ(fileDigest(copy), before);
}

// Retry opens the file again on the database's thread; meanwhile the window
// (the first-run guide, the write queue) still reads the last outcome, never
// a file that looks usable for a moment.
TEST_F(OpenFailureTest, WhileItIsOpenedAgainTheLastOutcomeHolds) {
    MessageCapture::expectInTest(QStringLiteral("Failed to open database at"));
    prepareFolder();
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("not a board\n").repeated(4000));
    }
    open();
    ASSERT_TRUE(manager().openProblem().has_value());
    // Counted over all rounds: how often the state was read, and how often it showed no problem.
    int polls = 0;
    int usableSeen = 0;
    for (int round = 0; round < 20; ++round) {
        QFuture<bool> reopening = manager().reopen();
        // Spins without sleeping, to read the state as often as possible between the start and the
        // end of a reopen.
        while (!reopening.isFinished()) {
            ++polls;
            if (!manager().openProblem()) ++usableSeen;
        }
        EXPECT_FALSE(reopening.result());
    }
    // If every reopen had finished before the first look, a zero in usableSeen would mean nothing.
    EXPECT_GT(polls, 0);
    EXPECT_EQ(usableSeen, 0);
}
