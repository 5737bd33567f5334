#pragma once

#include "core/analytics/AgeBucket.h"

#include <QLocale>
#include <QUuid>

// One bar of the age histogram.
struct AgeHistogramDataPoint {
    QUuid id;
    AgeBucket ageBucket = AgeBucket::day0To1;
    qint64 count = 0;
    double percentage = 0;  // a fraction, 0 to 1
    qint64 totalTasks = 0;

    // "25%", "33.3%": at most one fraction digit, ties to even.
    QString formattedPercentage(const QLocale& locale = QLocale::system()) const;
};
