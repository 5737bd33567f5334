#include "ui/analytics/PeriodChart.h"

#include "ui/analytics/AccessibleElement.h"
#include "ui/analytics/AnalyticsStyle.h"
#include "ui/analytics/ChartPlotView.h"

#include <QCategoryAxis>
#include <QChart>
#include <QEvent>
#include <QLabel>
#include <QValueAxis>
#include <QVBoxLayout>

using AnalyticsStyle::TextStyle;

PeriodChart::PeriodChart(Shadow shadow, ThroughputPeriod period, const AnalyticsCalendar& calendar, QWidget* parent)
    : CardFrame(shadow, parent), m_period(period), m_calendar(calendar), m_chart(new QChart) {}

ChartPlotView* PeriodChart::buildPlot(const QList<QAbstractSeries*>& series, const QString& objectName) {
    for (QAbstractSeries* s : series) m_chart->addSeries(s);
    m_xAxis = new QCategoryAxis(m_chart);
    m_xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_yAxis = new QValueAxis(m_chart);
    m_chart->addAxis(m_xAxis, Qt::AlignBottom);
    m_chart->addAxis(m_yAxis, Qt::AlignLeft);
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
    return m_view;
}

QWidget* PeriodChart::buildEmptyState(const EmptyLook& look) {
    auto* empty = new QWidget(this);
    empty->setObjectName(look.objectName);
    empty->setFixedHeight(300);
    auto* box = new QVBoxLayout(empty);
    box->setSpacing(look.spacing);
    box->addStretch(1);
    auto* icon = new QLabel(empty);
    icon->setObjectName(QStringLiteral("emptySymbol"));
    icon->setAlignment(Qt::AlignCenter);
    box->addWidget(icon);
    QVBoxLayout* texts = box;
    if (look.textSpacing > 0) {
        texts = new QVBoxLayout;
        texts->setSpacing(look.textSpacing);
    }
    auto* title = AnalyticsStyle::label(look.title, TextStyle::headline, empty);
    title->setAlignment(Qt::AlignCenter);
    auto* text = AnalyticsStyle::label(look.text, TextStyle::subheadline, empty, true);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(text);
    if (texts != box) box->addLayout(texts);
    box->addStretch(1);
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

void PeriodChart::applyCommonPalette(const QString& emptySymbol) {
    const QPalette p = palette();
    ChartPlotView::styleAxis(m_xAxis, p);
    ChartPlotView::styleAxis(m_yAxis, p);
    if (auto* icon = m_empty->findChild<QLabel*>(QStringLiteral("emptySymbol")))
        icon->setPixmap(AnalyticsStyle::symbol(emptySymbol, 40, AnalyticsStyle::secondaryText(p), this));
}

bool PeriodChart::step(int direction) {
    const qsizetype count = pointCount();
    if (count == 0) return false;
    const int current = selectedIndex();
    const int next = current < 0 ? (direction > 0 ? 0 : int(count) - 1) : current + direction;
    if (next < 0 || next >= count) return false;
    select(next, true);
    return true;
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
