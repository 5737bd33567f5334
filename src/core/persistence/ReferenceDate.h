#pragma once

#include <QDateTime>

#include <optional>

// Dates in the board database are seconds since 1 January 2001 00:00:00 UTC,
// stored as REAL.
class ReferenceDate {
public:
    static constexpr qint64 unixOffsetSeconds = 978307200;

    static double secondsSinceReference(const QDateTime& date);
    // An invalid date when the seconds are out of range or not a number.
    static QDateTime dateFromReferenceSeconds(double seconds);
    // Absent when the seconds are out of range or not a number.
    static std::optional<QDateTime> checkedDateFromReferenceSeconds(double seconds);
    // The current time in the storage form.
    static double now();
};
