/*
 * Holds what the period charts share: the plot with its two axes, the thinning of the axis labels,
 * the empty state, the read-out box and the keyboard steps through the points. A subclass
 * constructor calls the build functions and places the widgets they return; the base then reaches
 * the subclass's data through virtual functions. Changes of the plot area flow back into the label
 * layout, and selection changes pass through one function that refreshes, signals and speaks in
 * that order.
 */
#include "ui/analytics/PeriodChart.h"

#include "core/app/Announce.h"
#include "ui/analytics/ChartAxisLabels.h"
#include "ui/common/AccessibleElement.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/ChartPlotView.h"
#include "ui/common/ScreenStates.h"

#include <QCategoryAxis>
#include <QChart>
#include <QEvent>
#include <QLabel>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

using AnalyticsStyle::TextStyle;

// Creates only the chart. The axes and the view stay null until buildPlot(), and the pure virtual
// functions cannot be called from here.
PeriodChart::PeriodChart(Shadow shadow, ThroughputPeriod period, const AnalyticsCalendar& calendar, QWidget* parent)
    : CardFrame(shadow, parent), m_period(period), m_calendar(calendar), m_chart(new QChart) {}

ChartPlotView* PeriodChart::buildPlot(const QList<QAbstractSeries*>& series, const QString& objectName) {
    for (QAbstractSeries* s : series) m_chart->addSeries(s);
    m_xAxis = new QCategoryAxis(m_chart);
    m_xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_yAxis = new QValueAxis(m_chart);
    m_chart->addAxis(m_xAxis, Qt::AlignBottom);
    m_chart->addAxis(m_yAxis, Qt::AlignLeft);
    // An axis can be attached only once both it and the series belong to the chart, hence the
    // second loop.
    for (QAbstractSeries* s : series) {
        s->attachAxis(m_xAxis);
        s->attachAxis(m_yAxis);
    }
    m_view = new ChartPlotView(m_chart, this);
    m_view->setObjectName(objectName);
    m_view->setFixedHeight(300);
    // Installed before any accessible text is set, which would make Qt build its own element.
    AccessibleElement::install(m_view, QAccessible::Chart, true);
    m_view->onStep = [this](int direction) { return step(direction); };
    // Relabelling can itself change the plot area and so lead back here. The pass without force
    // ends that cycle: it does nothing once the range is within tolerance and the step is
    // unchanged.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { refreshAxisLabels(false); });
    return m_view;
}

void PeriodChart::refreshAxisLabels(bool force) {
    const AxisPlan plan = axisPlan();
    const QList<QDateTime>& dates = plan.dates;
    const qsizetype count = dates.size();
    const QStringList texts = ChartAxisLabels::texts(m_period, dates, m_calendar, plan.dailyFormat);
    // A point's position in axis units: its index for bars, milliseconds since the epoch for a
    // line.
    const auto place = [&](qsizetype i) { return plan.byIndex ? double(i) : double(dates[i].toMSecsSinceEpoch()); };
    const double first = count > 0 ? place(0) : 0;
    const double last = count > 0 ? place(count - 1) : 0;
    const double plotWidth = m_chart->plotArea().width();
    const double widest = ChartAxisLabels::widest(m_xAxis, texts);
    // Half of the widest label, plus 2 pixels, has to fit beyond the first and the last point.
    // Before the plot has a width there are no pixels to convert, so the minimum room is used.
    if (plan.fitsRange) {
        const double room = plotWidth > 0
                                ? ChartAxisLabels::edgeRoom(plotWidth, last - first, widest / 2 + 2, plan.minimumRoom)
                                : plan.minimumRoom;
        if (std::abs(m_xAxis->min() - (first - room)) > plan.tolerance ||
            std::abs(m_xAxis->max() - (last + room)) > plan.tolerance) {
            m_xAxis->setRange(first - room, last + room);
            // The labels are laid out anew with a moved range, even if the step stays the same.
            force = true;
        }
    }
    // Points stand evenly apart; the plot's width says how far in pixels.
    const double gap = plan.byIndex ? (count > 0 ? 1 : 0) : (count > 1 ? (last - first) / double(count - 1) : 0);
    const double range = m_xAxis->max() - m_xAxis->min();
    // Pixels between neighbouring points. Twelve bars with a room of 0.5 span -0.5 to 11.5, a
    // range of 12, so a plot 600 wide gives 600 * 1 / 12 = 50. Without a width or a range it is 0.
    const double spacing = plotWidth > 0 && range > 0 ? plotWidth * gap / range : 0;
    const int step = ChartAxisLabels::step(count, plan.baseStep, spacing, widest);
    if (!force && step == m_labelStep) return;
    m_labelStep = step;
    ChartAxisLabels::fill(m_xAxis, texts, step, place);
}

QString PeriodChart::pointTitle(const QDateTime& date, const QString& label) const {
    if (m_period != ThroughputPeriod::hourly) return label;
    // The pattern depends on all the dates of the chart, not on this one alone, so the title
    // matches the axis labels.
    const AxisPlan plan = axisPlan();
    return m_calendar.locale.toString(m_calendar.local(date),
                                      ChartAxisLabels::pattern(m_period, plan.dates, m_calendar, plan.dailyFormat));
}

QWidget* PeriodChart::buildEmptyState(const EmptyLook& look) {
    auto* empty = new QWidget(this);
    empty->setObjectName(look.objectName);
    // The same height as the plot, so that swapping one for the other does not resize the card.
    empty->setFixedHeight(300);
    QVBoxLayout* column = ScreenStates::centredColumn(empty, look.spacing);
    ScreenStates::addPart(column, ScreenStates::symbol(look.symbol, 40, empty));
    auto* title = AnalyticsStyle::label(look.title, TextStyle::headline, empty);
    auto* text = AnalyticsStyle::label(look.text, TextStyle::subheadline, empty, true);
    text->setWordWrap(true);
    if (look.textSpacing > 0) {
        // The title and its text closer together than the symbol above them.
        auto* texts = new QVBoxLayout;
        texts->setSpacing(look.textSpacing);
        ScreenStates::addPart(texts, title);
        ScreenStates::addPart(texts, text);
        column->addLayout(texts);
    } else {
        ScreenStates::addPart(column, title);
        ScreenStates::addPart(column, text);
    }
    ScreenStates::endColumn(column);
    // From here on changeEvent() passes palette changes on to applyPalette(), so everything that
    // function touches must exist by now.
    m_empty = empty;
    return empty;
}

QVBoxLayout* PeriodChart::buildReadout(bool outlined, QWidget* parent, TextStyle titleStyle) {
    m_readout = new InfoBox(outlined, parent);
    auto* rows = new QVBoxLayout(m_readout);
    rows->setContentsMargins(12, 8, 12, 8);
    rows->setSpacing(4);
    m_readoutTitle = AnalyticsStyle::label(QString(), titleStyle, m_readout);
    rows->addWidget(m_readoutTitle);
    m_readout->hide();
    return rows;
}

// Needs both axes, so buildPlot() has to run first.
void PeriodChart::applyCommonPalette() {
    const QPalette p = palette();
    ChartPlotView::styleAxis(m_xAxis, p);
    ChartPlotView::styleAxis(m_yAxis, p);
}

bool PeriodChart::step(int direction) {
    const qsizetype count = pointCount();
    if (count == 0) return false;
    const int current = selectedIndex();
    // With nothing selected, Right starts at the first point and Left at the last. Otherwise it
    // moves by one without wrapping: of 5 points, Right from index 4 gives 5, which is refused.
    const int next = current < 0 ? (direction > 0 ? 0 : int(count) - 1) : current + direction;
    if (next < 0 || next >= count) return false;
    select(next, true);
    return true;
}

void PeriodChart::selectionMoved(const QString& announcement) {
    // Refreshed before the signal, so that listeners find the read-out already showing the new
    // point.
    refreshSelection();
    emit selectionChanged();
    if (!announcement.isEmpty()) announce(announcement);
}

void PeriodChart::changeEvent(QEvent* event) {
    CardFrame::changeEvent(event);
    // The empty state is built last: before it the chart is not whole yet.
    if (event->type() == QEvent::PaletteChange && m_empty) applyPalette();
}

QString PeriodChart::accessibilityHint(qsizetype pointCount) {
    return tr("Chart with %1 data points. Use screen reader rotor to explore chart data, or press Tab to navigate "
              "data points with keyboard.")
        .arg(pointCount);
}
