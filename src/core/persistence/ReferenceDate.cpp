#include "core/persistence/ReferenceDate.h"

#include <cmath>

double ReferenceDate::secondsSinceReference(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(unixOffsetSeconds);
}

QDateTime ReferenceDate::dateFromReferenceSeconds(double seconds) {
    const double ms = std::round((seconds + double(unixOffsetSeconds)) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

double ReferenceDate::now() { return secondsSinceReference(QDateTime::currentDateTimeUtc()); }
