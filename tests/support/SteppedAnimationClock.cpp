#include "support/SteppedAnimationClock.h"

#include <QCoreApplication>

SteppedAnimationClock::SteppedAnimationClock() { install(); }

SteppedAnimationClock::~SteppedAnimationClock() { uninstall(); }

void SteppedAnimationClock::start() {
    m_startedAt = m_elapsed;
    QAnimationDriver::start();
}

void SteppedAnimationClock::step(int ms) {
    // Animations started since the last step join Qt's timer on a queued
    // call: let it run first, so this step moves them too.
    QCoreApplication::processEvents();
    m_elapsed += ms;
    advance();
    QCoreApplication::processEvents();
}

bool SteppedAnimationClock::stepUntil(const std::function<bool()>& done, int maxMs, int frameMs) {
    for (int spent = 0; !done() && spent < maxMs; spent += frameMs)
        step(frameMs);
    return done();
}
