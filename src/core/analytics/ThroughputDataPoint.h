#pragma once

#include "core/analytics/ThroughputPeriod.h"

#include <QDateTime>
#include <QUuid>

// One point of the totals series: the tasks completed in the hour, day or
// week of `date`.
struct ThroughputDataPoint {
    QUuid id;
    QDateTime date;
    qint64 completedCount = 0;
    ThroughputPeriod period = ThroughputPeriod::daily;
    // "14:37" or "Dec 10", in the analysing calendar's zone and locale.
    QString label;
};
