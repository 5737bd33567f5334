#pragma once

#include <QList>
#include <QString>

#include <optional>

// The length of one throughput point.
enum class ThroughputPeriod { hourly, daily, weekly };

inline QList<ThroughputPeriod> allThroughputPeriods() {
    return {ThroughputPeriod::hourly, ThroughputPeriod::daily, ThroughputPeriod::weekly};
}

// "hourly", "daily", "weekly"
QString rawValue(ThroughputPeriod period);
std::optional<ThroughputPeriod> throughputPeriodFromRawValue(const QString& raw);
// "Per Hour", "Per Day", "Per Week"
QString displayName(ThroughputPeriod period);
// "hour", "day", "week"
QString unitWord(ThroughputPeriod period);
// The pattern of the point labels: "HH:mm" or "MMM d".
QString labelPattern(ThroughputPeriod period);
