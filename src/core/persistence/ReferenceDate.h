#pragma once

#include <QDateTime>

// Dates in the board database are seconds since 1 January 2001 00:00:00 UTC,
// stored as REAL.
class ReferenceDate {
public:
    static constexpr qint64 unixOffsetSeconds = 978307200;

    static double secondsSinceReference(const QDateTime& date);
    static QDateTime dateFromReferenceSeconds(double seconds);
    // The current time in the storage form.
    static double now();
};
