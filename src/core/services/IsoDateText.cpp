#include "core/services/IsoDateText.h"

#include <cstdlib>

namespace {
void putDigits(char16_t*& out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += width;
}
}  // namespace

QString isoDateText(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return {};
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
        putDigits(out, std::abs(offset) / 3600, 2);
        *out++ = u':';
        putDigits(out, (std::abs(offset) / 60) % 60, 2);
        break;
    }
    case Qt::LocalTime:
        break;
    }
    return QString(reinterpret_cast<const QChar*>(buffer), out - buffer);
}
