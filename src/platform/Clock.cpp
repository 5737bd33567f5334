/*
 * Keeps the shared clock in one atomic pointer, where null selects the system clock built on first
 * use.
 */
#include "platform/Clock.h"

#include <atomic>

namespace {
std::atomic<Clock*> installedClock{nullptr};
}

Clock& Clock::shared() {
    static SystemClock systemClock;
    Clock* clock = installedClock.load(std::memory_order_acquire);
    return clock ? *clock : systemClock;
}

Clock* Clock::setShared(Clock* clock) {
    return installedClock.exchange(clock, std::memory_order_acq_rel);
}
