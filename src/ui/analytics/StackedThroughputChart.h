#pragma once

#include "core/analytics/StackedThroughputDataPoint.h"
#include "ui/analytics/InfoBox.h"
#include "ui/analytics/PeriodChart.h"

#include <optional>

class QBarSet;
class QLabel;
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

    void setData(const QList<StackedThroughputDataPoint>& dataPoints, ThroughputPeriod period);
    void updateSelectionFromDate(const std::optional<QDateTime>& date);

    QStackedBarSeries* barSeries() const { return m_series; }
    QBarSet* omniFocusSet() const { return m_omniFocus; }
    QBarSet* remindersSet() const { return m_reminders; }
    QLabel* hintLabel() const { return m_hint; }
    QWidget* detailBox() const { return m_detail; }
    QLabel* detailTitle() const { return m_detailTitle; }
    QLabel* detailOmniFocus() const { return m_detailOmniFocus; }
    QLabel* detailReminders() const { return m_detailReminders; }
    QLabel* detailTotal() const { return m_detailTotal; }
    QWidget* legend() const { return m_legend; }

    // Indexes of the points that get an x-axis mark: every point below 8,
    // else every (n / 8)-th from the first.
    static QList<int> axisMarkIndexes(qsizetype pointCount);
    // "HH:mm" by the hour, else "M/d".
    static QString axisLabelFormat(ThroughputPeriod period);
    static QString chartSummary(const QList<StackedThroughputDataPoint>& points, ThroughputPeriod period);
    static constexpr double fadedOpacity = 0.8;

protected:
    void select(int index, bool announce) override;
    void applyPalette() override;

private:
    void refreshSeries();
    // Labels the marked points, thinned further when the plot is too narrow
    // for them; `force` relabels even when the thinning has not changed.
    void refreshAxisLabels(bool force);
    void refreshSelection();
    QWidget* legendItem(const QString& name, const QString& accessibleName, QLabel** dot);


    QWidget* m_legend;
    QLabel* m_omniFocusDot = nullptr;
    QLabel* m_remindersDot = nullptr;
    QLabel* m_hint;
    InfoBox* m_detail;
    QLabel* m_detailTitle;
    QLabel* m_detailOmniFocus;
    QLabel* m_detailReminders;
    QLabel* m_detailTotal;
    QStackedBarSeries* m_series;
    QBarSet* m_omniFocus;
    QBarSet* m_reminders;
};
