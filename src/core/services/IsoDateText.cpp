/*
 * Writes a date and time as ISO 8601 text with whole seconds, dropping milliseconds. UTC moments
 * are worked out by plain arithmetic from the millisecond count, while others take their parts
 * from Qt and end in an offset or, for local time, in nothing. Both paths fill a stack buffer
 * through a pointer that moves on with each part. An invalid date, or a year that does not fit
 * four digits, gives a null string.
 */
#include "core/services/IsoDateText.h"

#include <cstdlib>

namespace {
// Fills from the right with leading zeros and moves the caller's pointer on. `value` must not be
// negative, and digits beyond `width` are lost.
void putDigits(char16_t*& out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += width;
}

// The proleptic Gregorian date of a day counted from 1970-01-01, with the
// year numbered astronomically (0 is the year before 1).
void civilFromDays(qint64 days, qint64& year, int& month, int& day) {
    // Counts from 0000-03-01 instead, so a leap day comes last in its year.
    days += 719468;
    // Rounds down for negative days too: -1 gives era -1 and day 146096 of it, not a negative day.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing: the era's last day, 146096, becomes 145999 and
    // gives year 399, not 400.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March: day 31 gives month 1, and so April 1.
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

QString textOf(const char16_t* buffer, const char16_t* end) {
    return QString(reinterpret_cast<const QChar*>(buffer), end - buffer);
}

// A UTC moment straight from its milliseconds: the dates a load reads are
// all UTC, and the calendar's conversions cost more than the digits.
QString utcText(qint64 msecs) {
    constexpr qint64 msecsPerDay = 86400000;
    qint64 days = msecs / msecsPerDay;
    qint64 msecsOfDay = msecs % msecsPerDay;
    // One millisecond before 1970 becomes day -1 at 23:59:59.
    if (msecsOfDay < 0) {
        --days;
        msecsOfDay += msecsPerDay;
    }
    qint64 year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    // The calendar has no year 0: astronomical years up to 0 are years before 1.
    if (year < 1 || year > 9999) return {};
    const int seconds = int(msecsOfDay / 1000);
    char16_t buffer[32];
    char16_t* out = buffer;
    putDigits(out, int(year), 4);
    *out++ = u'-';
    putDigits(out, month, 2);
    *out++ = u'-';
    putDigits(out, day, 2);
    *out++ = u'T';
    putDigits(out, seconds / 3600, 2);
    *out++ = u':';
    putDigits(out, seconds / 60 % 60, 2);
    *out++ = u':';
    putDigits(out, seconds % 60, 2);
    *out++ = u'Z';
    return textOf(buffer, out);
}
}  // namespace

QString isoDateText(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return {};
    if (dateTime.timeSpec() == Qt::UTC) return utcText(dateTime.toMSecsSinceEpoch());
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // The calendar's parts in one conversion.
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (year < 0 || year > 9999) return {};
    char16_t buffer[32];
    char16_t* out = buffer;
    putDigits(out, year, 4);
    *out++ = u'-';
    putDigits(out, month, 2);
    *out++ = u'-';
    putDigits(out, day, 2);
    *out++ = u'T';
    putDigits(out, time.hour(), 2);
    *out++ = u':';
    putDigits(out, time.minute(), 2);
    *out++ = u':';
    putDigits(out, time.second(), 2);
    switch (dateTime.timeSpec()) {
    case Qt::UTC:
        *out++ = u'Z';
        break;
    case Qt::OffsetFromUTC:
    case Qt::TimeZone: {
        const int offset = dateTime.offsetFromUtc();
        *out++ = offset >= 0 ? u'+' : u'-';
        // The sign is already written, so -12600 seconds gives "-03:30".
        putDigits(out, std::abs(offset) / 3600, 2);
        *out++ = u':';
        putDigits(out, (std::abs(offset) / 60) % 60, 2);
        break;
    }
    case Qt::LocalTime:
        break;
    }
    return textOf(buffer, out);
}
