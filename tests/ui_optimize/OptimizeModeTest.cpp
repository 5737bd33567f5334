/*
 * Drives the main window through its view modes and checks that each visit to the optimize mode
 * gets a new screen that runs its own analysis. The mode is switched on the task list's view
 * model, and the screen is then looked up in the task list view that hosts it.
 */
#include "app/WindowTestSupport.h"

#include "core/app/BrevantApp.h"
#include "core/app/TaskListViewModel.h"
#include "core/board/BoardState.h"
#include "core/updates/UpdateService.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/TaskListView.h"
#include "ui/optimize/OptimizeView.h"

#include <QPointer>
#include <QTest>

namespace {
class OptimizeModeTest : public MainWindowShellTest {
protected:
    void SetUp() override {
        MainWindowShellTest::SetUp();
        // An empty board: the screen's empty state.
        plainText.tasks.clear();
        load();
    }
    void TearDown() override {
        window.reset();
        app.reset();
        // The provider is set on the factory by a static call and would outlast this fixture, so
        // an empty one replaces it.
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, {});
        MainWindowShellTest::TearDown();
    }
};
}  // namespace

TEST_F(OptimizeModeTest, EachVisitToTheOptimizeModeBuildsAFreshScreenThatAnalyses) {
    TaskListView* host = window->contentView()->taskListView();
    TaskListViewModel& model = app->taskListViewModel();
    EXPECT_EQ(qobject_cast<OptimizeView*>(host->modeScreen(ViewMode::optimize)), nullptr);

    model.switchToViewMode(ViewMode::optimize);
    runAll();
    // The QPointer turns null once the screen is deleted, which the last check relies on.
    QPointer<OptimizeView> first = qobject_cast<OptimizeView*>(host->modeScreen(ViewMode::optimize));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(host->currentWidget(), first.data());
    ASSERT_TRUE(QTest::qWaitFor([&] { return spoken().contains("Analysis complete. No tasks found."); }, 5000));
    EXPECT_EQ(first->currentContent(), OptimizeView::Content::empty);

    model.switchToViewMode(ViewMode::visualize);
    runAll();
    model.switchToViewMode(ViewMode::optimize);
    runAll();
    auto* second = qobject_cast<OptimizeView*>(host->modeScreen(ViewMode::optimize));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(host->currentWidget(), second);
    QTest::qWait(0);
    // Deletions asked for with deleteLater wait for an event loop, so they are carried out
    // explicitly before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the old screen goes";
}
