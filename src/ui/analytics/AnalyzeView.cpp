/*
 * Builds the Analyze screen and keeps it in step with its CompletedTasksManager. Showing the
 * screen or refreshing it starts a fetch. The manager's signals lead to updateContent, which picks
 * the one state to show, while the end of the fetch leads to updateAnalytics, which recomputes
 * both series and the metrics and hands them to the chart and the cards. A picker change skips the
 * fetch and recomputes from the list the manager holds. The chart is made anew on entering the
 * analytics state or changing its type; otherwise it is only given new data.
 */
#include "ui/analytics/AnalyzeView.h"

#include "core/analytics/ThroughputAnalyzer.h"
#include "core/app/Announce.h"
#include "ui/analytics/MetricsCardsView.h"
#include "ui/common/AccessibleElement.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/ChartModule.h"
#include "ui/common/KeyActionButton.h"
#include "ui/common/RefreshButton.h"
#include "ui/common/ScreenStates.h"
#include "ui/common/SegmentedPicker.h"

#include <QApplication>
#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using AnalyticsStyle::TextStyle;

namespace {

// The titles follow the order of allThroughputPeriods, because periodChanged turns a picker index
// back into a period through that same list.
QStringList periodTitles() {
    QStringList titles;
    for (ThroughputPeriod period : allThroughputPeriods()) titles.append(displayName(period));
    return titles;
}

// Same order as allChartTypes, which chartTypeChanged indexes.
QStringList chartTypeTitles() {
    QStringList titles;
    for (ChartType type : allChartTypes()) titles.append(displayName(type));
    return titles;
}

}  // namespace

// The order of the steps matters: the header reads the manager's loading state, applyPalette
// colours a button that buildErrorView makes, and updateContent switches between states that must
// already be added.
AnalyzeView::AnalyzeView(CompletedTasksManager::SourceProvider sources, const AnalyticsCalendar& calendar,
                         QWidget* parent)
    : QWidget(parent), m_calendar(calendar), m_manager(new CompletedTasksManager(std::move(sources), this)) {
    setObjectName(QStringLiteral("AnalyzeView"));
    m_manager->setCalendar(m_calendar);

    m_states = std::make_unique<ScreenStates>(this, QStringLiteral("analyze"));
    m_states->column()->addWidget(buildHeader());
    m_loadingView = ScreenStates::loadingView(this, QStringLiteral("analyzeLoadingView"), tr("Loading completed tasks..."),
                                              tr("Loading analytics data"),
                                              tr("Please wait while completed tasks are being loaded"));
    m_errorView = buildErrorView();
    m_emptyView = buildEmptyView();
    m_analytics = m_states->sections(QStringLiteral("analyticsSections"), 24);
    m_chartHolder = new QWidget(m_analytics);
    auto* holder = new QVBoxLayout(m_chartHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    // The chart's holder takes its place in the sections now, so the metrics cards, which
    // updateAnalytics appends later, come below it, and a rebuilt chart returns to the same spot.
    m_analytics->layout()->addWidget(m_chartHolder);
    m_states->addStates({m_loadingView, m_errorView, m_emptyView, m_analytics});

    // All three signals share one slot that reads the manager afresh, so the slot needs no
    // knowledge of which property changed.
    connect(m_manager, &CompletedTasksManager::isLoadingChanged, this, &AnalyzeView::updateContent);
    connect(m_manager, &CompletedTasksManager::errorMessageChanged, this, &AnalyzeView::updateContent);
    connect(m_manager, &CompletedTasksManager::completedTasksChanged, this, &AnalyzeView::updateContent);
    applyPalette();
    updateContent();
}

// Defined here, where ScreenStates is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
AnalyzeView::~AnalyzeView() = default;

QWidget* AnalyzeView::buildHeader() {
    QWidget* header =
        ScreenStates::header(this, QStringLiteral("analyzeHeader"), tr("Throughput Analytics"),
                             tr("Track your completed tasks over time to understand productivity patterns"));

    auto* controls = new QVBoxLayout;
    controls->setSpacing(12);
    auto* first = new QHBoxLayout;
    m_periodPicker = new SegmentedPicker(periodTitles(), int(allThroughputPeriods().indexOf(m_period)), header);
    m_periodPicker->setObjectName(QStringLiteral("periodPicker"));
    m_periodPicker->setMaximumWidth(300);
    m_periodPicker->setAccessibleName(tr("Time period for throughput analysis"));
    m_periodPicker->setAccessibleDescription(
        tr("Changes the time scale for analyzing completed tasks. Use arrow keys to change selection."));
    connect(m_periodPicker, &SegmentedPicker::currentIndexChanged, this, &AnalyzeView::periodChanged);
    // The button gets a way to ask whether a load is running and the action to run.
    m_refreshButton = new RefreshButton(QStringLiteral("analyzeRefreshButton"), tr("Refresh analytics data"),
                                        [this] { return m_manager->isLoading(); }, [this] { refresh(); }, header);
    first->addWidget(m_periodPicker, 1);
    first->addStretch(0);
    first->addWidget(m_refreshButton);
    controls->addLayout(first);

    auto* second = new QHBoxLayout;
    m_chartTypePicker = new SegmentedPicker(chartTypeTitles(), int(allChartTypes().indexOf(m_chartType)), header);
    m_chartTypePicker->setObjectName(QStringLiteral("chartTypePicker"));
    m_chartTypePicker->setMaximumWidth(300);
    m_chartTypePicker->setAccessibleName(tr("Chart visualization type"));
    m_chartTypePicker->setAccessibleDescription(
        tr("Changes how throughput data is displayed. Line chart shows trends, stacked column shows task sources. "
           "Use arrow keys to change selection."));
    connect(m_chartTypePicker, &SegmentedPicker::currentIndexChanged, this, &AnalyzeView::chartTypeChanged);
    second->addWidget(m_chartTypePicker, 1);
    second->addStretch(0);
    controls->addLayout(second);
    static_cast<QVBoxLayout*>(header->layout())->addLayout(controls);
    // Writes to both pickers and the refresh button, so it can run only after all three exist.
    refreshHeaderAccessibility();
    return header;
}

QWidget* AnalyzeView::buildErrorView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("analyzeErrorView"));
    // The platform's padding sits outside the 200 points; a longer message
    // makes the view taller rather than being cut.
    view->setContentsMargins(20, 20, 20, 20);
    // The margins count towards the widget's height: 20 above and 20 below leave 200 of the 240
    // for the content.
    view->setMinimumHeight(200 + 40);
    auto* column = ScreenStates::centredColumn(view, 16);
    column->setContentsMargins(0, 0, 0, 0);
    const auto red = [](const QPalette& palette) { return AnalyticsStyle::color(AnalyticsStyle::Hue::red, palette); };
    ScreenStates::addPart(column, ScreenStates::symbol(QStringLiteral("exclamationmark.triangle"), 40, view, red));
    ScreenStates::addPart(column, AnalyticsStyle::label(tr("Error Loading Data"), TextStyle::headline, view));
    // Starts empty; updateContent fills it in before the error view is shown.
    m_errorMessage = AnalyticsStyle::label(QString(), TextStyle::body, view, true);
    m_errorMessage->setObjectName(QStringLiteral("analyzeErrorMessage"));
    m_errorMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ScreenStates::addWrappedText(column, m_errorMessage);
    m_tryAgainButton = refreshingButton(tr("Try Again"), QStringLiteral("tryAgainButton"), tr("Try loading data again"),
                                        tr("Attempts to reload completed tasks and analytics data"), view);
    ScreenStates::addPart(column, m_tryAgainButton);
    ScreenStates::endColumn(column);
    return view;
}

// A click arrives through the clicked signal and a key through the callback given to
// KeyActionButton; both end in refresh.
QPushButton* AnalyzeView::refreshingButton(const QString& text, const QString& name, const QString& accessibleName,
                                           const QString& description, QWidget* parent) {
    auto* button = new KeyActionButton(
        text,
        [this] {
            refresh();
            return true;
        },
        parent);
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    button->setAccessibleDescription(description);
    connect(button, &QPushButton::clicked, this, &AnalyzeView::refresh);
    return button;
}

QWidget* AnalyzeView::buildEmptyView() {
    return ScreenStates::emptyView(
        this, QStringLiteral("analyzeEmptyView"), QStringLiteral("chart.line.uptrend.xyaxis"), tr("No Completed Tasks"),
        tr("Complete some tasks to see your throughput analytics. The chart will show your productivity patterns over "
           "the last 20 days."),
        [this](QWidget* view) {
            // The button is kept in a member as well as returned, so that refreshDataButton can
            // hand it out.
            return m_refreshDataButton =
                       refreshingButton(tr("Refresh Data"), QStringLiteral("refreshDataButton"),
                                        tr("Refresh analytics data"), tr("Loads completed tasks to begin analytics"), view);
        },
        true);
}

// Goes through the picker, so a choice made in code takes the same path as one made by the user:
// the index change calls periodChanged, which sets m_period, recomputes and announces.
void AnalyzeView::setSelectedPeriod(ThroughputPeriod period) {
    m_periodPicker->setCurrentIndex(int(allThroughputPeriods().indexOf(period)));
}

// Works through the picker like setSelectedPeriod, ending in chartTypeChanged.
void AnalyzeView::setSelectedChartType(ChartType type) {
    m_chartTypePicker->setCurrentIndex(int(allChartTypes().indexOf(type)));
}

void AnalyzeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing the window again after it was minimised is not a new appearance.
    if (!event->spontaneous()) loadData();
}

void AnalyzeView::refresh() {
    m_manager->clearCache();
    loadData();
    // Said before the load starts, so it is heard before "Loading...".
    announce(tr("Refreshing analytics data. Please wait..."));
}

void AnalyzeView::loadData() {
    // The load starts on the next turn of the event loop, after the caller
    // has said what it has to say; it is dropped with the screen.
    m_states->startWork([this] {
        announce(tr("Loading analytics data..."));
        auto* watcher = new QFutureWatcher<void>(this);
        // Connected before setFuture, so that even a future that has already finished is not
        // missed. With this view as parent and context, neither the watcher nor the callback
        // outlives the screen.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            // Deferred, because the watcher is still emitting its signal here.
            watcher->deleteLater();
            updateAnalytics();
        });
        watcher->setFuture(m_manager->fetchCompletedTasks(lookbackDays));
    });
}

// Recomputes everything from the manager's present list without fetching. Both series are computed
// whichever chart is shown, so rebuildChart finds data for either type. The metrics come last
// because they are derived from m_throughputData.
void AnalyzeView::updateAnalytics() {
    const CompletedTasksManager::WorkItemList tasks = m_manager->completedTasks();
    const QList<CompletedTaskSample> samples = CompletedTaskSample::of(tasks);
    m_throughputData = ThroughputAnalyzer::generateThroughputData(samples, m_period, lookbackDays, m_calendar);
    m_stackedData = ThroughputAnalyzer::generateStackedThroughputData(samples, m_period, lookbackDays, m_calendar);
    m_metrics = ThroughputAnalyzer::calculateMetrics(m_throughputData, samples, m_calendar);

    // A chart exists only when the module gave it.
    if (m_lineChart) ChartModule::factories()->setThroughputData(m_lineChart, m_throughputData, m_period);
    // rebuildChart leaves at most one of the two chart pointers set, so at most one of these calls
    // is made.
    if (m_stackedChart) ChartModule::factories()->setStackedThroughputData(m_stackedChart, m_stackedData, m_period);
    // The cards need metrics to be constructed, so they are made on the first update and reused
    // after that.
    if (!m_metricsView) {
        m_metricsView = new MetricsCardsView(*m_metrics, m_period, m_analytics);
        m_analytics->layout()->addWidget(m_metricsView);
    } else {
        m_metricsView->setMetrics(*m_metrics, m_period);
    }

    if (!tasks.isEmpty())
        announce(tr("Analytics updated with %1 completed tasks shown as %2 for %3 view")
                     .arg(QString::number(tasks.size()), displayName(m_chartType).toLower(),
                          displayName(m_period).toLower()));
    else
        announce(tr("Analytics updated. No completed tasks found in the selected time period."));
}

// Loading outranks an error, and an error outranks the list. With 12 tasks held and a refresh
// running, the loading view shows; if the refresh ends with an error message, the error view shows
// even if the 12 tasks are still there.
void AnalyzeView::updateContent() {
    Content next;
    if (m_manager->isLoading())
        next = Content::loading;
    else if (m_manager->errorMessage())
        next = Content::error;
    else if (m_manager->completedTasks().isEmpty())
        next = Content::empty;
    else
        next = Content::analytics;

    // Done before the early return below, so a second, different error replaces the text of an
    // error view already on screen.
    if (next == Content::error) {
        m_errorMessage->setText(*m_manager->errorMessage());
        m_errorMessage->setAccessibleName(*m_manager->errorMessage());
    }
    const bool loading = m_manager->isLoading();
    // Testing the button's state as well makes each branch act once per load. A further signal
    // during the load would otherwise find the disabled button without focus and overwrite
    // m_refreshHadFocus with false.
    if (loading && m_refreshButton->isEnabled()) {
        // Disabling the focused button would send focus on to the next
        // control; it comes back when the load ends, unless the user moved it.
        m_refreshHadFocus = m_refreshButton->hasFocus();
        m_refreshButton->setEnabled(false);
        m_focusAfterDisable = m_refreshHadFocus ? QApplication::focusWidget() : nullptr;
    } else if (!loading && !m_refreshButton->isEnabled()) {
        m_refreshButton->setEnabled(true);
        // If focus is still where disabling the button sent it, the user has not moved it. The
        // QPointer turns null should that widget be deleted meanwhile.
        if (m_refreshHadFocus && QApplication::focusWidget() == m_focusAfterDisable.data())
            m_refreshButton->setFocus(Qt::OtherFocusReason);
        m_refreshHadFocus = false;
    }
    refreshHeaderAccessibility();
    // m_content starts as empty, which may also be the first state found; without m_contentShown
    // the first call would then return before showing anything.
    if (m_contentShown && next == m_content) return;
    // A refresh passes through the loading state, so its return to analytics counts as entering
    // again.
    const bool enteringAnalytics = next == Content::analytics && (!m_contentShown || m_content != Content::analytics);
    m_contentShown = true;
    m_content = next;
    // The sections come back with a new chart, nothing selected.
    if (enteringAnalytics) rebuildChart();
    m_states->show(next == Content::loading ? m_loadingView
                   : next == Content::error ? m_errorView
                   : next == Content::empty ? m_emptyView
                                            : m_analytics);
}

// Starts the new chart from the series held at this moment; a later updateAnalytics replaces them.
// Both pointers are cleared before the factories are asked for, since updateAnalytics tests them
// and must not reach a deleted chart.
void AnalyzeView::rebuildChart() {
    delete m_lineChart;
    delete m_stackedChart;
    m_lineChart = nullptr;
    m_stackedChart = nullptr;
    const ChartModule::Factories* charts = ChartModule::factories();
    if (!charts) {
        // The notice is made once, however often the chart is rebuilt.
        if (!m_chartsUnavailable)
            m_chartHolder->layout()->addWidget(m_chartsUnavailable = ChartModule::unavailableNotice(m_chartHolder));
        return;
    }
    QWidget* chart;
    if (m_chartType == ChartType::line)
        chart = m_lineChart = charts->throughput(m_throughputData, m_period, m_calendar, m_chartHolder);
    else
        chart = m_stackedChart = charts->stackedThroughput(m_stackedData, m_period, m_calendar, m_chartHolder);
    m_chartHolder->layout()->addWidget(chart);
    // Keep the keyboard order: the chart comes after the header's controls.
    setTabOrder(m_chartTypePicker, charts->plotOf(chart));
}

// The period must be set before updateAnalytics, which reads it. An index outside the list, such
// as -1, falls back to daily. The chart itself stays and only receives new data.
void AnalyzeView::periodChanged(int index) {
    m_period = allThroughputPeriods().value(index, ThroughputPeriod::daily);
    refreshHeaderAccessibility();
    updateAnalytics();
    announce(tr("Time period changed to %1. Analytics updated.").arg(displayName(m_period).toLower()));
}

void AnalyzeView::chartTypeChanged(int index) {
    m_chartType = allChartTypes().value(index, ChartType::line);
    refreshHeaderAccessibility();
    // In the other states no chart is built here; updateContent builds one of the chosen type on
    // entering analytics. The rebuild precedes updateAnalytics so that the new chart gets the
    // recomputed series.
    if (m_content == Content::analytics) rebuildChart();
    updateAnalytics();
    announce(tr("Chart type changed to %1. Analytics updated.").arg(displayName(m_chartType).toLower()));
}

// Must be called after any change of period, chart type or loading state, as the texts are not
// bound to them.
void AnalyzeView::refreshHeaderAccessibility() {
    AccessibleElement::setValue(m_periodPicker,
                                tr("Currently showing %1 view").arg(displayName(m_period).toLower()));
    AccessibleElement::setValue(m_chartTypePicker,
                                tr("Currently showing %1").arg(displayName(m_chartType).toLower()));
    m_refreshButton->setAccessibleDescription(m_manager->isLoading() ? tr("Currently loading data")
                                                                     : tr("Reloads completed tasks and updates charts"));
}

// applyPalette changes only a child's palette, which sends no palette change back to this view, so
// this does not recurse.
void AnalyzeView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyPalette();
}

void AnalyzeView::applyPalette() {
    const QPalette p = palette();
    // The prominent button: filled with the accent colour.
    QPalette prominent = m_tryAgainButton->palette();
    prominent.setColor(QPalette::Button, p.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, p.color(QPalette::HighlightedText));
    m_tryAgainButton->setPalette(prominent);
}
