/*
 * Runs each piece of work after a delay through a single-shot QTimer created in the thread of its
 * context, or of m_anchor when it has none. schedule() enters the id in m_timers and calls
 * start(), directly or queued to that thread; the timeout or cancel() takes the id out again.
 * m_mutex guards the map, since calls can come from different threads.
 */
#include "platform/TimerScheduler.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <limits>

TimerScheduler::TimerScheduler() : m_anchor(new QObject) {
    // Work without a context runs on the main thread, whoever made the scheduler.
    if (auto* app = QCoreApplication::instance()) m_anchor->moveToThread(app->thread());
}

TimerScheduler::~TimerScheduler() {
    QList<QPointer<QTimer>> timers;
    {
        QMutexLocker lock(&m_mutex);
        // The timers are destroyed outside the lock, because their destroyed signal can call
        // finished(), which takes the same mutex.
        timers = m_timers.values();
        m_timers.clear();
    }
    for (const QPointer<QTimer>& timer : timers) {
        if (timer && timer->thread() == QThread::currentThread()) delete timer.data();
        else if (timer) timer->deleteLater();
    }
    if (m_anchor->thread() == QThread::currentThread()) delete m_anchor;
    else m_anchor->deleteLater();
}

Scheduler::TaskId TimerScheduler::schedule(qint64 delayMs, QObject* context, Work work) {
    const TaskId id = m_next.fetch_add(1);
    QPointer<QObject> owner(context ? context : m_anchor);
    {
        QMutexLocker lock(&m_mutex);
        // The null entry stands for work whose timer does not exist yet, so cancel() and
        // pendingCount() know the id before start() runs.
        m_timers.insert(id, nullptr);
    }
    if (owner->thread() == QThread::currentThread()) {
        start(id, delayMs, owner, context != nullptr, std::move(work));
    } else {
        // A timer must be created in its owner's thread.
        QMetaObject::invokeMethod(
            owner.data(),
            [this, id, delayMs, owner, hasContext = context != nullptr, work = std::move(work)]() mutable {
                start(id, delayMs, owner, hasContext, std::move(work));
            },
            Qt::QueuedConnection);
    }
    return id;
}

void TimerScheduler::start(TaskId id, qint64 delayMs, QPointer<QObject> owner, bool hasContext, Work work) {
    if (!owner) return finished(id);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_timers.contains(id)) return;  // cancelled before it could start
    }
    auto* timer = new QTimer(owner.data());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, work = std::move(work)] {
        {
            QMutexLocker lock(&m_mutex);
            // cancel() from another thread removes the id at once but stops the timer later, so a
            // timeout in between must do nothing.
            if (!m_timers.contains(id)) return;
            m_timers.remove(id);
        }
        timer->deleteLater();
        // Called with the mutex released, so the work may itself schedule or cancel.
        work();
    });
    if (hasContext) {
        // The timer dies with its context; forget it so pendingCount stays true.
        QObject::connect(timer, &QObject::destroyed, m_anchor, [this, id] { finished(id); },
                         Qt::DirectConnection);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_timers[id] = timer;
    }
    // QTimer takes an int of milliseconds: -5 becomes 0, and 3000000000 becomes 2147483647.
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
}

void TimerScheduler::finished(TaskId id) {
    QMutexLocker lock(&m_mutex);
    m_timers.remove(id);
}

void TimerScheduler::cancel(TaskId id) {
    QPointer<QTimer> timer;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_timers.find(id);
        if (it == m_timers.end()) return;
        timer = it.value();
        m_timers.erase(it);
    }
    // The timer does not exist yet or is already destroyed; with the id erased, a start() still
    // queued returns without creating one.
    if (!timer) return;
    if (timer->thread() == QThread::currentThread()) {
        timer->stop();
        timer->deleteLater();
    } else {
        QMetaObject::invokeMethod(timer.data(), [timer] {
            if (timer) { timer->stop(); timer->deleteLater(); }
        }, Qt::QueuedConnection);
    }
}

int TimerScheduler::pendingCount() const {
    QMutexLocker lock(&m_mutex);
    return int(m_timers.size());
}
