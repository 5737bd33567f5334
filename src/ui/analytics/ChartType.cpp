/*
 * Gives each ChartType its raw name and its title; the reverse lookup compares against rawValue,
 * so an unknown or differently cased name yields nullopt.
 */
#include "ui/analytics/ChartType.h"

QString rawValue(ChartType type) {
    return type == ChartType::line ? QStringLiteral("line") : QStringLiteral("stackedColumn");
}

std::optional<ChartType> chartTypeFromRawValue(const QString& raw) {
    for (ChartType type : allChartTypes())
        if (rawValue(type) == raw) return type;
    return std::nullopt;
}

QString displayName(ChartType type) {
    return type == ChartType::line ? QStringLiteral("Line Chart") : QStringLiteral("Stacked Column");
}
