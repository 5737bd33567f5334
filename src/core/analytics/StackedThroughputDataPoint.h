#pragma once

#include "core/analytics/ThroughputPeriod.h"

#include <QDateTime>
#include <QUuid>

// One point of the series split by source; tasks of other sources count in
// neither share.
struct StackedThroughputDataPoint {
    QUuid id;
    QDateTime date;
    ThroughputPeriod period = ThroughputPeriod::daily;
    qint64 omniFocusCount = 0;
    qint64 remindersCount = 0;
    QString label;
};
