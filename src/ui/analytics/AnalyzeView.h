#pragma once

#include "core/analytics/AnalyticsCalendar.h"
#include "core/analytics/CompletedTasksManager.h"
#include "core/analytics/StackedThroughputDataPoint.h"
#include "core/analytics/ThroughputDataPoint.h"
#include "core/analytics/ThroughputMetrics.h"
#include "ui/analytics/ChartType.h"
#include "ui/analytics/StackedThroughputChart.h"
#include "ui/analytics/ThroughputChart.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class MetricsCardsView;
class QLabel;
class QPushButton;
class ScreenStates;
class SegmentedPicker;

// The Analyze mode's screen: tasks completed in the last 20 days as a
// throughput chart (a line of totals, or columns split by source) with the
// key metrics below, for a chosen period. Each screen owns its collector and
// loads when shown; changing the period or the chart recomputes from the
// list already held. Every load, recomputation and choice is announced.
class AnalyzeView : public QWidget {
    Q_OBJECT
public:
    enum class Content { loading, error, empty, analytics };
    static constexpr int lookbackDays = 20;

    // `sources` and `calendar` default to the enabled task sources and the
    // user's calendar and clock.
    explicit AnalyzeView(CompletedTasksManager::SourceProvider sources = {},
                         const AnalyticsCalendar& calendar = AnalyticsCalendar::current(),
                         QWidget* parent = nullptr);
    ~AnalyzeView() override;

    CompletedTasksManager& completedTasksManager() const { return *m_manager; }
    ThroughputPeriod selectedPeriod() const { return m_period; }
    void setSelectedPeriod(ThroughputPeriod period);
    ChartType selectedChartType() const { return m_chartType; }
    void setSelectedChartType(ChartType type);
    const QList<ThroughputDataPoint>& throughputData() const { return m_throughputData; }
    const QList<StackedThroughputDataPoint>& stackedThroughputData() const { return m_stackedData; }
    const std::optional<ThroughputMetrics>& metrics() const { return m_metrics; }
    Content currentContent() const { return m_content; }

    // Empties the collector's cache, then loads again.
    void refresh();

    SegmentedPicker* periodPicker() const { return m_periodPicker; }
    SegmentedPicker* chartTypePicker() const { return m_chartTypePicker; }
    QPushButton* refreshButton() const { return m_refreshButton; }
    QWidget* loadingView() const { return m_loadingView; }
    QWidget* errorView() const { return m_errorView; }
    QLabel* errorMessageLabel() const { return m_errorMessage; }
    QPushButton* tryAgainButton() const { return m_tryAgainButton; }
    QWidget* emptyStateView() const { return m_emptyView; }
    QPushButton* refreshDataButton() const { return m_refreshDataButton; }
    QWidget* analyticsSections() const { return m_analytics; }
    // The chart on screen: exactly one of the two, by the chart type. The
    // screen holds its charts as plain widgets (ui/common/ChartModule.h):
    // only a caller that links the chart code may look into them.
    ThroughputChart* throughputChart() const { return static_cast<ThroughputChart*>(m_lineChart); }
    StackedThroughputChart* stackedThroughputChart() const {
        return static_cast<StackedThroughputChart*>(m_stackedChart);
    }
    // Present once metrics exist.
    MetricsCardsView* metricsCardsView() const { return m_metricsView; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildErrorView();
    QWidget* buildEmptyView();
    // A button of the state views that refreshes, on a click or a key.
    QPushButton* refreshingButton(const QString& text, const QString& name, const QString& accessibleName,
                                  const QString& description, QWidget* parent);
    void loadData();
    void updateAnalytics();
    void updateContent();
    void rebuildChart();
    void periodChanged(int index);
    void chartTypeChanged(int index);
    void refreshHeaderAccessibility();
    void applyPalette();

    AnalyticsCalendar m_calendar;
    CompletedTasksManager* m_manager;
    ThroughputPeriod m_period = ThroughputPeriod::daily;
    ChartType m_chartType = ChartType::line;
    QList<ThroughputDataPoint> m_throughputData;
    QList<StackedThroughputDataPoint> m_stackedData;
    std::optional<ThroughputMetrics> m_metrics;
    Content m_content = Content::empty;
    bool m_contentShown = false;
    bool m_refreshHadFocus = false;
    QPointer<QWidget> m_focusAfterDisable;

    std::unique_ptr<ScreenStates> m_states;
    SegmentedPicker* m_periodPicker = nullptr;
    SegmentedPicker* m_chartTypePicker = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QLabel* m_errorMessage = nullptr;
    QPushButton* m_tryAgainButton = nullptr;
    QWidget* m_emptyView = nullptr;
    QPushButton* m_refreshDataButton = nullptr;
    QWidget* m_analytics = nullptr;
    QWidget* m_chartHolder = nullptr;
    QWidget* m_lineChart = nullptr;
    QWidget* m_stackedChart = nullptr;
    // In the chart's place while the charts cannot be loaded.
    QLabel* m_chartsUnavailable = nullptr;
    MetricsCardsView* m_metricsView = nullptr;
};
