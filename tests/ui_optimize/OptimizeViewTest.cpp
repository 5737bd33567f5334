/*
 * Tests the Optimize screen over a real board: its first analysis, refreshes by button, key and
 * notification, destruction in mid-analysis, focus order and a missing chart module. A typical
 * test seeds the board, shows the screen, clears the recorded announcements, triggers something
 * and waits for the analysis it starts. The announced texts then serve as a log of which steps ran
 * and how often. The histogram holds the counts of the last analysis, while the card grid follows
 * the board between analyses.
 */
#include "OptimizeTestSupport.h"

#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "support/MessageCapture.h"
#include "support/MissingChartModule.h"
#include "ui/common/ChartModule.h"

#include <QBarSet>
#include <QChart>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QStackedBarSeries>

class OptimizeViewTest : public OptimizeTest {};

TEST_F(OptimizeViewTest, SeededBoardGivesTheAnalysersBucketCountsAndAnnouncesTheResult) {
    seed();
    OptimizeView& screen = showScreen();

    // The analysis that runs on showing has no "Refreshing" text; that one comes first when a
    // refresh is asked for.
    EXPECT_EQ(spoken(), (QStringList{"Analyzing task age data...",
                                      "Analysis complete. Found 10 tasks across 6 age categories."}));
    ASSERT_EQ(screen.currentContent(), OptimizeView::Content::analytics);
    const QList<AgeHistogramDataPoint> expected = TaskAgeAnalyzer::generateAgeHistogramData(board->getAllTasks());
    // The counts are also written out by hand, so a mistake in the analyser cannot hide by
    // appearing on both sides of the comparison.
    const QList<qint64> counts = {2, 2, 1, 2, 1, 2};
    ASSERT_EQ(screen.histogramData().size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(screen.histogramData()[i].ageBucket, expected[i].ageBucket);
        EXPECT_EQ(screen.histogramData()[i].count, expected[i].count);
        EXPECT_EQ(screen.histogramData()[i].count, counts[i]) << i;
    }
    // The bars carry those counts, each in its zone's colour.
    AgeHistogram* histogram = screen.histogram();
    ASSERT_NE(histogram, nullptr);
    auto* series = qobject_cast<QStackedBarSeries*>(histogram->chart()->series().value(0));
    ASSERT_NE(series, nullptr);
    // The six buckets fall into four zones: two fresh, two aging, one stale and one ancient.
    const QList<QColor> colors = {AgeStyle::zoneColor(AgeZone::fresh, histogram->palette()),
                                  AgeStyle::zoneColor(AgeZone::fresh, histogram->palette()),
                                  AgeStyle::zoneColor(AgeZone::aging, histogram->palette()),
                                  AgeStyle::zoneColor(AgeZone::aging, histogram->palette()),
                                  AgeStyle::zoneColor(AgeZone::stale, histogram->palette()),
                                  AgeStyle::zoneColor(AgeZone::ancient, histogram->palette())};
    for (int i = 0; i < 6; ++i) {
        QBarSet* set = series->barSets().value(i);
        ASSERT_NE(set, nullptr);
        // A bar set has one colour, so each bucket has a set of its own with the count at the
        // bucket's own position: set 3 holds 2 at index 3.
        EXPECT_EQ(set->at(i), double(counts[i]));
        EXPECT_EQ(set->color(), colors[i]);
    }
    // The overview shows every open task, oldest first.
    EXPECT_EQ(screen.overview()->cardGrid()->shownTaskIds(),
              (QStringList{"plaintext-j", "plaintext-i", "plaintext-h", "plaintext-g", "plaintext-f", "plaintext-e",
                           "plaintext-c", "plaintext-d", "plaintext-a", "plaintext-b"}));
}

TEST_F(OptimizeViewTest, EmptyBoardShowsTheEmptyState) {
    OptimizeView& screen = showScreen();
    EXPECT_EQ(spoken(), (QStringList{"Analyzing task age data...", "Analysis complete. No tasks found."}));
    EXPECT_EQ(screen.currentContent(), OptimizeView::Content::empty);
    EXPECT_TRUE(screen.emptyStateView()->isVisible());
    EXPECT_FALSE(screen.analyticsSections()->isVisible());

    // Its Refresh runs a full refresh.
    Announcer::shared().clearRecent();
    QTest::mouseClick(screen.emptyStateRefreshButton(), Qt::LeftButton);
    waitForAnalysis();
    EXPECT_EQ(spoken(), (QStringList{"Refreshing task age analysis...", "Analyzing task age data...",
                                      "Analysis complete. No tasks found."}));
}

TEST_F(OptimizeViewTest, RefreshShowsLoadingAndKeysPassOnWhileLoading) {
    seed();
    OptimizeView& screen = showScreen();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    Announcer::shared().clearRecent();

    // Clicked with the keyboard on it: focus does not slip on to the chart
    // while the button is disabled, and comes back to it afterwards.
    screen.refreshButton()->setFocus(Qt::TabFocusReason);
    // The click returns while the analysis is still under way, so the loading state can be checked
    // before events are processed again.
    QTest::mouseClick(screen.refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(screen.isLoading());
    // The old counts are dropped when loading begins, not when the new ones arrive.
    EXPECT_TRUE(screen.histogramData().isEmpty());
    EXPECT_EQ(screen.currentContent(), OptimizeView::Content::loading);
    EXPECT_TRUE(screen.loadingView()->isVisible());
    EXPECT_FALSE(screen.refreshButton()->isEnabled());
    EXPECT_EQ(screen.refreshButton()->accessibleDescription(), "Currently loading data");
    // Neither the disabled button nor a parent takes these keys, so they remain free for other
    // use.
    EXPECT_FALSE(press(screen.refreshButton(), Qt::Key_Space));
    EXPECT_FALSE(press(screen.refreshButton(), Qt::Key_Return));
    waitForAnalysis();
    EXPECT_EQ(spoken(), (QStringList{"Refreshing task age analysis...", "Analyzing task age data...",
                                      "Analysis complete. Found 10 tasks across 6 age categories."}));
    EXPECT_TRUE(screen.refreshButton()->isEnabled());
    EXPECT_EQ(screen.refreshButton()->accessibleDescription(), "Reanalyzes tasks and updates charts");
    EXPECT_EQ(screen.refreshButton()->accessibleName(), "Refresh optimization data");
    EXPECT_TRUE(screen.refreshButton()->hasFocus());
    // Return on the focused button refreshes and is used.
    EXPECT_TRUE(press(screen.refreshButton(), Qt::Key_Return));
    EXPECT_TRUE(screen.isLoading());
    // The analysis that Return started is awaited, so the test does not end in the middle of it.
    waitForAnalysis();
}

TEST_F(OptimizeViewTest, PostsDuringAnAnalysisRunOneFollowUpAfterIt) {
    seed();
    OptimizeView& screen = showScreen();
    Announcer::shared().clearRecent();
    QSignalSpy finished(&screen, &OptimizeView::analysisFinished);

    // The post is handled within the call, so the screen is already loading on the next line.
    NotificationCenter::defaultCenter().post(NotificationNames::boardStateChanged);
    ASSERT_TRUE(screen.isLoading());
    // Both asked for during the analysis: one follow-up, not two.
    NotificationCenter::defaultCenter().post(NotificationNames::boardStateChanged, QStringLiteral("fromSettings"));
    NotificationCenter::defaultCenter().post(NotificationNames::refreshTasksRequested);
    // Two in all: the analysis of the first post, and one follow-up for the two posts that arrived
    // during it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 10000));
    // This gives an unwanted third analysis time to show up before the count is checked again.
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 2);
    EXPECT_FALSE(screen.isLoading());
    // The follow-up announces a refresh of its own, so both texts appear twice.
    EXPECT_EQ(spoken().count("Refreshing task age analysis..."), 2);
    EXPECT_EQ(spoken().count("Analyzing task age data..."), 2);

    // A post with the settings' marker after the analysis refreshes too.
    Announcer::shared().clearRecent();
    NotificationCenter::defaultCenter().post(NotificationNames::boardStateChanged, QStringLiteral("fromSettings"));
    EXPECT_TRUE(screen.isLoading());
    waitForAnalysis();
    EXPECT_EQ(spoken().first(), "Refreshing task age analysis...");

    // A hidden screen does not listen.
    screen.hide();
    NotificationCenter::defaultCenter().post(NotificationNames::refreshTasksRequested);
    EXPECT_FALSE(screen.isLoading());
}

TEST_F(OptimizeViewTest, DestroyingTheScreenMidAnalysisIsSafeAndSilent) {
    seed();
    showScreen();
    Announcer::shared().clearRecent();
    // This only starts the analysis; the result would come later, through the event loop.
    view->refreshData();
    ASSERT_TRUE(view->isLoading());
    view.reset();
    // The pause runs the event loop long enough for a late result to arrive. With the screen gone,
    // it must not be announced.
    QTest::qWait(200);
    EXPECT_FALSE(spoken().contains("Analysis complete. Found 10 tasks across 6 age categories."));
}

TEST_F(OptimizeViewTest, TheGridFollowsTheBoardWhileTheHistogramKeepsItsCounts) {
    QList<WorkItemPtr> tasks = seed();
    OptimizeView& screen = showScreen();
    // The seeded list starts with "a", one of the two tasks in the youngest bucket.
    tasks.removeFirst();  // "a" leaves the board
    tasks.append(agedTask("k", 30 * day));
    board->updateTasks(tasks);
    settle(*board);
    // The grid may catch up later than the board settles, so the test waits for the new card
    // instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.overview()->cardGrid()->shownTaskIds().contains("plaintext-k"); }, 5000));
    EXPECT_FALSE(screen.overview()->cardGrid()->shownTaskIds().contains("plaintext-a"));
    // With "a" gone a new analysis would count 1 here, so a 2 shows that the old result is still
    // in place.
    EXPECT_EQ(screen.histogramData().first().count, 2) << "the histogram waits for the next analysis";
}

TEST_F(OptimizeViewTest, NothingTakesFocusAndTabWalksRefreshHistogramThenOverview) {
    seed();
    OptimizeView& screen = showScreen();
    // In the app the keyboard is elsewhere in the main window as the screen
    // comes; alone, a window that activates without a focus widget would give
    // its first Tab stop the keyboard itself, whatever the screen does.
    screen.setFocus(Qt::OtherFocusReason);
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    QWidget* grid = screen.overview()->cardGrid()->gridView();
    QWidget* plot = screen.histogram()->plotView();
    // The cast gives the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (QWidget* w : {static_cast<QWidget*>(screen.refreshButton()), plot, grid})
        EXPECT_FALSE(w->hasFocus()) << w->metaObject()->className() << " " << w->objectName().toStdString();

    // Tab from the refresh button reaches the plot before the grid.
    screen.refreshButton()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> order;
    // The limit of 12 ends the loop if Tab never reaches the grid, and the assertion after it then
    // fails.
    for (int i = 0; i < 12 && !grid->hasFocus(); ++i) {
        // The key goes to whichever widget has the focus now, so each Tab continues from where the
        // last one led.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget());
    }
    ASSERT_TRUE(grid->hasFocus());
    ASSERT_TRUE(order.contains(plot));
    // indexOf returns -1 for a widget that was never reached. The plot is known to be in the list,
    // so a missing filter button fails this comparison.
    EXPECT_LT(order.indexOf(plot), order.indexOf(static_cast<QWidget*>(screen.overview()->filterButton())));
    EXPECT_LT(order.indexOf(static_cast<QWidget*>(screen.overview()->filterButton())), order.indexOf(grid));
}

// A program whose chart module is missing says so where the histogram
// would be, once in the log; the overview and a new analysis work as ever.
TEST_F(OptimizeViewTest, WithoutTheChartModuleTheHistogramAreaSaysSoAndTheRestWorks) {
    // This stands before showScreen so that the module is already missing when the screen first
    // wants a chart, and it lasts until the test ends.
    const MissingChartModule charts;
    MessageCapture log;
    log.expect(QStringLiteral("Charts are off: brevant-charts.so was not found in ") + charts.path());

    seed();
    OptimizeView& screen = showScreen();
    ASSERT_EQ(screen.currentContent(), OptimizeView::Content::analytics);
    // The first pass sees the analysis from showing the screen, the second the one started by the
    // click. The last click starts a third, so the single log line at the end covers three
    // analyses.
    for (int analysis = 0; analysis < 2; ++analysis) {
        const QList<QLabel*> notices = screen.findChildren<QLabel*>(QStringLiteral("chartsUnavailable"));
        // Exactly one notice on both passes means that a new analysis does not add a second one
        // beside the first.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.front()->isVisible());
        EXPECT_EQ(screen.histogram(), nullptr);
        EXPECT_EQ(screen.overview()->cardGrid()->shownTaskIds().size(), 10);
        QTest::mouseClick(screen.refreshButton(), Qt::LeftButton);
        waitForAnalysis();
    }
    EXPECT_EQ(log.count(QStringLiteral("Charts are off")), 1);
}
