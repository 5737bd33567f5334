#pragma once

#include "core/analytics/AnalyticsCalendar.h"
#include "core/analytics/ThroughputPeriod.h"
#include "ui/analytics/ChartPoints.h"
#include "ui/analytics/InfoBox.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/CardFrame.h"

#include <QList>

#include <optional>

class ChartPlotView;
class QAbstractSeries;
class QCategoryAxis;
class QChart;
class QLabel;
class QValueAxis;
class QVBoxLayout;

// A card over one plot of completed tasks per period (the totals line, the
// split by source): the periods along the bottom, the counts at the left,
// Left and Right stepping through the points while the plot has focus, and
// an empty state in the plot's place while there are no points. A caption
// under the title and a box reading out the selected point go with the plot.
class PeriodChart : public CardFrame {
    Q_OBJECT
public:
    ThroughputPeriod period() const { return m_period; }
    ChartPlotView* plotView() const { return m_view; }
    QCategoryAxis* xAxis() const { return m_xAxis; }
    QWidget* emptyState() const { return m_empty; }
    QLabel* captionLabel() const { return m_caption; }
    QWidget* readout() const { return m_readout; }
    QLabel* readoutTitle() const { return m_readoutTitle; }

    static QString accessibilityHint(qsizetype pointCount);

signals:
    void selectionChanged();

protected:
    struct EmptyLook {
        QString objectName;
        QString symbol;
        QString title;
        QString text;
        int spacing;
        // Above zero: the title and text stand in a group of their own, this far apart.
        int textSpacing;
    };

    PeriodChart(Shadow shadow, ThroughputPeriod period, const AnalyticsCalendar& calendar, QWidget* parent);

    // The plot of `series` over the two axes, 300 pixels high, read as a chart.
    ChartPlotView* buildPlot(const QList<QAbstractSeries*>& series, const QString& objectName);
    QWidget* buildEmptyState(const EmptyLook& look);
    // The read-out box, hidden, with its title in `titleStyle` as its first
    // row; the chart adds the rest of its rows to the returned column.
    QVBoxLayout* buildReadout(bool outlined, QWidget* parent, AnalyticsStyle::TextStyle titleStyle);
    // The axes in the palette's colours.
    void applyCommonPalette();

    // Moves the selection one point along; false at either end.
    bool step(int direction);
    virtual qsizetype pointCount() const = 0;
    virtual int selectedIndex() const = 0;
    virtual void select(int index, bool announce) = 0;
    // After the selection moved: the read-out follows, listeners hear of it
    // and a non-empty `announcement` is spoken.
    void selectionMoved(const QString& announcement);
    virtual void applyPalette() = 0;
    virtual void refreshSeries() = 0;
    virtual void refreshSelection() = 0;
    // Selects the point nearest to `date`; what a date near no point does is the chart's own.
    virtual void selectNear(const QDateTime& date) = 0;

    // How the chart's points stand along the x axis.
    struct AxisPlan {
        QList<QDateTime> dates;
        // The format of a day's label.
        QString dailyFormat;
        // At their index (bars) rather than at their time (a line).
        bool byIndex;
        // The room kept at either end for the end labels, in axis units, at the least.
        double minimumRoom;
        // A range that would move less than this is left as it is.
        double tolerance;
        // The label step before thinning to the plot's width.
        int baseStep;
        // Whether the range is laid out now.
        bool fitsRange;
    };
    virtual AxisPlan axisPlan() const = 0;
    // Lays the axis out with room for its end labels and labels the points,
    // thinned to what the plot's width holds; `force` relabels even when the
    // thinning has not changed.
    void refreshAxisLabels(bool force);
    // A point's title in the read-out and when spoken: its label, but for an
    // hour the day too when the hours run over several days, as the axis
    // labels read ("14:37" alone says nothing over twenty days).
    QString pointTitle(const QDateTime& date, const QString& label) const;
    // The index of the last point with the selected point's id, or -1.
    template <class Point>
    static int indexOf(const QList<Point>& points, const std::optional<Point>& selected) {
        int found = -1;
        if (selected)
            for (int i = 0; i < points.size(); ++i)
                if (points[i].id == selected->id) found = i;
        return found;
    }
    template <class Point>
    static QList<QDateTime> datesOf(const QList<Point>& points) {
        QList<QDateTime> dates;
        dates.reserve(points.size());
        for (const auto& point : points) dates.append(point.date);
        return dates;
    }

    void changeEvent(QEvent* event) override;

    ThroughputPeriod m_period;
    AnalyticsCalendar m_calendar;
    QChart* m_chart;
    ChartPlotView* m_view = nullptr;
    QCategoryAxis* m_xAxis = nullptr;
    QValueAxis* m_yAxis = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_caption = nullptr;
    InfoBox* m_readout = nullptr;
    QLabel* m_readoutTitle = nullptr;
    int m_labelStep = 0;
};

// A period chart over a list of points of one kind, and the selected one.
template <class Point>
class PointChart : public PeriodChart {
public:
    const QList<Point>& dataPoints() const { return m_points; }
    const std::optional<Point>& selectedDataPoint() const { return m_selected; }

    void setData(const QList<Point>& points, ThroughputPeriod period) {
        const bool periodDiffers = period != m_period;
        m_points = points;
        m_period = period;
        refreshSeries();
        if (periodDiffers && m_selected) {
            // The read-out moves to the new period that holds the selected
            // date, rather than show counts the chart no longer draws.
            const int holding = ChartPoints::holdingIndex(datesOf(m_points), m_selected->date);
            if (holding >= 0) m_selected = m_points[holding];
        }
        refreshSelection();
    }
    // Selects the point nearest to `date`; an empty date changes nothing.
    void updateSelectionFromDate(const std::optional<QDateTime>& date) {
        if (date) selectNear(*date);
    }

protected:
    PointChart(const QList<Point>& points, Shadow shadow, ThroughputPeriod period, const AnalyticsCalendar& calendar,
               QWidget* parent)
        : PeriodChart(shadow, period, calendar, parent), m_points(points) {}

    qsizetype pointCount() const override { return m_points.size(); }
    int selectedIndex() const override { return indexOf(m_points, m_selected); }
    // Selects the point at `index`, keeping its latest counts; only a move to
    // another point refreshes, signals and, when asked, announces.
    void select(int index, bool announceIt) override {
        const Point& point = m_points[index];
        const bool moved = !m_selected || m_selected->id != point.id;
        m_selected = point;
        if (moved) selectionMoved(announceIt ? announcement(point) : QString());
    }
    // What a screen reader says when the keyboard selects `point`.
    virtual QString announcement(const Point& point) const = 0;
    // A date near no point, or no date at all, leaves the selection as it is.
    void selectNear(const QDateTime& date) override {
        if (!date.isValid()) return;
        const int index = ChartPoints::nearestIndex(datesOf(m_points), date);
        if (index >= 0) select(index, false);
    }

    QList<Point> m_points;
    std::optional<Point> m_selected;
};
