#pragma once

#include <QObject>

#include <functional>

// Runs work after a delay on the thread of its context object (normally the
// main thread). Every delay in the app goes through `Scheduler::shared()` so
// tests can swap in a FakeClock and advance time without sleeping.
class Scheduler {
public:
    using TaskId = quint64;
    using Work = std::function<void()>;

    virtual ~Scheduler() = default;

    // Runs `work` once after `delayMs` (0 = on the next turn of the event
    // loop). With a context object, the work is dropped if the context is
    // destroyed first. Answers an id for cancel(); never 0.
    virtual TaskId schedule(qint64 delayMs, QObject* context, Work work) = 0;
    TaskId schedule(qint64 delayMs, Work work) { return schedule(delayMs, nullptr, std::move(work)); }

    // Drops work that has not run yet; unknown or finished ids are ignored.
    virtual void cancel(TaskId id) = 0;

    static Scheduler& shared();
    // Installs `scheduler` as the shared one (nullptr restores the timer-based
    // scheduler) and answers the one installed before. The caller keeps ownership.
    static Scheduler* setShared(Scheduler* scheduler);
};
