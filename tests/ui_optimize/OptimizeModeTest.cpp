#include "app/ShellTestSupport.h"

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
class NoUpdates : public UpdateService {
public:
    bool shouldCheckAutomatically() const override { return false; }
};

// The shell's stand-in board, with a real board behind it for the screens.
class BoardBackedShell : public FakeShellBoard {
public:
    explicit BoardBackedShell(QObject* parent) : FakeShellBoard(parent), m_board(new BoardState({}, this)) {}
    QObject* boardObject() override { return m_board; }

private:
    BoardState* m_board;
};

class OptimizeModeTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        UpdateService::setShared(&updates);
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return &plainText; });
        repository = std::make_unique<TaskRepository>();
        app = std::make_unique<BrevantApp>([this](QObject* parent) {
            board = new BoardBackedShell(parent);
            return board;
        });
        window = std::make_unique<MainWindow>(*app, *repository);
        window->show();
        settle();
        board->setState(ShellBoard::LoadingCase::loaded, 1.0, QStringLiteral("Loading complete!"));
        settle();
    }
    void TearDown() override {
        window.reset();
        app.reset();
        repository.reset();
        UpdateService::setShared(nullptr);
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, {});
        ShellTest::TearDown();
    }

    NoUpdates updates;
    StubSource plainText{QStringLiteral("Plain Text"), 2};
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<BrevantApp> app;
    std::unique_ptr<MainWindow> window;
    BoardBackedShell* board = nullptr;
};
}  // namespace

TEST_F(OptimizeModeTest, EachVisitToTheOptimizeModeBuildsAFreshScreenThatAnalyses) {
    TaskListView* host = window->contentView()->taskListView();
    TaskListViewModel& model = app->taskListViewModel();
    EXPECT_EQ(qobject_cast<OptimizeView*>(host->modeScreen(ViewMode::optimize)), nullptr);

    model.switchToViewMode(ViewMode::optimize);
    runAll();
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the old screen goes";
}
