/*
 * Keeps a current time through a chain of one-shot tasks: each tick reads the clock, emits the
 * value and books the next.
 */
#include "core/app/TimeManager.h"

#include "platform/Clock.h"

TimeManager::TimeManager(double updateInterval, QObject* parent)
    : QObject(parent), m_currentTime(Clock::shared().now()), m_intervalMs(qMax<qint64>(1, qint64(updateInterval * 1000))) {
    scheduleTick();
}

TimeManager::~TimeManager() {
    if (m_timer) Scheduler::shared().cancel(m_timer);
}

void TimeManager::scheduleTick() {
    // The context object drops a pending tick once the manager is gone.
    m_timer = Scheduler::shared().schedule(m_intervalMs, this, [this] { tick(); });
}

void TimeManager::tick() {
    m_timer = 0;
    m_currentTime = Clock::shared().now();
    emit currentTimeChanged(m_currentTime);
    scheduleTick();
}
