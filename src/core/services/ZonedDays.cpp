#include "core/services/ZonedDays.h"

QDateTime zonedDateTime(QDate day, QTime time, const QTimeZone& zone) {
    QDateTime result(day, time, zone);
    if (result.isValid() || !day.isValid() || !time.isValid() || !zone.isValid()) return result;
    // In a gap: counted with the offset in force before the change. A day
    // before the wall time read as UTC is before the change and after the
    // one before it, whatever the zone's offset.
    const QDateTime asUtc(day, time, Qt::UTC);
    const int before = zone.offsetFromUtc(asUtc.addDays(-1));
    return asUtc.addSecs(-before).toTimeZone(zone);
}

QDateTime addCalendarDays(const QDateTime& start, qint64 days) {
    if (!start.isValid()) return {};
    return zonedDateTime(start.date().addDays(days), start.time(), start.timeZone());
}
