/*
 * Collects the chart module's plain functions in one constant table and hands out its address
 * through an unmangled C function. A caller gets charts back as QWidget pointers and passes the
 * same pointers in again to change the data or reach the plot, so it needs no chart class itself.
 */
#include "ui/app/ChartModuleEntry.h"

#include "ui/analytics/StackedThroughputChart.h"
#include "ui/analytics/ThroughputChart.h"
#include "ui/common/ChartPlotView.h"
#include "ui/optimize/AgeHistogram.h"

namespace {

QWidget* makeThroughput(const QList<ThroughputDataPoint>& points, ThroughputPeriod period,
                        const AnalyticsCalendar& calendar, QWidget* parent) {
    return new ThroughputChart(points, period, calendar, parent);
}

QWidget* makeStackedThroughput(const QList<StackedThroughputDataPoint>& points, ThroughputPeriod period,
                               const AnalyticsCalendar& calendar, QWidget* parent) {
    return new StackedThroughputChart(points, period, calendar, parent);
}

QWidget* makeAgeHistogram(const QList<AgeHistogramDataPoint>& points, QWidget* parent) {
    return new AgeHistogram(points, parent);
}

// The cast is unchecked: the widget must come from makeThroughput(), not from another factory of
// the table.
void setThroughputData(QWidget* chart, const QList<ThroughputDataPoint>& points, ThroughputPeriod period) {
    static_cast<ThroughputChart*>(chart)->setData(points, period);
}

void setStackedThroughputData(QWidget* chart, const QList<StackedThroughputDataPoint>& points,
                              ThroughputPeriod period) {
    static_cast<StackedThroughputChart*>(chart)->setData(points, period);
}

// Here the type is checked at run time, so a null pointer or a widget of neither kind gives
// nullptr.
QWidget* plotOf(QWidget* chart) {
    if (auto* period = qobject_cast<PeriodChart*>(chart)) return period->plotView();
    if (auto* histogram = qobject_cast<AgeHistogram*>(chart)) return histogram->plotView();
    return nullptr;
}

// The entries are matched by position, so their order must follow the fields of
// ChartModule::Factories.
constexpr ChartModule::Factories factories{ChartModule::interfaceVersion,
                                           &makeThroughput,
                                           &makeStackedThroughput,
                                           &makeAgeHistogram,
                                           &setThroughputData,
                                           &setStackedThroughputData,
                                           &plotOf};

}  // namespace

extern "C" const ChartModule::Factories* brevant_chart_factories() {
    return &factories;
}
