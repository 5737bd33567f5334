#pragma once

#include <QList>
#include <QString>

#include <optional>

// Which chart the Analyze screen shows.
enum class ChartType { line, stackedColumn };

inline QList<ChartType> allChartTypes() { return {ChartType::line, ChartType::stackedColumn}; }
// "line", "stackedColumn"
QString rawValue(ChartType type);
std::optional<ChartType> chartTypeFromRawValue(const QString& raw);
// "Line Chart", "Stacked Column"
QString displayName(ChartType type);
