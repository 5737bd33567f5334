/*
 * Draws a period series as a line with round marks, a dashed rule and a pinned tooltip, on top of
 * the plot and readout that the base class builds. Data goes from m_points into the line and both
 * axes in refreshSeries; refreshMarks then thins the marks from the line's own points, and does so
 * again when the plot area changes. refreshSelection turns m_selected into the larger mark, the
 * rule, the tooltip and the caption. The rule takes its height from the y-axis, so the series has
 * to be refreshed before the selection.
 */
#include "ui/analytics/ThroughputChart.h"

#include "ui/analytics/ChartAxisLabels.h"
#include "ui/analytics/ChartPoints.h"
#include "ui/analytics/InfoBox.h"
#include "ui/common/AccessibleElement.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/ChartPlotView.h"

#include <QChart>
#include <QCategoryAxis>
#include <QEvent>
#include <QLabel>
#include <QLineF>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using AnalyticsStyle::TextStyle;

ThroughputChart::ThroughputChart(const QList<ThroughputDataPoint>& dataPoints, ThroughputPeriod period,
                                 const AnalyticsCalendar& calendar, QWidget* parent)
    : PointChart(dataPoints, {0.1, 4, 2}, period, calendar, parent) {
    setObjectName(QStringLiteral("throughputChart"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    m_title = AnalyticsStyle::label(tr("Throughput Over Time"), TextStyle::title2, this);
    m_title->setFont(AnalyticsStyle::font(TextStyle::title2, font(), QFont::DemiBold));
    m_caption = AnalyticsStyle::label(QString(), TextStyle::caption, this, true);
    m_caption->setObjectName(QStringLiteral("throughputChartSubtitle"));
    header->addWidget(m_title);
    header->addWidget(m_caption);
    column->addLayout(header);

    // The series are children of the chart and are freed with it, so the members stay plain
    // pointers.
    m_line = new QLineSeries(m_chart);
    m_marks = new QScatterSeries(m_chart);
    m_selectedMark = new QScatterSeries(m_chart);
    m_rule = new QLineSeries(m_chart);
    m_line->setObjectName(QStringLiteral("throughputLine"));
    m_marks->setObjectName(QStringLiteral("throughputMarks"));
    m_selectedMark->setObjectName(QStringLiteral("throughputSelectedMark"));
    m_rule->setObjectName(QStringLiteral("throughputRule"));
    m_marks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    m_marks->setMarkerSize(markDiameter(markArea));
    m_selectedMark->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    m_selectedMark->setMarkerSize(markDiameter(selectedMarkArea));
    buildPlot({m_line, m_rule, m_marks, m_selectedMark}, QStringLiteral("throughputPlot"));
    // The x value under the pointer is in milliseconds since the epoch, the unit refreshSeries
    // plots in. It is rounded to a whole millisecond and read in the calendar's time zone.
    m_view->onHover = [this](const QPointF& value) {
        updateSelectionFromDate(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(value.x())), m_calendar.timeZone));
    };
    column->addWidget(m_view);

    // The tooltip stays pinned to the plot's top-left corner.
    QVBoxLayout* tip = buildReadout(true, m_view, TextStyle::caption);
    m_readout->setObjectName(QStringLiteral("throughputTooltip"));
    // The tooltip lies over the plot. If it took the mouse events itself, hovering would stop
    // working in the corner it covers.
    m_readout->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_readoutTitle->setFont(AnalyticsStyle::font(TextStyle::caption, font(), QFont::DemiBold));
    m_tooltipCount = AnalyticsStyle::label(QString(), TextStyle::caption, m_readout, true);
    m_tooltipCount->setObjectName(QStringLiteral("throughputTooltipCount"));
    tip->addWidget(m_tooltipCount);
    connect(m_chart, &QChart::plotAreaChanged, this, &ThroughputChart::placeTooltip);
    // After the axis has been laid out for the new plot area.
    connect(m_chart, &QChart::plotAreaChanged, this, &ThroughputChart::refreshMarks);
    // placeTooltip maps through both the chart and the view, so a change in either calls for a new
    // position.
    connect(m_view, &ChartPlotView::resized, this, &ThroughputChart::placeTooltip);

    buildEmptyState({QStringLiteral("throughputEmptyState"), QStringLiteral("chart.line.uptrend.xyaxis"),
                     tr("No Completed Tasks"), tr("Complete some tasks to see your throughput metrics"), 12, 0});
    column->addWidget(m_empty);
    // Extra height goes below the content, never between its rows.
    column->addStretch(1);

    // These overrides can't be reached from the base class's constructor, so the first fill
    // happens here, once all the series and labels they touch exist.
    applyPalette();
    refreshSeries();
    refreshSelection();
}

// Solves area = π·r² for the diameter: an area of 30 gives about 6.2 pixels, 50 about 8.0.
double ThroughputChart::markDiameter(double area) { return 2.0 * std::sqrt(area / M_PI); }

// A negative index means there is no point to select. The selection is then dropped and reported
// once; with nothing selected, further calls do nothing.
void ThroughputChart::selectNear(const QDateTime& date) {
    const int index = ChartPoints::nearestIndex(datesOf(m_points), date);
    if (index >= 0) {
        select(index, false);
    } else if (m_selected) {
        m_selected.reset();
        selectionMoved({});
    }
}

QString ThroughputChart::announcement(const ThroughputDataPoint& point) const {
    return pointTitle(point.date, point.label) + QStringLiteral(": ") + completedText(point.completedCount);
}

void ThroughputChart::refreshSeries() {
    QList<QPointF> line;
    line.reserve(m_points.size());
    // Starts at 0, so an empty list still gives setCountRange a defined maximum.
    qint64 maxCount = 0;
    for (const auto& point : m_points) {
        line.append(QPointF(double(point.date.toMSecsSinceEpoch()), double(point.completedCount)));
        maxCount = std::max(maxCount, point.completedCount);
    }
    m_line->replace(line);
    // Comes before the minimum is set below, which is a fraction of the axis's tick interval: with
    // an interval of 5 the axis starts at -0.3.
    ChartPlotView::setCountRange(m_yAxis, maxCount);
    // Room below zero too, so marks on the floor are not cut in half.
    m_yAxis->setMin(-m_yAxis->tickInterval() * 0.06);
    const auto msecs = [](const QDateTime& date) { return double(date.toMSecsSinceEpoch()); };
    // The axis needs a range of some width in each case. With no points it shows the 20 days up to
    // now.
    if (m_points.isEmpty()) {
        const QDateTime now = m_calendar.now();
        m_xAxis->setRange(msecs(now.addDays(-20)), msecs(now));
    } else if (m_points.size() == 1) {
        const QDateTime only = m_points.first().date;
        // Half a period in seconds: half an hour, half a day, or three and a half days otherwise.
        // The lone point thus sits in the middle of one period's width, where first-to-last would
        // give a width of zero.
        const qint64 half = m_period == ThroughputPeriod::hourly ? 1800 : m_period == ThroughputPeriod::daily ? 43200 : 302400;
        m_xAxis->setRange(msecs(only.addSecs(-half)), msecs(only.addSecs(half)));
    } else {
        // A little room at either end keeps the first and last marks whole.
        const qint64 pad = m_points.first().date.msecsTo(m_points.last().date) / 150;
        // The padding is 1/150 of the span, so points spread over 20 days get 3.2 hours at each
        // end. This relies on the list being in date order.
        m_xAxis->setRange(msecs(m_points.first().date.addMSecs(-pad)), msecs(m_points.last().date.addMSecs(pad)));
    }
    // The first category of a QCategoryAxis begins at its start value, so that has to follow the
    // new minimum.
    m_xAxis->setStartValue(m_xAxis->min());
    refreshAxisLabels(true);
    // Called directly too, as new data can leave the plot area unchanged and then no signal would
    // bring the marks up to date.
    refreshMarks();
    m_empty->setVisible(m_points.isEmpty());
    m_view->setAccessibleName(accessibilityLabel(m_period));
    m_view->setAccessibleDescription(accessibilityHint(m_points.size()));
    AccessibleElement::setValue(m_view, chartSummary(m_points, m_period));
}

void ThroughputChart::refreshMarks() {
    const QList<QPointF> values = m_line->points();
    // Before the first layout there are no pixel distances to compare, so every point gets a mark.
    // The plot area's change signal runs this again once there is a width.
    if (m_chart->plotArea().width() <= 0) {
        m_marks->replace(values);
        return;
    }
    // A mark closer to a neighbour than a mark's width and a little more
    // would touch it.
    const double apart = markDiameter(markArea) + 2;
    QList<QPointF> at;
    at.reserve(values.size());
    for (const QPointF& value : values) at.append(m_chart->mapToPosition(value, m_line));
    // Only adjacent points are compared, and an index outside the list counts as not near, so a
    // lone point keeps its mark. The distance is the straight line in pixels, about 8.2 at least,
    // so a steep step can keep two marks apart even where their dates are close.
    const auto near = [&at, apart](qsizetype i, qsizetype j) {
        return j >= 0 && j < at.size() && QLineF(at[i], at[j]).length() < apart;
    };
    // Two points too close to each other both lose their marks. The list holds axis values, not
    // the pixel positions used for the test, because that is what the series takes.
    QList<QPointF> marked;
    for (qsizetype i = 0; i < values.size(); ++i)
        if (!near(i, i - 1) && !near(i, i + 1)) marked.append(values[i]);
    m_marks->replace(marked);
}

PeriodChart::AxisPlan ThroughputChart::axisPlan() const {
    // A little room at either end keeps the first and last marks whole, and their labels too.
    const bool spread = m_points.size() > 1;
    // The same 1/150 of the span that refreshSeries adds at each end; change the two together.
    // With fewer than two points it is 0.
    const double span = spread ? double(m_points.first().date.msecsTo(m_points.last().date)) : 0;
    return {datesOf(m_points), axisLabelFormat(ThroughputPeriod::daily), false, span / 150, 1, 1,
            spread && m_chart->plotArea().width() > 0};
}

void ThroughputChart::refreshSelection() {
    // The selected point is marked only while the drawn list holds it.
    std::optional<QPointF> marked;
    if (m_selected) {
        // Matched by id, with the position taken from the drawn point, so after new data the mark
        // sits at the current count.
        for (const auto& point : m_points)
            if (point.id == m_selected->id)
                marked = QPointF(double(point.date.toMSecsSinceEpoch()), double(point.completedCount));
    }
    if (marked) {
        m_selectedMark->replace({*marked});
        // The rule runs over the full height of the y-axis as it is now, so a new count range
        // needs this method to run again.
        m_rule->replace({QPointF(marked->x(), m_yAxis->min()), QPointF(marked->x(), m_yAxis->max())});
    } else {
        m_selectedMark->clear();
        m_rule->clear();
    }
    // The tooltip's text comes from m_selected itself, so it stays up even when no drawn point has
    // that id and the mark and rule are cleared.
    if (m_selected) {
        m_readoutTitle->setText(pointTitle(m_selected->date, m_selected->label));
        m_tooltipCount->setText(completedText(m_selected->completedCount));
        // The box is positioned by hand, so it has to be resized to its new text here.
        m_readout->adjustSize();
        m_readout->show();
        m_readout->raise();
    } else {
        m_readout->hide();
    }
    refreshTexts();
    placeTooltip();
}

void ThroughputChart::refreshTexts() {
    m_caption->setText(m_selected ? tr("Completed tasks ") + displayName(m_period).toLower()
                                   : tr("Hover over the chart to see detailed values"));
}

void ThroughputChart::placeTooltip() {
    const QRectF plot = m_chart->plotArea();
    // The plot area is in the chart's coordinates: it goes to the scene first, then to the view's
    // pixels, and the box sits 8 pixels in from that corner.
    const QPoint topLeft = m_view->mapFromScene(m_chart->mapToScene(plot.topLeft()));
    m_readout->move(topLeft + QPoint(8, 8));
}

void ThroughputChart::applyPalette() {
    const QPalette p = palette();
    const QColor blue = AnalyticsStyle::color(AnalyticsStyle::Hue::blue, p);
    QPen linePen(blue, 2);
    // The default square cap would carry the line half its width past the first and last points.
    linePen.setCapStyle(Qt::FlatCap);
    linePen.setJoinStyle(Qt::MiterJoin);
    m_line->setPen(linePen);
    m_marks->setColor(blue);
    m_marks->setBorderColor(blue);
    m_selectedMark->setColor(blue);
    m_selectedMark->setBorderColor(blue);
    QPen rulePen(AnalyticsStyle::color(AnalyticsStyle::Hue::gray, p), 1);
    // Dash lengths are in units of the pen's width, so at width 1 this is 5 pixels on, 5 off.
    rulePen.setDashPattern({5, 5});
    m_rule->setPen(rulePen);
    applyCommonPalette();
}

QString ThroughputChart::chartSummary(const QList<ThroughputDataPoint>& points, ThroughputPeriod period) {
    // Returning here also guards first() and the division by the number of points below.
    if (points.isEmpty()) return QStringLiteral("No completed tasks in this time period");
    qint64 total = 0;
    qint64 minimum = points.first().completedCount;
    qint64 maximum = minimum;
    for (const auto& point : points) {
        total += point.completedCount;
        minimum = std::min(minimum, point.completedCount);
        maximum = std::max(maximum, point.completedCount);
    }
    const double average = double(total) / double(points.size());
    // One arg() call with all the values fills the markers in a single pass. Counts of 0, 2 and 4
    // give a total of 6, an average of 2.0 and a range of 0 to 4.
    return QStringLiteral("%1 total tasks completed across %2 %3 periods. Average: %4 per %5. Range: %6 to %7 tasks.")
        .arg(QString::number(total), QString::number(points.size()), displayName(period).toLower(),
             AnalyticsStyle::formatNumber("%.1f", average), unitWord(period), QString::number(minimum),
             QString::number(maximum));
}

QString ThroughputChart::accessibilityLabel(ThroughputPeriod period) {
    return tr("Throughput chart showing completed tasks ") + displayName(period).toLower();
}

QString ThroughputChart::completedText(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks")) +
           QStringLiteral(" completed");
}

QString ThroughputChart::axisLabelFormat(ThroughputPeriod period) {
    return period == ThroughputPeriod::hourly ? QStringLiteral("HH:mm") : QStringLiteral("MMM d");
}
