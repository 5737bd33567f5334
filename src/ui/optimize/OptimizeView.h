#pragma once

#include "core/analytics/AgeHistogramDataPoint.h"
#include "core/model/WorkItem.h"
#include "ui/optimize/AgeHistogram.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class BoardState;
class QLabel;
class QPushButton;
class ScreenStates;
class TaskAgeOverview;

// The Optimize mode's screen: how old the board's open tasks are, as a
// histogram of the age buckets above the filterable grid of age cards. It
// analyses when shown, on Refresh and on "RefreshTasksRequested" or
// "BoardStateChanged"; a refresh asked for during an analysis runs once when
// that analysis ends. The histogram keeps the last analysis's counts while
// the card grid follows the board at once.
class OptimizeView : public QWidget {
    Q_OBJECT
public:
    enum class Content { loading, empty, analytics };

    explicit OptimizeView(BoardState& board, QWidget* parent = nullptr);
    ~OptimizeView() override;

    const QList<AgeHistogramDataPoint>& histogramData() const { return m_histogramData; }
    bool isLoading() const { return m_isLoading; }
    Content currentContent() const { return m_content; }

    void refreshData();

    QPushButton* refreshButton() const { return m_refreshButton; }
    QWidget* loadingView() const { return m_loadingView; }
    QWidget* emptyStateView() const { return m_emptyView; }
    QPushButton* emptyStateRefreshButton() const { return m_emptyRefresh; }
    QWidget* analyticsSections() const { return m_analytics; }
    // The screen holds its histogram as a plain widget (ui/common/ChartModule.h):
    // only a caller that links the chart code may look into it.
    AgeHistogram* histogram() const { return static_cast<AgeHistogram*>(m_histogram); }
    TaskAgeOverview* overview() const { return m_overview; }

signals:
    // After an analysis has stored its series.
    void analysisFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildEmptyView();
    void generateAnalytics();
    void finishAnalysis(const QList<AgeHistogramDataPoint>& series, const QList<WorkItemPtr>& tasks,
                        const QList<double>& ages);
    // Given the tasks and ages just read, the overview shows those; else it
    // reads the board's.
    void updateContent(const QList<WorkItemPtr>* tasks = nullptr, const QList<double>* ages = nullptr);
    void scheduleOverviewUpdate();

    BoardState& m_board;
    QList<AgeHistogramDataPoint> m_histogramData;
    bool m_isLoading = false;
    bool m_pendingRefresh = false;
    bool m_overviewUpdateQueued = false;
    bool m_boardChangedSinceRead = false;
    Content m_content = Content::empty;
    bool m_refreshHadFocus = false;

    std::unique_ptr<ScreenStates> m_states;
    QPushButton* m_refreshButton = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_emptyView = nullptr;
    QPushButton* m_emptyRefresh = nullptr;
    QWidget* m_analytics = nullptr;
    QWidget* m_histogram = nullptr;
    // In the histogram's place while the charts cannot be loaded.
    QLabel* m_chartsUnavailable = nullptr;
    TaskAgeOverview* m_overview = nullptr;
};
