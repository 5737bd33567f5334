/*
 * Converts between QDateTime and seconds from the reference epoch by shifting Unix time by
 * unixOffsetSeconds; both decoding functions go through one range check.
 */
#include "core/persistence/ReferenceDate.h"

#include <cmath>

double ReferenceDate::secondsSinceReference(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(unixOffsetSeconds);
}

std::optional<QDateTime> ReferenceDate::checkedDateFromReferenceSeconds(double seconds) {
    // Rounds to the nearest millisecond, since the cast below would truncate; 0.0 seconds becomes
    // 978307200000.
    const double ms = std::round((seconds + double(unixOffsetSeconds)) * 1000.0);
    // Beyond what 64-bit milliseconds hold (or not a number) there is no date.
    constexpr double limit = 9223372036854775808.0;  // 2^63
    // Must precede the cast: converting an out-of-range double to qint64 is undefined. -2^63 fits,
    // 2^63 does not.
    if (!std::isfinite(ms) || ms < -limit || ms >= limit) return std::nullopt;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
    if (!date.isValid()) return std::nullopt;
    return date;
}

QDateTime ReferenceDate::dateFromReferenceSeconds(double seconds) {
    return checkedDateFromReferenceSeconds(seconds).value_or(QDateTime());
}

double ReferenceDate::now() { return secondsSinceReference(QDateTime::currentDateTimeUtc()); }
