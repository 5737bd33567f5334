/*
 * Turns ages in seconds into whole days and those into one of six buckets, then counts or groups
 * by bucket. The task versions first copy the ages into a list parallel to the tasks, so positions
 * found in one are valid in the other.
 */
#include "core/analytics/TaskAgeAnalyzer.h"

#include "core/model/WorkItem.h"

#include <array>
#include <cmath>
#include <limits>

qint64 TaskAgeAnalyzer::wholeDays(double ageSeconds) {
    // NaN would pass both range checks below and reach the integer cast, which is undefined for
    // it.
    if (std::isnan(ageSeconds)) return 0;
    // For example, 172799 seconds is just under 2 days and gives 1, which falls in day1To3.
    const double days = std::trunc(ageSeconds / 86400.0);
    // 2^63 as a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (days >= limit) return std::numeric_limits<qint64>::max();
    if (days < -limit) return std::numeric_limits<qint64>::min();
    return qint64(days);
}

// Each upper bound is exclusive, so 7 days is already week1To2. Negative ages land in the first
// bucket.
AgeBucket TaskAgeAnalyzer::bucketFor(qint64 ageDays) {
    if (ageDays < 1) return AgeBucket::day0To1;
    if (ageDays < 3) return AgeBucket::day1To3;
    if (ageDays < 7) return AgeBucket::day3To7;
    if (ageDays < 14) return AgeBucket::week1To2;
    if (ageDays < 28) return AgeBucket::week2To4;
    return AgeBucket::month1Plus;
}

QList<AgeHistogramDataPoint> TaskAgeAnalyzer::generateAgeHistogramData(const QList<double>& agesInSeconds) {
    QList<AgeHistogramDataPoint> points;
    if (agesInSeconds.isEmpty()) return points;
    // Indexed by the buckets' raw values, which must therefore stay within 0 to 5.
    std::array<qint64, 6> counts{};
    for (double age : agesInSeconds) ++counts[size_t(rawValue(bucketForAge(age)))];
    const qint64 total = agesInSeconds.size();
    for (AgeBucket bucket : allAgeBuckets()) {
        const qint64 count = counts[size_t(rawValue(bucket))];
        points.append(AgeHistogramDataPoint{QUuid::createUuid(), bucket, count, double(count) / double(total), total});
    }
    return points;
}

QMap<AgeBucket, QList<qsizetype>> TaskAgeAnalyzer::categorizeByAge(const QList<double>& agesInSeconds) {
    QMap<AgeBucket, QList<qsizetype>> groups;
    for (AgeBucket bucket : allAgeBuckets()) groups.insert(bucket, {});
    for (qsizetype i = 0; i < agesInSeconds.size(); ++i) groups[bucketForAge(agesInSeconds[i])].append(i);
    return groups;
}

QList<double> TaskAgeAnalyzer::agesOf(const QList<std::shared_ptr<WorkItem>>& tasks) {
    QList<double> ages;
    ages.reserve(tasks.size());
    // A null task still takes a slot, with age 0, because skipping it would shift every later
    // position.
    for (const auto& task : tasks) ages.append(task ? task->age() : 0.0);
    return ages;
}

QList<AgeHistogramDataPoint> TaskAgeAnalyzer::generateAgeHistogramData(const QList<std::shared_ptr<WorkItem>>& tasks) {
    return generateAgeHistogramData(agesOf(tasks));
}

QMap<AgeBucket, QList<std::shared_ptr<WorkItem>>> TaskAgeAnalyzer::categorizeTasksByAge(
    const QList<std::shared_ptr<WorkItem>>& tasks) {
    const QMap<AgeBucket, QList<qsizetype>> positions = categorizeByAge(agesOf(tasks));
    QMap<AgeBucket, QList<std::shared_ptr<WorkItem>>> groups;
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        QList<std::shared_ptr<WorkItem>>& list = groups[it.key()];
        // Positions were collected in ascending order, which keeps the tasks in their given order.
        for (qsizetype i : it.value()) list.append(tasks[i]);
    }
    return groups;
}

double TaskAgeAnalyzer::scalingFactorFor(const WorkItem& task) { return sizeFactor(bucketForAge(task.age())); }
