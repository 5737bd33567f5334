/*
 * Turns a reminder's due components into a moment and back. The way back gives local components
 * without a zone, so a zone does not survive a round trip.
 */
#include "core/sources/reminders/Reminder.h"

#include <QHash>
#include <QTimeZone>

std::optional<QDateTime> Reminder::DueComponents::date() const {
    if (!hasCalendar) return std::nullopt;
    const QDate day_(year, month, day);
    if (!day_.isValid()) return std::nullopt;
    // Missing parts count as 0, so a whole-day date becomes midnight.
    const QTime time(hour.value_or(0), minute.value_or(0), second.value_or(0));
    if (!time.isValid()) return std::nullopt;
    if (timeZoneId) {
        // A load dates thousands of reminders in a handful of zones; each
        // thread keeps the zones it made.
        thread_local QHash<QByteArray, QTimeZone> zones;
        auto known = zones.constFind(*timeZoneId);
        if (known == zones.constEnd()) {
            // Bounds the cache: with 65 zones held, the next new one empties it first.
            if (zones.size() > 64) zones.clear();
            known = zones.insert(*timeZoneId, QTimeZone(*timeZoneId));
        }
        // An id Qt does not know is cached as invalid and read in the local zone.
        if (known->isValid()) return QDateTime(day_, time, *known);
    }
    return QDateTime(day_, time, Qt::LocalTime);
}

Reminder::DueComponents Reminder::DueComponents::fromDate(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    DueComponents components;
    components.year = local.date().year();
    components.month = local.date().month();
    components.day = local.date().day();
    components.hour = local.time().hour();
    components.minute = local.time().minute();
    return components;
}
