/*
 * Turns one set of throughput metrics and a period into four cards in a two by two grid. A static
 * function works out all texts, icons and colours, and both the constructor and the later update
 * use it, so the two cannot drift apart. The cards are created once; an update only hands them new
 * content. The order of the content list is what ties each entry to its card.
 */
#include "ui/analytics/MetricsCardsView.h"

#include "ui/common/AccessibleElement.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

using AnalyticsStyle::Hue;
using AnalyticsStyle::TextStyle;

MetricsCardsView::MetricsCardsView(const ThroughputMetrics& metrics, ThroughputPeriod period, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("metricsCardsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16 - CardFrame::shadowRoom / 2);
    auto* title = AnalyticsStyle::label(tr("Key Metrics"), TextStyle::headline, this);
    // Indents the title by the cards' shadow room, to line up with their visible edge rather than
    // with the edge of their widgets.
    title->setContentsMargins(CardFrame::shadowRoom, 0, 0, 0);
    column->addWidget(title);
    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("metricsGrid"));
    // Installed before the accessible name is set at the end of the constructor; setting the name
    // first would make Qt build its own element.
    AccessibleElement::install(m_grid, QAccessible::Grouping, false);
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    // The cards' shadow room already spaces them apart.
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    const QList<MetricCard::Content> contents = cards(metrics, period);
    for (int i = 0; i < 4; ++i) {
        m_cards[i] = new MetricCard(contents[i], m_grid);
        // Fills row by row: 0 and 1 go to the first row, 2 and 3 to the second.
        grid->addWidget(m_cards[i], i / 2, i % 2);
    }
    // Equal stretch keeps both columns the same width whatever their texts need.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addWidget(m_grid);
    m_grid->setAccessibleName(tr("Key productivity metrics for ") + displayName(period).toLower() + tr(" analysis"));
}

void MetricsCardsView::setMetrics(const ThroughputMetrics& metrics, ThroughputPeriod period) {
    const QList<MetricCard::Content> contents = cards(metrics, period);
    for (int i = 0; i < 4; ++i) m_cards[i]->setContent(contents[i]);
    // The name contains the period, so it has to be renewed along with the cards.
    m_grid->setAccessibleName(tr("Key productivity metrics for ") + displayName(period).toLower() + tr(" analysis"));
}

QString MetricsCardsView::averageText(double average) {
    // The unrounded average picks the format: 0.5 reads "0.5" and 12.3 reads "12", while 0.96 is
    // still below 1 and reads "1.0".
    return AnalyticsStyle::formatNumber(average < 1 ? "%.1f" : "%.0f", average);
}

// The order average, peak, total, trend is fixed: averageCard() to trendCard() return the cards by
// these positions, and the callers read exactly four entries. A new order here needs the same
// change there.
QList<MetricCard::Content> MetricsCardsView::cards(const ThroughputMetrics& metrics, ThroughputPeriod period) {
    const QString unit = unitWord(period);
    const QString average = averageText(metrics.averageThroughput);
    QString trendWord;
    QString trendIcon;
    Hue trendColor = Hue::orange;
    QString trendHint;
    // Sets the four parts of the trend card together. There is no default branch, so a new trend
    // value needs its own case, or the card would get an empty word and icon.
    switch (metrics.trend) {
    case ThroughputTrend::increasing:
        trendWord = QStringLiteral("Increasing");
        trendIcon = QStringLiteral("arrow.up.right");
        trendColor = Hue::green;
        trendHint = tr("Your productivity is improving over time");
        break;
    case ThroughputTrend::decreasing:
        trendWord = QStringLiteral("Decreasing");
        trendIcon = QStringLiteral("arrow.down.right");
        trendColor = Hue::red;
        trendHint = tr("Your productivity is declining over time");
        break;
    case ThroughputTrend::stable:
        trendWord = QStringLiteral("Stable");
        trendIcon = QStringLiteral("arrow.right");
        trendColor = Hue::orange;
        trendHint = tr("Your productivity remains consistent over time");
        break;
    }
    // Each entry follows the field order of MetricCard::Content: title, value, subtitle, icon,
    // colour, then the accessible label, value and hint. Seven of the eight fields are strings, so
    // the compiler would not notice two of them swapped.
    return {
        {QStringLiteral("Average"), average, displayName(period).toLower(), QStringLiteral("chart.bar.fill"), Hue::blue,
         tr("Average throughput metric"), average + tr(" tasks completed on average per ") + unit,
         tr("Shows your typical productivity level for the selected time period")},
        {QStringLiteral("Peak"), QString::number(metrics.peakThroughput), QStringLiteral("in one ") + unit,
         QStringLiteral("arrow.up.circle.fill"), Hue::green, tr("Peak throughput metric"),
         QString::number(metrics.peakThroughput) + tr(" tasks completed in your most productive ") + unit,
         tr("Shows your highest single-day productivity achievement")},
        {QStringLiteral("Total"), QString::number(metrics.totalCompleted), QStringLiteral("tasks completed"),
         QStringLiteral("checkmark.circle.fill"), Hue::purple, tr("Total completed tasks metric"),
         QString::number(metrics.totalCompleted) + tr(" total tasks completed in the analyzed period"),
         tr("Shows your overall task completion count")},
        {QStringLiteral("Trend"), trendWord, QStringLiteral("direction"), trendIcon, trendColor,
         tr("Productivity trend metric"), tr("Throughput is ") + trendWord.toLower() + tr(" over time"), trendHint},
    };
}
