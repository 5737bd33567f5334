// After an import into a long column the keyboard was on, the first
// imported card is in view: its list shows it whole, not scrolled above it.
#include "ui_x11/X11WindowTest.h"

#include "ui/board/KanbanBoard.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class ImportIntoView : public X11WindowTest {};

}  // namespace

TEST_F(ImportIntoView, TheFirstImportedCardIsBroughtIntoView) {
    QList<std::shared_ptr<BaseWorkItem>> tasks;
    for (int i = 1; i <= 16; ++i) tasks << sourceTask(QStringLiteral("chore %1").arg(i, 2, 10, QLatin1Char('0')));
    openMainWindow(tasks);
    focusWindow(*window);
    // The keyboard walks to the column's last card: its list scrolls down.
    clickCard(QStringLiteral("chore 01"));
    for (int i = 0; i < 15; ++i) pressKey(QStringLiteral("Down"));
    BoardCellView* list = listShowing(QStringLiteral("chore 16"));
    ASSERT_TRUE(list);
    ASSERT_GT(list->verticalScrollBar()->value(), 0) << "the column is not long enough to scroll";

    pressKey(QStringLiteral("ctrl+i"));
    QPointer<QWidget> sheet;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = QApplication::activeModalWidget()) && sheet->isVisible(); }, 5000));
    focusWindow(*sheet);
    xdotool({QStringLiteral("type"), QStringLiteral("--"), QStringLiteral("- [ ] Call the bank\n- [ ] Pay the rent")});
    pressKey(QStringLiteral("ctrl+Return"));
    pressKey(QStringLiteral("ctrl+Return"));
    QPointer<QWidget> alert;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = QApplication::activeModalWidget()) && alert != sheet; }, 5000));
    focusWindow(*alert);
    pressKey(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 3000));
    focusWindow(*window);
    runFor(500);

    int row = -1;
    BoardCellView* shown = nullptr;
    for (BoardCellView* view : mainWindow().findChildren<BoardCellView*>()) {
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (view->model()->index(r, 0).data(Qt::DisplayRole).toString().contains(QStringLiteral("Call the bank"))) {
                row = r;
                shown = view;
            }
    }
    ASSERT_TRUE(shown);
    const QRect card = shown->visualRect(shown->model()->index(row, 0));
    EXPECT_TRUE(shown->viewport()->rect().contains(card))
        << "card at " << card.top() << ".." << card.bottom() << ", list shows 0.." << shown->viewport()->height();
    // And the list itself is on screen in the board.
    auto* lanes = window->findChild<KanbanBoard*>()->lanesScrollArea();
    const QRect inLanes(shown->mapTo(lanes->viewport(), card.topLeft()), card.size());
    EXPECT_TRUE(lanes->viewport()->rect().intersects(inLanes));
}
