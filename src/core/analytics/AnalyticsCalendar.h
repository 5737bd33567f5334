#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

class Clock;

// The calendar the analysers count in: the time zone that decides hours and
// days, the locale that names months and weekdays, the first day of the week,
// and the clock that says what "now" is. current() is the user's own; tests
// pin all four.
struct AnalyticsCalendar {
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QLocale locale = QLocale::system();
    Qt::DayOfWeek firstDayOfWeek = QLocale::system().firstDayOfWeek();
    // Not owned; nullptr means the shared clock.
    const Clock* clock = nullptr;

    static AnalyticsCalendar current() { return {}; }
    // A calendar for the given locale: its first weekday, the given zone.
    static AnalyticsCalendar forLocale(const QLocale& locale, const QTimeZone& zone, const Clock* clock = nullptr);

    QDateTime now() const;
    QDateTime local(const QDateTime& moment) const { return moment.toTimeZone(timeZone); }
    // The first day of the week that holds `date`.
    QDate startOfWeek(const QDate& date) const;
};
