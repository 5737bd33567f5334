/*
 * Builds a calendar for a locale and answers the current time and week starts from it.
 */
#include "core/analytics/AnalyticsCalendar.h"

#include "platform/Clock.h"

AnalyticsCalendar AnalyticsCalendar::forLocale(const QLocale& locale, const QTimeZone& zone, const Clock* clock) {
    AnalyticsCalendar calendar;
    calendar.timeZone = zone;
    calendar.locale = locale;
    calendar.firstDayOfWeek = locale.firstDayOfWeek();
    calendar.clock = clock;
    return calendar;
}

QDateTime AnalyticsCalendar::now() const { return (clock ? *clock : Clock::shared()).now(); }

QDate AnalyticsCalendar::startOfWeek(const QDate& date) const {
    // Adding 7 keeps the remainder from going negative: Wednesday (3) with weeks from Sunday (7)
    // gives 3 days back.
    const int back = (date.dayOfWeek() - int(firstDayOfWeek) + 7) % 7;
    return date.addDays(-back);
}
