/*
 * Takes the Analyze screen through loading, error, empty and content states and saves a picture of
 * each, first with the light palette and then with the dark one. The fixture owns three fake
 * sources, and a test scripts their answers before it makes the view that asks for them. Finished
 * loading is recognised by an announcement, and the list of recent announcements is shared by the
 * whole program. It therefore has to be cleared before each view whose update is awaited. Charts
 * without data are also pictured on their own, outside the screen.
 */
#include "AnalyticsUiTestSupport.h"
#include "support/ScreenshotFixture.h"

#include "ui/analytics/AnalyzeView.h"
#include "ui/analytics/MetricsCardsView.h"
#include "ui/analytics/StackedThroughputChart.h"
#include "ui/analytics/ThroughputChart.h"
#include "ui/common/ChartPlotView.h"
#include "support/MessageCapture.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

// Pictures of every state and chart of the Analyze screen under the Fusion
// style with a light and a dark palette, for a person to look at. Runs only
// when BREVANT_SCREENSHOT_DIR names a folder to write them to.
namespace {

class AnalyzeScreenshots : public ScreenshotFixture<AnalyticsUiTest> {
protected:
    // The palette belongs to the application, not to one widget, so a call holds for everything
    // shown until the next call. The light one is taken from the current style.
    void usePalette(bool dark) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
    }
    // Shares the seeded tasks out by the prefix of their id: "reminder_" goes to Reminders,
    // "plaintext-" to Plain Text, and whatever has neither prefix to OmniFocus. This replaces the
    // answers scripted for an earlier state, so it is called again before the content pictures.
    void seed() {
        QList<WorkItemPtr> of, rem, txt;
        for (const auto& task : seededTasks()) {
            if (task->id().startsWith("reminder_"))
                rem.append(task);
            else if (task->id().startsWith("plaintext-"))
                txt.append(task);
            else
                of.append(task);
        }
        omniFocus->answer(of);
        reminders->answer(rem);
        plainText->answer(txt);
    }
    // The caller owns the view, and the end of its scope destroys it before the next state is set
    // up. The view's source callback captures the fixture, which must outlive it. The check is an
    // EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
    std::unique_ptr<AnalyzeView> shown(QSize size = {1000, 1250}) {
        auto view = std::make_unique<AnalyzeView>([this] { return sources; }, calendar());
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
    // Polls the recent announcements for up to five seconds. One left from an earlier view would
    // satisfy it at once, before the new view had loaded anything.
    bool waitUpdated() {
        return QTest::qWaitFor(
            [] {
                for (const QString& t : spoken())
                    if (t.startsWith("Analytics updated")) return true;
                return false;
            },
            5000);
    }

    std::shared_ptr<FakeCompletedSource> omniFocus = std::make_shared<FakeCompletedSource>("OmniFocus");
    std::shared_ptr<FakeCompletedSource> reminders = std::make_shared<FakeCompletedSource>("Reminders");
    std::shared_ptr<FakeCompletedSource> plainText = std::make_shared<FakeCompletedSource>("Plain Text");
    // Holds the same objects as the three members above, so scripting a member changes what the
    // view is told. It must be declared after them, because members are initialised in order of
    // declaration.
    CompletedTasksManager::SourceList sources{omniFocus, reminders, plainText};
};

}  // namespace

TEST_F(AnalyzeScreenshots, EveryStateAndChartInBothPalettes) {
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks from "));
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks: Completed tasks could not be loaded from"));
    for (bool dark : {false, true}) {
        usePalette(dark);
        Announcer::shared().clearRecent();

        // Loading: one source holds its answer.
        seed();
        omniFocus->deferAnswers();
        {
            auto view = shown({1000, 560});
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->completedTasksManager().isLoading(); }, 5000));
            save(view.get(), "analyze-loading", dark);
            // Releases the held answer while the view that waits for it still exists.
            omniFocus->fulfil({});
        }

        // Error: every source fails.
        omniFocus->failWith("The script runner /usr/bin/osascript is not installed");
        reminders->failWith("Access to the reminders store was denied");
        plainText->failWith("The board database could not be read");
        Announcer::shared().clearRecent();
        {
            auto view = shown({1000, 620});
            ASSERT_TRUE(waitUpdated());
            save(view.get(), "analyze-error", dark);
        }

        // Empty: nothing completed.
        omniFocus->answer({});
        reminders->answer({});
        plainText->answer({});
        Announcer::shared().clearRecent();
        {
            auto view = shown({1000, 620});
            ASSERT_TRUE(waitUpdated());
            save(view.get(), "analyze-empty", dark);
        }

        // Content: both charts, nothing selected and one period selected, each period.
        seed();
        Announcer::shared().clearRecent();
        auto view = shown();
        ASSERT_TRUE(waitUpdated());
        save(view.get(), "analyze-line", dark);
        ChartPlotView* plot = view->throughputChart()->plotView();
        // The keys are sent straight to the plot, so the selection does not depend on which window
        // has the focus.
        for (int i = 0; i < 3; ++i) {
            QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
            QApplication::sendEvent(plot, &left);
        }
        save(view.get(), "analyze-line-selected", dark);
        view->setSelectedPeriod(ThroughputPeriod::hourly);
        save(view.get(), "analyze-line-hourly", dark);
        view->setSelectedPeriod(ThroughputPeriod::weekly);
        save(view.get(), "analyze-line-weekly", dark);
        view->setSelectedPeriod(ThroughputPeriod::daily);
        view->setSelectedChartType(ChartType::stackedColumn);
        save(view.get(), "analyze-stacked", dark);
        // Each chart has a plot of its own, so the pointer must be fetched again after the change
        // of chart type.
        plot = view->stackedThroughputChart()->plotView();
        for (int i = 0; i < 2; ++i) {
            QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
            QApplication::sendEvent(plot, &left);
        }
        save(view.get(), "analyze-stacked-selected", dark);
        view->setSelectedPeriod(ThroughputPeriod::hourly);
        save(view.get(), "analyze-stacked-hourly", dark);
        view->setSelectedPeriod(ThroughputPeriod::weekly);
        save(view.get(), "analyze-stacked-weekly", dark);
        // The stacked chart with no OmniFocus or Reminders completions.
        StackedThroughputChart empty({}, ThroughputPeriod::daily, calendar());
        empty.resize(900, 460);
        empty.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
        save(&empty, "analyze-stacked-empty", dark);
        ThroughputChart emptyLine({}, ThroughputPeriod::daily, calendar());
        emptyLine.resize(900, 760);
        emptyLine.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&emptyLine));
        save(&emptyLine, "analyze-line-empty", dark);
        // Uses the content view from above, which lives until the end of this pass.
        save(view->metricsCardsView(), "analyze-metrics", dark);
    }
}
