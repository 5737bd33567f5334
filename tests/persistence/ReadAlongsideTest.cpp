#include "PersistenceTestSupport.h"

#include "core/persistence/PositionService.h"
#include "support/MessageCapture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

// A read beside the executor runs on a second connection, yet reads the
// database exactly as the work queued before it leaves it.
class ReadAlongsideTest : public PersistenceTest {
protected:
    void SetUp() override {
        PersistenceTest::SetUp();
        open();
    }
    // Queues the insert of a place without waiting for it.
    QFuture<bool> queueInsert(const QString& id) {
        return manager().dbQueue().async([this, id] {
            return manager().executeSQL(
                QStringLiteral("INSERT INTO taskPositions (id, columnId, position, lastUpdated) VALUES (?, ?, 0, 0)"),
                {id, QUuid::createUuid()});
        });
    }
    QFuture<bool> queueDelete(const QString& id) {
        return manager().dbQueue().async(
            [this, id] { return manager().executeSQL(QStringLiteral("DELETE FROM taskPositions WHERE id = ?"), {id}); });
    }
    static QSet<QString> idsOf(const DbResult<QList<PersistentTaskPosition>>& read) {
        QSet<QString> ids;
        for (const PersistentTaskPosition& p : read.value()) ids.insert(p.id);
        return ids;
    }
    // Reads beside writes queued just before and just after, many times over:
    // every read holds the writes before it and none of those after.
    void expectReadsOrderedWithWrites() {
        QList<QFuture<bool>> writes;
        QList<QFuture<DbResult<QList<PersistentTaskPosition>>>> reads;
        constexpr int rounds = 40;
        for (int i = 0; i < rounds; ++i) {
            for (int k = 0; k < 5; ++k) writes << queueInsert(QStringLiteral("before-%1-%2").arg(QString::number(i), QString::number(k)));
            reads << manager().positionService().loadAllPositionsAlongside();
            writes << queueInsert(QStringLiteral("after-%1").arg(i));
            writes << queueDelete(QStringLiteral("before-%1-0").arg(i));
        }
        for (int i = 0; i < rounds; ++i) {
            const auto read = reads[i].result();
            ASSERT_TRUE(read.ok());
            const QSet<QString> ids = idsOf(read);
            // Its own round's inserts, none of its later writes, and every
            // earlier round's writes.
            EXPECT_EQ(ids.size(), i * 5 + 5) << "read " << i;
            for (int k = 0; k < 5; ++k) EXPECT_TRUE(ids.contains(QStringLiteral("before-%1-%2").arg(QString::number(i), QString::number(k))));
            EXPECT_FALSE(ids.contains(QStringLiteral("after-%1").arg(i)));
            if (i > 0) {
                EXPECT_TRUE(ids.contains(QStringLiteral("after-%1").arg(i - 1)));
                EXPECT_FALSE(ids.contains(QStringLiteral("before-%1-0").arg(i - 1)));
            }
        }
        for (auto& write : writes) EXPECT_TRUE(write.result());
    }
};

TEST_F(ReadAlongsideTest, SeesEveryWriteQueuedBeforeItAndNoneQueuedAfter) {
    ASSERT_EQ(RawDb(dbPath()).column(QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"});
    expectReadsOrderedWithWrites();
}

TEST_F(ReadAlongsideTest, OutsideWalModeTheExecutorReadsInItsPlace) {
    ASSERT_TRUE(manager().executeSQL(QStringLiteral("PRAGMA journal_mode=DELETE")));
    ASSERT_EQ(RawDb(dbPath()).column(QStringLiteral("PRAGMA journal_mode")), QStringList{"delete"});
    expectReadsOrderedWithWrites();
}

TEST_F(ReadAlongsideTest, SeesWhatAnOpenTransactionHolds) {
    // Another connection would not see these rows yet; the read must.
    manager().onQueue([this] {
        ASSERT_TRUE(manager().beginTransaction());
        ASSERT_TRUE(manager().executeSQL(
            QStringLiteral("INSERT INTO taskPositions (id, columnId, position, lastUpdated) VALUES ('open', ?, 0, 0)"),
            {QUuid::createUuid()}));
    });
    const auto read = manager().positionService().loadAllPositionsAlongside().result();
    manager().onQueue([this] { manager().rollbackTransaction(); });
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(idsOf(read), QSet<QString>{"open"});
}

TEST_F(ReadAlongsideTest, AFailedReadIsAFailureAndAClosedDatabaseAnswersAtOnce) {
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    MessageCapture::expectInTest(QStringLiteral("Database connection not established"));
    queueInsert(QStringLiteral("kept")).waitForFinished();
    EXPECT_EQ(idsOf(manager().positionService().loadAllPositionsAlongside().result()), QSet<QString>{"kept"});

    ASSERT_TRUE(RawDb(dbPath()).exec(QStringLiteral("DROP TABLE taskPositions")));
    EXPECT_TRUE(manager().positionService().loadAllPositionsAlongside().result().failed());

    manager().cleanup();
    EXPECT_TRUE(manager().positionService().loadAllPositionsAlongside().result().failed());
}

// Closed with its reading connection open, the database keeps no
// write-ahead log beside it: everything is in the file, and the next start
// has no log to read through.
TEST_F(ReadAlongsideTest, ClosingFoldsTheLogIntoTheFile) {
    queueInsert(QStringLiteral("kept")).waitForFinished();
    EXPECT_EQ(idsOf(manager().positionService().loadAllPositionsAlongside().result()), QSet<QString>{"kept"});
    ASSERT_TRUE(QFile::exists(dbPath() + QStringLiteral("-wal")));
    manager().cleanup();
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral("-wal")));
    EXPECT_EQ(RawDb(dbPath()).column(QStringLiteral("SELECT id FROM taskPositions")), QStringList{"kept"});
}

TEST_F(ReadAlongsideTest, ReadsAskedFromSeveralThreadsAtOnceAllFinish) {
    // Each read has a half on the executor and a half on the reader, each
    // waiting for the other; reads queued in different orders on the two
    // queues would wait on each other for ever.
    queueInsert(QStringLiteral("kept")).waitForFinished();
    constexpr int threads = 4;
    constexpr int readsPerThread = 50;
    QList<QFuture<DbResult<QList<PersistentTaskPosition>>>> reads;
    std::mutex readsLock;
    std::vector<std::thread> askers;
    for (int t = 0; t < threads; ++t) {
        askers.emplace_back([&] {
            for (int i = 0; i < readsPerThread; ++i) {
                auto read = manager().positionService().loadAllPositionsAlongside();
                std::lock_guard lock(readsLock);
                reads << read;
            }
        });
    }
    for (std::thread& asker : askers) asker.join();
    const QDeadlineTimer limit(60'000);
    const auto allFinished = [&] {
        return std::all_of(reads.cbegin(), reads.cend(), [](const auto& read) { return read.isFinished(); });
    };
    while (!allFinished() && !limit.hasExpired()) QThread::msleep(5);
    if (!allFinished()) {
        // The queues are stuck: tearing down would wait on them for ever.
        ADD_FAILURE() << "reads asked at once from several threads never finished";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    for (const auto& read : reads) EXPECT_EQ(idsOf(read.result()), QSet<QString>{"kept"});
}
