/*
 * Keeps the process-wide scheduler in one atomic pointer; while that is null, shared() answers a
 * timer-based one built on first use.
 */
#include "platform/Scheduler.h"

#include "platform/TimerScheduler.h"

#include <atomic>

namespace {
std::atomic<Scheduler*> installedScheduler{nullptr};
}

Scheduler& Scheduler::shared() {
    Scheduler* scheduler = installedScheduler.load(std::memory_order_acquire);
    if (scheduler) return *scheduler;
    static TimerScheduler timerScheduler;
    return timerScheduler;
}

Scheduler* Scheduler::setShared(Scheduler* scheduler) {
    return installedScheduler.exchange(scheduler, std::memory_order_acq_rel);
}
