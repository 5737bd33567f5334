/*
 * Checks delayed work on a fake clock moved by hand and on real timers. With FakeClock, work runs
 * inside advance or runAll, so order and due times can be checked exactly; install also makes it
 * the shared clock and scheduler while it lives. TimerScheduler needs a running event loop, so its
 * tests start one which the scheduled work itself quits, with a five-second timer as fallback.
 */
#include "support/TestEnvironment.h"
#include "support/FakeClock.h"
#include "platform/TimerScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

TEST(FakeClock, RunsDueWorkInTimeOrderWithClockAtEachDueTime) {
    FakeClock clock;
    const QDateTime start = clock.now();
    std::vector<std::pair<QString, qint64>> ran;  // label, ms since start when it ran
    auto record = [&](const QString& label) {
        // The label is captured by value because the parameter is gone by the time the work runs.
        return [&, label] { ran.emplace_back(label, start.msecsTo(clock.now())); };
    };
    clock.schedule(300, record("c"));
    clock.schedule(100, record("a"));
    clock.schedule(200, record("b1"));
    clock.schedule(200, record("b2"));  // same moment: order of scheduling
    clock.schedule(1000, record("late"));

    clock.advance(99);
    EXPECT_TRUE(ran.empty());
    clock.advance(201);  // now at 300
    const std::vector<std::pair<QString, qint64>> expected{{"a", 100}, {"b1", 200}, {"b2", 200}, {"c", 300}};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(start.msecsTo(clock.now()), 300);
    EXPECT_EQ(clock.pendingCount(), 1);
    // The work due at 1000 is left, seen from 300.
    EXPECT_EQ(clock.nextDueIn(), 700);
}

TEST(FakeClock, WorkScheduledByDueWorkRunsInTheSameAdvanceWhenItFallsDue) {
    FakeClock clock;
    QStringList ran;
    clock.schedule(100, [&] {
        ran << "first";
        clock.schedule(50, [&] { ran << "chained"; });   // due at 150
        clock.schedule(500, [&] { ran << "too late"; }); // due at 600
    });
    clock.schedule(120, [&] { ran << "second"; });
    // The chained work is due at 150, counted from the moment its parent ran and not from the end
    // of the advance, so it follows "second" at 120.
    clock.advance(200);
    EXPECT_EQ(ran, QStringList({"first", "second", "chained"}));
    EXPECT_EQ(clock.runAll(), 1);
    EXPECT_EQ(ran.last(), "too late");
}

TEST(FakeClock, CancelledWorkAndWorkOfDeadContextsNeverRun) {
    FakeClock clock;
    int runs = 0;
    const auto id = clock.schedule(10, [&] { ++runs; });
    auto context = std::make_unique<QObject>();
    clock.schedule(10, context.get(), [&] { ++runs; });
    QObject alive;
    // Adding 100 instead of 1 lets the total tell which work ran.
    clock.schedule(10, &alive, [&] { runs += 100; });
    clock.cancel(id);
    clock.cancel(9999);  // unknown ids are ignored
    context.reset();
    clock.advance(10);
    EXPECT_EQ(runs, 100);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(FakeClock, InstallReplacesSharedClockAndSchedulerUntilDestroyed) {
    const QDateTime before = Clock::shared().now();
    {
        FakeClock clock(QDateTime(QDate(2020, 5, 6), QTime(7, 8), Qt::UTC));
        clock.install();
        EXPECT_EQ(Clock::shared().now(), QDateTime(QDate(2020, 5, 6), QTime(7, 8), Qt::UTC));
        bool ran = false;
        Scheduler::shared().schedule(5000, [&] { ran = true; });
        clock.advance(5000);
        EXPECT_TRUE(ran);
        EXPECT_EQ(Clock::shared().now(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 5), Qt::UTC));
    }
    // The fake time lies in 2020, so this fails if the fake clock is still installed.
    EXPECT_GE(Clock::shared().now(), before);
    EXPECT_NE(dynamic_cast<TimerScheduler*>(&Scheduler::shared()), nullptr);
}

// The real scheduler is exercised with short delays only, to prove the timers
// are wired; ordering and timing rules are covered with the fake clock above.
TEST(TimerScheduler, RunsWorkInDelayOrderAndHonoursCancelAndContext) {
    TimerScheduler scheduler;
    QStringList ran;
    QEventLoop loop;
    scheduler.schedule(30, [&] { ran << "30"; });
    scheduler.schedule(0, [&] { ran << "0"; });
    const auto cancelled = scheduler.schedule(10, [&] { ran << "cancelled"; });
    auto context = std::make_unique<QObject>();
    scheduler.schedule(10, context.get(), [&] { ran << "dead context"; });
    // Due after all the other work, so whatever wrongly survived has had its chance to run by
    // then.
    scheduler.schedule(40, &loop, [&] { loop.quit(); });
    scheduler.cancel(cancelled);
    context.reset();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // guard against a hang
    loop.exec();
    EXPECT_EQ(ran, QStringList({"0", "30"}));
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(TimerScheduler, WorkScheduledFromAnotherThreadRunsOnTheMainThread) {
    TimerScheduler scheduler;
    QEventLoop loop;
    QThread* ranOn = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The worker runs no event loop, so a timer living on its thread would never fire.
        scheduler.schedule(0, [&] {
            ranOn = QThread::currentThread();
            loop.quit();
        });
    }));
    worker->start();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // A QThread must not be destroyed while it is still running.
    worker->wait();
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}
