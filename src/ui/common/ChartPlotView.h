#pragma once

#include <QChartView>

class QAbstractAxis;
class QValueAxis;

#include <functional>

// The plot of an Analyze or Optimize chart: tells its card where the pointer is over
// the plot area (in the chart's values) and which arrow key was pressed while
// it had focus. The card decides what either selects.
class ChartPlotView : public QChartView {
    Q_OBJECT
public:
    explicit ChartPlotView(QChart* chart, QWidget* parent = nullptr);

    // Given the value under the pointer; called only while it is over the plot area.
    std::function<void(const QPointF& value)> onHover;
    // Left (-1) or Right (+1); answers whether the step moved the selection.
    std::function<bool(int step)> onStep;

    // A count axis from 0 with whole-number ticks that fits `maxValue`.
    static void setCountRange(QValueAxis* axis, qint64 maxValue);
    // Axis lines, grid and labels in the palette's quieter colours.
    static void styleAxis(QAbstractAxis* axis, const QPalette& palette);

signals:
    void resized();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
};
