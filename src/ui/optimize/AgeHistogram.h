#pragma once

#include "core/analytics/AgeHistogramDataPoint.h"
#include "ui/common/CardFrame.h"

#include <optional>

class ChartPlotView;
class QBarCategoryAxis;
class QChart;
class QLabel;
class QValueAxis;

// "Task Age Distribution": one bar per age bucket, coloured by its zone, in
// the order of the data points; a press or drag over the plot shows the count
// and share of the bar under it until released; with keyboard focus the arrow
// keys step through the buckets in bucket order and speak each one.
class AgeHistogram : public CardFrame {
    Q_OBJECT
public:
    explicit AgeHistogram(const QList<AgeHistogramDataPoint>& dataPoints, QWidget* parent = nullptr);
    ~AgeHistogram() override;

    const QList<AgeHistogramDataPoint>& dataPoints() const { return m_points; }
    std::optional<AgeBucket> selectedBucket() const { return m_selectedBucket; }
    std::optional<AgeBucket> focusedBucket() const { return m_focusedBucket; }

    // What a press at x (from the plot's left edge) over a plot `width` wide
    // with `count` evenly divided bars does.
    struct PressResult {
        enum Kind { select, clear, keep } kind;
        int index = -1;
    };
    static PressResult pressAt(double x, double width, qsizetype count);
    // "1-3 days: 5 tasks, 25% of total"; empty without a point for the bucket.
    QString summary(AgeBucket bucket) const;

    ChartPlotView* plotView() const { return m_plot; }
    QChart* chart() const { return m_chart; }
    QWidget* legend() const { return m_legend; }
    QWidget* emptyStateView() const { return m_empty; }
    QLabel* annotation() const { return m_annotation; }

    // Pointer input in plot-view coordinates (the view forwards its events).
    void pointerPressed(const QPointF& viewPos);
    void pointerAt(const QPointF& viewPos);
    void pointerReleased();
    // The plot area in the plot view's coordinates.
    QRectF plotRectInView() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class AgeHistogramPlot;
    void setSelectedBucket(std::optional<AgeBucket> bucket);
    void setFocusedBucket(std::optional<AgeBucket> bucket);
    bool step(int direction);
    void plotFocusIn(Qt::FocusReason reason);
    void updateAnnotation();
    void applyPalette();

    QList<AgeHistogramDataPoint> m_points;
    std::optional<AgeBucket> m_selectedBucket;
    std::optional<AgeBucket> m_focusedBucket;
    bool m_seedFocusFromPress = false;
    QChart* m_chart = nullptr;
    ChartPlotView* m_plot = nullptr;
    QBarCategoryAxis* m_axisX = nullptr;
    QValueAxis* m_axisY = nullptr;
    QLabel* m_annotation = nullptr;
    QWidget* m_legend = nullptr;
    QWidget* m_empty = nullptr;
};
