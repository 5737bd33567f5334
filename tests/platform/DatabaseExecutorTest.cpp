/*
 * Exercises DatabaseExecutor's contract: work runs one piece at a time on a single worker thread,
 * in the order it was queued. async() hands back a QFuture, sync() waits for the answer, and both
 * carry exceptions to whoever asks. The lambdas write to plain local containers without a lock, so
 * a test first waits on the futures or a later sync() and only then reads them. The last tests
 * cover shutdown, asked for from outside, from the worker itself and by the destructor.
 */
#include "support/TestEnvironment.h"
#include "platform/DatabaseExecutor.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(DatabaseExecutor, AsyncWorkRunsInFifoOrderOnOneWorkerThread) {
    DatabaseExecutor executor;
    std::vector<int> order;  // touched only on the worker
    std::vector<QFuture<int>> futures;
    std::atomic<int> wrongThread{0};
    for (int i = 0; i < 200; ++i) {
        futures.push_back(executor.async([&, i] {
            if (!executor.isCurrentThread()) ++wrongThread;
            order.push_back(i);
            return i * 2;
        }));
    }
    // Waiting for all the results comes before reading order: the vector has no lock, and the last
    // future finishes only after the worker's last push_back.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(futures[i].result(), i * 2);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(wrongThread.load(), 0);
    EXPECT_FALSE(executor.isCurrentThread());
}

TEST(DatabaseExecutor, FifoHoldsForWorkQueuedFromSeveralThreads) {
    DatabaseExecutor executor;
    // Each producer's own items must keep their relative order.
    std::vector<std::pair<int, int>> seen;
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < 100; ++i) executor.async([&, p, i] { seen.emplace_back(p, i); });
        });
    }
    for (auto& t : producers) t.join();
    // The producers are joined, so their 400 items are already queued; this empty sync() lands
    // behind them and returns once seen is complete.
    executor.sync([] {});
    ASSERT_EQ(seen.size(), 400u);
    int last[4] = {-1, -1, -1, -1};
    for (auto [p, i] : seen) {
        // Items of different producers may interleave freely; only the numbers of one producer
        // must rise, starting above -1.
        EXPECT_GT(i, last[p]);
        last[p] = i;
    }
}

TEST(DatabaseExecutor, SyncFromInsideRunsInlineWithoutDeadlock) {
    DatabaseExecutor executor;
    std::vector<QString> steps;
    // The innermost call gives 20, the middle one 21, and the outer one doubles that to 42. An
    // inner sync() that queued its work would wait for the very thread it blocks.
    const int result = executor.sync([&] {
        steps.push_back("outer start");
        const int inner = executor.sync([&] {
            steps.push_back("inner");
            // Nested twice: still inline.
            return executor.sync([&] { return 20; }) + 1;
        });
        steps.push_back("outer end");
        return inner * 2;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(steps, (std::vector<QString>{"outer start", "inner", "outer end"}));

    // Inline sync from async work too, with work queued behind it.
    QFuture<int> a = executor.async([&] { return executor.sync([] { return 7; }); });
    QFuture<int> b = executor.async([] { return 8; });
    EXPECT_EQ(a.result(), 7);
    EXPECT_EQ(b.result(), 8);
}

TEST(DatabaseExecutor, SyncFromOutsideWaitsForEarlierWork) {
    DatabaseExecutor executor;
    std::atomic<bool> earlierDone{false};
    executor.async([&] {
        QThread::msleep(20);
        earlierDone = true;
    });
    // The 20 ms sleep makes a sync() that overtakes the queue read false here.
    EXPECT_TRUE(executor.sync([&] { return earlierDone.load(); }));
}

TEST(DatabaseExecutor, ExceptionsTravelToTheCaller) {
    DatabaseExecutor executor;
    QFuture<int> failing = executor.async([]() -> int { throw std::runtime_error("disk full"); });
    EXPECT_THROW(failing.result(), std::runtime_error);
    EXPECT_THROW(executor.sync([] { throw std::runtime_error("x"); }), std::runtime_error);
    // The queue keeps working after a failure.
    EXPECT_EQ(executor.sync([] { return 3; }), 3);
}

TEST(DatabaseExecutor, ShutdownDrainsQueuedWorkThenRefusesMore) {
    std::atomic<int> ran{0};
    auto executor = std::make_unique<DatabaseExecutor>("test");
    for (int i = 0; i < 50; ++i) {
        executor->async([&] {
            QThread::usleep(200);
            ++ran;
        });
    }
    executor->shutdown();
    EXPECT_EQ(ran.load(), 50);
    EXPECT_TRUE(executor->isShutDown());

    QFuture<int> late = executor->async([] { return 1; });
    EXPECT_THROW(late.result(), ExecutorStoppedError);
    EXPECT_THROW(executor->sync([] { return 1; }), ExecutorStoppedError);
    executor->shutdown();  // twice is harmless
    executor.reset();
}

TEST(DatabaseExecutor, ShutdownFromInsideClosesTheQueueWithoutHanging) {
    DatabaseExecutor executor;
    std::atomic<bool> afterRan{false};
    executor.async([&] { executor.shutdown(); });
    // Queued before the close took effect or refused: either way nothing hangs.
    QFuture<void> after = executor.async([&] { afterRan = true; });
    executor.shutdown();
    // A refused future counts as finished too, and isFinished() does not rethrow its exception as
    // result() would.
    EXPECT_TRUE(after.isFinished());
}

TEST(DatabaseExecutor, DestructorDrainsPendingWork) {
    // Declared outside the block so that it outlives the executor, whose destructor still runs
    // lambdas that refer to it.
    std::atomic<int> ran{0};
    {
        DatabaseExecutor executor;
        for (int i = 0; i < 20; ++i) executor.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 20);
}
