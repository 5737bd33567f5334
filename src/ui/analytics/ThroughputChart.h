#pragma once

#include "core/analytics/ThroughputDataPoint.h"
#include "ui/analytics/PeriodChart.h"

class QLineSeries;
class QScatterSeries;

// The card of the totals series: one blue line with a mark per period where
// the periods stand apart (hundreds of hours side by side would fuse). The
// pointer over the plot, or Left and Right while the plot has focus, selects
// a period: its mark grows, a dashed rule marks its date and a tooltip in the
// plot's top-left corner gives its label and count. New data of the same
// period keep the selection until another period is selected; data of
// another period select the new point whose period holds the selected date.
class ThroughputChart : public PointChart<ThroughputDataPoint> {
    Q_OBJECT
public:
    ThroughputChart(const QList<ThroughputDataPoint>& dataPoints, ThroughputPeriod period,
                    const AnalyticsCalendar& calendar = {}, QWidget* parent = nullptr);

    // "42 total tasks completed across 21 per day periods. Average: 2.0 per
    // day. Range: 0 to 6 tasks.", or the text for no points.
    static QString chartSummary(const QList<ThroughputDataPoint>& points, ThroughputPeriod period);
    static QString accessibilityLabel(ThroughputPeriod period);
    // "1 task completed", "7 tasks completed".
    static QString completedText(qint64 count);
    // "HH:mm" by the hour, else "MMM d".
    static QString axisLabelFormat(ThroughputPeriod period);
    // Mark areas as the design gives them, and their diameters in pixels.
    static constexpr double markArea = 30;
    static constexpr double selectedMarkArea = 50;
    static double markDiameter(double area);

protected:
    QString announcement(const ThroughputDataPoint& point) const override;
    void applyPalette() override;
    void refreshSeries() override;
    void refreshSelection() override;
    // With no points the selection goes too.
    void selectNear(const QDateTime& date) override;
    AxisPlan axisPlan() const override;

private:
    void refreshTexts();
    void placeTooltip();
    // Marks the points that stand apart from both their neighbours on the
    // plot; the rest are left to the line.
    void refreshMarks();

    QLabel* m_title;
    QLineSeries* m_line;
    QScatterSeries* m_marks;
    QScatterSeries* m_selectedMark;
    QLineSeries* m_rule;
    QLabel* m_tooltipCount;
};
