#pragma once

#include "core/analytics/StackedThroughputDataPoint.h"
#include "ui/analytics/PeriodChart.h"

class QBarSet;
class QStackedBarSeries;

// The card of the series split by source: one column per period, OmniFocus
// at the bottom in blue, Reminders on top in orange. Columns are drawn a
// little faded; the selected one (by pointer, or Left and Right while the plot
// has focus) at full strength, with its breakdown in a box above the plot.
class StackedThroughputChart : public PointChart<StackedThroughputDataPoint> {
    Q_OBJECT
public:
    StackedThroughputChart(const QList<StackedThroughputDataPoint>& dataPoints, ThroughputPeriod period,
                           const AnalyticsCalendar& calendar = {}, QWidget* parent = nullptr);

    // Indexes of the points that get an x-axis mark: every point below 8,
    // else every (n / 8)-th from the first.
    static QList<int> axisMarkIndexes(qsizetype pointCount);
    // "HH:mm" by the hour, else "M/d".
    static QString axisLabelFormat(ThroughputPeriod period);
    static QString chartSummary(const QList<StackedThroughputDataPoint>& points, ThroughputPeriod period);
    static constexpr double fadedOpacity = 0.8;

protected:
    QString announcement(const StackedThroughputDataPoint& point) const override;
    void applyPalette() override;
    void refreshSeries() override;
    void refreshSelection() override;
    AxisPlan axisPlan() const override;

private:
    QWidget* legendItem(const QString& name, const QString& accessibleName, AnalyticsStyle::Hue hue);

    QWidget* m_legend;
    QLabel* m_detailOmniFocus;
    QLabel* m_detailReminders;
    QLabel* m_detailTotal;
    QStackedBarSeries* m_series;
    QBarSet* m_omniFocus;
    QBarSet* m_reminders;
};
