// The guide as a new user meets it: a fresh profile (temporary folders), the
// real application objects and sources, the main window and its sheet.
#include "core/services/Preferences.h"
#include "onboarding/OnboardingTestSupport.h"

#include "core/board/BoardState.h"
#include "core/app/BrevantApp.h"
#include "core/omnifocus/AppleScriptManager.h"
#include "core/onboarding/FirstRunViewModel.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "core/updates/UpdateService.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/onboarding/CardButton.h"
#include "ui/onboarding/CustomizationScreen.h"
#include "ui/app/TextInputShortcutGuard.h"
#include "ui/onboarding/FirstRunView.h"
#include "ui/onboarding/OnboardingScreenContainer.h"
#include "ui/onboarding/TaskSourceScreen.h"
#include "ui/onboarding/WelcomeScreen.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {
// Answers no to the automatic update check. The fixture owns one and makes it the shared service
// for as long as a test runs.
class NoUpdates : public UpdateService {
public:
    bool shouldCheckAutomatically() const override { return false; }
};

class NewUserTest : public ShellTest {
protected:
    // The base set-up runs first, so that the settings made here are the ones in force. The
    // repository refreshes its task managers last, after both access hooks have changed, and
    // start() builds the application on that same repository.
    void SetUp() override {
        ShellTest::SetUp();
        UpdateService::setShared(&updates);
        OnboardingPermissionHandler::setRemindersAccess(nullptr);
        OnboardingPermissionHandler::setAutomationAccess(nullptr);
        TaskRepository::shared().refreshTaskManagers();
    }
    // The window refers to the application, so it goes first, and both are gone before the shared
    // update service is taken away. The environment variable belongs to the whole process and
    // would reach later tests, so it is cleared whether or not this test set it.
    void TearDown() override {
        window.reset();
        app.reset();
        qunsetenv("FAKE_RUNNER_DIR");
        UpdateService::setShared(nullptr);
        ShellTest::TearDown();
    }
    // Serves for the first start and for a restart. The old pair is dropped before anything new is
    // made, since a plain assignment would build the second application while the first still
    // lived.
    void start() {
        window.reset();
        app.reset();
        app = std::make_unique<BrevantApp>(
            &TaskRepository::shared());
        window = std::make_unique<MainWindow>(*app, TaskRepository::shared());
        window->show();
        runAll();
    }
    // Null when no guide is up. The guide can close by itself after its last screen, so a pointer
    // from here must not be used past that point.
    FirstRunView* sheet() const { return qobject_cast<FirstRunView*>(window->firstRunSheet()); }
    // Lets real child processes and worker threads answer while fake time
    // moves on more slowly than real time, so no time-out fires early.
    void waitFor(const std::function<bool()>& done) {
        // Each round moves fake time by 10 ms and real time by at least 20 ms, so 500 rounds give
        // up after 5 s of fake time and 10 s or more of real time. Giving up is silent: the caller
        // has to check the condition itself afterwards.
        for (int i = 0; i < 500 && !done(); ++i) {
            settle();
            m_clock->advance(10);
            QTest::qWait(20);
        }
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so a null widget is
    // reported and the test then runs on.
    static void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Expects the guide to be on its welcome page. Without a guide it returns null instead of
    // asserting, because ASSERT needs a function that returns void; callers assert on the result.
    TaskSourceScreen* openSources() {
        FirstRunView* guide = sheet();
        if (!guide) return nullptr;
        click(guide->welcomeScreen()->container()->primaryButton());
        runAll();
        return guide->taskSourceScreen();
    }

    NoUpdates updates;
    std::unique_ptr<BrevantApp> app;
    std::unique_ptr<MainWindow> window;
};
}  // namespace

TEST_F(NewUserTest, PlainTextAndRemindersCreateTheStoreLoadTheBoardAndTheGuideStaysAway) {
    start();
    ASSERT_TRUE(sheet()) << "the first run shows the guide";
    EXPECT_TRUE(sheet()->isVisible());
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet()->currentScreenWidget(), sheet()->welcomeScreen());

    TaskSourceScreen* sources = openSources();
    ASSERT_TRUE(sources);
    EXPECT_EQ(sheet()->currentScreenWidget(), sources);
    EXPECT_TRUE(sources->plainTextCard()->isChecked());
    const QString root = VdirReminderStore::defaultRootPath();
    // Checked before the click: were the folder there already, finding it afterwards would not
    // prove that the choice made it.
    EXPECT_FALSE(QFileInfo::exists(root));
    click(sources->remindersCard());
    waitFor([&] { return sheet()->flow().viewModel()->remindersPermissionStatus() == PermissionStatus::authorized; });
    EXPECT_TRUE(sources->remindersCard()->isChecked());
    EXPECT_FALSE(sources->remindersBanner()) << "access granted: no banner";
    ASSERT_TRUE(QFileInfo(root).isDir()) << "choosing Reminders creates the store";
    // The user's first reminder, as another program would put it in the store.
    {
        VdirReminderStore store;
        Reminder reminder = store.newReminder();
        reminder.title = QStringLiteral("Water the plants");
        reminder.calendar = store.defaultCalendarForNewReminders();
        store.saveReminder(reminder, true);
    }

    click(sources->container()->primaryButton());
    runAll();
    EXPECT_EQ(sheet()->currentScreenWidget(), sheet()->customizationScreen());
    EXPECT_EQ(TaskManagerFactory::getTaskSourceConfiguration(), (TaskSourceConfiguration{false, true, true}));
    click(sheet()->customizationScreen()->container()->primaryButton());
    waitFor([&] { return !sheet() && app->board().loadingState().kind() == BoardLoadingState::Case::loaded; });
    EXPECT_FALSE(sheet()) << "the guide closed itself";
    EXPECT_FALSE(app->showFirstRun());
    EXPECT_EQ(UserDefaults::standard().boolValue("brevant_first_run_completed"), true);
    ASSERT_EQ(app->board().loadingState().kind(), BoardLoadingState::Case::loaded);
    // The loaded state alone is not taken to mean that the tasks have arrived. If this wait runs
    // out, the name check below fails and prints the names it did find.
    waitFor([&] { return !app->board().tasks().isEmpty(); });
    QStringList names;
    for (const WorkItemPtr& task : app->board().tasks()) names.append(task->name());
    EXPECT_TRUE(names.contains("Water the plants")) << names.join(", ").toStdString();
    EXPECT_EQ(window->contentView()->currentScreen(), ContentView::Screen::loaded);

    // The next start: the same profile, and no guide.
    window.reset();
    app.reset();
    // Reset only once the window and the application are gone, so that the second start does not
    // reuse the persistence manager of the first.
    PersistenceManager::resetShared();
    start();
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(app->showFirstRun());
}

TEST_F(NewUserTest, OmniFocusWithoutARunnerShowsTheNotInstalledPath) {
    QTemporaryDir dir;
    UserDefaults::standard().setString(Preferences::omniFocusScriptRunnerPath.name(), dir.filePath("no-such-runner"));
    start();
    TaskSourceScreen* sources = openSources();
    ASSERT_TRUE(sources);
    // The cards appear only once the model has finished loading, so the click has to wait.
    waitFor([&] { return !sheet()->flow().viewModel()->isLoading(); });
    click(sources->omniFocusCard());
    ASSERT_TRUE(sources->omniFocusBanner());
    EXPECT_EQ(sources->omniFocusBanner()->status(), PermissionStatus::notAvailable);
    EXPECT_EQ(sources->omniFocusBanner()->messageLabel()->text(), "OmniFocus is not installed.");
    EXPECT_EQ(sources->omniFocusBanner()->button()->text(), "Get OmniFocus");
    Workspace::shared().clearRecorded();
    click(sources->omniFocusBanner()->button());
    EXPECT_EQ(Workspace::shared().recordedUrls(), QList<QUrl>{OnboardingPermissionHandler::omniFocusProductPage()});
}

TEST_F(NewUserTest, OmniFocusWithTheFakeRunnerTakesThePermissionPath) {
    QTemporaryDir control;
    // The folder is the link to the script, a child process that inherits this variable: the
    // answer goes in through the file stdout, and the number of runs comes back in the file count.
    // The variable has to be set before a runner can start.
    qputenv("FAKE_RUNNER_DIR", control.path().toUtf8());
    QFile out(control.filePath("stdout"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("PermissionCheckOK");
    out.close();
    UserDefaults::standard().setString(Preferences::omniFocusScriptRunnerPath.name(),
                                       fixturePath(QStringLiteral("omnifocus/fake-runner.sh")));
    start();
    TaskSourceScreen* sources = openSources();
    ASSERT_TRUE(sources);
    waitFor([&] { return !sheet()->flow().viewModel()->isLoading(); });
    click(sources->omniFocusCard());
    ASSERT_TRUE(sources->omniFocusBanner());
    EXPECT_EQ(sources->omniFocusBanner()->status(), PermissionStatus::notDetermined);
    EXPECT_EQ(sources->omniFocusBanner()->button()->text(), "Check Permission");
    click(sources->omniFocusBanner()->button());
    waitFor([&] { return sheet()->flow().viewModel()->omniFocusPermissionStatus() == PermissionStatus::authorized; });
    EXPECT_EQ(sheet()->flow().viewModel()->omniFocusPermissionStatus(), PermissionStatus::authorized);
    EXPECT_FALSE(sources->omniFocusBanner()) << "granted: the banner goes";
    // Read as soon as the status is authorized, so both runs have to be over by then: a count of 1
    // would mean no re-check, 3 an extra probe.
    QFile count(control.filePath("count"));
    ASSERT_TRUE(count.open(QIODevice::ReadOnly));
    EXPECT_EQ(count.readAll().trimmed().toInt(), 2) << "the request, then the re-check half a second later";
}

#include "platform/ShortcutTable.h"
#include "ui/menus/AppMenus.h"

#include <QAction>
#include <QSignalSpy>

namespace {
// Keeps the test's application running when the quit command asks it to end.
class QuitCatcher : public QObject {
public:
    // Installed on the application object, this sees events before their receivers do. Returning
    // true swallows the quit event; for the rest the base class returns false and lets them pass.
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->type() == QEvent::Quit || QObject::eventFilter(watched, event);
    }
};
}  // namespace

// The guide blocks the window and its menus, but Ctrl+Q still quits, on
// every screen of the guide.
TEST_F(NewUserTest, CtrlQQuitsWhileTheGuideIsUp) {
    start();
    FirstRunView* guide = sheet();
    ASSERT_TRUE(guide && guide->isVisible());
    QAction* quit = AppMenus::actionNamed(window->menus()->applicationMenu(), QStringLiteral("Quit Brevant"));
    ASSERT_TRUE(quit);
    QSignalSpy quits(quit, &QAction::triggered);
    QuitCatcher catcher;
    qApp->installEventFilter(&catcher);
    for (int screen = 0; screen < 2; ++screen) {
        if (screen == 1) {
            ASSERT_TRUE(openSources());
        }
        guide->activateWindow();
        QApplication::setActiveWindow(guide);
        ASSERT_TRUE(QTest::qWaitForWindowActive(guide));
        // A real key press goes to the focused widget, so it is sent there if the focus is inside
        // the guide, and otherwise to the guide itself.
        QWidget* keyboard = QApplication::focusWidget() && guide->isAncestorOf(QApplication::focusWidget())
                                ? QApplication::focusWidget()
                                : static_cast<QWidget*>(guide);
        QTest::keyClick(keyboard, Qt::Key_Q, Qt::ControlModifier);
        // The spy is never cleared, so the totals are 1 and then 2; a press that fired twice would
        // show at once.
        EXPECT_EQ(quits.size(), screen + 1);
    }
    EXPECT_TRUE(ShortcutTable::findConflicts(guide).isEmpty());
}

// A keyboard user on the welcome page goes on with Return on the focused
// "Continue", as with Space.
TEST_F(NewUserTest, ReturnOnTheFocusedContinueGoesOn) {
    TextInputShortcutGuard keys;  // as the application installs it
    qApp->installEventFilter(&keys);
    start();
    ASSERT_TRUE(sheet());
    QApplication::setActiveWindow(sheet());
    QAbstractButton* next = sheet()->welcomeScreen()->container()->primaryButton();
    ASSERT_EQ(next->text(), QStringLiteral("Continue"));
    next->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), next);
    QTest::keyClick(next, Qt::Key_Return);
    runAll();
    EXPECT_EQ(sheet()->currentScreenWidget(), sheet()->taskSourceScreen());
}
