/*
 * Builds a bar chart from the data points once, in the constructor, and afterwards changes only
 * its colours and one floating label. Mouse and focus events enter through the plot subclass,
 * which calls back into the histogram. Those calls move two separate optional buckets, the
 * pointer's selection and the keyboard's focus, and a change to either ends in updateAnnotation,
 * which places the label. With no data points the constructor stops at a placeholder: chart, plot,
 * axes and annotation stay null, and the code that can still run then tests for that.
 */
#include "ui/optimize/AgeHistogram.h"

#include "core/app/Announce.h"
#include "ui/common/AccessibleElement.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/ChartPlotView.h"
#include "ui/common/ScreenStates.h"
#include "ui/optimize/AgeStyle.h"
#include "ui/optimize/AgeZoneKey.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QVBoxLayout>

// The plot: turns presses, drags, releases and focus changes into the
// histogram's selection; the arrow keys come through ChartPlotView::onStep.
class AgeHistogramPlot : public ChartPlotView {
public:
    AgeHistogramPlot(QChart* chart, AgeHistogram* owner) : ChartPlotView(chart, owner), m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return ChartPlotView::mousePressEvent(event);
        // A move counts as a drag only after a left press that began on this plot, so hovering
        // selects nothing.
        m_pressing = true;
        m_owner->pointerPressed(event->position());
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_pressing) m_owner->pointerAt(event->position());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && m_pressing) {
            m_pressing = false;
            m_owner->pointerReleased();
        }
        event->accept();
    }
    void focusInEvent(QFocusEvent* event) override {
        ChartPlotView::focusInEvent(event);
        m_owner->plotFocusIn(event->reason());
    }
    void focusOutEvent(QFocusEvent* event) override {
        ChartPlotView::focusOutEvent(event);
        // A press that never arrived must not leave its request behind, or a later press would
        // seed the focus by mistake.
        m_owner->m_seedFocusFromPress = false;
        m_owner->setFocusedBucket(std::nullopt);
    }

private:
    bool m_pressing = false;
    AgeHistogram* m_owner;
};

AgeHistogram::PressResult AgeHistogram::pressAt(double x, double width, qsizetype count) {
    // A plot without width (or not laid out yet) cannot place a press.
    if (!(width > 0) || count <= 0) return {PressResult::keep};
    // Dragging off either side hides the selection instead of holding on to the outermost bar.
    if (x < 0 || x > width) return {PressResult::clear};
    // Each bar owns an equal slice of the width, gaps included. With width 400 and 8 bars, x = 130
    // gives 2.6 and so bar 2; x = 400 gives 8, which is no bar, and the result is keep.
    const double index = std::trunc(x / width * double(count));
    if (index >= 0 && index < double(count)) return {PressResult::select, int(index)};
    return {PressResult::keep};
}

// Categories, bar sets and m_points share one order, so an index means the same bar in all three;
// applyPalette and updateAnnotation rely on it.
AgeHistogram::AgeHistogram(const QList<AgeHistogramDataPoint>& dataPoints, QWidget* parent)
    : CardFrame(Shadow{0.1, 2, 1}, parent), m_points(dataPoints) {
    setObjectName(QStringLiteral("ageHistogram"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto* title = AnalyticsStyle::label(tr("Task Age Distribution"), AnalyticsStyle::TextStyle::headline, this);
    title->setContentsMargins(0, 8, 0, 0);
    title->setFocusPolicy(Qt::TabFocus);
    title->setAccessibleName(tr("Task Age Distribution"));
    column->addWidget(title);
    AccessibleElement::install(this, QAccessible::Grouping, false);
    setAccessibleName(tr("Task Age Distribution Chart"));

    if (m_points.isEmpty()) {
        auto* hint = AnalyticsStyle::label(tr("Complete some tasks to view age distribution."),
                                           AnalyticsStyle::TextStyle::subheadline, this, true);
        hint->setWordWrap(true);
        m_empty = ScreenStates::statePage(
            this, QStringLiteral("ageHistogramEmptyState"), 16,
            {ScreenStates::symbol(QStringLiteral("chart.bar.xaxis"), 40, this),
             AnalyticsStyle::label(tr("No task data available"), AnalyticsStyle::TextStyle::headline, this, true), hint});
        m_empty->setFixedHeight(220);
        AccessibleElement::install(m_empty, QAccessible::StaticText, true);
        m_empty->setAccessibleName(tr("No task data available to display"));
        column->addWidget(m_empty);
        return;
    }

    m_chart = new QChart;
    auto* series = new QStackedBarSeries;
    // One set per bar, each non-zero only in its own category, so every bar
    // carries its own zone colour.
    QStringList categories;
    qint64 maxCount = 0;
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        categories.append(label(m_points[i].ageBucket));
        maxCount = qMax(maxCount, m_points[i].count);
        auto* set = new QBarSet(label(m_points[i].ageBucket));
        // Counts 4, 0, 7 give the sets {4,0,0}, {0,0,0} and {0,0,7}. Stacking adds only zeros to
        // each bar, so its height is still its own count.
        for (qsizetype j = 0; j < m_points.size(); ++j) set->append(j == i ? double(m_points[i].count) : 0.0);
        series->append(set);
    }
    series->setBarWidth(0.6);
    m_chart->addSeries(series);
    m_axisX = new QBarCategoryAxis;
    m_axisX->append(categories);
    m_axisX->setGridLineVisible(false);
    m_axisX->setLineVisible(false);
    m_axisY = new QValueAxis;
    ChartPlotView::setCountRange(m_axisY, maxCount);
    m_axisY->setGridLineVisible(false);
    m_axisY->setLineVisible(false);
    // The series and both axes must belong to the chart before attachAxis can join them.
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    series->attachAxis(m_axisX);
    series->attachAxis(m_axisY);
    m_chart->setPlotAreaBackgroundVisible(true);

    auto* plot = new AgeHistogramPlot(m_chart, this);
    m_plot = plot;
    m_plot->setObjectName(QStringLiteral("ageHistogramPlot"));
    m_plot->setFixedHeight(220);
    m_plot->setAccessibleName(tr("Task age histogram"));
    m_plot->onStep = [this](int direction) { return step(direction); };
    column->addWidget(m_plot);
    // The label is placed in pixels, so a resize has to place it again.
    connect(m_plot, &ChartPlotView::resized, this, &AgeHistogram::updateAnnotation);

    // As a child of the plot the label is positioned in the plot view's coordinates and is
    // destroyed with it.
    m_annotation = new QLabel(m_plot);
    m_annotation->setObjectName(QStringLiteral("ageHistogramAnnotation"));
    m_annotation->setTextFormat(Qt::PlainText);
    m_annotation->setAlignment(Qt::AlignCenter);
    // The label can lie over the bars; without this it would take presses and drags meant for the
    // plot.
    m_annotation->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_annotation->setContentsMargins(6, 4, 6, 4);
    m_annotation->setAutoFillBackground(true);
    m_annotation->hide();

    m_legend = new QWidget(this);
    m_legend->setObjectName(QStringLiteral("ageHistogramLegend"));
    auto* legend = new QHBoxLayout(m_legend);
    legend->setContentsMargins(0, 0, 0, 8);
    legend->setSpacing(16);
    legend->addStretch(1);
    AgeZoneKey::build(legend, m_legend, 16, 6);
    legend->addStretch(1);
    AccessibleElement::install(m_legend, QAccessible::StaticText, true);
    m_legend->setAccessibleName(tr("Chart legend"));
    column->addWidget(m_legend);
    // Comes last because it styles the axes, the bar sets and the annotation, which must all exist
    // by now.
    applyPalette();
}

AgeHistogram::~AgeHistogram() {
    // The plot goes first: losing focus as the window closes must not reach
    // a histogram whose data is already gone.
    delete m_plot;
    // The label died with its parent plot; updateAnnotation takes a null label as nothing to draw.
    m_plot = nullptr;
    m_annotation = nullptr;
}

QString AgeHistogram::summary(AgeBucket bucket) const {
    for (const AgeHistogramDataPoint& point : m_points) {
        if (point.ageBucket != bucket) continue;
        const QString noun = point.count == 1 ? tr("task") : tr("tasks");
        // One arg call fills all four places in a single pass, so a percent sign inside an
        // inserted text is not read as a placeholder.
        return tr("%1: %2 %3, %4 of total")
            .arg(label(bucket), QString::number(point.count), noun, point.formattedPercentage());
    }
    return {};
}

QRectF AgeHistogram::plotRectInView() const {
    // Goes from chart to scene to view coordinates. Mapping yields a polygon, hence the bounding
    // rectangle. Needs the chart and plot to exist, which pointerAt checks first.
    return m_plot->mapFromScene(m_chart->mapToScene(m_chart->plotArea())).boundingRect();
}

// Serves presses and drags alike. Only the horizontal position counts, so a press above a short
// bar still selects it; a keep result leaves the selection as it was.
void AgeHistogram::pointerAt(const QPointF& viewPos) {
    if (!m_chart) return;
    const QRectF plot = plotRectInView();
    const PressResult result = pressAt(viewPos.x() - plot.left(), plot.width(), m_points.size());
    if (result.kind == PressResult::select)
        setSelectedBucket(m_points[result.index].ageBucket);
    else if (result.kind == PressResult::clear)
        setSelectedBucket(std::nullopt);
}

void AgeHistogram::pointerPressed(const QPointF& viewPos) {
    // The selection is updated first because the focus seed below reads it; a press beside the
    // bars leaves it empty and the seed falls back to the first bucket.
    pointerAt(viewPos);
    if (m_seedFocusFromPress) {
        m_seedFocusFromPress = false;
        setFocusedBucket(m_selectedBucket.value_or(allAgeBuckets().first()));
    }
}

// The focused bucket is untouched, so with keyboard focus the label goes back to that bar.
void AgeHistogram::pointerReleased() { setSelectedBucket(std::nullopt); }

void AgeHistogram::setSelectedBucket(std::optional<AgeBucket> bucket) {
    if (bucket == m_selectedBucket) return;
    m_selectedBucket = bucket;
    updateAnnotation();
}

void AgeHistogram::setFocusedBucket(std::optional<AgeBucket> bucket) {
    // Besides saving work, this keeps an unchanged bucket from being announced twice.
    if (bucket == m_focusedBucket) return;
    m_focusedBucket = bucket;
    updateAnnotation();
    if (bucket) {
        // A bucket without a data point can hold the focus; its summary is empty and nothing is
        // spoken.
        const QString text = summary(*bucket);
        if (!text.isEmpty()) announce(text);
    }
}

bool AgeHistogram::step(int direction) {
    if (!m_focusedBucket) return false;
    const int next = rawValue(*m_focusedBucket) + direction;
    const std::optional<AgeBucket> bucket = ageBucketFromRawValue(next);
    if (!bucket) return false;  // no wrap at either end
    setFocusedBucket(bucket);
    // The selection moves along because updateAnnotation prefers it: an earlier selection would
    // otherwise keep the label on its old bar.
    setSelectedBucket(bucket);
    return true;
}

void AgeHistogram::plotFocusIn(Qt::FocusReason reason) {
    // Focus from a press starts at the pressed bar (the press follows the
    // focus change); any other way in starts at the first bucket, so the
    // arrow keys have somewhere to go.
    if (reason == Qt::MouseFocusReason) {
        m_seedFocusFromPress = true;
        return;
    }
    setFocusedBucket(allAgeBuckets().first());
}

void AgeHistogram::updateAnnotation() {
    if (!m_annotation) return;
    // With focus on bar 1 and selection on bar 4, the loop notes 1, goes on and ends with 4; the
    // other way round it stops at 1. An unset bucket equals no point's bucket, so with neither set
    // the label is hidden.
    std::optional<qsizetype> index;
    for (qsizetype i = 0; i < m_points.size(); ++i)
        if (m_points[i].ageBucket == m_selectedBucket || m_points[i].ageBucket == m_focusedBucket) {
            index = i;
            // The pointer's bar wins over the focused one when both show.
            if (m_points[i].ageBucket == m_selectedBucket) break;
        }
    if (!index) {
        m_annotation->hide();
        return;
    }
    const AgeHistogramDataPoint& point = m_points[*index];
    m_annotation->setText(QStringLiteral("%1\n%2").arg(QString::number(point.count), point.formattedPercentage()));
    m_annotation->adjustSize();
    auto* series = m_chart->series().value(0);
    // Categories sit at whole numbers on the axis, so (index, count) is the middle of the bar's
    // top edge.
    const QPointF top = m_chart->mapToPosition(QPointF(double(*index), double(point.count)), series);
    const QPoint viewTop = m_plot->mapFromScene(m_chart->mapToScene(top));
    QPoint pos(viewTop.x() - m_annotation->width() / 2, viewTop.y() - m_annotation->height() - 4);
    // A 60 pixel label in a 400 pixel view is held to x = 0 .. 340. The inner qMax keeps the upper
    // bound from going below zero when the label is wider than the view.
    pos.setX(qBound(0, pos.x(), qMax(0, m_plot->width() - m_annotation->width())));
    // Over a tall bar the label stops at the view's top edge and may cover part of the bar.
    pos.setY(qMax(0, pos.y()));
    m_annotation->move(pos);
    m_annotation->show();
    m_annotation->raise();
}

void AgeHistogram::changeEvent(QEvent* event) {
    CardFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyPalette();
}

void AgeHistogram::applyPalette() {
    const QPalette p = palette();
    if (!m_chart) return;
    ChartPlotView::styleAxis(m_axisX, p);
    ChartPlotView::styleAxis(m_axisY, p);
    // Set again after styleAxis so that the lines stay hidden whatever the styling chose.
    m_axisX->setGridLineVisible(false);
    m_axisY->setGridLineVisible(false);
    m_axisX->setLineVisible(false);
    m_axisY->setLineVisible(false);
    QColor plotFill = p.color(QPalette::Window);
    plotFill.setAlphaF(0.5f);
    m_chart->setPlotAreaBackgroundBrush(plotFill);
    QColor border = p.color(QPalette::Mid);
    border.setAlphaF(0.4f);
    m_chart->setPlotAreaBackgroundPen(QPen(border, 1));
    // The cast holds because the constructor adds this one series and no other.
    auto* series = static_cast<QStackedBarSeries*>(m_chart->series().value(0));
    const QList<QBarSet*> sets = series->barSets();
    for (qsizetype i = 0; i < sets.size() && i < m_points.size(); ++i) {
        const QColor c = AgeStyle::bucketColor(m_points[i].ageBucket, p);
        sets[i]->setColor(c);
        sets[i]->setBorderColor(c);
    }
    QPalette annotation = m_annotation->palette();
    QColor back = p.color(QPalette::Window);
    back.setAlphaF(0.9f);
    // The label fills its own background from the Window role, so the slightly see-through colour
    // goes there.
    annotation.setColor(QPalette::Window, back);
    annotation.setColor(QPalette::WindowText, AnalyticsStyle::secondaryText(p));
    m_annotation->setPalette(annotation);
    m_annotation->setFont(AnalyticsStyle::font(AnalyticsStyle::TextStyle::caption, font(), QFont::Bold));
}
