#pragma once

#include "core/analytics/AnalyticsCalendar.h"
#include "core/analytics/CompletedTaskSample.h"
#include "core/analytics/StackedThroughputDataPoint.h"
#include "core/analytics/ThroughputDataPoint.h"
#include "core/analytics/ThroughputMetrics.h"
#include "core/services/Loggable.h"

#include <QList>

// Turns completed tasks into evenly spaced throughput points and their key
// numbers. No state: every call starts from its arguments and reads the clock
// once. Hourly and daily points step one hour or day from now minus the
// look-back, keeping its time of day; weekly points are the starts of the
// weeks from the one holding now minus the look-back through the current one,
// so the week in progress is always counted.
class ThroughputAnalyzer : public Loggable<ThroughputAnalyzer> {
public:
    ThroughputAnalyzer() = delete;

    static QList<ThroughputDataPoint> generateThroughputData(const QList<CompletedTaskSample>& tasks,
                                                             ThroughputPeriod period, qint64 lookbackDays,
                                                             const AnalyticsCalendar& calendar = {});
    static QList<StackedThroughputDataPoint> generateStackedThroughputData(const QList<CompletedTaskSample>& tasks,
                                                                           ThroughputPeriod period,
                                                                           qint64 lookbackDays,
                                                                           const AnalyticsCalendar& calendar = {});
    static ThroughputMetrics calculateMetrics(const QList<ThroughputDataPoint>& dataPoints,
                                              const QList<CompletedTaskSample>& tasks,
                                              const AnalyticsCalendar& calendar = {});

    // The same over tasks, read on the calling thread (the one owning them).
    static QList<ThroughputDataPoint> generateThroughputData(const QList<std::shared_ptr<WorkItem>>& tasks,
                                                             ThroughputPeriod period, qint64 lookbackDays,
                                                             const AnalyticsCalendar& calendar = {}) {
        return generateThroughputData(CompletedTaskSample::of(tasks), period, lookbackDays, calendar);
    }
    static QList<StackedThroughputDataPoint> generateStackedThroughputData(
        const QList<std::shared_ptr<WorkItem>>& tasks, ThroughputPeriod period, qint64 lookbackDays,
        const AnalyticsCalendar& calendar = {}) {
        return generateStackedThroughputData(CompletedTaskSample::of(tasks), period, lookbackDays, calendar);
    }
    static ThroughputMetrics calculateMetrics(const QList<ThroughputDataPoint>& dataPoints,
                                              const QList<std::shared_ptr<WorkItem>>& tasks,
                                              const AnalyticsCalendar& calendar = {}) {
        return calculateMetrics(dataPoints, CompletedTaskSample::of(tasks), calendar);
    }

    // The point moments from `from` up to `to`, one unit apart. A step the
    // calendar cannot compute ends the list at `to`.
    static QList<QDateTime> generateTimePeriods(const QDateTime& from, const QDateTime& to, ThroughputPeriod period,
                                                const AnalyticsCalendar& calendar = {});

    static ThroughputTrend calculateTrend(const QList<qint64>& counts);
    static double calculateConsistencyScore(const QList<qint64>& counts, double average);
    // The weekday with most completions; ties go to the day earliest in the week.
    static std::optional<MostProductiveDay> findMostProductiveDay(const QList<CompletedTaskSample>& tasks,
                                                                  const AnalyticsCalendar& calendar = {});
};
