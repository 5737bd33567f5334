/*
 * Runs the analyze screen against three fake sources and a calendar fixed at 12 March 2025, and
 * checks what it draws, speaks and exposes to a screen reader. Showing the screen starts a load,
 * so a test sets the sources' answers first, shows the screen and then waits for the closing
 * announcement. The shared announcer's history is both that signal and the record compared, so
 * clearing it also resets the count the waiting relies on. The sources' call counters tell a
 * reload from a recomputation on data already held.
 */
#include "AnalyticsUiTestSupport.h"

#include "support/AccessibleActions.h"
#include "support/ScreenshotPalette.h"
#include "ui/analytics/AnalyzeView.h"
#include "ui/analytics/MetricsCardsView.h"
#include "ui/analytics/StackedThroughputChart.h"
#include "ui/analytics/ThroughputChart.h"
#include "ui/common/ChartModule.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/ChartPlotView.h"
#include "ui/common/PaletteLabel.h"
#include "ui/common/SegmentedPicker.h"
#include "support/MessageCapture.h"
#include "support/MissingChartModule.h"

#include <QBarSet>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

class AnalyzeViewTest : public AnalyticsUiTest {
protected:
    // The sources answer with an empty list until a test says otherwise, so a screen shown without
    // seed() ends its load on the empty view.
    void SetUp() override {
        AnalyticsUiTest::SetUp();
        omniFocus->answer({});
        reminders->answer({});
        plainText->answer({});
    }

    // The lambda captures the fixture and reads `sources` when it is called, so the view must not
    // outlive the test. As a local of the test body it goes before the fixture does.
    std::unique_ptr<AnalyzeView> makeView() {
        auto view = std::make_unique<AnalyzeView>([this] { return sources; }, calendar());
        return view;
    }
    // Shows the screen and waits for its load to end (its last announcement).
    std::unique_ptr<AnalyzeView> shownView() {
        // The sources need their answers before this call: with one deferred, the wait below would
        // run into its 5 second limit. Such tests use makeView() and showAndWait() instead.
        auto view = makeView();
        showAndWait(view.get());
        waitForUpdate();
        return view;
    }
    // Waits until more updates have been spoken than `updatesBefore`. The default 0 fits a history
    // that is new or just cleared; otherwise pass updates() taken before the action, or an earlier
    // update ends the wait at once. A failed ASSERT leaves this function but not the test that
    // called it.
    static void waitForUpdate(qsizetype updatesBefore = 0) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return updates() > updatesBefore; }, 5000)) << spoken().join(" | ").toStdString();
    }
    // Counts the announcements that begin with the phrase. "Time period changed to per week.
    // Analytics updated." has it at the end and is not counted, so a change of period adds one,
    // not two.
    static qsizetype updates() {
        qsizetype n = 0;
        for (const QString& text : spoken())
            if (text.startsWith("Analytics updated")) ++n;
        return n;
    }
    // Delivers the key straight to the target, so neither focus nor an active window is needed. Qt
    // offers a key its receiver ignores to the parent widgets in turn, so true means that the
    // target or a widget around it took it.
    static bool press(QWidget* target, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    // Whether a key pressed on `widget` goes on to the widget around it.
    static bool reachesParent(QWidget* widget, Qt::Key key) {
        // The filter notes the key and returns false, so the parent still handles it as usual. The
        // key press is real: if the widget takes it, its selection moves.
        struct Spy : QObject {
            bool seen = false;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::KeyPress) seen = true;
                return false;
            }
        } spy;
        widget->parentWidget()->installEventFilter(&spy);
        press(widget, key);
        widget->parentWidget()->removeEventFilter(&spy);
        return spy.seen;
    }
    // One load of the whole screen adds 3, one call for each source, so 3 means a single load and
    // 6 means two.
    int totalCalls() const { return omniFocus->calls + reminders->calls + plainText->calls; }

    std::shared_ptr<FakeCompletedSource> omniFocus = std::make_shared<FakeCompletedSource>("OmniFocus");
    std::shared_ptr<FakeCompletedSource> reminders = std::make_shared<FakeCompletedSource>("Reminders");
    std::shared_ptr<FakeCompletedSource> plainText = std::make_shared<FakeCompletedSource>("Plain Text");
    // Must stay below the three sources: members are initialised in the order they are declared,
    // and this list copies their pointers.
    CompletedTasksManager::SourceList sources{omniFocus, reminders, plainText};
};

// Deals the ten seeded tasks out to the sources by the prefix of their ids; an id with neither
// prefix goes to the first source. It replaces the empty answers from SetUp(), so call it before
// the screen is shown.
void seed(FakeCompletedSource& of, FakeCompletedSource& rem, FakeCompletedSource& txt) {
    QList<WorkItemPtr> a, b, c;
    for (const auto& task : seededTasks()) {
        if (task->id().startsWith("reminder_"))
            b.append(task);
        else if (task->id().startsWith("plaintext-"))
            c.append(task);
        else
            a.append(task);
    }
    of.answer(a);
    rem.answer(b);
    txt.answer(c);
}

}  // namespace

// Looks at a screen that has been built but not shown, so the values are the initial ones and no
// load has touched them.
TEST_F(AnalyzeViewTest, ANewScreenStartsOnPerDayAndLineChartAndSaysSo) {
    auto view = makeView();
    EXPECT_EQ(view->selectedPeriod(), ThroughputPeriod::daily);
    EXPECT_EQ(view->selectedChartType(), ChartType::line);
    // Segments stand in the order per hour, per day, per week, so per day is index 1.
    EXPECT_EQ(view->periodPicker()->currentIndex(), 1);
    EXPECT_TRUE(view->periodPicker()->segment(1)->isChecked());
    EXPECT_EQ(view->periodPicker()->segment(0)->text(), "Per Hour");
    EXPECT_EQ(view->chartTypePicker()->segment(1)->text(), "Stacked Column");
    EXPECT_EQ(view->currentContent(), AnalyzeView::Content::empty);
    EXPECT_FALSE(view->metrics().has_value());
    EXPECT_EQ(totalCalls(), 0) << "nothing loads before the screen is shown";

    struct Expect {
        QWidget* widget;
        QString name, value, hint;
    };
    const QList<Expect> header = {
        {view->periodPicker(), "Time period for throughput analysis", "Currently showing per day view",
         "Changes the time scale for analyzing completed tasks. Use arrow keys to change selection."},
        {view->chartTypePicker(), "Chart visualization type", "Currently showing line chart",
         "Changes how throughput data is displayed. Line chart shows trends, stacked column shows task sources. Use "
         "arrow keys to change selection."},
        {view->refreshButton(), "Refresh analytics data", "", "Reloads completed tasks and updates charts"},
    };
    for (const Expect& e : header) {
        QAccessibleInterface* element = accessible(e.widget);
        EXPECT_EQ(element->text(QAccessible::Name), e.name);
        // The refresh button has no value to expose, so for it the description is the hint alone,
        // without the ". " that joins the two parts.
        if (!e.value.isEmpty()) {
            EXPECT_EQ(element->text(QAccessible::Value), e.value);
        }
        // The value reaches the screen reader in the description, before the hint.
        EXPECT_EQ(element->text(QAccessible::Description),
                  e.value.isEmpty() ? e.hint : e.value + QStringLiteral(". ") + e.hint);
    }
    // The focus order: period picker, Refresh, chart-type picker.
    auto nextFocusable = [](QWidget* from) {
        // Qt's focus chain also holds widgets that take no focus, such as plain containers, so
        // those are stepped over. The chain is a ring: starting from a focusable widget, the walk
        // ends at the latest back on that widget.
        QWidget* next = from->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
        return next;
    };
    EXPECT_EQ(nextFocusable(view->periodPicker()), view->refreshButton());
    EXPECT_EQ(nextFocusable(view->refreshButton()), view->chartTypePicker());
}

// Goes through each pair of chart type and period and compares the plotted values with the
// analyser's own output for the same samples, span and calendar. It therefore proves that the
// screen draws what the analyser returns, not that the analyser counts correctly.
TEST_F(AnalyzeViewTest, ChartsDrawTheAnalysersSeriesForEveryPeriodAndChart) {
    seed(*omniFocus, *reminders, *plainText);
    auto view = shownView();
    ASSERT_EQ(view->currentContent(), AnalyzeView::Content::analytics);
    EXPECT_EQ(spoken(), (QStringList{"Loading analytics data...",
                                      "Analytics data loaded successfully with 9 completed tasks.",
                                      "Analytics updated with 9 completed tasks shown as line chart for per day view"}));

    // Taken from the list the screen's manager holds after the load, so the expected values and
    // the drawn ones start from the same tasks.
    const QList<CompletedTaskSample> samples = CompletedTaskSample::of(view->completedTasksManager().completedTasks());
    for (ChartType type : allChartTypes()) {
        view->setSelectedChartType(type);
        for (ThroughputPeriod period : allThroughputPeriods()) {
            view->setSelectedPeriod(period);
            SCOPED_TRACE(rawValue(type).toStdString() + " " + rawValue(period).toStdString());
            if (type == ChartType::line) {
                // The 20 is the span in days that the screen must use too; with another span the
                // number of points would differ.
                const auto expected = ThroughputAnalyzer::generateThroughputData(samples, period, 20, calendar());
                ThroughputChart* chart = view->throughputChart();
                ASSERT_NE(chart, nullptr);
                // The screen has one chart at a time: the accessor for the type not chosen returns
                // null.
                EXPECT_EQ(view->stackedThroughputChart(), nullptr);
                QLineSeries* line = chartPart<QLineSeries>(*chart, "throughputLine");
                ASSERT_EQ(line->count(), expected.size());
                for (int i = 0; i < expected.size(); ++i) {
                    // The axis stores x as a floating-point number of milliseconds. Present-day
                    // values are near 1.7e12, well below 2^53, so the conversion back to an
                    // integer is exact.
                    EXPECT_EQ(qint64(line->at(i).x()), expected[i].date.toMSecsSinceEpoch());
                    EXPECT_EQ(qint64(line->at(i).y()), expected[i].completedCount);
                }
                const ThroughputMetrics metrics = ThroughputAnalyzer::calculateMetrics(expected, samples, calendar());
                EXPECT_EQ(view->metricsCardsView()->totalCard()->valueLabel()->text(),
                          QString::number(metrics.totalCompleted));
                EXPECT_EQ(view->metricsCardsView()->peakCard()->valueLabel()->text(),
                          QString::number(metrics.peakThroughput));
                EXPECT_EQ(view->metricsCardsView()->averageCard()->valueLabel()->text(),
                          MetricsCardsView::averageText(metrics.averageThroughput));
            } else {
                const auto expected = ThroughputAnalyzer::generateStackedThroughputData(samples, period, 20, calendar());
                StackedThroughputChart* chart = view->stackedThroughputChart();
                ASSERT_NE(chart, nullptr);
                EXPECT_EQ(view->throughputChart(), nullptr);
                // In this block `omniFocus` and `reminders` are the chart's bar sets and hide the
                // fixture's sources of the same names.
                QBarSet* omniFocus = chartPart<QBarSet>(*chart, "omniFocusSet");
                QBarSet* reminders = chartPart<QBarSet>(*chart, "remindersSet");
                ASSERT_EQ(omniFocus->count(), expected.size());
                ASSERT_EQ(reminders->count(), expected.size());
                for (int i = 0; i < expected.size(); ++i) {
                    EXPECT_EQ(qint64(omniFocus->at(i)), expected[i].omniFocusCount);
                    EXPECT_EQ(qint64(reminders->at(i)), expected[i].remindersCount);
                    EXPECT_EQ(chart->dataPoints()[i].date, expected[i].date);
                }
            }
        }
    }
    // Every choice recomputed from the list held: the sources were asked once.
    EXPECT_EQ(totalCalls(), 3);
    // The first three announcements belong to the initial load, which rightly says it is loading;
    // the check covers what was spoken after them.
    EXPECT_FALSE(spoken().mid(3).contains("Loading analytics data..."));
    // 14 Feb lies outside the 20 days.
    EXPECT_EQ(view->completedTasksManager().completedTasks().size(), 9);
}

// A segment chosen through its accessibility action is the period or chart
// the screen draws, as a click would make it.
TEST_F(AnalyzeViewTest, TheScreenReadersToggleChoosesThePeriodAndTheChart) {
    seed(*omniFocus, *reminders, *plainText);
    auto view = shownView();
    // The screen starts on daily, so this order makes each step a real change and ends on daily,
    // which the stacked chart is then expected to show.
    for (ThroughputPeriod period : {ThroughputPeriod::weekly, ThroughputPeriod::hourly, ThroughputPeriod::daily}) {
        SCOPED_TRACE(rawValue(period).toStdString());
        Announcer::shared().clearRecent();
        // Relies on the picker having its segments in the order of allThroughputPeriods().
        QToolButton* segment = view->periodPicker()->segment(int(allThroughputPeriods().indexOf(period)));
        ASSERT_TRUE(runOfferedAction(segment, QAccessibleActionInterface::toggleAction()));
        EXPECT_EQ(view->selectedPeriod(), period);
        ASSERT_NE(view->throughputChart(), nullptr);
        EXPECT_EQ(view->throughputChart()->period(), period);
        EXPECT_EQ(spoken().last(),
                  QStringLiteral("Time period changed to %1. Analytics updated.").arg(displayName(period).toLower()));
    }
    ASSERT_TRUE(runOfferedAction(view->chartTypePicker()->segment(1), QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(view->selectedChartType(), ChartType::stackedColumn);
    ASSERT_NE(view->stackedThroughputChart(), nullptr);
    EXPECT_EQ(view->stackedThroughputChart()->period(), ThroughputPeriod::daily);
    EXPECT_EQ(view->throughputChart(), nullptr);
}

// Arrow keys move the selection by one segment and go round at the ends. From per hour at index 0,
// Left lands on per week at index 2, and Right from there returns to index 0.
TEST_F(AnalyzeViewTest, ArrowKeysWrapThroughThePeriodsAndAnnounceInOrder) {
    seed(*omniFocus, *reminders, *plainText);
    auto view = shownView();
    view->setSelectedPeriod(ThroughputPeriod::hourly);
    Announcer::shared().clearRecent();

    EXPECT_TRUE(press(view->periodPicker(), Qt::Key_Left));
    EXPECT_EQ(view->selectedPeriod(), ThroughputPeriod::weekly);
    // The redraw is announced before the sentence naming the change, so the last thing spoken is
    // what the user chose.
    EXPECT_EQ(spoken(), (QStringList{"Analytics updated with 9 completed tasks shown as line chart for per week view",
                                      "Time period changed to per week. Analytics updated."}));
    EXPECT_EQ(accessible(view->periodPicker())->text(QAccessible::Value), "Currently showing per week view");
    EXPECT_TRUE(press(view->periodPicker(), Qt::Key_Right));
    EXPECT_EQ(view->selectedPeriod(), ThroughputPeriod::hourly);
    EXPECT_EQ(accessible(view->periodPicker())->text(QAccessible::Value), "Currently showing per hour view");
    EXPECT_TRUE(reachesParent(view->periodPicker(), Qt::Key_Up)) << "other keys go on";
    // This sends a real Left, which the picker takes: the period goes from per hour round to per
    // week, and the announcements further down say "per week view" for that reason.
    EXPECT_FALSE(reachesParent(view->periodPicker(), Qt::Key_Left));
    EXPECT_EQ(view->selectedPeriod(), ThroughputPeriod::weekly);

    Announcer::shared().clearRecent();
    // Watches the present line chart, so that the test can tell a rebuilt chart from the old one
    // shown again.
    QPointer<ThroughputChart> line = view->throughputChart();
    EXPECT_TRUE(press(view->chartTypePicker(), Qt::Key_Right));
    EXPECT_EQ(view->selectedChartType(), ChartType::stackedColumn);
    EXPECT_NE(view->stackedThroughputChart(), nullptr);
    EXPECT_EQ(view->throughputChart(), nullptr);
    EXPECT_EQ(accessible(view->chartTypePicker())->text(QAccessible::Value), "Currently showing stacked column");
    // With two segments, Right on the second goes round to the first, back to the line chart.
    EXPECT_TRUE(press(view->chartTypePicker(), Qt::Key_Right));
    EXPECT_EQ(view->selectedChartType(), ChartType::line);
    EXPECT_TRUE(line.isNull()) << "a new chart, nothing selected";
    ASSERT_NE(view->throughputChart(), nullptr);
    EXPECT_FALSE(view->throughputChart()->selectedDataPoint().has_value());
    EXPECT_EQ(spoken(), (QStringList{
                            "Analytics updated with 9 completed tasks shown as stacked column for per week view",
                            "Chart type changed to stacked column. Analytics updated.",
                            "Analytics updated with 9 completed tasks shown as line chart for per week view",
                            "Chart type changed to line chart. Analytics updated.",
                        }));
    // A click on a segment is the same choice.
    view->chartTypePicker()->segment(1)->click();
    EXPECT_EQ(view->selectedChartType(), ChartType::stackedColumn);
    EXPECT_EQ(spoken().last(), "Chart type changed to stacked column. Analytics updated.");
    EXPECT_EQ(totalCalls(), 3);
}

// Follows one selection from the key press on the plot to the chart's selected point, its readout
// and the announcement.
TEST_F(AnalyzeViewTest, SelectingAPointOnTheScreensChartShowsItAndIsAnnounced) {
    seed(*omniFocus, *reminders, *plainText);
    auto view = shownView();
    ChartPlotView* plot = view->throughputChart()->plotView();
    plot->setFocus();
    EXPECT_TRUE(press(plot, Qt::Key_Left)) << "from nothing selected, Left takes the last period";
    const ThroughputDataPoint last = view->throughputData().last();
    ASSERT_TRUE(view->throughputChart()->selectedDataPoint().has_value());
    EXPECT_EQ(view->throughputChart()->selectedDataPoint()->date, last.date);
    EXPECT_EQ(view->throughputChart()->readoutTitle()->text(), last.label);
    // The last daily point is 12 March, with three seeded tasks at 08:00, 09:15 and 14:00; the
    // fixed clock stands at 14:37, so all three lie in the past.
    EXPECT_EQ(chartPart<QLabel>(*view->throughputChart(), "throughputTooltipCount")->text(), "3 tasks completed");
    EXPECT_EQ(spoken().last(), last.label + ": 3 tasks completed");
}

// A refresh drops the cached tasks and asks the sources again, while hiding and showing the screen
// loads from the cache. The call count tells the two apart: it goes from 3 to 6 and then stays at
// 6.
TEST_F(AnalyzeViewTest, RefreshAsksTheSourcesAgainAndSpeaksFirst) {
    seed(*omniFocus, *reminders, *plainText);
    auto view = shownView();
    Announcer::shared().clearRecent();
    const qsizetype before = updates();
    view->refreshButton()->click();
    waitForUpdate(before);
    EXPECT_EQ(totalCalls(), 6) << "the cache was emptied first";
    // The refresh is announced before the load it starts, so the button's effect is heard at once
    // even if the sources take long.
    EXPECT_EQ(spoken(), (QStringList{"Refreshing analytics data. Please wait...", "Loading analytics data...",
                                      "Analytics data loaded successfully with 9 completed tasks.",
                                      "Analytics updated with 9 completed tasks shown as line chart for per day view"}));

    // A new appearance within the cache's life is answered from the cache.
    view->hide();
    // Cleared before the screen is shown again, so that the wait below, which starts from zero,
    // cannot end on the update spoken by the refresh.
    Announcer::shared().clearRecent();
    view->show();
    waitForUpdate();
    EXPECT_EQ(totalCalls(), 6);
    // A load answered from the cache does not speak the "loaded successfully" sentence, so the
    // list is one shorter than after a real fetch.
    EXPECT_EQ(spoken(), (QStringList{"Loading analytics data...",
                                      "Analytics updated with 9 completed tasks shown as line chart for per day view"}));
}

// One source holds its answer back, which keeps the load open for as long as the test needs to
// look at the loading state. The same trick then holds a second load open to follow the keyboard
// focus.
TEST_F(AnalyzeViewTest, WhileLoadingRefreshIsDisabledAndItsKeysGoOn) {
    seed(*omniFocus, *reminders, *plainText);
    omniFocus->deferAnswers();
    auto view = makeView();
    showAndWait(view.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->completedTasksManager().isLoading(); }, 5000));
    EXPECT_EQ(view->currentContent(), AnalyzeView::Content::loading);
    EXPECT_TRUE(view->loadingView()->isVisible());
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_EQ(view->refreshButton()->accessibleDescription(), "Currently loading data");
    QAccessibleInterface* loading = accessible(view->loadingView());
    // The loading view is a single element to a screen reader: its name and value carry the whole
    // message, and the widgets inside are not offered separately.
    EXPECT_EQ(loading->childCount(), 0);
    EXPECT_EQ(loading->text(QAccessible::Name), "Loading analytics data");
    EXPECT_EQ(loading->text(QAccessible::Value), "Please wait while completed tasks are being loaded");

    // Space and Return on the button are not taken: they reach the screen around it.
    struct KeySpy : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++keys;
            return false;
        }
    } spy;
    // Qt passes keys sent to a disabled widget on to its parent, so the spy sits there. Both keys
    // must arrive, and the source's call count of 1 shows that neither started another load.
    QWidget* around = view->refreshButton()->parentWidget();
    around->installEventFilter(&spy);
    press(view->refreshButton(), Qt::Key_Space);
    press(view->refreshButton(), Qt::Key_Return);
    EXPECT_EQ(spy.keys, 2);
    EXPECT_EQ(omniFocus->calls, 1);
    EXPECT_FALSE(spoken().contains("Refreshing analytics data. Please wait..."));

    // Ends the load with no tasks from this source. The other two still supply theirs, so the
    // screen goes to the analytics and not to the empty view.
    omniFocus->fulfil({});
    waitForUpdate();
    EXPECT_TRUE(view->refreshButton()->isEnabled());
    EXPECT_EQ(view->refreshButton()->accessibleDescription(), "Reloads completed tasks and updates charts");
    EXPECT_EQ(view->currentContent(), AnalyzeView::Content::analytics);
    // Return on the focused button refreshes; focus, pushed on while the
    // button is disabled, comes back to it when the load ends.
    QApplication::setActiveWindow(view.get());
    view->refreshButton()->setFocus();
    // hasFocus() is true only in the active window, and activation may arrive later through the
    // event loop, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->refreshButton()->hasFocus(); }, 5000));
    EXPECT_TRUE(press(view->refreshButton(), Qt::Key_Return)) << "not loading: Return refreshes";
    EXPECT_TRUE(spoken().contains("Refreshing analytics data. Please wait..."));
    // Answers are still deferred, so the refresh stays open here and the disabled button can be
    // examined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return omniFocus->pendingCount() == 1; }, 5000));
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_FALSE(view->refreshButton()->hasFocus());
    // The history has not been cleared since the first load, so its update must be counted first;
    // waiting from zero would return before the second load ended.
    const qsizetype before = updates();
    omniFocus->fulfil({});
    waitForUpdate(before);
    EXPECT_TRUE(view->refreshButton()->hasFocus());
}

// With no source left to supply tasks the screen shows the error, and one working source is enough
// to bring the analytics back. The load still closes with an update announcement, so shownView()
// ends its wait here as it does after a success.
TEST_F(AnalyzeViewTest, EverySourceFailingShowsTheErrorViewWithTheMessageAsPlainText) {
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks from OmniFocus"));
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks from Reminders: access denied"));
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks from Plain Text: database locked"));
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks: Completed tasks could not be"));
    omniFocus->failWith("<b>runner</b> missing");
    reminders->failWith("access denied");
    plainText->failWith("database locked");
    auto view = shownView();
    ASSERT_EQ(view->currentContent(), AnalyzeView::Content::error);
    EXPECT_TRUE(view->errorView()->isVisible());
    EXPECT_FALSE(view->analyticsSections()->isVisible());
    const QString message = *view->completedTasksManager().errorMessage();
    // The source's text reaches the label with its tags in place. The label's plain text format is
    // what makes them appear as characters instead of being rendered as bold.
    EXPECT_TRUE(message.contains("<b>runner</b> missing"));
    EXPECT_EQ(view->errorMessageLabel()->text(), message);
    EXPECT_EQ(view->errorMessageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(spoken().last(), "Analytics updated. No completed tasks found in the selected time period.");
    EXPECT_TRUE(spoken().contains("Failed to load analytics data. " + message));
    EXPECT_EQ(view->tryAgainButton()->accessibleName(), "Try loading data again");
    EXPECT_EQ(view->tryAgainButton()->accessibleDescription(), "Attempts to reload completed tasks and analytics data");

    // The pickers keep working; the error view stays.
    Announcer::shared().clearRecent();
    // Chosen while the error is showing, this type is kept and decides which chart appears once
    // data arrives.
    view->setSelectedChartType(ChartType::stackedColumn);
    EXPECT_EQ(spoken(), (QStringList{"Analytics updated. No completed tasks found in the selected time period.",
                                      "Chart type changed to stacked column. Analytics updated."}));
    EXPECT_EQ(view->currentContent(), AnalyzeView::Content::error);

    // Try Again with a source back: the sources are asked again and the data shows.
    reminders->answer({makeTask(Model::reminder, "x", utcAt("2025-03-12T10:00:00Z"))});
    Announcer::shared().clearRecent();
    // The button acts on the press itself; no key release is sent here.
    EXPECT_TRUE(press(view->tryAgainButton(), Qt::Key_Space));
    waitForUpdate();
    // value() gives an empty string when the list is too short, so a missing announcement fails
    // the comparison instead of stopping the program on a bad index.
    EXPECT_EQ(spoken().value(0), "Refreshing analytics data. Please wait...");
    EXPECT_EQ(spoken().value(1), "Loading analytics data...");
    EXPECT_EQ(view->currentContent(), AnalyzeView::Content::analytics);
    ASSERT_NE(view->stackedThroughputChart(), nullptr);
    // The last period is 12 March, and the one task answered was completed that day at 10:00. The
    // other two sources still fail.
    EXPECT_EQ(view->stackedThroughputChart()->dataPoints().last().remindersCount, 1);
}

// Tries the empty view's button by Space, by Return and by click, and requires exactly one load
// from each.
TEST_F(AnalyzeViewTest, NothingCompletedShowsTheEmptyViewWhoseButtonRefreshesOncePerKey) {
    auto view = shownView();
    EXPECT_EQ(view->currentContent(), AnalyzeView::Content::empty);
    EXPECT_TRUE(view->emptyStateView()->isVisible());
    EXPECT_FALSE(view->analyticsSections()->isVisible());
    EXPECT_EQ(spoken(), (QStringList{"Loading analytics data...",
                                      "Analytics data loaded. No completed tasks found in the last 20 days.",
                                      "Analytics updated. No completed tasks found in the selected time period."}));
    EXPECT_EQ(view->refreshDataButton()->accessibleName(), "Refresh analytics data");
    EXPECT_EQ(view->refreshDataButton()->accessibleDescription(), "Loads completed tasks to begin analytics");

    struct Action {
        const char* name;
        std::function<void()> act;
    };
    const QList<Action> actions = {
        {"Space", [&] { EXPECT_TRUE(press(view->refreshDataButton(), Qt::Key_Space)); }},
        {"Return", [&] { EXPECT_TRUE(press(view->refreshDataButton(), Qt::Key_Return)); }},
        {"click", [&] { view->refreshDataButton()->click(); }},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        // Both counts are read before the action, since the history and the call counters run on
        // from one action to the next.
        const int calls = totalCalls();
        const qsizetype before = updates();
        action.act();
        // A Space release must not click a second time.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(view->refreshDataButton(), &release);
        waitForUpdate(before);
        // Gives a second, unwanted load time to reach the sources; it would raise the count by 6
        // instead of 3.
        QTest::qWait(20);
        EXPECT_EQ(totalCalls(), calls + 3);
    }
}

// Changes the palette of a screen already shown and reads the colour back from the pictures, so a
// symbol tinted once and never redrawn would be noticed. Dark comes first because it differs from
// the look the screen starts with.
TEST_F(AnalyzeViewTest, TheStateSymbolsAndTheRefreshArrowFollowThePalette) {
    auto view = shownView();
    // The error view's symbol and the empty view's.
    const QList<PaletteLabel*> symbols = view->findChildren<PaletteLabel*>();
    ASSERT_EQ(symbols.size(), 2);
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = dark ? darkScreenshotPalette() : QApplication::style()->standardPalette();
        view->setPalette(palette);
        // inkOf() gives 0 for a picture without an opaque pixel. The wanted values come from
        // rgb(), which sets alpha to 255, so an empty picture cannot match.
        QList<QRgb> inks = {inkOf(symbols[0]->pixmap()), inkOf(symbols[1]->pixmap())};
        QList<QRgb> wanted = {AnalyticsStyle::color(AnalyticsStyle::Hue::red, palette).rgb(),
                              AnalyticsStyle::secondaryText(palette).rgb()};
        // Both lists are sorted because the test does not know which of the two labels belongs to
        // which view.
        std::sort(inks.begin(), inks.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(inks, wanted);
        EXPECT_EQ(inkOf(view->refreshButton()->icon().pixmap(16)), palette.color(QPalette::ButtonText).rgb());
    }
}

// Destroys the screen while a source still owes its answer, then delivers that answer. The fixture
// shares ownership of the source, so it is still there to be fulfilled.
TEST_F(AnalyzeViewTest, ClosingTheScreenDuringALoadIsSafe) {
    omniFocus->deferAnswers();
    auto view = makeView();
    showAndWait(view.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return omniFocus->pendingCount() == 1; }, 5000));
    view.reset();
    omniFocus->fulfil({makeTask(Model::omniFocus, "late", utcAt("2025-03-12T10:00:00Z"))});
    // Runs the event loop for a while, so that anything the late answer has queued gets its turn
    // before the check.
    QTest::qWait(50);
    EXPECT_FALSE(spoken().join("|").contains("Analytics updated"));
}

// A program whose chart module is missing says so where the chart would be,
// once in the log, and the rest of the screen works as ever.
TEST_F(AnalyzeViewTest, WithoutTheChartModuleTheChartAreaSaysSoAndTheRestWorks) {
    // Stands before the view is made, so that the charts are already missing when the screen first
    // needs one.
    const MissingChartModule charts;
    MessageCapture log;
    log.expect(QStringLiteral("Charts are off: brevant-charts.so was not found in ") + charts.path());

    seed(*omniFocus, *reminders, *plainText);
    auto view = shownView();
    ASSERT_EQ(view->currentContent(), AnalyzeView::Content::analytics);
    // The screen starts on the line chart, so stacked first and line second makes both steps a
    // real change of type.
    for (ChartType type : {ChartType::stackedColumn, ChartType::line}) {
        view->setSelectedChartType(type);
        view->setSelectedPeriod(ThroughputPeriod::weekly);
        const QList<QLabel*> notices = view->findChildren<QLabel*>(QStringLiteral("chartsUnavailable"));
        // Exactly one: a change of chart or period must not leave an earlier notice beside the new
        // one.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.front()->isVisible());
        EXPECT_EQ(notices.front()->text(),
                  "Charts are unavailable: their module could not be loaded. The log says why.");
        EXPECT_EQ(view->throughputChart(), nullptr);
        EXPECT_EQ(view->stackedThroughputChart(), nullptr);
    }
    EXPECT_EQ(view->metricsCardsView()->totalCard()->valueLabel()->text(), "9");
    // The screen was asked for a chart on loading and again at the changes above, yet the log line
    // must appear once.
    EXPECT_EQ(log.count(QStringLiteral("Charts are off")), 1);
}
