/*
 * Plain result types that carry figures and compute nothing themselves. As made by default,
 * ThroughputMetrics reads as an empty series: zeros, a stable trend and no most productive day.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

enum class ThroughputTrend { increasing, decreasing, stable };

struct MostProductiveDay {
    QString dayOfWeek;
    qint64 count = 0;
    friend bool operator==(const MostProductiveDay&, const MostProductiveDay&) = default;
};

// The key numbers of a totals series.
struct ThroughputMetrics {
    double averageThroughput = 0;
    qint64 peakThroughput = 0;
    qint64 totalCompleted = 0;
    ThroughputTrend trend = ThroughputTrend::stable;
    double consistencyScore = 0;  // 0 to 100
    std::optional<MostProductiveDay> mostProductiveDay;
};
