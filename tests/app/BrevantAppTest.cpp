/*
 * Exercises the application object from start-up to quick export, with the update service and the
 * update dialogs replaced by recording fakes. Time is simulated: deferred work such as the first
 * board load moves on when a test calls runDue, advance or runAll, so the state between two steps
 * can be checked. The fixture installs the fake service before a test makes its app, and destroys
 * the app before it withdraws the service. Tests that go through makeApp get the recording
 * presenter as well; the last two build the app directly over the shared repository.
 */
#include "app/ShellTestSupport.h"
#include "support/DebugMessageCapture.h"

#include "core/app/BrevantApp.h"
#include "core/app/MainWindowListeners.h"
#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "core/board/WIPGaugeSettings.h"
#include "platform/Pasteboard.h"
#include "core/app/TaskListViewModel.h"
#include "core/app/TimeManager.h"
#include "core/app/UpdateDialogPresenter.h"
#include "core/services/NotificationNames.h"
#include "core/updates/Bundle.h"
#include "core/updates/UpdateService.h"
#include "platform/AppPaths.h"
#include "support/MessageCapture.h"

#include <QSignalSpy>

#include <sqlite3.h>

namespace {
// Answers inside the call: the completion has run with next before checkForUpdates returns, so a
// test can inspect the dialogs on the following line without waiting.
class FakeUpdateService : public UpdateService {
public:
    bool due = true;
    // Counts requests, so 0 shows that the service was not asked at all, which an empty dialog
    // list alone could not tell.
    int checks = 0;
    UpdateCheckResult next = UpdateCheckResult::upToDate();
    bool shouldCheckAutomatically() const override { return due; }
    UpdateCheck checkForUpdates(Completion completion) override {
        ++checks;
        completion(next);
        return {};
    }
};

// Keeps one entry per presenter call in the order received, so a test compares the whole sequence
// and an extra or missing dialog fails it.
class RecordingDialogs : public UpdateDialogPresenter {
public:
    QStringList calls;
    void showCheckingProgress() override { calls << "progress"; }
    void showUpToDateAlert() override { calls << "upToDate"; }
    void showUpdateAvailableAlert(const SemVerVersion&, const SemVerVersion& latest, const std::optional<QUrl>&) override {
        // Only the newer version is kept, and its fourth number does not appear: (2, 1, 0, 3) is
        // recorded as "available 2.1.0".
        calls << "available " + latest.versionString();
    }
    void showErrorToast(const UpdateError&) override { calls << "errorToast"; }
};

// The app and the shared service pointer refer to dialogs and updates by address, so these links
// have to be cut before the fixture is destroyed.
class AppTest : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        UpdateService::setShared(&updates);
    }
    void TearDown() override {
        // The app goes first, while the presenter and the service it can reach are still in place.
        app.reset();
        // Left set, the shared pointer would dangle in the next test, since updates dies with this
        // fixture.
        UpdateService::setShared(nullptr);
        AppShellTest::TearDown();
    }
    // Hides the base version and adds the presenter to the app which that one made. The reference
    // is to the object held in app, so it ends with TearDown.
    BrevantApp& makeApp() {
        AppShellTest::makeApp();
        app->setUpdatePresenter(&dialogs);
        return *app;
    }
    // Counts through a connection of its own, not the app's. Gives -1 when the file cannot be
    // opened or the query yields no row, and 0 for an empty table, so a check for more than 0
    // catches both.
    static int migrationCount() {
        sqlite3* db = nullptr;
        const QByteArray path = (AppPaths::appDataDir() + QStringLiteral("/taskPositions.sqlite")).toUtf8();
        // Read-only and without the create flag, a missing file is a failure instead of a new,
        // empty database.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
        sqlite3_stmt* st = nullptr;
        int n = -1;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM schema_migrations", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        // The statement has to be finalized before the close, which SQLite refuses while one is
        // open. Finalizing a null statement, as after a failed prepare, does nothing.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }

    FakeUpdateService updates;
    RecordingDialogs dialogs;
};
}  // namespace

TEST_F(AppTest, StartUpOpensTheDatabaseBeforeTheBoardAndStartsTheFirstLoadLater) {
    // Has to exist before the app is made, or the start-up lines would be lost.
    DebugMessageCapture log;
    BrevantApp& brevant = makeApp();
    EXPECT_TRUE(PersistenceManager::shared().isOpen());
    EXPECT_GT(migrationCount(), 0);
    // The board is made after the banner, over the open database.
    const QStringList all = log.lines();
    // filter keeps the lines containing the text and value(0) takes the first in full, so indexOf
    // gives its position in the whole log, not in the filtered list.
    const qsizetype started = all.indexOf(all.filter("### Brevant v").value(0));
    const qsizetype boardMade = all.indexOf(all.filter("Board initialized: ").value(0));
    EXPECT_GE(started, 0);
    EXPECT_GT(boardMade, started);
    // The banner's own lines, in order (the file log's worker may report in between).
    const QStringList lines = log.lines().filter("### ");
    const qsizetype banner = lines.indexOf(lines.filter("### Brevant v").value(0));
    // Asserted rather than expected, because the lines at banner - 1 and banner + 1 are indexed
    // below.
    ASSERT_GE(banner, 1);
    ASSERT_LT(banner + 1, lines.size());
    EXPECT_TRUE(lines[banner - 1].contains("### ---------------"));
    EXPECT_TRUE(lines[banner + 1].contains("### ---------------"));
    EXPECT_TRUE(lines[banner].contains("### Brevant v" + Bundle::main().releaseVersionNumber() + "-" +
                                       Bundle::main().buildVersionNumber() + " started"));
    // The board's first load is not awaited by start-up.
    EXPECT_EQ(board().loadingState().kind(), BoardLoadingState::Case::notLoaded);
    // Running the work that is due only brings the load to its loading state; the tests that need
    // the tasks call runAll.
    m_clock->runDue();
    EXPECT_EQ(board().loadingState().kind(), BoardLoadingState::Case::loading);
    EXPECT_EQ(&brevant.taskListViewModel().board(), &board());
    EXPECT_FALSE(brevant.showFirstRun());
}

// The banner takes its bundle as an argument, so an empty one can be tried without an app. The
// missing keys read as version 1.0 and build 0, and the two rules are the lines above and below
// the title.
TEST_F(AppTest, BannerWithoutVersionKeysReadsOneDotZeroDashZero) {
    MessageCapture log;
    BrevantApp::writeStartBanner(Bundle(QVariantMap{}));
    EXPECT_EQ(log.count("### Brevant v1.0-0 started"), 1);
    EXPECT_EQ(log.count("### ---------------"), 2);
}

// A flag that is absent or false shows the first run whatever else is stored. Of the four rows
// with the flag true, only the one with 0 tasks, no positions and no earlier database shows it.
TEST_F(AppTest, FirstRunDecision) {
    struct Row {
        // Empty means that the user has no recorded answer, which is a case apart from a stored
        // false.
        std::optional<bool> completed;
        int plainTextTasks;
        bool positions;
        bool existed;
        bool show;
    };
    const Row rows[] = {{std::nullopt, 3, true, true, true},
                        {true, 0, false, true, false},
                        {true, 0, false, false, true},
                        {true, 1, false, true, false},
                        {true, 0, true, true, false},
                        {false, 4, true, true, true}};
    // One app serves all the rows, so the decision must also go back: the expected values run
    // true, false, true, false, false, true.
    BrevantApp& brevant = makeApp();
    for (const Row& row : rows) {
        TaskManagerFactory::Storage storage;
        storage.deletePositions = [](TaskManagerType) {};
        // The values are captured by copy, so the functions stay usable in the factory after the
        // loop has left this row.
        storage.plainTextTaskCount = [n = row.plainTextTasks] { return n; };
        storage.hasAnyTaskPositions = [p = row.positions] { return p; };
        storage.databaseExistedBeforeThisStart = [e = row.existed] { return e; };
        TaskManagerFactory::setStorage(storage);
        UserDefaults::standard().setValue("brevant_first_run_completed",
                                          row.completed ? QVariant(*row.completed) : QVariant());
        // The decision is read only after the due work has run, as the window's appearance may
        // leave it queued.
        brevant.mainWindowAppeared();
        m_clock->runDue();
        EXPECT_EQ(brevant.showFirstRun(), row.show);
    }
}

TEST_F(AppTest, AutomaticCheckFollowsTheSwitchAndShowsOnlyANewVersion) {
    BrevantApp& brevant = makeApp();
    // With the switch off the service must not even be asked, hence the check on the counter and
    // not on the dialogs.
    updates.due = false;
    brevant.checkForUpdatesOnStartupIfEnabled();
    EXPECT_EQ(updates.checks, 0);

    updates.due = true;
    updates.next = UpdateCheckResult::upToDate();
    brevant.checkForUpdatesOnStartupIfEnabled();
    updates.next = UpdateCheckResult::failure(UpdateError::invalidResponse());
    brevant.checkForUpdatesOnStartupIfEnabled();
    // Two requests and no dialog: an up-to-date answer and a failed check both stay silent when
    // nobody asked for them.
    EXPECT_EQ(updates.checks, 2);
    EXPECT_TRUE(dialogs.calls.isEmpty());

    updates.next = UpdateCheckResult::updateAvailable(SemVerVersion(1, 0, 0, 1), SemVerVersion(2, 1, 0, 3),
                                                      std::nullopt);
    brevant.checkForUpdatesOnStartupIfEnabled();
    // The list holds this single entry, so an automatic check shows no progress dialog before the
    // alert.
    EXPECT_EQ(dialogs.calls, QStringList{"available 2.1.0"});
}

TEST_F(AppTest, AManualCheckAlwaysEndsInADialogOrTheToast) {
    BrevantApp& brevant = makeApp();
    updates.due = false;  // the manual check ignores the switch and the interval
    updates.next = UpdateCheckResult::upToDate();
    brevant.checkForUpdates();
    updates.next = UpdateCheckResult::failure(UpdateError::invalidResponse());
    brevant.checkForUpdates();
    // Each manual check opens the progress dialog before it asks, so the fake's immediate answer
    // still lands after "progress".
    EXPECT_EQ(dialogs.calls, (QStringList{"progress", "upToDate", "progress", "errorToast"}));

    // The settings window's request arrives only while a main window listens.
    dialogs.calls.clear();
    NotificationCenter::defaultCenter().post(NotificationNames::checkForUpdatesRequested);
    EXPECT_TRUE(dialogs.calls.isEmpty());
    // Held by pointer so that the test can destroy the window midway and see the listening end
    // with it.
    auto window = std::make_unique<QObject>();
    brevant.attachMainWindowListeners(window.get());
    NotificationCenter::defaultCenter().post(NotificationNames::checkForUpdatesRequested);
    // next still holds the failure from the second manual check, which is why the request ends in
    // the error toast.
    EXPECT_EQ(dialogs.calls, (QStringList{"progress", "errorToast"}));
    window.reset();
    NotificationCenter::defaultCenter().post(NotificationNames::checkForUpdatesRequested);
    // Still the two entries from before: the post after the window's destruction reached no
    // listener.
    EXPECT_EQ(dialogs.calls.size(), 2);
}

TEST_F(AppTest, AvailabilityChangeCarriesTheStoredConfiguration) {
    BrevantApp& brevant = makeApp();
    QObject window;
    brevant.attachMainWindowListeners(&window);
    QList<QVariant> carried;
    // Tied to the window as its context, next to the app's own listeners, to collect what the app
    // posts in answer to a configuration change.
    NotificationCenter::defaultCenter().addObserver(NotificationNames::taskSourceAvailabilityChanged, &window,
                                                    [&](const Notification& n) { carried.append(n.object); });
    UserDefaults::standard().setBool("isRemindersEnabled", true);
    // Deliberately disagrees with the stored settings on two sources, so the result shows which
    // side was used.
    TaskSourceConfiguration claimed;
    claimed.isOmniFocusEnabled = true;
    claimed.isPlainTextEnabled = false;
    NotificationCenter::defaultCenter().post(NotificationNames::taskSourceConfigurationChanged,
                                             QVariant::fromValue(claimed));
    ASSERT_EQ(carried.size(), 1);
    // Had the posted object been passed on, OmniFocus would be true, Reminders unset and plain
    // text false; the stored settings give the opposite for OmniFocus and plain text, and
    // Reminders on.
    const auto stored = carried[0].value<TaskSourceConfiguration>();
    EXPECT_FALSE(stored.isOmniFocusEnabled);
    EXPECT_TRUE(stored.isRemindersEnabled);
    EXPECT_TRUE(stored.isPlainTextEnabled);
    EXPECT_EQ(brevant.taskSourceConfiguration(), stored);
}

TEST_F(AppTest, KeyboardPreferencesReadAbsentAsTrue) {
    // Registered ahead of the read that logs it, since the mistyped value is reported when the
    // preference is read.
    MessageCapture::expectInTest(QStringLiteral("Preference \"enableSpaceToMoveNext\" holds \"no\" (a text) where a"));
    EXPECT_TRUE(BrevantApp::enableSpaceToMoveNext());
    EXPECT_TRUE(BrevantApp::enableCmdShiftEnterToComplete());
    EXPECT_TRUE(BrevantApp::showProjectInfo());
    UserDefaults::standard().setString("enableSpaceToMoveNext", "no");  // not a Boolean: absent
    EXPECT_TRUE(BrevantApp::enableSpaceToMoveNext());
    // Only a real Boolean false turns the shortcut off; the text "no" above did not.
    UserDefaults::standard().setBool("enableCmdShiftEnterToComplete", false);
    EXPECT_FALSE(BrevantApp::enableCmdShiftEnterToComplete());
}

TEST_F(AppTest, TheMinuteClockIsMadeWhenFirstReadAndTicksEveryMinute) {
    BrevantApp& brevant = makeApp();
    // This first read comes before the clock moves, so the whole 180 seconds count: 180,000 ms at
    // 60 s each make 3 ticks, delivered one by one and not merged into a single jump.
    TimeManager& clock = brevant.timeManager();
    EXPECT_EQ(clock.updateInterval(), 60.0);
    QSignalSpy ticks(&clock, &TimeManager::currentTimeChanged);
    m_clock->advance(180'000);
    EXPECT_EQ(ticks.count(), 3);
}

TEST_F(AppTest, WithOnlyThePlainTextSourceTheBoardLoads) {
    auto brevant = std::make_unique<BrevantApp>(&TaskRepository::shared());
    // Refers into the app, so it is valid only as long as brevant lives.
    BoardState& board = brevant->board();
    EXPECT_EQ(board.loadingState().kind(), BoardLoadingState::Case::notLoaded);
    runAll();
    EXPECT_EQ(board.loadingState().kind(), BoardLoadingState::Case::loaded);
    EXPECT_EQ(board.loadingStatusMessage(), "Loading complete!");
    EXPECT_EQ(board.tasks().size(), 2);
    EXPECT_TRUE(board.debugDescription().startsWith("BoardState(id: "));
    // A later reload goes through the view model into the same board.
    plainText.tasks.append(makeTask("Plain Text-extra"));
    // The check below uses the reference taken before the reload, so 2 + 1 = 3 tasks also shows
    // that the board was updated and not replaced.
    brevant->taskListViewModel().loadTasks();
    runAll();
    EXPECT_EQ(board.tasks().size(), 3);
}

TEST_F(AppTest, TheBoardsWorkInProgressAndQuickExportReachTheShell) {
    auto brevant = std::make_unique<BrevantApp>(&TaskRepository::shared());
    runAll();
    BoardState& board = brevant->board();
    ASSERT_EQ(board.loadingState().kind(), BoardLoadingState::Case::loaded);
    // Limits chosen so that one card tells the two apart: a count of 1 reaches the warning at 1
    // but not the maximum of 2.
    board.wipGaugeSettings().setMaxThreshold(2);
    board.wipGaugeSettings().setWarnThreshold(1);
    // Without the queue columns the two loaded tasks do not count, which gives the 0 to start
    // from.
    board.wipGaugeSettings().setIncludeQueueColumns(false);
    board.recordWIPCount();
    EXPECT_EQ(board.calculateTotalWIP(), 0);
    EXPECT_FALSE(board.filterManager().isFilterActive());

    // Takes the place of an attached window here and is also the context of the observer below.
    MainWindowListeners listeners(brevant->taskListViewModel(), {});
    QList<QVariantMap> crossings;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::wipThresholdChanged, &listeners,
                                                    [&](const Notification& n) { crossings.append(n.userInfo); });
    std::optional<QUuid> doing;
    // With several active columns the last one is taken; the assertion below guards the
    // dereference when there is none.
    for (const Column& column : board.columns())
        if (column.type == ColumnType::active) doing = column.id;
    ASSERT_TRUE(doing);
    // The count before the move is the previous one, so the first open card
    // in the active column crosses the warning threshold.
    board.moveTask(board.tasks().values().first(), *doing);
    runAll();
    EXPECT_EQ(board.calculateTotalWIP(), 1);
    ASSERT_EQ(crossings.size(), 1);
    EXPECT_EQ(crossings[0].value("wipCount").toInt(), 1);
    EXPECT_TRUE(crossings[0].value("isWarning").toBool());
    EXPECT_FALSE(crossings[0].value("isOverLimit").toBool());

    // Emptied first, so that text left by something earlier cannot satisfy the checks.
    Pasteboard::shared().clear();
    NotificationCenter::defaultCenter().post(NotificationNames::quickExportVisibleTasks);
    const QString text = Pasteboard::shared().text().value_or(QString());
    EXPECT_TRUE(text.contains("- [ ] Plain Text-0")) << text.toStdString();
    EXPECT_TRUE(text.contains("- [ ] Plain Text-1")) << text.toStdString();
    // Both tasks are exported, the one moved to the active column as well as the one left where it
    // was.
    EXPECT_EQ(Announcer::shared().recentTexts().last(), "Exported 2 tasks to clipboard");
}
