/*
 * Draws completed tasks per period as stacked columns, one bar set per source, with a legend, a
 * hint and a detail box above the plot. Points enter through the base class, and refreshSeries()
 * rebuilds the bars, the count axis, the labels and the spoken summary from them. Hovering turns
 * the pointer's x value into a date and then into the nearest point, while the keyboard steps by
 * index; both end in the same select(). The columns stand at their index, so a position in the
 * point list is also a bar number.
 */
#include "ui/analytics/StackedThroughputChart.h"

#include "ui/analytics/ChartAxisLabels.h"
#include "ui/analytics/ChartPoints.h"
#include "ui/analytics/InfoBox.h"
#include "ui/common/AccessibleElement.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/ChartPlotView.h"
#include "ui/common/PaletteLabel.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using AnalyticsStyle::Hue;
using AnalyticsStyle::TextStyle;

namespace {
QPixmap dot(const QColor& color, const QWidget* widget) {
    // Drawn at the screen's pixel ratio to stay sharp: at a ratio of 2 the pixmap is 24 by 24
    // pixels but still measures 12 by 12 in layout units, which is also what the painter works in.
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap pm(QSize(12, 12) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 12, 12));
    return pm;
}

QColor faded(QColor color) {
    color.setAlphaF(float(StackedThroughputChart::fadedOpacity));
    return color;
}

// A name and a value of the detail box.
QLabel* detailPair(const QString& name, QWidget* parent, QHBoxLayout* row) {
    auto* pair = new QHBoxLayout;
    pair->setSpacing(4);
    pair->addWidget(AnalyticsStyle::label(name, TextStyle::caption, parent, true));
    auto* value = AnalyticsStyle::label(QString(), TextStyle::caption, parent);
    pair->addWidget(value);
    row->addLayout(pair);
    // Only the value label is returned, as the name beside it does not change later.
    return value;
}
}  // namespace

StackedThroughputChart::StackedThroughputChart(const QList<StackedThroughputDataPoint>& dataPoints,
                                               ThroughputPeriod period, const AnalyticsCalendar& calendar,
                                               QWidget* parent)
    : PointChart(dataPoints, {0.05, 2, 1}, period, calendar, parent) {
    setObjectName(QStringLiteral("stackedThroughputChart"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    auto* top = new QVBoxLayout;
    top->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* title = AnalyticsStyle::label(tr("Throughput by Source"), TextStyle::title2, this);
    title->setFont(AnalyticsStyle::font(TextStyle::title2, font(), QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_legend = new QWidget(this);
    m_legend->setObjectName(QStringLiteral("chartLegend"));
    // The legend has to exist before legendItem() is called, because the items take it as their
    // parent.
    m_legend->setAccessibleName(tr("Chart legend"));
    auto* legendRow = new QHBoxLayout(m_legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(16);
    legendRow->addWidget(legendItem(QStringLiteral("OmniFocus"), tr("OmniFocus tasks shown in blue"), Hue::blue));
    legendRow->addWidget(legendItem(QStringLiteral("Reminders"), tr("Reminders tasks shown in orange"), Hue::orange));
    header->addWidget(m_legend);
    top->addLayout(header);

    // The hint and the detail box take turns in the same place: refreshSelection() shows one and
    // hides the other.
    m_caption =
        AnalyticsStyle::label(tr("Hover over bars to see detailed breakdown"), TextStyle::caption, this, true);
    m_caption->setObjectName(QStringLiteral("stackedChartHint"));
    top->addWidget(m_caption);
    QVBoxLayout* detail = buildReadout(false, this, TextStyle::headline);
    m_readout->setObjectName(QStringLiteral("stackedChartDetail"));
    auto* pairs = new QHBoxLayout;
    pairs->setSpacing(16);
    m_detailOmniFocus = detailPair(QStringLiteral("OmniFocus:"), m_readout, pairs);
    m_detailReminders = detailPair(QStringLiteral("Reminders:"), m_readout, pairs);
    m_detailTotal = detailPair(QStringLiteral("Total:"), m_readout, pairs);
    m_detailOmniFocus->setObjectName(QStringLiteral("stackedDetailOmniFocus"));
    m_detailReminders->setObjectName(QStringLiteral("stackedDetailReminders"));
    m_detailTotal->setObjectName(QStringLiteral("stackedDetailTotal"));
    m_detailOmniFocus->setFont(AnalyticsStyle::font(TextStyle::caption, font(), QFont::Medium));
    m_detailReminders->setFont(AnalyticsStyle::font(TextStyle::caption, font(), QFont::Medium));
    m_detailTotal->setFont(AnalyticsStyle::font(TextStyle::caption, font(), QFont::DemiBold));
    pairs->addStretch(1);
    detail->addLayout(pairs);
    top->addWidget(m_readout, 0, Qt::AlignLeft);
    column->addLayout(top);

    // The series and its sets must be ready before buildPlot(), which adds the series to the chart
    // and attaches the axes.
    m_series = new QStackedBarSeries(m_chart);
    m_omniFocus = new QBarSet(QStringLiteral("OmniFocus"), m_series);
    m_reminders = new QBarSet(QStringLiteral("Reminders"), m_series);
    m_omniFocus->setObjectName(QStringLiteral("omniFocusSet"));
    m_reminders->setObjectName(QStringLiteral("remindersSet"));
    // The order of appending is the stacking order: the first set is at the bottom of each column,
    // the second on top of it.
    m_series->append(m_omniFocus);
    m_series->append(m_reminders);
    m_series->setBarWidth(0.7);
    buildPlot({m_series}, QStringLiteral("stackedThroughputPlot"));
    m_view->setAccessibleName(
        tr("Stacked bar chart showing task completion by source: OmniFocus in blue, Reminders in orange"));
    // The x value is a fractional column index here, not a time. It is turned into a date so that
    // hovering goes through the same nearest point search as a selection by date; when no date
    // results, the selection stays as it is.
    m_view->onHover = [this](const QPointF& value) {
        updateSelectionFromDate(ChartPoints::dateAtIndex(datesOf(m_points), value.x()));
    };
    column->addWidget(m_view);

    // Built after the plot and the read-out, because once it exists a palette change calls
    // applyPalette(), which uses the axes, both bar sets and the detail labels.
    buildEmptyState({QStringLiteral("stackedEmptyState"), QStringLiteral("chart.bar.fill"), tr("No Data Available"),
                     tr("Complete some tasks to see your stacked throughput chart"), 16, 8});
    column->addWidget(m_empty);
    // Extra height goes below the content, never between its rows.
    column->addStretch(1);

    // The base constructors cannot make these calls, since the overrides and the widgets they use
    // belong to this class. The palette goes first so the bars have their colours before they are
    // filled.
    applyPalette();
    refreshSeries();
    refreshSelection();
}

QWidget* StackedThroughputChart::legendItem(const QString& name, const QString& accessibleName, Hue hue) {
    auto* item = new QWidget(m_legend);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // A function rather than a finished pixmap, so the dot can be drawn again from the label's
    // palette of the moment. The hue is captured by value because the function outlives this call.
    auto* dotLabel = new PaletteLabel(
        [hue](const QWidget& label) { return dot(AnalyticsStyle::color(hue, label.palette()), &label); }, item);
    dotLabel->setFixedSize(12, 12);
    row->addWidget(dotLabel);
    row->addWidget(AnalyticsStyle::label(name, TextStyle::caption, item, true));
    // The item is read as one element with the name given below, in place of a separate dot and
    // text. Installing comes before naming, as for the plot.
    AccessibleElement::install(item, QAccessible::StaticText, true);
    item->setAccessibleName(accessibleName);
    return item;
}

QString StackedThroughputChart::announcement(const StackedThroughputDataPoint& point) const {
    // All four values go into one arg() call, which replaces the markers in a single pass, so a
    // percent sign and digit inside the title would not be taken for a marker.
    return QStringLiteral("%1: OmniFocus %2, Reminders %3, Total %4")
        .arg(pointTitle(point.date, point.label), QString::number(point.omniFocusCount), QString::number(point.remindersCount),
             QString::number(point.omniFocusCount + point.remindersCount));
}

void StackedThroughputChart::refreshSeries() {
    QList<qreal> omniFocus;
    QList<qreal> reminders;
    qint64 maxTotal = 0;
    for (const auto& point : m_points) {
        omniFocus.append(double(point.omniFocusCount));
        reminders.append(double(point.remindersCount));
        // The axis has to hold the whole column, so the highest sum counts, not the highest single
        // source: 3 and 5 in one period need 8. With no points it stays 0.
        maxTotal = std::max(maxTotal, point.omniFocusCount + point.remindersCount);
    }
    // Both sets are emptied and refilled rather than replaced, which keeps their colours and their
    // place in the series. They get the same number of values, so bar i of either set belongs to
    // point i.
    m_omniFocus->remove(0, m_omniFocus->count());
    m_reminders->remove(0, m_reminders->count());
    m_omniFocus->append(omniFocus);
    m_reminders->append(reminders);
    ChartPlotView::setCountRange(m_yAxis, maxTotal);
    // Hundreds of hourly columns are a pixel or two wide: leave them no gap.
    m_series->setBarWidth(m_points.size() > 100 ? 1.0 : 0.7);

    // Forced, because new points can bring new label texts while the label step stays the same.
    refreshAxisLabels(true);

    const bool empty = m_points.isEmpty();
    // The plot and the empty state share one place in the column, and exactly one of them is
    // shown.
    m_view->setVisible(!empty);
    m_empty->setVisible(empty);
    m_view->setAccessibleDescription(accessibilityHint(m_points.size()));
    // The summary covers all points, so it is rebuilt with every change of the data.
    AccessibleElement::setValue(m_view, chartSummary(m_points, m_period));
}

// The plan places points by index, so neighbours are one unit apart and the axis runs at least
// from -0.5 to count - 0.5. The second mark's index equals the distance between marks and serves
// as the base step: 24 points give marks 0, 3, 6 and so on, hence 3. With fewer than two marks the
// step is 1.
PeriodChart::AxisPlan StackedThroughputChart::axisPlan() const {
    // The marks are thinned to an eighth, and further when their labels would still overlap.
    const QList<int> marks = axisMarkIndexes(m_points.size());
    // Half a column at either end, more when the first or last label needs it.
    return {datesOf(m_points), axisLabelFormat(ThroughputPeriod::daily), true, 0.5, 1e-6,
            marks.size() > 1 ? marks[1] : 1, true};
}

void StackedThroughputChart::refreshSelection() {
    // The old highlight is cleared first in both sets, so a cleared or moved selection leaves no
    // bar lit.
    m_omniFocus->deselectAllBars();
    m_reminders->deselectAllBars();
    if (m_selected) {
        for (int i = 0; i < m_points.size(); ++i) {
            // Every point with the selected id is highlighted, and an id that is not in the list
            // lights nothing. The texts below come from the stored point instead of the list.
            if (m_points[i].id != m_selected->id) continue;
            m_omniFocus->selectBar(i);
            m_reminders->selectBar(i);
        }
        m_readoutTitle->setText(pointTitle(m_selected->date, m_selected->label));
        m_detailOmniFocus->setText(QString::number(m_selected->omniFocusCount));
        m_detailReminders->setText(QString::number(m_selected->remindersCount));
        m_detailTotal->setText(QString::number(m_selected->omniFocusCount + m_selected->remindersCount));
    }
    m_caption->setVisible(!m_selected);
    m_readout->setVisible(bool(m_selected));
}

void StackedThroughputChart::applyPalette() {
    const QPalette p = palette();
    const QColor blue = AnalyticsStyle::color(Hue::blue, p);
    const QColor orange = AnalyticsStyle::color(Hue::orange, p);
    // Columns are faded unless selected, and the selected one gets the full colour in both of its
    // parts.
    m_omniFocus->setColor(faded(blue));
    m_omniFocus->setBorderColor(Qt::transparent);
    m_omniFocus->setSelectedColor(blue);
    m_reminders->setColor(faded(orange));
    m_reminders->setBorderColor(Qt::transparent);
    m_reminders->setSelectedColor(orange);
    // Starts from a copy of the label's own palette, so that only the text colour changes and the
    // other roles stay as they were.
    QPalette valueBlue = m_detailOmniFocus->palette();
    valueBlue.setColor(QPalette::WindowText, blue);
    m_detailOmniFocus->setPalette(valueBlue);
    QPalette valueOrange = m_detailReminders->palette();
    valueOrange.setColor(QPalette::WindowText, orange);
    m_detailReminders->setPalette(valueOrange);
    applyCommonPalette();
}

QList<int> StackedThroughputChart::axisMarkIndexes(qsizetype pointCount) {
    // Whole division makes the count of marks approximate: 24 points give a step of 3 and 8 marks,
    // 17 give a step of 2 and 9 marks, and 15 still give a step of 1 and 15 marks. Below 8 points
    // the step is set to 1, as a step of 0 would never end the loop.
    const qsizetype step = pointCount >= 8 ? pointCount / 8 : 1;
    QList<int> indexes;
    for (qsizetype i = 0; i < pointCount; i += step) indexes.append(int(i));
    return indexes;
}

QString StackedThroughputChart::axisLabelFormat(ThroughputPeriod period) {
    // Hours read like "14:05", and the other periods like "3/7", month first and without leading
    // zeros.
    return period == ThroughputPeriod::hourly ? QStringLiteral("HH:mm") : QStringLiteral("M/d");
}

QString StackedThroughputChart::chartSummary(const QList<StackedThroughputDataPoint>& points,
                                             ThroughputPeriod period) {
    qint64 omniFocus = 0;
    qint64 reminders = 0;
    for (const auto& point : points) {
        omniFocus += point.omniFocusCount;
        reminders += point.remindersCount;
    }
    const qint64 total = omniFocus + reminders;
    // Without any tasks both shares are 0 rather than a division by zero. For 30 and 10 tasks the
    // total is 40 and the shares are 75 and 25. Each share is rounded on its own when formatted.
    const double omniFocusShare = total > 0 ? double(omniFocus) * 100.0 / double(total) : 0.0;
    const double remindersShare = total > 0 ? double(reminders) * 100.0 / double(total) : 0.0;
    return QStringLiteral(
               "%1 total tasks completed across %2 %3 periods. OmniFocus: %4 tasks (%5%), Reminders: %6 tasks (%7%).")
        .arg(QString::number(total), QString::number(points.size()), displayName(period).toLower(),
             QString::number(omniFocus), AnalyticsStyle::formatNumber("%.0f", omniFocusShare),
             QString::number(reminders), AnalyticsStyle::formatNumber("%.0f", remindersShare));
}
