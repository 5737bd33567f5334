#pragma once

#include "core/analytics/ThroughputMetrics.h"
#include "core/analytics/ThroughputPeriod.h"
#include "ui/analytics/MetricCard.h"

#include <QWidget>

// The "Key Metrics" section: average, peak, total and trend of a series, two
// cards to a row.
class MetricsCardsView : public QWidget {
    Q_OBJECT
public:
    MetricsCardsView(const ThroughputMetrics& metrics, ThroughputPeriod period, QWidget* parent = nullptr);

    // Cards that stay keep their hover state.
    void setMetrics(const ThroughputMetrics& metrics, ThroughputPeriod period);

    MetricCard* averageCard() const { return m_cards[0]; }
    MetricCard* peakCard() const { return m_cards[1]; }
    MetricCard* totalCard() const { return m_cards[2]; }
    MetricCard* trendCard() const { return m_cards[3]; }
    QWidget* grid() const { return m_grid; }

    // The four cards' content, in grid order.
    static QList<MetricCard::Content> cards(const ThroughputMetrics& metrics, ThroughputPeriod period);
    // "%.1f" below 1, else "%.0f".
    static QString averageText(double average);

private:
    QWidget* m_grid;
    MetricCard* m_cards[4] = {};
};
