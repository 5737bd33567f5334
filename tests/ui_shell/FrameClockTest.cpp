// The program's animation clock in real time: the time every animation reads
// is a frame deadline on a grid started with the move, a frame that overran
// is followed by the latest deadline passed rather than by a burst, and the
// clock leaves nothing armed once nothing moves. The checks are on values
// and order, never on how quickly a tick came.

#include "ui/card/CardMotion.h"
#include "ui/common/FrameClock.h"
#include "ui/common/Motion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Runs the event loop, as the program does, until `done` answers true after
// `signal` (at most five seconds); answers `done()`.
template <typename Sender, typename Signal>
bool runFrameLoopUntil(const Sender* sender, Signal signal, const std::function<bool()>& done) {
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

bool runUntilClockStops(FrameClock& clock) {
    return runFrameLoopUntil(&clock, &QAnimationDriver::stopped, [&] { return !clock.isRunning(); });
}

struct FrameTick {
    qint64 elapsed;  // the clock's time at the tick
    qint64 wallNs;   // when the tick ran
    int animationTime = -1;
};

// Ticks in order, each a whole frame or more after the one before, none
// ahead of its deadline on the grid started no earlier than `startNs`.
void expectTicksOnTheGrid(const std::vector<FrameTick>& ticks, qint64 startNs) {
    qint64 previous = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tick " << i << " at " << ticks[i].elapsed << " ms");
        EXPECT_EQ(ticks[i].elapsed % FrameClock::periodMs, 0);
        EXPECT_GE(ticks[i].elapsed, previous + FrameClock::periodMs);
        EXPECT_GE(ticks[i].wallNs - startNs, ticks[i].elapsed * 1000 * 1000);
        previous = ticks[i].elapsed;
    }
}

}  // namespace

TEST(FrameClockTest, AnimationsReadTheDeadlineAndAFrameThatOverranIsFollowedByTheLatestOneNotABurst) {
    FrameClock clock;
    ASSERT_TRUE(runUntilClockStops(clock));
    QElapsedTimer wall;
    wall.start();
    std::vector<FrameTick> ticks;
    QObject::connect(&clock, &FrameClock::ticked, [&] { ticks.push_back({clock.elapsed(), wall.nsecsElapsed()}); });

    QVariantAnimation animation;
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    // Long enough for the ticks before and after the overrun however late a busy machine wakes the loop.
    animation.setDuration(1000);
    constexpr std::size_t overrunTick = 3;
    QObject::connect(&animation, &QVariantAnimation::valueChanged, [&] {
        if (ticks.empty() || ticks.back().animationTime >= 0)
            return;
        ticks.back().animationTime = animation.currentTime();
        // This frame's work takes more than two frames.
        if (ticks.size() == overrunTick)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    });
    const qint64 startNs = wall.nsecsElapsed();
    animation.start();
    ASSERT_TRUE(runFrameLoopUntil(&animation, &QAbstractAnimation::finished,
                                  [&] { return animation.state() == QAbstractAnimation::Stopped; }));

    ASSERT_GT(ticks.size(), overrunTick);
    expectTicksOnTheGrid(ticks, startNs);
    for (const FrameTick& tick : ticks) {
        if (tick.animationTime < 0)
            continue;
        EXPECT_EQ(tick.animationTime, std::min<qint64>(tick.elapsed, animation.duration()))
            << "the animation's time at the tick of " << tick.elapsed << " ms";
    }
    // The work ran past two more deadlines: the next tick moves the
    // animations by all the frames it missed, at once.
    EXPECT_GE(ticks[overrunTick].elapsed - ticks[overrunTick - 1].elapsed, 2 * FrameClock::periodMs);
}

// A move starts the clock with its command, on a grid of its own; when
// nothing moves any more the clock stops, armed for nothing, and the next
// move starts it again the same way.
TEST(FrameClockTest, StopsWhenNothingMovesAndEachMoveStartsAFreshGridWithItsCommand) {
    FrameClock clock;
    const MotionCurve curve = MotionCurve::easeInOut(160);
    MotionValue value(0.0, curve);
    // What the first motion value sets going to learn how to start the
    // clock at once runs, and whatever moved before has ended.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(runUntilClockStops(clock));
    QElapsedTimer wall;
    wall.start();
    std::vector<FrameTick> ticks;
    QObject::connect(&clock, &FrameClock::ticked, [&] { ticks.push_back({clock.elapsed(), wall.nsecsElapsed()}); });
    struct Shown {
        qint64 elapsed;
        double value;
    };
    std::vector<Shown> shown;
    QObject::connect(&value, &MotionValue::valueChanged, [&](double v) {
        if (!ticks.empty())
            shown.push_back({ticks.back().elapsed, v});
    });

    for (const double target : {100.0, 0.0}) {
        SCOPED_TRACE(testing::Message() << "the move to " << target);
        ticks.clear();
        shown.clear();
        const double from = value.value();
        const qint64 commandNs = wall.nsecsElapsed();
        value.animateTo(target);
        EXPECT_TRUE(clock.isRunning());
        EXPECT_TRUE(clock.isArmed());
        EXPECT_EQ(clock.elapsed(), 0);
        ASSERT_TRUE(runFrameLoopUntil(&value, &MotionValue::finished, [&] { return !value.isMoving(); }));
        EXPECT_EQ(value.value(), target);

        ASSERT_FALSE(ticks.empty());
        expectTicksOnTheGrid(ticks, commandNs);
        // The first frame, painted with the command, shows the move a
        // frame on; each tick a frame of the grid later.
        ASSERT_FALSE(shown.empty());
        for (const Shown& s : shown)
            EXPECT_DOUBLE_EQ(s.value, from + (target - from) * curve.progress(double(FrameClock::periodMs + s.elapsed)))
                << "at the tick of " << s.elapsed << " ms";

        ASSERT_TRUE(runUntilClockStops(clock));
        EXPECT_FALSE(clock.isArmed());
        EXPECT_EQ(clock.elapsed(), 0);
        // Idle, nothing wakes the clock.
        const std::size_t ticked = ticks.size();
        QTest::qWait(4 * FrameClock::periodMs);
        EXPECT_EQ(ticks.size(), ticked);
        EXPECT_FALSE(clock.isRunning());
    }
}

// Work that would make a frame late asks how long is left before it is due:
// never more than a frame, none once a deadline has passed untaken, and no
// answer while nothing moves.
TEST(FrameClockTest, TellsHowLongIsLeftUntilTheNextFrameIsDue) {
    FrameClock clock;
    EXPECT_EQ(FrameClock::current(), &clock);
    MotionValue value(0.0, MotionCurve::easeInOut(1000));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(runUntilClockStops(clock));
    EXPECT_EQ(clock.msToNextFrame(), -1.0);

    value.animateTo(1.0);
    ASSERT_TRUE(clock.isRunning());
    const double atStart = clock.msToNextFrame();
    EXPECT_GT(atStart, 0.0);
    EXPECT_LE(atStart, double(FrameClock::periodMs));
    std::vector<double> atTicks;
    QObject::connect(&clock, &FrameClock::ticked, [&] { atTicks.push_back(clock.msToNextFrame()); });
    ASSERT_TRUE(runFrameLoopUntil(&clock, &FrameClock::ticked, [&] { return atTicks.size() >= 3; }));
    for (const double left : atTicks) {
        EXPECT_GE(left, 0.0);
        EXPECT_LE(left, double(FrameClock::periodMs));
    }
    // The loop held past a deadline: that frame is due now.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * FrameClock::periodMs + 8));
    EXPECT_EQ(clock.msToNextFrame(), 0.0);

    value.jumpTo(1.0);
    ASSERT_TRUE(runUntilClockStops(clock));
    EXPECT_EQ(clock.msToNextFrame(), -1.0);
}

// A card's look starts to move in the paint of its first frame, and the
// clock starts there and then: its frames count from that frame, not from a
// later turn of the event loop. The card's level at each tick is the
// curve's a frame on, as for any move.
TEST(FrameClockTest, ACardsLookStartsTheClockInThePaintOfItsFirstFrame) {
    FrameClock clock;
    // The program's moving values are made before a card is painted.
    MotionValue learnsTheClock;
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(runUntilClockStops(clock));

    CardMotion motion;
    const QString id = QStringLiteral("card");
    constexpr auto channel = CardMotion::Channel::selection;
    const MotionCurve& curve = CardMotion::curve(channel);
    motion.level(id, channel, false);
    struct Shown {
        qint64 elapsed;
        double level;
    };
    std::vector<Shown> shown;

    for (const bool on : {true, false}) {
        SCOPED_TRACE(testing::Message() << "turned " << (on ? "on" : "off"));
        shown.clear();
        QObject::disconnect(&motion, &CardMotion::frameRequested, nullptr, nullptr);
        QObject::connect(&motion, &CardMotion::frameRequested, &motion, [&, on](const QString& taskId) {
            if (taskId == id && clock.isRunning())
                shown.push_back({clock.elapsed(), motion.shownLevel(id, channel, on)});
        });
        motion.level(id, channel, on);
        // Before the event loop has turned.
        EXPECT_TRUE(clock.isRunning());
        EXPECT_TRUE(clock.isArmed());
        EXPECT_EQ(clock.elapsed(), 0);
        ASSERT_TRUE(runFrameLoopUntil(&motion, &CardMotion::frameRequested, [&] { return motion.isSettled(); }));

        ASSERT_GE(shown.size(), 2u);
        for (const Shown& s : shown) {
            const double progress = curve.progress(double(FrameClock::periodMs + s.elapsed));
            EXPECT_DOUBLE_EQ(s.level, on ? progress : 1.0 - progress) << "at the tick of " << s.elapsed << " ms";
        }
        ASSERT_TRUE(runUntilClockStops(clock));
    }
}
