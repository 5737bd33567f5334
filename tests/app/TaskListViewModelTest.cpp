/*
 * Checks how a TaskListViewModel brings tasks from the sources to a BoardState: when a load may
 * run, what a failure turns into and what the board holds afterwards. The fixture builds a
 * repository, a board and a model over one stub plain-text source, with storage callbacks answered
 * by the test. A test either lets the model fetch through that repository or installs a scripted
 * fetcher with failWith() before it calls loadTasks(). Results are read after runAll(), or after
 * smaller steps of the test clock where a state in between matters.
 */
#include "app/ShellTestSupport.h"

#include "core/app/TaskListViewModel.h"
#include "core/omnifocus/AppleScriptError.h"
#include "core/services/NotificationNames.h"
#include "support/MessageCapture.h"

#include <QSignalSpy>

namespace {
class ViewModelTest : public ShellTest {
protected:
    // The factory gets its provider and storage before the repository and the model exist, so
    // nothing they ask of it while being built or used reaches a real source or real stored
    // positions.
    void SetUp() override {
        ShellTest::SetUp();
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return &plainText; });
        TaskManagerFactory::Storage storage;
        storage.deletePositions = [this](TaskManagerType type) { deleted.append(type); };
        storage.plainTextTaskCount = [] { return 0; };
        storage.hasAnyTaskPositions = [] { return false; };
        TaskManagerFactory::setStorage(storage);
        repository = std::make_unique<TaskRepository>();
        board = std::make_unique<BoardState>();
        // A load is skipped while the board is not loaded, so the fixture starts from the loaded
        // state and a test that needs another one sets it itself.
        board->setLoadingState(BoardLoadingState::loaded());
        model = std::make_unique<TaskListViewModel>(*board, std::nullopt, repository.get());
    }
    // The model was given a reference to the board and a pointer to the repository, so it has to
    // go before both of them.
    void TearDown() override {
        model.reset();
        board.reset();
        repository.reset();
        ShellTest::TearDown();
    }
    // The ids of the tasks on the board, sorted.
    QStringList boardTaskIds() const {
        // Sorted so that comparisons with a literal list do not depend on the order in which the
        // board hands out its keys.
        QStringList ids = board->tasks().keys();
        ids.sort();
        return ids;
    }
    // Fetches fail with `error` (as often as `failures` says), then answer the source's tasks.
    void failWith(const AppError& error, int failures = 1) {
        // The count lives on the heap so that the fetcher can lower it on each call and copies of
        // the fetcher share it. With the default of 1, the first fetch fails and the second
        // answers the stub's tasks; with 0, no fetch fails.
        auto remaining = std::make_shared<int>(failures);
        // Callers pass temporaries, and the fetch runs after this method has returned, so the
        // fetcher owns a clone of the error.
        auto thrown = std::shared_ptr<AppError>(error.clone());
        model->setFetcher([this, remaining, thrown]() -> QFuture<QList<WorkItemPtr>> {
            // Counted before the outcome is chosen, so failed fetches count as well.
            ++fetches;
            if (*remaining > 0) {
                --*remaining;
                return failedFuture<QList<WorkItemPtr>>(*thrown);
            }
            return readyFuture(plainText.tasks);
        });
    }

    // Holds three tasks, with the ids "Plain Text-0" to "Plain Text-2" that the tests look for.
    StubSource plainText{QStringLiteral("Plain Text"), 3};
    std::unique_ptr<BoardState> board;
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<TaskListViewModel> model;
    // Source types whose stored positions the factory asked to delete; empty means that no places
    // were dropped.
    QList<TaskManagerType> deleted;
    // Rises only in the fetcher that failWith() installs; it stays 0 while the model uses its own.
    int fetches = 0;
};
}  // namespace

TEST_F(ViewModelTest, ReloadsOnlyWhileTheBoardIsLoaded) {
    MessageCapture::expectInTest(QStringLiteral("OmniFocus isn't running."));
    struct Row {
        BoardLoadingState state;
        const char* line;
    };
    const Row rows[] = {
        {BoardLoadingState::notLoaded(), "Skipping loadTasks() - BoardState not yet loaded"},
        {BoardLoadingState::loading(), "Skipping loadTasks() - BoardState still loading"},
        {BoardLoadingState::failed(std::make_exception_ptr(AppError("BoardStateError", 1, "unreadable")), "unreadable"),
         "Skipping loadTasks() - BoardState in error state"},
    };
    // Fails just once: a fetch that slipped through in the loop below would succeed, so it would
    // show in the count and could also clear the message that has to stay.
    failWith(AppleScriptError::omniFocusNotRunning());
    model->loadTasks();
    runAll();
    ASSERT_TRUE(model->errorMessage());
    for (const Row& row : rows) {
        // A fresh capture for each row, so that a line logged for an earlier state is not looked
        // up for this one.
        MessageCapture log;
        board->setLoadingState(row.state);
        model->loadTasks();
        runAll();
        EXPECT_TRUE(log.contains(QString::fromLatin1(row.line))) << row.line;
        // The outcome of the last load stays.
        EXPECT_EQ(model->errorMessage(), TaskListViewModel::omniFocusNotRunningMessage());
    }
    EXPECT_EQ(fetches, 1);
}

// A source switched on while the board loads (as the first-run guide
// closes): the load asked for then is not lost, and runs once.
TEST_F(ViewModelTest, ALoadAskedForWhileTheBoardLoadsRunsOnceTheBoardIsLoaded) {
    // With no failures this only counts the fetches and answers the stub's tasks.
    failWith(AppleScriptError::omniFocusNotRunning(), 0);
    board->setLoadingState(BoardLoadingState::loading());
    model->loadTasks();
    model->loadTasks();
    // Drains the pending work first, so a count of 0 means the load is held back and not merely
    // queued.
    runAll();
    EXPECT_EQ(fetches, 0);
    board->setLoadingState(BoardLoadingState::loaded());
    runAll();
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(boardTaskIds(), (QStringList{"Plain Text-0", "Plain Text-1", "Plain Text-2"}));
    // Asked for once: a later load of the board brings no second one.
    board->setLoadingState(BoardLoadingState::loading());
    board->setLoadingState(BoardLoadingState::loaded());
    runAll();
    EXPECT_EQ(fetches, 1);
}

TEST_F(ViewModelTest, AReloadHandsTheFetchedTasksToTheBoard) {
    // No scripted fetcher here: the tasks come from the stub source by way of the repository.
    QSignalSpy finished(model.get(), &TaskListViewModel::loadFinished);
    model->loadTasks();
    runAll();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(board->holdsUserTasks());
    EXPECT_EQ(boardTaskIds(), (QStringList{"Plain Text-0", "Plain Text-1", "Plain Text-2"}));
    EXPECT_EQ(model->tasks().size(), 3);
    EXPECT_EQ(model->currentTaskSources(), "Plain Text");
    EXPECT_FALSE(model->errorMessage());
}

// One model goes through all the rows, so their order matters too: the second row expects the
// first row's message to be gone, and "other script error" expects the flag cleared after four
// rows that set it.
TEST_F(ViewModelTest, FailureMappingTableKeepsTheBoardAsItWas) {
    MessageCapture::expectInTest(QStringLiteral("OmniFocus isn't running."));
    struct Row {
        const char* name;
        std::shared_ptr<AppError> error;
        // Empty where the user gets no message; the failure then shows as the permissions flag or,
        // with neither, just as a log line.
        std::optional<QString> message;
        bool permissions;
    };
    const Row rows[] = {
        {"not running", std::make_shared<AppleScriptError>(AppleScriptError::omniFocusNotRunning()),
         TaskListViewModel::omniFocusNotRunningMessage(), false},
        {"permission", std::make_shared<AppleScriptError>(AppleScriptError::permissionDenied()), std::nullopt, true},
        {"code -600", std::make_shared<AppError>("NSOSStatusErrorDomain", -600, "not running"), std::nullopt, true},
        {"code -1743", std::make_shared<AppError>("NSOSStatusErrorDomain", -1743, "not permitted"), std::nullopt, true},
        {"code -1728", std::make_shared<AppError>("NSOSStatusErrorDomain", -1728, "no such object"), std::nullopt, true},
        {"other script error", std::make_shared<AppleScriptError>(AppleScriptError::executionFailed("boom")), std::nullopt,
         false},
        {"other error", std::make_shared<AppError>("TaskRepositoryError", 1, "Plain Text: disk"), std::nullopt, false},
    };
    // Gives the board tasks of its own, different from the stub's, so that a wrongly emptied or
    // replaced board is noticed.
    board->updateTasks({makeTask("kept-1"), makeTask("kept-2")});
    runAll();
    const QStringList kept{"kept-1", "kept-2"};
    ASSERT_EQ(boardTaskIds(), kept);
    for (const Row& row : rows) {
        MessageCapture log;
        failWith(*row.error);
        model->loadTasks();
        runAll();
        EXPECT_EQ(model->errorMessage(), row.message) << row.name;
        EXPECT_EQ(model->needsTaskManagerPermissions(), row.permissions) << row.name;
        EXPECT_TRUE(model->tasks().isEmpty()) << row.name;
        // The board keeps its tasks: nothing is handed over after a failure.
        EXPECT_EQ(boardTaskIds(), kept) << row.name;
        // Applies to the last two rows, which have neither a message nor the flag.
        if (!row.message && !row.permissions) {
            EXPECT_TRUE(log.contains("Error loading tasks from repository: ")) << row.name;
        }
    }
}

TEST_F(ViewModelTest, TheEditionFailureTurnsOmniFocusOffKeepsItsPlacesAndReloads) {
    MessageCapture::expectInTest(QStringLiteral("Permission check failed for Reminders"));
    MessageCapture::expectInTest(QStringLiteral("Failed to create AppleScript for permission check"));
    MessageCapture::expectInTest(QStringLiteral("Permission check failed for OmniFocus"));
    MessageCapture::expectInTest(QStringLiteral("Error fetching tasks: Reminders: Brevant needs permission to"));
    MessageCapture::expectInTest(QStringLiteral("Error type: AppError"));
    MessageCapture::expectInTest(QStringLiteral("NSError domain: TaskRepositoryError, code"));
    MessageCapture::expectInTest(QStringLiteral("Error during fetch: Reminders: Brevant needs permission to access"));
    // Both sources fail; which failure the fetch reports depends on which ends first.
    MessageCapture::expectInTest(QStringLiteral("Error during fetch: OmniFocus: We need a quick favour 👋"));
    MessageCapture::expectInTest(QStringLiteral("Error fetching tasks: OmniFocus: We need a quick favour 👋"));
    MessageCapture::expectInTest(QStringLiteral("Error loading tasks from repository: OmniFocus: We need a quick"));
    MessageCapture::expectInTest(QStringLiteral("OmniFocus Pro required but not available. Disabling OmniFocus as a"));
    TaskSourceConfiguration configuration;
    configuration.isOmniFocusEnabled = true;
    configuration.isRemindersEnabled = true;
    configuration.isPlainTextEnabled = false;
    TaskManagerFactory::setTaskSourceConfiguration(configuration);
    // Lets the work set off by the configuration change finish before the scripted fetcher is in
    // place, so it neither uses up the single failure nor adds to the count.
    runAll();
    failWith(AppleScriptError::omniFocusProRequired());
    QSignalSpy configChanged(model.get(), &TaskListViewModel::currentTaskSourcesChanged);
    model->loadTasks();
    // Small steps instead of runAll(), which would go on to the retry; that one succeeds and
    // clears the message checked next.
    settle();
    m_clock->runDue();
    settle();
    EXPECT_EQ(model->errorMessage(), TaskListViewModel::omniFocusProRequiredMessage());
    const TaskSourceConfiguration stored = TaskManagerFactory::getTaskSourceConfiguration();
    EXPECT_FALSE(stored.isOmniFocusEnabled);
    EXPECT_TRUE(stored.isRemindersEnabled);
    // Plain text was off in the configuration above: turning OmniFocus off also switched it on.
    EXPECT_TRUE(stored.isPlainTextEnabled);
    // OmniFocus failed to load; its stored places stay.
    EXPECT_TRUE(deleted.isEmpty());
    runAll();
    // Reloaded by itself: the retry and the configuration change.
    EXPECT_GE(fetches, 2);
    EXPECT_FALSE(model->errorMessage());
    // The single failure is used up, so the later fetch answers the stub's three tasks.
    EXPECT_EQ(board->tasks().size(), 3);
}

// No load is started; the message comes from the notification's object alone. An AppErrorPtr adds
// its text after "Error loading tasks: ", while an object of another type, here a plain string,
// gives the general message.
TEST_F(ViewModelTest, LoadingErrorNotificationSetsTheMessage) {
    const AppErrorPtr failure = std::make_shared<AppError>("TaskRepositoryError", 1, "Reminders: no access");
    NotificationCenter::defaultCenter().post(NotificationNames::taskLoadingError, QVariant::fromValue(failure));
    runAll();
    EXPECT_EQ(model->errorMessage(), "Error loading tasks: Reminders: no access");
    NotificationCenter::defaultCenter().post(NotificationNames::taskLoadingError, QVariant(QStringLiteral("text")));
    runAll();
    EXPECT_EQ(model->errorMessage(), "Unknown error occurred while loading tasks");
}

TEST_F(ViewModelTest, NoSourceAtAllGivesTheNoSourcesMessage) {
    MessageCapture::expectInTest(QStringLiteral("No task sources are enabled. Please enable at least one source in"));
    // Replaces the provider from SetUp(), so the factory gets no manager for plain text.
    TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [] { return nullptr; });
    model->loadTasks();
    runAll();
    EXPECT_EQ(model->errorMessage(), TaskListViewModel::noSourcesMessage());
    EXPECT_FALSE(board->holdsUserTasks());
    EXPECT_TRUE(board->tasks().isEmpty());
}

TEST_F(ViewModelTest, SwitchingModeAnnouncesAndPostsTheLaneRecountLater) {
    QList<QVariant> posts;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::swimLaneWIPCountsChanged, model.get(),
                                                    [&](const Notification& n) { posts.append(n.object); });
    QSignalSpy modes(model.get(), &TaskListViewModel::currentViewModeChanged);
    // The second round switches to the mode already shown. The announcement is there at once, but
    // the recount is posted 200 ms later: in round 0 the count is still 0 after 199 ms and 1 after
    // one more, in round 1 it goes from 1 to 2.
    for (int round = 0; round < 2; ++round) {
        model->switchToViewMode(ViewMode::analyze);
        EXPECT_EQ(model->currentViewMode(), ViewMode::analyze);
        EXPECT_EQ(spoken().last(), "Switched to Analyze view");
        m_clock->advance(199);
        EXPECT_EQ(posts.size(), round);
        m_clock->advance(1);
        ASSERT_EQ(posts.size(), round + 1);
        // The notification carries the board as its object, stored as a QObject pointer, so it has
        // to be read back as that type.
        EXPECT_EQ(posts.last().value<QObject*>(), board.get());
    }
    // Switching to the mode already shown publishes and speaks again.
    EXPECT_EQ(modes.count(), 2);
    EXPECT_EQ(spoken().count("Switched to Analyze view"), 2);
}
