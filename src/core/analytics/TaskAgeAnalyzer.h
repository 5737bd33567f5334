#pragma once

#include "core/analytics/AgeBucket.h"
#include "core/analytics/AgeHistogramDataPoint.h"

#include <QList>
#include <QMap>

#include <memory>

class WorkItem;

// Sorts tasks into age buckets by whole days. No state; every operation reads
// each task's age once, at the moment of the call.
class TaskAgeAnalyzer {
public:
    TaskAgeAnalyzer() = delete;

    // Seconds → whole days, truncated toward zero. A NaN age counts as 0 days;
    // infinite or out-of-range ages are clamped to the 64-bit limits.
    static qint64 wholeDays(double ageSeconds);
    static AgeBucket bucketFor(qint64 ageDays);
    static AgeBucket bucketForAge(double ageSeconds) { return bucketFor(wholeDays(ageSeconds)); }

    // Empty for no tasks, else one point per bucket in bucket order.
    static QList<AgeHistogramDataPoint> generateAgeHistogramData(const QList<double>& agesInSeconds);
    // The positions of the ages in each bucket; all six buckets present.
    static QMap<AgeBucket, QList<qsizetype>> categorizeByAge(const QList<double>& agesInSeconds);

    // The same over tasks, reading each task's age once. Call them on the
    // thread that owns the tasks; background work takes agesOf() there first.
    static QList<double> agesOf(const QList<std::shared_ptr<WorkItem>>& tasks);
    static QList<AgeHistogramDataPoint> generateAgeHistogramData(const QList<std::shared_ptr<WorkItem>>& tasks);
    // Each bucket's tasks in the given order; all six buckets present.
    static QMap<AgeBucket, QList<std::shared_ptr<WorkItem>>> categorizeTasksByAge(
        const QList<std::shared_ptr<WorkItem>>& tasks);
    static double scalingFactorFor(const WorkItem& task);
};
