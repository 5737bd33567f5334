#include "app/ShellTestSupport.h"

#include "core/app/TaskListViewModel.h"
#include "core/omnifocus/AppleScriptError.h"
#include "core/services/NotificationNames.h"

#include <QSignalSpy>

namespace {
class ViewModelTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return &plainText; });
        TaskManagerFactory::Storage storage;
        storage.deletePositions = [this](TaskManagerType type) { deleted.append(type); };
        storage.plainTextTaskCount = [] { return 0; };
        storage.hasAnyTaskPositions = [] { return false; };
        TaskManagerFactory::setStorage(storage);
        repository = std::make_unique<TaskRepository>();
        board.state = ShellBoard::LoadingCase::loaded;
        model = std::make_unique<TaskListViewModel>(&board, std::nullopt, repository.get());
    }
    void TearDown() override {
        model.reset();
        repository.reset();
        ShellTest::TearDown();
    }
    // Fetches fail with `error` (as often as `failures` says), then answer the source's tasks.
    void failWith(const AppError& error, int failures = 1) {
        auto remaining = std::make_shared<int>(failures);
        auto thrown = std::shared_ptr<AppError>(error.clone());
        model->setFetcher([this, remaining, thrown]() -> QFuture<QList<WorkItemPtr>> {
            ++fetches;
            if (*remaining > 0) {
                --*remaining;
                return failedFuture<QList<WorkItemPtr>>(*thrown);
            }
            return readyFuture(plainText.tasks);
        });
    }

    StubSource plainText{QStringLiteral("Plain Text"), 3};
    FakeShellBoard board;
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<TaskListViewModel> model;
    QList<TaskManagerType> deleted;
    int fetches = 0;
};
}  // namespace

TEST_F(ViewModelTest, ReloadsOnlyWhileTheBoardIsLoaded) {
    struct Row {
        ShellBoard::LoadingCase state;
        const char* line;
    };
    const Row rows[] = {
        {ShellBoard::LoadingCase::notLoaded, "Skipping loadTasks() - BoardState not yet loaded"},
        {ShellBoard::LoadingCase::loading, "Skipping loadTasks() - BoardState still loading"},
        {ShellBoard::LoadingCase::error, "Skipping loadTasks() - BoardState in error state"},
    };
    failWith(AppleScriptError::omniFocusNotRunning());
    model->loadTasks();
    runAll();
    ASSERT_TRUE(model->errorMessage());
    for (const Row& row : rows) {
        MessageCapture log;
        board.state = row.state;
        model->loadTasks();
        runAll();
        EXPECT_TRUE(log.contains(QString::fromLatin1(row.line))) << row.line;
        // The outcome of the last load stays.
        EXPECT_EQ(model->errorMessage(), TaskListViewModel::omniFocusNotRunningMessage());
    }
    EXPECT_EQ(fetches, 1);
}

TEST_F(ViewModelTest, AReloadHandsTheFetchedTasksToTheBoard) {
    QSignalSpy finished(model.get(), &TaskListViewModel::loadFinished);
    model->loadTasks();
    runAll();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(board.updateCalls, 1);
    EXPECT_EQ(board.lastUpdate.size(), 3);
    EXPECT_EQ(model->tasks().size(), 3);
    EXPECT_EQ(model->currentTaskSources(), "Plain Text");
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(ViewModelTest, FailureMappingTableKeepsTheBoardAsItWas) {
    struct Row {
        const char* name;
        std::shared_ptr<AppError> error;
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
    board.tasks = {makeTask("kept-1"), makeTask("kept-2")};
    for (const Row& row : rows) {
        MessageCapture log;
        failWith(*row.error);
        model->loadTasks();
        runAll();
        EXPECT_EQ(model->errorMessage(), row.message) << row.name;
        EXPECT_EQ(model->needsTaskManagerPermissions(), row.permissions) << row.name;
        EXPECT_TRUE(model->tasks().isEmpty()) << row.name;
        // The board keeps its tasks: nothing is handed over after a failure.
        EXPECT_EQ(board.updateCalls, 0) << row.name;
        EXPECT_EQ(board.tasks.size(), 2) << row.name;
        if (!row.message && !row.permissions) {
            EXPECT_TRUE(log.contains("Error loading tasks from repository: ")) << row.name;
        }
    }
}

TEST_F(ViewModelTest, TheEditionFailureTurnsOmniFocusOffKeepsItsPlacesAndReloads) {
    TaskSourceConfiguration configuration;
    configuration.isOmniFocusEnabled = true;
    configuration.isRemindersEnabled = true;
    configuration.isPlainTextEnabled = false;
    TaskManagerFactory::setTaskSourceConfiguration(configuration);
    runAll();
    failWith(AppleScriptError::omniFocusProRequired());
    QSignalSpy configChanged(model.get(), &TaskListViewModel::currentTaskSourcesChanged);
    model->loadTasks();
    settle();
    m_clock->runDue();
    settle();
    EXPECT_EQ(model->errorMessage(), TaskListViewModel::omniFocusProRequiredMessage());
    const TaskSourceConfiguration stored = TaskManagerFactory::getTaskSourceConfiguration();
    EXPECT_FALSE(stored.isOmniFocusEnabled);
    EXPECT_TRUE(stored.isRemindersEnabled);
    EXPECT_TRUE(stored.isPlainTextEnabled);
    // OmniFocus failed to load; its stored places stay.
    EXPECT_TRUE(deleted.isEmpty());
    runAll();
    // Reloaded by itself: the retry and the configuration change.
    EXPECT_GE(fetches, 2);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(board.lastUpdate.size(), 3);
}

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
    TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [] { return nullptr; });
    model->loadTasks();
    runAll();
    EXPECT_EQ(model->errorMessage(), TaskListViewModel::noSourcesMessage());
    EXPECT_EQ(board.updateCalls, 0);
}

TEST_F(ViewModelTest, SwitchingModeAnnouncesAndPostsTheLaneRecountLater) {
    QList<QVariant> posts;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::swimLaneWIPCountsChanged, model.get(),
                                                    [&](const Notification& n) { posts.append(n.object); });
    QSignalSpy modes(model.get(), &TaskListViewModel::currentViewModeChanged);
    for (int round = 0; round < 2; ++round) {
        model->switchToViewMode(ViewMode::analyze);
        EXPECT_EQ(model->currentViewMode(), ViewMode::analyze);
        EXPECT_EQ(spoken().last(), "Switched to Analyze view");
        m_clock->advance(199);
        EXPECT_EQ(posts.size(), round);
        m_clock->advance(1);
        ASSERT_EQ(posts.size(), round + 1);
        EXPECT_EQ(posts.last().value<QObject*>(), &board);
    }
    // Switching to the mode already shown publishes and speaks again.
    EXPECT_EQ(modes.count(), 2);
    EXPECT_EQ(spoken().count("Switched to Analyze view"), 2);
}
