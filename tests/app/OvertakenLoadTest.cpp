// Two loads as the first-run guide closes with Reminders chosen: the reload
// after the guide saved its sources, and the guide's own load a moment
// later. The first one's reminders are dropped under it (cancelled) only
// after the second has loaded them: the window shows the second load's cards,
// never "Couldn't load your tasks".
#include "app/RealMainWindowSupport.h"

#include "core/app/TaskListViewModel.h"
#include "sources/FakeTaskSource.h"
#include "ui/app/ContentView.h"
#include "ui/app/TaskListView.h"

#include <QDeadlineTimer>

namespace {

class OvertakenLoadTest : public RealMainWindowTest {};

TEST_F(OvertakenLoadTest, AReloadOvertakenAsTheGuideClosesEndsSilentlyAndTheBoardShowsTheNewerLoadsCards) {
    // A new user: no plain-text task yet.
    openMainWindow({});
    FakeTaskSource reminders(QStringLiteral("Reminders"));
    reminders.tasks = {makeTask(QStringLiteral("Reminders-plants"), QStringLiteral("Water the plants"))};
    reminders.deferred = true;
    TaskManagerFactory::setManagerProvider(TaskManagerType::reminders, [&reminders] { return &reminders; });
    UserDefaults::standard().setBool(QStringLiteral("isRemindersEnabled"), true);

    // The reload for the sources just chosen, then the guide's load.
    app->taskListViewModel().loadTasks();
    runAll();
    repository->fetchTasks();
    QDeadlineTimer deadline(10000);
    while (reminders.openFetches() < 2 && !deadline.hasExpired()) settle();
    ASSERT_EQ(reminders.openFetches(), 2);

    // The guide's load brings the reminder; then the reload's fetch, held
    // until now, ends cancelled.
    reminders.finishNewest();
    runAll();
    reminders.cancelOldest();
    runAll();

    EXPECT_FALSE(app->taskListViewModel().errorMessage()) << app->taskListViewModel().errorMessage()->toStdString();
    EXPECT_EQ(repository->loadingState(), TaskRepositoryLoadingState::loaded());
    ASSERT_TRUE(board().task(QStringLiteral("Reminders-plants"))) << "the newer load's card is not on the board";
    ContentView* content = mainWindow().contentView();
    ASSERT_EQ(content->currentScreen(), ContentView::Screen::loaded);
    auto* errorPage = content->findChild<QWidget*>(QStringLiteral("taskListErrorView"));
    EXPECT_FALSE(errorPage && errorPage->isVisible()) << "the error page is shown";
    EXPECT_TRUE(content->taskListView()->currentWidget()->isVisible());
    EXPECT_NE(content->taskListView()->currentWidget(), errorPage);
}

}  // namespace
