#pragma once

#include <QAnimationDriver>

#include <functional>

// Qt's animation clock, standing still until a test or benchmark moves it:
// while one is alive every QVariantAnimation and QPropertyAnimation of the
// process (and every motion built on them) advances only by step(), frame
// by frame, so the middle of a move can be looked at.
class SteppedAnimationClock : public QAnimationDriver {
public:
    SteppedAnimationClock();
    ~SteppedAnimationClock() override;

    // Time since Qt's animation timer started this clock.
    qint64 elapsed() const override { return isRunning() ? m_elapsed - m_startedAt : 0; }
    // Moves the clock by `ms` and runs one frame of every running animation,
    // then lets the resulting paint and layout events run.
    void step(int ms = 16);
    // Steps until `done` answers true or `maxMs` have passed; answers `done()`.
    bool stepUntil(const std::function<bool()>& done, int maxMs = 5000, int frameMs = 16);

protected:
    void start() override;

private:
    qint64 m_elapsed = 0;
    qint64 m_startedAt = 0;
};
