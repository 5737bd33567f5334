#pragma once

#include "platform/Scheduler.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <atomic>

// The real scheduler: one single-shot QTimer per piece of work, living in the
// thread of the context object (or of the scheduler's own anchor object, which
// belongs to the thread that created the scheduler: the main thread for the
// shared instance).
class TimerScheduler : public Scheduler {
public:
    TimerScheduler();
    ~TimerScheduler() override;

    TaskId schedule(qint64 delayMs, QObject* context, Work work) override;
    using Scheduler::schedule;
    void cancel(TaskId id) override;

    // Work scheduled but not yet run or cancelled.
    int pendingCount() const;

private:
    void start(TaskId id, qint64 delayMs, QPointer<QObject> owner, bool hasContext, Work work);
    void finished(TaskId id);

    QObject* m_anchor;
    std::atomic<TaskId> m_next{1};
    mutable QMutex m_mutex;
    QHash<TaskId, QPointer<QTimer>> m_timers;
};
