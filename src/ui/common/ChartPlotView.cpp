/*
 * Turns pointer and keyboard input on a chart into calls its owner can act on, and draws the focus
 * ring itself. Moves over the plot area reach onHover in chart values, arrow keys reach onStep,
 * and a resize is passed on as a signal. The view holds no selection of its own. Two static
 * helpers give axes a common range and look.
 */
#include "ui/common/ChartPlotView.h"

#include "ui/common/AnalyticsStyle.h"

#include <QAbstractSeries>
#include <QValueAxis>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ChartPlotView::ChartPlotView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    // Pointer events arrive at the viewport; without tracking there, moves would be reported only
    // while a button is held.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::NoBrush);
    // The card behind paints the background.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->hide();
}

void ChartPlotView::mouseMoveEvent(QMouseEvent* event) {
    QChartView::mouseMoveEvent(event);
    QChart* c = chart();
    if (!c || c->series().isEmpty() || !onHover) return;
    const QPointF scenePos = mapToScene(event->position().toPoint());
    const QPointF chartPos = c->mapFromScene(scenePos);
    if (!c->plotArea().contains(chartPos)) return;
    // The value is read against the axes of the first series, so a chart without series has
    // nothing to report.
    onHover(c->mapToValue(chartPos, c->series().first()));
}

void ChartPlotView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Arrows on the numeric keypad carry the keypad modifier, so it alone is let through; with
    // Ctrl, Shift or Alt the key is left to others.
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && !(event->modifiers() & ~Qt::KeypadModifier) && onStep &&
        onStep(key == Qt::Key_Left ? -1 : 1)) {
        event->accept();
        return;
    }
    // Keys the chart has no use for go on to the screen around it.
    event->ignore();
}

void ChartPlotView::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    emit resized();
}

void ChartPlotView::focusInEvent(QFocusEvent* event) {
    QChartView::focusInEvent(event);
    // The ring is painted on the viewport, so that is what must be repainted when focus comes or
    // goes.
    viewport()->update();
}

void ChartPlotView::focusOutEvent(QFocusEvent* event) {
    QChartView::focusOutEvent(event);
    viewport()->update();
}

void ChartPlotView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (!hasFocus() || !chart()) return;
    // The keyboard focus ring around the plot area.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    // The plot area is in the chart's coordinates while the foreground is painted in the scene's,
    // hence the mapping.
    painter->drawRoundedRect(chart()->mapToScene(chart()->plotArea()).boundingRect().adjusted(-2, -2, 2, 2), 4, 4);
    painter->restore();
}

void ChartPlotView::setCountRange(QValueAxis* axis, qint64 maxValue) {
    const qint64 top = qMax<qint64>(maxValue, 1);
    // Takes the first interval that goes into the maximum at most five times, in whole division. A
    // maximum of 37 passes over 1, 2 and 5 (37, 18 and 7 times) and takes 10, giving a ceiling of
    // 40; a maximum of 40 gives 50. Zero counts as 1 and gives a range of 0 to 2.
    qint64 interval = 1;
    for (qint64 candidate : {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000}) {
        interval = candidate;
        if (top / candidate <= 5) break;
    }
    while (top / interval > 5) interval *= 10;
    // Always one step of room above the highest value, so its mark is not cut.
    const qint64 ceiling = (top / interval + 1) * interval;
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(double(interval));
    axis->setRange(0, double(ceiling));
    axis->setLabelFormat(QStringLiteral("%d"));
}

void ChartPlotView::styleAxis(QAbstractAxis* axis, const QPalette& palette) {
    QColor grid = palette.color(QPalette::Mid);
    grid.setAlphaF(0.45f);
    QColor line = palette.color(QPalette::Mid);
    axis->setGridLineColor(grid);
    axis->setLinePenColor(line);
    axis->setLabelsColor(AnalyticsStyle::secondaryText(palette));
    QFont f = AnalyticsStyle::font(AnalyticsStyle::TextStyle::caption, QFont());
    axis->setLabelsFont(f);
}
