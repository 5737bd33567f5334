/*
 * Takes the main window into the analyze mode, away to another mode and back, and checks that the
 * second visit gets a new screen in its initial state. The fixture puts in a source with nothing
 * completed and loads before the test body; runAll() comes between each switch and the look at the
 * host's screen.
 */
#include "app/WindowTestSupport.h"

#include "core/app/BrevantApp.h"
#include "core/app/TaskListViewModel.h"
#include "core/updates/UpdateService.h"
#include "ui/analytics/AnalyzeView.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/TaskListView.h"

#include <QPointer>
#include <QTest>

namespace {
class AnalyzeModeTest : public MainWindowShellTest {
protected:
    // The same two tasks and nothing completed: the in-memory source would
    // make up completed tasks at random.
    AnalyzeModeTest() { plainTextSource = &nothingCompleted; }
    void SetUp() override {
        MainWindowShellTest::SetUp();
        load();
    }

    StubSource nothingCompleted{QStringLiteral("Plain Text"), 2};
};
}  // namespace

TEST_F(AnalyzeModeTest, EachVisitToTheAnalyzeModeBuildsAFreshScreenThatLoads) {
    TaskListView* host = window->contentView()->taskListView();
    TaskListViewModel& model = app->taskListViewModel();
    EXPECT_EQ(qobject_cast<AnalyzeView*>(host->modeScreen(ViewMode::analyze)), nullptr)
        << "nothing is built before the mode is first shown";

    model.switchToViewMode(ViewMode::analyze);
    runAll();
    // A QPointer turns null when its widget is destroyed, which is how the end of the test sees
    // the old screen go.
    QPointer<AnalyzeView> first = qobject_cast<AnalyzeView*>(host->modeScreen(ViewMode::analyze));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(host->currentWidget(), first.data());
    EXPECT_TRUE(first->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return spoken().contains("Loading analytics data..."); }, 5000));
    EXPECT_EQ(first->currentContent(), AnalyzeView::Content::empty) << "the stub source has nothing completed";
    // Moves the first screen off the initial period, so that daily on the second one cannot have
    // been carried over.
    first->setSelectedPeriod(ThroughputPeriod::weekly);

    // Another mode and back: a new screen in its initial state; the old one goes.
    model.switchToViewMode(ViewMode::prioritize);
    runAll();
    model.switchToViewMode(ViewMode::analyze);
    runAll();
    auto* second = qobject_cast<AnalyzeView*>(host->modeScreen(ViewMode::analyze));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->selectedPeriod(), ThroughputPeriod::daily);
    EXPECT_EQ(host->currentWidget(), second);
    QTest::qWait(0);
    // A deletion asked for with deleteLater() can stay queued while a nested loop runs; this
    // delivers the pending ones now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}
