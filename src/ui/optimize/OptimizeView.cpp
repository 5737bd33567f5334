#include "ui/optimize/OptimizeView.h"

#include "core/analytics/TaskAgeAnalyzer.h"
#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/services/NotificationNames.h"
#include "platform/ContextContinuation.h"
#include "platform/NotificationCenter.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/ChartModule.h"
#include "ui/common/RefreshButton.h"
#include "ui/common/ScreenStates.h"
#include "ui/optimize/TaskAgeOverview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

OptimizeView::OptimizeView(BoardState& board, QWidget* parent) : QWidget(parent), m_board(board) {
    setObjectName(QStringLiteral("OptimizeView"));
    m_states = std::make_unique<ScreenStates>(this, QStringLiteral("optimize"));
    m_states->column()->addWidget(buildHeader());
    m_loadingView = ScreenStates::loadingView(this, QStringLiteral("optimizeLoadingView"), tr("Analyzing task age..."),
                                              tr("Loading optimization data"),
                                              tr("Please wait while tasks are being analyzed"));
    m_emptyView = buildEmptyView();
    m_analytics = m_states->sections(QStringLiteral("optimizeSections"), 32);
    m_states->addStates({m_loadingView, m_emptyView, m_analytics});

    // Only while shown; a hidden screen waits for its next appearance.
    for (const QString& name : {QString(NotificationNames::refreshTasksRequested), QString(NotificationNames::boardStateChanged)})
        NotificationCenter::defaultCenter().addObserver(name, this, [this](const Notification&) {
            if (isVisible()) refreshData();
        });
    // The card grid follows every change the board publishes.
    for (auto signal : {&BoardState::willChange, &BoardState::taskPositionsChanged})
        connect(&m_board, signal, this, &OptimizeView::scheduleOverviewUpdate);
    connect(&m_board, &BoardState::taskUpdated, this, &OptimizeView::scheduleOverviewUpdate);

    updateContent();
}

OptimizeView::~OptimizeView() = default;

QWidget* OptimizeView::buildHeader() {
    QWidget* header = ScreenStates::header(this, QStringLiteral("optimizeHeader"), tr("Task Age Optimization"),
                                           tr("Identify aging work to keep your workflow healthy"));

    auto* status = new QHBoxLayout;
    status->addWidget(AnalyticsStyle::label(tr("Analyzing active tasks"), AnalyticsStyle::TextStyle::caption, header, true));
    status->addStretch(1);
    m_refreshButton = new RefreshButton(QStringLiteral("optimizeRefreshButton"), tr("Refresh optimization data"),
                                        [this] { return m_isLoading; }, [this] { refreshData(); }, header);
    status->addWidget(m_refreshButton);
    static_cast<QVBoxLayout*>(header->layout())->addLayout(status);
    return header;
}

QWidget* OptimizeView::buildEmptyView() {
    return ScreenStates::emptyView(
        this, QStringLiteral("optimizeEmptyView"), QStringLiteral("chart.bar.xaxis"), tr("No Active Tasks"),
        tr("Create or import tasks to analyze their age distribution and optimize your workflow."),
        [this](QWidget* view) {
            m_emptyRefresh = new QPushButton(tr("Refresh"), view);
            m_emptyRefresh->setObjectName(QStringLiteral("optimizeEmptyRefreshButton"));
            connect(m_emptyRefresh, &QPushButton::clicked, this, &OptimizeView::refreshData);
            return m_emptyRefresh;
        },
        false);
}

void OptimizeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing the window again after it was minimised is not a new appearance.
    if (!event->spontaneous()) generateAnalytics();
}

void OptimizeView::refreshData() {
    if (m_isLoading) {
        // Not lost: one more analysis runs when this one ends.
        m_pendingRefresh = true;
        return;
    }
    m_histogramData.clear();
    announce(tr("Refreshing task age analysis..."));
    generateAnalytics();
}

void OptimizeView::generateAnalytics() {
    m_isLoading = true;
    updateContent();
    announce(tr("Analyzing task age data..."));
    // The board is read on this thread on the next turn of the event loop;
    // only plain ages go to the worker, and its result is dropped with the screen.
    m_states->startWork([this] {
        const QList<WorkItemPtr> tasks = m_board.getAllTasks();
        m_boardChangedSinceRead = false;
        const QList<double> ages = TaskAgeAnalyzer::agesOf(tasks);
        thenIn(QtConcurrent::run([ages] { return TaskAgeAnalyzer::generateAgeHistogramData(ages); }), this,
               [this, tasks, ages](const QList<AgeHistogramDataPoint>& series) { finishAnalysis(series, tasks, ages); });
    });
}

void OptimizeView::finishAnalysis(const QList<AgeHistogramDataPoint>& series, const QList<WorkItemPtr>& tasks,
                                  const QList<double>& ages) {
    m_histogramData = series;
    m_isLoading = false;
    // The grid starts from the tasks and ages the analysis read, unless the
    // board has changed since.
    updateContent(&tasks, &ages);
    if (!tasks.isEmpty())
        announce(tr("Analysis complete. Found %1 tasks across %2 age categories.")
                     .arg(QString::number(tasks.size()), QString::number(m_histogramData.size())));
    else
        announce(tr("Analysis complete. No tasks found."));
    emit analysisFinished();
    if (m_pendingRefresh) {
        m_pendingRefresh = false;
        refreshData();
    }
}

void OptimizeView::updateContent(const QList<WorkItemPtr>* tasks, const QList<double>* ages) {
    const Content next = m_isLoading ? Content::loading : m_histogramData.isEmpty() ? Content::empty : Content::analytics;

    if (m_isLoading && m_refreshButton->isEnabled()) {
        // Disabling the focused button would push focus on to the chart,
        // which would speak; the screen holds it meanwhile and hands it back.
        m_refreshHadFocus = m_refreshButton->hasFocus();
        if (m_refreshHadFocus) setFocus(Qt::OtherFocusReason);
        m_refreshButton->setEnabled(false);
    } else if (!m_isLoading && !m_refreshButton->isEnabled()) {
        m_refreshButton->setEnabled(true);
        if (m_refreshHadFocus && hasFocus()) m_refreshButton->setFocus(Qt::OtherFocusReason);
        m_refreshHadFocus = false;
    }
    m_refreshButton->setAccessibleDescription(m_isLoading ? tr("Currently loading data")
                                                          : tr("Reanalyzes tasks and updates charts"));

    if (next == Content::analytics) {
        // A new histogram for the new series; the overview stays and is
        // given the board's tasks as they are now.
        auto* sections = static_cast<QVBoxLayout*>(m_analytics->layout());
        const ChartModule::Factories* charts = ChartModule::factories();
        if (!charts) {
            if (!m_chartsUnavailable) sections->insertWidget(0, m_chartsUnavailable = ChartModule::unavailableNotice(m_analytics));
        } else {
            auto* histogram = charts->ageHistogram(m_histogramData, m_analytics);
            if (m_histogram) {
                sections->replaceWidget(m_histogram, histogram);
                delete m_histogram;
            } else {
                sections->insertWidget(0, histogram);
            }
            m_histogram = histogram;
        }
        if (!m_overview) {
            m_overview = new TaskAgeOverview(m_board, {}, m_analytics);
            m_overview->setMinimumHeight(400);
            sections->addWidget(m_overview);
        }
        if (tasks && ages && !m_boardChangedSinceRead)
            m_overview->setTasks(*tasks, *ages);
        else
            m_overview->setTasks(m_board.getAllTasks());
        // Keyboard order: Refresh, the histogram, then the overview.
        if (QWidget* plot = m_histogram ? charts->plotOf(m_histogram) : nullptr) setTabOrder(m_refreshButton, plot);
    }
    m_content = next;
    m_states->show(next == Content::loading ? m_loadingView : next == Content::empty ? m_emptyView : m_analytics);
}

void OptimizeView::scheduleOverviewUpdate() {
    m_boardChangedSinceRead = true;
    if (m_overviewUpdateQueued || !m_overview) return;
    m_overviewUpdateQueued = true;
    // A burst of changes (a reload publishes many) gives one update, after
    // the board has finished changing.
    QTimer::singleShot(0, this, [this] {
        m_overviewUpdateQueued = false;
        if (m_overview) m_overview->setTasks(m_board.getAllTasks());
    });
}

