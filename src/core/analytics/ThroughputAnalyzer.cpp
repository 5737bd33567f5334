/*
 * Counts completions per hour, day or week by giving tasks and points the same kind of integer
 * key: tasks are tallied by key in a hash, and each point looks up its own. The points come from a
 * frame built on a single clock reading. Tasks of a unit without a point are tallied but never
 * looked up, so no range check is needed. The metrics use the counts of finished points, except
 * the most productive day, which comes from the samples and so also includes tasks outside the
 * points' range.
 */
#include "core/analytics/ThroughputAnalyzer.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The moments of the points and the key of the unit each stands for.
struct PointFrame {
    QList<QDateTime> dates;
    QDateTime now;
};

// A key naming the hour, day or week a moment falls in. Hours are keyed by
// their absolute start so that the repeated hour of a DST change counts once.
qint64 unitKey(const QDateTime& moment, ThroughputPeriod period, const AnalyticsCalendar& calendar) {
    const QDateTime local = calendar.local(moment);
    switch (period) {
    case ThroughputPeriod::hourly: {
        const QTime t = local.time();
        // Subtracts the part of the hour already gone: at 14:25:10.500 that is 1510500 ms, leaving
        // the moment of 14:00.
        return local.toMSecsSinceEpoch() - (qint64(t.minute()) * 60000 + qint64(t.second()) * 1000 + t.msec());
    }
    case ThroughputPeriod::daily: return local.date().toJulianDay();
    case ThroughputPeriod::weekly: return calendar.startOfWeek(local.date()).toJulianDay();
    }
    return 0;
}

PointFrame pointFrame(ThroughputPeriod period, qint64 lookbackDays, const AnalyticsCalendar& calendar) {
    PointFrame frame;
    frame.now = calendar.local(calendar.now());
    // A look-back too large for the calendar gives an invalid date; starting from now instead
    // still yields a point for the current unit.
    QDateTime start = frame.now.addDays(-lookbackDays);
    if (!start.isValid()) start = frame.now;
    // Without this, weeks could be missed: on a Monday with a 10-day look-back, points would fall
    // on two past Fridays and none in the current week. Starting at the Monday of the first week
    // gives three points, the last one today. A start after now, from a negative look-back, is
    // left alone, since moving it back could create a point where the list should be empty.
    if (period == ThroughputPeriod::weekly && start <= frame.now)
        start = calendar.startOfWeek(start.date()).startOfDay(calendar.timeZone);
    frame.dates = ThroughputAnalyzer::generateTimePeriods(start, frame.now, period, calendar);
    return frame;
}

QString labelFor(const QDateTime& date, ThroughputPeriod period, const AnalyticsCalendar& calendar) {
    return calendar.locale.toString(calendar.local(date), labelPattern(period));
}

int countWithDates(const QList<CompletedTaskSample>& tasks) {
    return int(std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return t.completionDate.has_value(); }));
}

}  // namespace

QList<QDateTime> ThroughputAnalyzer::generateTimePeriods(const QDateTime& from, const QDateTime& to,
                                                         ThroughputPeriod period, const AnalyticsCalendar& calendar) {
    QList<QDateTime> dates;
    QDateTime current = calendar.local(from);
    const QDateTime end = calendar.local(to);
    // Both ends are included, so a daily look-back of 7 days gives 8 points. An invalid start
    // gives an empty list.
    while (current.isValid() && current <= end) {
        dates.append(current);
        QDateTime next;
        switch (period) {
        // Hours step in absolute time, so the repeated hour of a clock change gets its own point;
        // days and weeks step by calendar and keep the time of day.
        case ThroughputPeriod::hourly: next = current.addSecs(3600); break;
        case ThroughputPeriod::daily: next = current.addDays(1); break;
        case ThroughputPeriod::weekly: next = current.addDays(7); break;
        }
        // After a failed step the end becomes the last point if it lies ahead. The step from there
        // fails again, next equals current, and the loop stops instead of running forever.
        if (!next.isValid()) next = end;
        // A step that does not move forward (it failed at the end) ends the list.
        if (next <= current) break;
        current = next;
    }
    return dates;
}

QList<ThroughputDataPoint> ThroughputAnalyzer::generateThroughputData(const QList<CompletedTaskSample>& tasks,
                                                                      ThroughputPeriod period, qint64 lookbackDays,
                                                                      const AnalyticsCalendar& calendar) {
    debug(QStringLiteral("Generating throughput data for %1 tasks, period: %2").arg(logging::argText(tasks.size()),
                                                                                    logging::argText(rawValue(period))));
    debug(QStringLiteral("Found %1 tasks with valid completion dates").arg(countWithDates(tasks)));
    const PointFrame frame = pointFrame(period, lookbackDays, calendar);
    debug(QStringLiteral("Generated %1 time periods").arg(frame.dates.size()));

    QHash<qint64, qint64> counts;
    // The key covers the whole unit, not the time since the point: a daily point at 15:00 also
    // counts that morning's completions.
    for (const CompletedTaskSample& task : tasks)
        if (task.completionDate) ++counts[unitKey(*task.completionDate, period, calendar)];

    QList<ThroughputDataPoint> points;
    points.reserve(frame.dates.size());
    for (const QDateTime& date : frame.dates) {
        // A key missing from the hash reads as 0, so a unit without completions still gets its
        // point.
        points.append(ThroughputDataPoint{QUuid::createUuid(), date, counts.value(unitKey(date, period, calendar)),
                                          period, labelFor(date, period, calendar)});
    }
    debug(QStringLiteral("Generated %1 throughput data points").arg(points.size()));
    return points;
}

QList<StackedThroughputDataPoint> ThroughputAnalyzer::generateStackedThroughputData(
    const QList<CompletedTaskSample>& tasks, ThroughputPeriod period, qint64 lookbackDays,
    const AnalyticsCalendar& calendar) {
    debug(QStringLiteral("Generating stacked throughput data for %1 tasks, period: %2")
              .arg(logging::argText(tasks.size()), logging::argText(rawValue(period))));
    debug(QStringLiteral("Found %1 tasks with valid completion dates").arg(countWithDates(tasks)));
    const PointFrame frame = pointFrame(period, lookbackDays, calendar);
    debug(QStringLiteral("Generated %1 time periods").arg(frame.dates.size()));

    // Separate tallies under the same keys. Tasks of other sources enter neither, so the two
    // shares can add up to less than the plain series shows for that unit.
    QHash<qint64, qint64> omniFocus;
    QHash<qint64, qint64> reminders;
    for (const CompletedTaskSample& task : tasks) {
        if (!task.completionDate) continue;
        if (task.source == CompletedTaskSample::Source::omniFocus)
            ++omniFocus[unitKey(*task.completionDate, period, calendar)];
        else if (task.source == CompletedTaskSample::Source::reminders)
            ++reminders[unitKey(*task.completionDate, period, calendar)];
    }

    QList<StackedThroughputDataPoint> points;
    points.reserve(frame.dates.size());
    for (const QDateTime& date : frame.dates) {
        const qint64 key = unitKey(date, period, calendar);
        points.append(StackedThroughputDataPoint{QUuid::createUuid(), date, period, omniFocus.value(key),
                                                 reminders.value(key), labelFor(date, period, calendar)});
    }
    debug(QStringLiteral("Generated %1 stacked throughput data points").arg(points.size()));
    return points;
}

ThroughputMetrics ThroughputAnalyzer::calculateMetrics(const QList<ThroughputDataPoint>& dataPoints,
                                                       const QList<CompletedTaskSample>& tasks,
                                                       const AnalyticsCalendar& calendar) {
    ThroughputMetrics metrics;
    // Also protects the average from dividing by zero and max_element from an empty range.
    if (dataPoints.isEmpty()) return metrics;
    QList<qint64> counts;
    counts.reserve(dataPoints.size());
    for (const ThroughputDataPoint& p : dataPoints) counts.append(p.completedCount);
    for (qint64 c : counts) metrics.totalCompleted += c;
    // Points with no completions count too, so idle units pull the average down.
    metrics.averageThroughput = double(metrics.totalCompleted) / double(counts.size());
    metrics.peakThroughput = *std::max_element(counts.begin(), counts.end());
    metrics.trend = calculateTrend(counts);
    metrics.consistencyScore = calculateConsistencyScore(counts, metrics.averageThroughput);
    metrics.mostProductiveDay = findMostProductiveDay(tasks, calendar);
    return metrics;
}

// Fits a least-squares line through the counts, with the position in the list as x. Counts 1, 2, 4
// give sums 3, 7, 10 and 5, so the slope is (3*10 - 3*7) / (3*5 - 3*3) = 1.5, which is increasing.
// A slope of exactly 0.1, one more task every ten points, is still stable.
ThroughputTrend ThroughputAnalyzer::calculateTrend(const QList<qint64>& counts) {
    // With a single point the divisor of the slope would be 0.
    if (counts.size() < 2) return ThroughputTrend::stable;
    const double n = double(counts.size());
    double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (qsizetype i = 0; i < counts.size(); ++i) {
        const double x = double(i);
        const double y = double(counts[i]);
        sumX += x;
        sumY += y;
        sumXY += x * y;
        sumXX += x * x;
    }
    const double slope = (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
    if (slope > 0.1) return ThroughputTrend::increasing;
    if (slope < -0.1) return ThroughputTrend::decreasing;
    return ThroughputTrend::stable;
}

// Scores how little the counts stray from their mean, so average must be the mean of these same
// counts. Counts 2 and 4 have mean 3 and deviation 1, giving (1 - 1/3) * 100, about 66.7. For 0,
// 0, 9 the deviation exceeds the mean and the score is held at 0.
double ThroughputAnalyzer::calculateConsistencyScore(const QList<qint64>& counts, double average) {
    // Written as a negation so that a NaN average is turned away along with zero and negative
    // ones.
    if (counts.size() < 2 || !(average > 0)) return 0;
    double variance = 0;
    for (qint64 c : counts) variance += (double(c) - average) * (double(c) - average);
    variance /= double(counts.size());
    const double coefficient = std::sqrt(variance) / average;
    return std::max(0.0, std::min(100.0, (1.0 - coefficient) * 100.0));
}

std::optional<MostProductiveDay> ThroughputAnalyzer::findMostProductiveDay(const QList<CompletedTaskSample>& tasks,
                                                                           const AnalyticsCalendar& calendar) {
    std::array<qint64, 8> perWeekday{};  // 1 = Monday .. 7 = Sunday
    bool any = false;
    for (const CompletedTaskSample& task : tasks) {
        if (!task.completionDate) continue;
        ++perWeekday[size_t(calendar.local(*task.completionDate).date().dayOfWeek())];
        any = true;
    }
    if (!any) return std::nullopt;
    int best = 0;
    for (int i = 0; i < 7; ++i) {
        // Walks the week from the calendar's first day: if that is Sunday (7), i = 0 gives 7 and i
        // = 1 gives 1, Monday. Together with the strict comparison below, this lets the earlier
        // day win a tie.
        const int day = (int(calendar.firstDayOfWeek) - 1 + i) % 7 + 1;
        if (best == 0 || perWeekday[size_t(day)] > perWeekday[size_t(best)]) best = day;
    }
    return MostProductiveDay{calendar.locale.dayName(best, QLocale::LongFormat), perWeekday[size_t(best)]};
}
