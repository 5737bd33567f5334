#pragma once

#include "platform/Scheduler.h"

#include <QDateTime>
#include <QObject>

// The minute clock: `currentTime` is refreshed every `updateInterval` seconds
// so that due-date and age texts are redrawn once a minute. Ticks go through
// the shared scheduler (a fake clock in tests); each tick reads the time anew
// rather than adding the interval. The first tick comes one interval after
// creation; destroying the manager stops the ticks.
class TimeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime currentTime READ currentTime NOTIFY currentTimeChanged)
public:
    explicit TimeManager(double updateInterval = 60.0, QObject* parent = nullptr);
    ~TimeManager() override;

    QDateTime currentTime() const { return m_currentTime; }
    double updateInterval() const { return m_intervalMs / 1000.0; }

signals:
    void currentTimeChanged(const QDateTime& time);

private:
    void scheduleTick();
    void tick();

    QDateTime m_currentTime;
    qint64 m_intervalMs;
    Scheduler::TaskId m_timer = 0;
};
