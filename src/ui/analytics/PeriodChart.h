#pragma once

#include "core/analytics/AnalyticsCalendar.h"
#include "core/analytics/ThroughputPeriod.h"
#include "ui/analytics/CardFrame.h"

#include <QList>

#include <optional>

class ChartPlotView;
class QAbstractSeries;
class QCategoryAxis;
class QChart;
class QValueAxis;

// A card over one plot of completed tasks per period (the totals line, the
// split by source): the periods along the bottom, the counts at the left,
// Left and Right stepping through the points while the plot has focus, and
// an empty state in the plot's place while there are no points.
class PeriodChart : public CardFrame {
    Q_OBJECT
public:
    ThroughputPeriod period() const { return m_period; }
    ChartPlotView* plotView() const { return m_view; }
    QCategoryAxis* xAxis() const { return m_xAxis; }
    QWidget* emptyState() const { return m_empty; }

    static QString accessibilityHint(qsizetype pointCount);

signals:
    void selectionChanged();

protected:
    struct EmptyLook {
        QString objectName;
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
    // The axes and the empty state's symbol in the palette's colours.
    void applyCommonPalette(const QString& emptySymbol);

    // Moves the selection one point along; false at either end.
    bool step(int direction);
    virtual qsizetype pointCount() const = 0;
    virtual int selectedIndex() const = 0;
    virtual void select(int index, bool announce) = 0;
    virtual void applyPalette() = 0;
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
    int m_labelStep = 0;
};

// A period chart over a list of points of one kind, and the selected one.
template <class Point>
class PointChart : public PeriodChart {
public:
    const QList<Point>& dataPoints() const { return m_points; }
    const std::optional<Point>& selectedDataPoint() const { return m_selected; }

protected:
    PointChart(const QList<Point>& points, Shadow shadow, ThroughputPeriod period, const AnalyticsCalendar& calendar,
               QWidget* parent)
        : PeriodChart(shadow, period, calendar, parent), m_points(points) {}

    qsizetype pointCount() const override { return m_points.size(); }
    int selectedIndex() const override { return indexOf(m_points, m_selected); }

    QList<Point> m_points;
    std::optional<Point> m_selected;
};
