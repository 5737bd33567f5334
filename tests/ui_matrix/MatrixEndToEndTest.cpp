#include "app/ShellTestSupport.h"

#include "core/app/BoardStateShellBoard.h"
#include "core/app/BrevantApp.h"
#include "core/board/BoardState.h"
#include "core/sources/PlainTextTaskManager.h"
#include "core/updates/UpdateService.h"
#include "platform/ShortcutTable.h"
#include "ui/app/MainWindow.h"
#include "ui/matrix/MatrixCardList.h"
#include "ui/matrix/MatrixTaskModel.h"
#include "ui/matrix/PrioritizeView.h"
#include "ui/matrix/QuadrantView.h"
#include "ui/matrix/UnsortedTasksView.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

// The Prioritize screen as a user reaches it: the real main window over the
// real board, a board database in a temporary folder and the plain-text
// source; Alt+2, a click on a card, the Organize menu's Ctrl+Shift+D, and
// the matrix again after a restart.
namespace {

class NoUpdates : public UpdateService {
public:
    bool shouldCheckAutomatically() const override { return false; }
};

class MatrixEndToEnd : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        UpdateService::setShared(&updates);
        UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isRemindersEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), true);
    }
    void TearDown() override {
        stop();
        UpdateService::setShared(nullptr);
        ShellTest::TearDown();
    }

    void start() {
        plainText = std::make_unique<PlainTextTaskManager>();
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return plainText.get(); });
        repository = std::make_unique<TaskRepository>();
        app = std::make_unique<BrevantApp>(
            [this](QObject* parent) { return new BoardStateShellBoard(repository.get(), parent); });
        window = std::make_unique<MainWindow>(*app, *repository);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        runAll();
        ASSERT_EQ(app->boardState()->loadingCase(), ShellBoard::LoadingCase::loaded);
        if (auto* welcome = window->findChild<QDialog*>(QStringLiteral("FirstRunViewSheet")); welcome && welcome->isVisible()) {
            welcome->reject();
            runAll();
        }
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void stop() {
        window.reset();
        app.reset();
        repository.reset();
        settle();
        plainText.reset();
        PersistenceManager::resetShared();
    }
    BoardState& board() { return static_cast<BoardStateShellBoard*>(app->boardState())->board(); }
    PrioritizeView* showPrioritize() {
        QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
        runAll();
        for (PrioritizeView* screen : window->findChildren<PrioritizeView*>())
            if (screen->isVisible())
                return screen;
        return nullptr;
    }

    NoUpdates updates;
    std::unique_ptr<PlainTextTaskManager> plainText;
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<BrevantApp> app;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(MatrixEndToEnd, AltTwoThenCtrlShiftDAssignsTheClickedCardAndItStaysAfterARestart) {
    start();
    for (const QString& name : {QStringLiteral("Call the plumber"), QStringLiteral("Renew passport")}) {
        QFuture<QString> created = plainText->createTask(name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { runAll(); return created.isFinished(); }, 30000));
    }
    app->boardState()->loadDataAsync();
    runAll();
    ASSERT_EQ(board().tasks().size(), 2);

    PrioritizeView* screen = showPrioritize();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(ShortcutTable::findConflicts(window.get()).isEmpty());
    MatrixCardList* unsorted = screen->unsortedView()->cardList();
    ASSERT_EQ(unsorted->taskModel().rowCount(), 2);
    const QString id = unsorted->taskModel().taskAt(0)->id();
    QTest::mouseClick(unsorted->viewport(), Qt::LeftButton, Qt::NoModifier, unsorted->cardRect(0).center());
    runAll();
    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    runAll();
    EXPECT_EQ(screen->quadrant(EisenhowerPriority::doNow)->cardList()->taskModel().taskIds(), QStringList{id});
    EXPECT_EQ(spoken().last(), QStringLiteral("Assigned 1 task to Do Now"));

    stop();
    start();
    screen = showPrioritize();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->quadrant(EisenhowerPriority::doNow)->cardList()->taskModel().taskIds(), QStringList{id});
    EXPECT_EQ(screen->unsortedView()->model().rowCount(), 1);
}
