#include "app/EndToEndSupport.h"

#include "core/app/TaskListViewModel.h"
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

class MatrixEndToEnd : public EndToEndTest<> {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isRemindersEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), true);
    }
    // Two plain-text tasks, made through the source as a user's quick add makes them.
    bool createTwoTasks() {
        for (const QString& name : {QStringLiteral("Call the plumber"), QStringLiteral("Renew passport")}) {
            QFuture<QString> created =
                plainText->createTask(name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
            if (!QTest::qWaitFor([&] { runAll(); return created.isFinished(); }, 30000)) return false;
        }
        return true;
    }
    PrioritizeView* showPrioritize() {
        QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
        runAll();
        for (PrioritizeView* screen : window->findChildren<PrioritizeView*>())
            if (screen->isVisible())
                return screen;
        return nullptr;
    }
};

}  // namespace

TEST_F(MatrixEndToEnd, AltTwoThenCtrlShiftDAssignsTheClickedCardAndItStaysAfterARestart) {
    start();
    ASSERT_TRUE(createTwoTasks());
    app->taskListViewModel().loadBoard();
    runAll();
    ASSERT_EQ(liveBoard().tasks().size(), 2);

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

// A card assigned from the keyboard leaves its list; the keyboard stays in
// that list, on the card that followed it, which a screen reader speaks,
// not on the list as a whole. The last card of a list hands it to
// the one before.
TEST_F(MatrixEndToEnd, AfterAKeyboardAssignmentTheKeyboardIsOnTheNextCard) {
    start();
    for (const QString& name : {QStringLiteral("Call the plumber"), QStringLiteral("Renew passport"),
                                QStringLiteral("Water the plants")}) {
        QFuture<QString> created = plainText->createTask(name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { runAll(); return created.isFinished(); }, 30000));
    }
    app->taskListViewModel().loadBoard();
    runAll();
    PrioritizeView* screen = showPrioritize();
    ASSERT_NE(screen, nullptr);
    MatrixCardList* unsorted = screen->unsortedView()->cardList();
    ASSERT_EQ(unsorted->taskModel().rowCount(), 3);
    const QStringList ids = unsorted->taskModel().taskIds();
    QTest::mouseClick(unsorted->viewport(), Qt::LeftButton, Qt::NoModifier, unsorted->cardRect(1).center());
    unsorted->setFocus(Qt::MouseFocusReason);
    runAll();
    ASSERT_TRUE(unsorted->hasFocus());
    ASSERT_EQ(unsorted->currentIndex().row(), 1);

    const struct {
        Qt::Key key;
        QString next;  // the card the keyboard is on after the assignment
    } steps[] = {{Qt::Key_D, ids.at(2)}, {Qt::Key_S, ids.at(0)}};
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // the keyboard's card, selected
        QTest::keyClick(QApplication::focusWidget(), step.key, Qt::ControlModifier | Qt::ShiftModifier);
        runAll();
        EXPECT_EQ(QApplication::focusWidget(), unsorted);
        ASSERT_TRUE(unsorted->currentIndex().isValid()) << "the keyboard is on the list, on no card";
        const QString on = unsorted->taskModel().taskAt(unsorted->currentIndex().row())->id();
        EXPECT_EQ(on, step.next);
        const QString name = liveBoard().task(step.next)->name();
        const QString spoken = unsorted->currentIndex().data(Qt::AccessibleTextRole).toString();
        EXPECT_TRUE(spoken.contains(name)) << spoken.toStdString();
    }
    EXPECT_EQ(unsorted->taskModel().taskIds(), QStringList{ids.at(0)});
}

// The screen is made out of sight once the loaded board is painted; a
// priority given on the board after that, before the first Alt+2, shows on
// that first opening.
TEST_F(MatrixEndToEnd, AScreenMadeBeforeItsFirstOpeningShowsTheBoardAsItIsThen) {
    start();
    ASSERT_TRUE(createTwoTasks());
    app->taskListViewModel().loadBoard();
    ASSERT_TRUE(QTest::qWaitFor([&] { runAll(); return !window->findChildren<PrioritizeView*>().isEmpty(); }, 10000));
    ASSERT_EQ(liveBoard().tasks().size(), 2);
    PrioritizeView* ahead = window->findChildren<PrioritizeView*>().value(0);
    EXPECT_FALSE(ahead->isVisible());

    const QString id = (*liveBoard().tasks().begin())->id();
    liveBoard().assignEisenhowerPriority(id, EisenhowerPriority::doNow);
    runAll();

    PrioritizeView* screen = showPrioritize();
    ASSERT_EQ(screen, ahead);
    EXPECT_EQ(screen->quadrant(EisenhowerPriority::doNow)->cardList()->taskModel().taskIds(), QStringList{id});
    EXPECT_EQ(screen->unsortedView()->cardList()->taskModel().rowCount(), 1);
}
