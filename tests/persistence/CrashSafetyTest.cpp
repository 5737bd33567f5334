/*
 * Starts the test program again as a child process, kills it while it writes task positions, and
 * inspects the database it leaves, for up to 50 rounds on one file. An environment variable gives
 * the child its database path, and without it the child test skips itself. The child prints a
 * ready line once its board is stored or rebuilt, and the parent waits for that before it starts
 * the delay that ends in the kill. Each later round carries on from what the previous kill left,
 * so damage would not be hidden by a new file.
 */
#include "PersistenceTestSupport.h"

#include "core/persistence/PersistenceQueue.h"
#include "core/services/LogManager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

// A board in a child process keeps moving cards through the write queue until
// it is killed; the database must come through every kill whole.

namespace {

// Shared by both sides: the child stores this many cards and the parent expects as many after each
// kill. Recent moves may be lost, but no card may be.
constexpr int cardCount = 40;
const char* childDatabaseVariable = "BREVANT_CRASH_CHILD_DB";

}  // namespace

// Not a check of its own: the body of the child process the test below starts.
TEST(WriteQueueCrashChild, MovesCardsUntilKilled) {
    const QString path = qEnvironmentVariable(childDatabaseVariable);
    if (path.isEmpty()) GTEST_SKIP() << "runs only as the child of CrashSafetyTest";
    TestEnvironment env;
    LogManager::shared().setMinimumLogLevel(LogLevel::error);
    LogManager::shared().setFileLoggingEnabled(false);
    PersistenceManager manager(path);
    PersistenceQueue queue(&manager, nullptr);

    // The ids are fixed because a later child finds the cell of each stored row by looking them up
    // here; new ids in each process would not match.
    const QList<QUuid> columns{QUuid(QStringLiteral("{10000000-0000-0000-0000-000000000001}")),
                               QUuid(QStringLiteral("{10000000-0000-0000-0000-000000000002}")),
                               QUuid(QStringLiteral("{10000000-0000-0000-0000-000000000003}"))};
    const QList<QUuid> lanes{QUuid(QStringLiteral("{20000000-0000-0000-0000-000000000001}")),
                             QUuid(QStringLiteral("{20000000-0000-0000-0000-000000000002}"))};
    // The board in memory: each cell an ordered list of card ids.
    QMap<QPair<int, int>, QStringList> cells;
    const auto stored = manager.loadAllTaskPositions().value();
    if (stored.isEmpty()) {
        PersistenceOperation first;
        for (int i = 0; i < cardCount; ++i) {
            // Spreads the cards over all six cells, since 3 and 2 have no common factor. Card 7
            // goes to column 1 and lane 1, and 40 cards make four cells of seven and two of six.
            const int c = i % columns.size(), l = i % lanes.size();
            cells[{c, l}].append(QStringLiteral("card-%1").arg(i));
        }
        for (auto it = cells.begin(); it != cells.end(); ++it)
            for (int i = 0; i < it->size(); ++i)
                first.taskPositionUpdates.append(
                    {it->at(i), columns[it.key().first], qint64(i) * 1024, lanes[it.key().second]});
        queue.enqueue(first);
        // The full set must be stored before the ready line is printed, or an early kill could
        // leave fewer cards than the parent expects.
        queue.waitUntilIdle();
    } else {
        QList<PersistentTaskPosition> sorted = stored;
        // One sort by position over all cells is enough, because the loop below hands the cards
        // out to their cells in that order.
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
        for (const auto& p : sorted) cells[{int(columns.indexOf(p.columnId)), int(lanes.indexOf(*p.swimLaneId))}].append(p.id);
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush the parent could wait in vain for the
    // ready line.
    std::fflush(stdout);

    QRandomGenerator random{quint32(QCoreApplication::applicationPid())};
    const QList<QPair<int, int>> keys = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    while (true) {
        auto from = keys[random.bounded(int(keys.size()))];
        if (cells[from].isEmpty()) continue;
        const auto to = keys[random.bounded(int(keys.size()))];
        const QString card = cells[from].takeAt(random.bounded(int(cells[from].size())));
        // The card is taken out before the size is read, so this also works when both cells are
        // the same. A cell left with five cards offers six places, 0 to 5, the last being its end.
        cells[to].insert(random.bounded(int(cells[to].size()) + 1), card);
        // The touched cells are stored renumbered, as the board stores them.
        PersistenceOperation op;
        // Both cells go into one operation, since applying part of it could leave two cards of a
        // cell on one position, which the parent looks for. Positions are the index times 1024, so
        // the third card gets 2048.
        for (const auto& key : {from, to})
            for (int i = 0; i < cells[key].size(); ++i)
                op.taskPositionUpdates.append({cells[key][i], columns[key.first], qint64(i) * 1024, lanes[key.second]});
        // The wait below keeps the backlog near eight operations, so the loop cannot fill memory
        // faster than the queue writes.
        queue.enqueue(op);
        while (queue.pendingCount() > 8) QThread::usleep(200);
    }
}

TEST(CrashSafety, KilledWhileMovingCardsLeavesAWholeDatabase) {
    TestEnvironment env;
    const QString path = env.dataHome() + QStringLiteral("/Brevant/taskPositions.sqlite");
    QRandomGenerator random(20260315);
    for (int round = 0; round < 50; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childDatabaseVariable), path);
        child.setProcessEnvironment(environment);
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WriteQueueCrashChild.MovesCardsUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Output is collected because the word may arrive in pieces. If the child ends or stays
        // silent for 60 seconds, the loop stops and the assertion shows what was received.
        QByteArray out;
        while (!out.contains("ready") && child.waitForReadyRead(60000)) out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready")) << "round " << round << ": " << out.toStdString();
        // The upper bound is excluded, so the delay is 5 to 59 ms and the kills land at different
        // points of the writing.
        QThread::msleep(random.bounded(5, 60));
        child.kill();  // SIGKILL: no clean-up of any kind
        // The child must be gone before the file is opened, or the checks could run against a
        // database still being written.
        ASSERT_TRUE(child.waitForFinished(10000));

        RawDb raw(path);
        EXPECT_EQ(raw.column(QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"}) << "round " << round;
        // Together with the row count below, this tells a lost card from a doubled one: 39
        // distinct ids in 40 rows would mean both.
        EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(DISTINCT id) FROM taskPositions")), cardCount)
            << "round " << round;
        EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM taskPositions")), cardCount) << "round " << round;
        EXPECT_EQ(raw.integer(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM taskPositions "
                                             "GROUP BY columnId, swimLaneId, position HAVING COUNT(*) > 1)")),
                  0)
            << "round " << round;
        // The next round would start from the same damaged file, so going on would just repeat the
        // failure.
        if (HasFailure()) break;
    }
}
