#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

// Calendar days in a time zone, worked out on the wall clock: the day moves,
// the clock time stays, and the zone then says which instant that is. Qt 6.4's
// QDateTime::addDays keeps the offset from before a clock change when it
// lands in the hour the change skips, an hour late; these never do.

// `time` on `day` as the zone's clocks show it. A time the zone skips (the
// hour a spring-forward change jumps over) lands as far past the change as it
// was into the gap, as a clock set forward would show it: 02:30 becomes 03:30.
QDateTime zonedDateTime(QDate day, QTime time, const QTimeZone& zone);

// The same clock time `days` calendar days later (earlier when negative), in
// the zone `start` is shown in (the system's for local time); invalid when
// the day cannot be formed.
QDateTime addCalendarDays(const QDateTime& start, qint64 days);
