#pragma once

#include <QAnimationDriver>
#include <QBasicTimer>

class QSocketNotifier;

// The program's animation clock: while anything animates it ticks on a
// steady grid of frame deadlines, one every periodMs from the moment it
// starts, and every animation reads the time of the frame's deadline, not
// the moment the tick happened to run. A tick that wakes a little late
// thus still moves everything by exactly one frame, and a frame whose work
// overran is followed at once by the latest deadline passed (the time jumps
// by whole frames), never by a burst of catch-up ticks. While nothing
// animates no timer is armed, so the idle program is not woken.
//
// The deadlines are kept by a timerfd with absolute expiries: its wake-up
// is not rounded to whole milliseconds as the event loop's timers are, and
// the thread's timer slack does not apply to it.
//
// It is the thread's clock while it lives.
class FrameClock : public QAnimationDriver {
    Q_OBJECT
public:
    // The cadence the motions are tuned to.
    static constexpr int periodMs = 16;

    explicit FrameClock(QObject* parent = nullptr);
    ~FrameClock() override;

    // The thread's clock while one lives; none before, or without a timerfd.
    static FrameClock* current();

    // The deadline of the current frame, in ms since the clock started.
    qint64 elapsed() const override;
    // While it runs, the ms left until the next frame is due: 0 once a
    // deadline has passed that has not been ticked yet; -1 while stopped.
    double msToNextFrame() const;
    // Whether a wake-up is set; only while the clock runs.
    bool isArmed() const;

signals:
    // A frame begins: the animations advance to elapsed() next.
    void ticked();

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void tick();
    void disarm();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    // Only when the timerfd refuses a grid.
    QBasicTimer m_fallback;
    // Deadlines passed since the clock started.
    qint64 m_frames = 0;
    // CLOCK_MONOTONIC at the start of the grid.
    qint64 m_startNs = 0;
};
