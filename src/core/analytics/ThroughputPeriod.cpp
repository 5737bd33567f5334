/*
 * Maps each period to its raw name, its display texts and its label pattern. The way back from a
 * raw name searches the output of rawValue(), so the two directions cannot drift apart.
 */
#include "core/analytics/ThroughputPeriod.h"

QString rawValue(ThroughputPeriod period) {
    switch (period) {
    case ThroughputPeriod::hourly: return QStringLiteral("hourly");
    case ThroughputPeriod::daily: return QStringLiteral("daily");
    case ThroughputPeriod::weekly: return QStringLiteral("weekly");
    }
    // Reached only by a value outside the enum, which reads as an empty string.
    return {};
}

std::optional<ThroughputPeriod> throughputPeriodFromRawValue(const QString& raw) {
    // The match is exact, so "Daily" finds nothing. A new period must also join
    // allThroughputPeriods(), or its raw name is not read back.
    for (ThroughputPeriod p : allThroughputPeriods())
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

QString displayName(ThroughputPeriod period) {
    switch (period) {
    case ThroughputPeriod::hourly: return QStringLiteral("Per Hour");
    case ThroughputPeriod::daily: return QStringLiteral("Per Day");
    case ThroughputPeriod::weekly: return QStringLiteral("Per Week");
    }
    return {};
}

QString unitWord(ThroughputPeriod period) {
    switch (period) {
    case ThroughputPeriod::hourly: return QStringLiteral("hour");
    case ThroughputPeriod::daily: return QStringLiteral("day");
    case ThroughputPeriod::weekly: return QStringLiteral("week");
    }
    return {};
}

QString labelPattern(ThroughputPeriod period) {
    // Weekly points share the day pattern.
    return period == ThroughputPeriod::hourly ? QStringLiteral("HH:mm") : QStringLiteral("MMM d");
}
