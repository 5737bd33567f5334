#pragma once

#include <QDateTime>

// The one place the app asks for the current time, so tests can pin it.
// `Clock::shared()` is the system clock unless a test installed another.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    qint64 nowMSecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }

    static Clock& shared();
    // Installs `clock` as the shared clock (nullptr restores the system clock)
    // and answers the one installed before. The caller keeps ownership.
    static Clock* setShared(Clock* clock);
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
