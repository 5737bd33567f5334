// The keyboard on the board: the arrow walk in the board's order, the
// initial focus, Escape (part focus, then selection), and single keys that
// stay with a text field.

#include "BoardViewTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "platform/Announcer.h"
#include "ui/app/TextInputShortcutGuard.h"
#include "ui/board/BoardNavigator.h"
#include "ui/board/BoardSearchOverlay.h"
#include "support/MessageCapture.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Sends synthesized key events to a real board widget and, after a key, compares up to three
// pieces of state: the focused task, the selected set and the selection version, a counter that
// shows whether a key touched the selection even when the set looks the same. Captured log text
// tells which branch of the walk ran. Tests place their cards first, then show the board, then
// give it the keyboard; changes made to the model after that are flushed or waited for before the
// next key. Two tests host their own board in a window, because they need actions or a
// neighbouring widget.
class BoardKeyboardTest : public BoardViewTest {
protected:
    // Lane 1 (default): To Do a1 a2, Doing b1, Done d1; lane 2: To Do c1.
    void buildWalkBoard() {
        // d1 is not put in a column by hand: being complete is what lands it in Done, which the
        // last assertion here confirms. The a cards are not put anywhere either and stay in To Do
        // of the default lane.
        auto d1 = baseTask(QStringLiteral("d1"));
        d1->setIsComplete(true);
        place({plainTask(QStringLiteral("plaintext-a1")), plainTask(QStringLiteral("plaintext-a2")),
               plainTask(QStringLiteral("plaintext-b1")), plainTask(QStringLiteral("plaintext-c1")), d1});
        second = addLane(*board, QStringLiteral("Second"));
        put(QStringLiteral("plaintext-b1"), doing, lane);
        put(QStringLiteral("plaintext-c1"), todo, second);
        // ASSERT macros need a function that returns void, so the new lane's id is handed to the
        // tests through a field instead of a return value.
        ASSERT_EQ(stored(todo, lane), (QStringList{QStringLiteral("plaintext-a1"), QStringLiteral("plaintext-a2")}));
        ASSERT_EQ(stored(done, lane), QStringList{QStringLiteral("d1")});
    }
    // "none" stands for no focus, so one string comparison covers both cases; no task id in these
    // tests has that value.
    QString focused() const { return view->focusedTaskId().value_or(QStringLiteral("none")); }
    QSet<QString> selected() const { return board->selectionManager().selectedTaskIds(); }

    QUuid second;
};

}  // namespace

TEST_F(BoardKeyboardTest, ArrowsWalkColumnsThenLanesWithoutWrappingAndEachStepSelectsOneCard) {
    MessageCapture::expectInTest(QStringLiteral("No tasks found in any subsequent swimlanes"));
    buildWalkBoard();
    showBoard();
    view->setFocus();
    struct Step {
        Qt::Key key;
        const char* focus;
        const char* log;  // a line the step writes, or none
    };
    // The rows form one continuous walk, each starting where the row before it ended, so they
    // can't be reordered. Right goes forward like Down and Left goes back like Up: the cards lie
    // on a single line a1, a2, b1, d1, c1, whichever arrow is used.
    const QList<Step> steps = {
        {Qt::Key_Down, "plaintext-a1", "No tasks selected - selecting first/last task in board"},
        {Qt::Key_Right, "plaintext-a2", "Moving to next task in same column"},
        {Qt::Key_Down, "plaintext-b1", "Moving to first task in next column"},
        {Qt::Key_Down, "d1", "Moving to first task: d1"},
        {Qt::Key_Down, "plaintext-c1", "of swimlane Second"},
        {Qt::Key_Down, "plaintext-c1", "No tasks found in any subsequent columns in this swimlane"},
        {Qt::Key_Up, "d1", "Reached start of current swimlane"},
        {Qt::Key_Left, "plaintext-b1", "Moving to last task: plaintext-b1"},
        {Qt::Key_Up, "plaintext-a2", nullptr},
        {Qt::Key_Up, "plaintext-a1", nullptr},
        {Qt::Key_Up, "plaintext-a1", "No tasks found in any previous swimlanes"},
    };
    for (const Step& s : steps) {
        // Read anew for each key, so that every step answers for its own change alone.
        const int version = board->selectionVersion();
        // Whether a step should move is derived from its log text: only the two rows that begin
        // with "No tasks found", at c1 and at a1, stay put and leave the version alone. The first
        // row begins with "No tasks selected" and so counts as a move.
        const bool moves = s.log == nullptr || !QString::fromLatin1(s.log).startsWith(QLatin1String("No tasks found"));
        // Without this, a line written by an earlier step could satisfy the check for this one.
        m_log->clear();
        QTest::keyClick(view.get(), s.key);
        EXPECT_EQ(focused(), QString::fromLatin1(s.focus)) << s.focus;
        EXPECT_EQ(selected(), QSet<QString>{QString::fromLatin1(s.focus)}) << s.focus;
        // Exactly one up per move: clearing the old card and selecting the new one must count as a
        // single change.
        EXPECT_EQ(board->selectionVersion(), version + (moves ? 1 : 0)) << s.focus;
        if (s.log) {
            EXPECT_TRUE(m_log->contains(QString::fromLatin1(s.log))) << s.log;
        }
    }
    // The focused card is drawn as focused by its cell.
    BoardCellModel* cell = cellOf(todo, lane)->cellModel();
    // The walk ended on a1, the first card of To Do in the default lane, hence row 0.
    EXPECT_TRUE(cell->index(0).data(CardRoles::focused).toBool());

    // A collapsed lane is skipped.
    board->swimLaneManager().toggleSwimLaneExpanded(second);
    flushView();
    // Focus and selection are separate state, so both are set to d1, the last card before the
    // collapsed lane.
    view->navigator().setFocusedTaskId(QStringLiteral("d1"));
    board->selectionManager().selectTask(QStringLiteral("d1"), false);
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("d1"));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Swimlane Second is not expanded, skipping")));
}

TEST_F(BoardKeyboardTest, ColumnByColumnFirstTaskAgainstTheLaneByLaneWalk) {
    MessageCapture::expectInTest(QStringLiteral("No tasks found in any subsequent columns in this swimlane"));
    // Lane 1 has a card only in Doing, lane 2 one in To Do.
    place({plainTask(QStringLiteral("plaintext-x")), plainTask(QStringLiteral("plaintext-y"))});
    second = addLane(*board, QStringLiteral("Second"));
    put(QStringLiteral("plaintext-x"), doing, lane);
    put(QStringLiteral("plaintext-y"), todo, second);
    showBoard();
    view->setFocus();
    // Showing the board can focus a card by itself; the next key has to start from nothing.
    view->navigator().setFocusedTaskId(std::nullopt);
    QTest::keyClick(view.get(), Qt::Key_Down);
    // The starting card is sought column by column: To Do is looked through in both lanes before
    // Doing, so y in lane 2 beats x in lane 1. A search lane by lane would have given x.
    EXPECT_EQ(focused(), QStringLiteral("plaintext-y"));
    view->navigator().setFocusedTaskId(QStringLiteral("plaintext-x"));
    board->selectionManager().selectTask(QStringLiteral("plaintext-x"), false);
    // Lane 1's Doing card is not in the last column, and the later columns of
    // lane 1 are empty: the walk stops there.
    QTest::keyClick(view.get(), Qt::Key_Down);
    // Compare the walk board, where the same key pressed on d1 in Done does cross into the next
    // lane.
    EXPECT_EQ(focused(), QStringLiteral("plaintext-x"));
}

TEST_F(BoardKeyboardTest, TheBoardComingOnScreenFocusesAFirstCardWithoutSelectingIt) {
    buildWalkBoard();
    // Taken before the board is shown, so a selection made and undone while it appears would still
    // be noticed.
    const int version = board->selectionVersion();
    showBoard();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == QStringLiteral("plaintext-a1"); })) << focused().toStdString();
    // The board has the keyboard, so the arrows work at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(board->selectionVersion(), version);
}

// As at a start on a slow disk: the board comes on screen holding its loaded
// tasks while their places are still being read, so no cell holds one yet.
TEST_F(BoardKeyboardTest, ABoardShownWhileItsPlacesAreReadFocusesTheFirstCardOnceTheyAre) {
    buildWalkBoard();
    // Kept so the very same places can be given back later; the tasks themselves stay loaded
    // throughout.
    const BoardState::PositionMap placed = board->taskPositions();
    board->setIsOrganizing(true);
    board->setTaskPositions({});
    showBoard();
    QApplication::setActiveWindow(view.get());
    // That nothing happens can't be polled for, so a fixed wait gives a premature focus time to
    // show itself.
    QTest::qWait(200);
    EXPECT_EQ(focused(), QStringLiteral("none"));

    // The places return before the organizing flag drops, so by the time the board counts as ready
    // its cards have cells.
    board->setTaskPositions(placed);
    board->setIsOrganizing(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == QStringLiteral("plaintext-a1"); })) << focused().toStdString();
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(BoardKeyboardTest, EscapeLeavesPartFocusFirstThenTheSelectionAndTheFocus) {
    buildWalkBoard();
    showBoard();
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Down);
    ASSERT_EQ(focused(), QStringLiteral("plaintext-a1"));
    view->setPartFocus(std::make_pair(QStringLiteral("plaintext-a1"), CardPart::statusIcon));
    BoardCellModel* cell = cellOf(todo, lane)->cellModel();
    EXPECT_EQ(cell->index(0).data(CardRoles::focusedPart).toInt(), int(CardPart::statusIcon));
    // Drops what the Down key and the part focus may have announced, so the count below belongs to
    // Escape alone.
    Announcer::shared().clearRecent();

    const int version = board->selectionVersion();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->partFocus());
    // Asks for validity, not a number: an absent part would read as 0 through toInt and could be
    // taken for a real one.
    EXPECT_FALSE(cell->index(0).data(CardRoles::focusedPart).isValid());
    EXPECT_EQ(selected(), QSet<QString>{QStringLiteral("plaintext-a1")});
    EXPECT_EQ(board->selectionVersion(), version);
    EXPECT_EQ(Announcer::shared().recentTexts().size(), 1);

    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(focused(), QStringLiteral("none"));
    // One up from a version read before the first Escape, which therefore added nothing.
    EXPECT_EQ(board->selectionVersion(), version + 1);
    // Even with nothing selected, Escape counts the version up.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(board->selectionVersion(), version + 2);

    // The same keys work while a card list has the focus.
    BoardCellView* list = cellOf(todo, lane)->cellView();
    // Focus and selection are both empty at this point, so Down on the list starts over at a1 just
    // as it does on the board.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("plaintext-a1"));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("plaintext-a2"));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(focused(), QStringLiteral("none"));
}

TEST_F(BoardKeyboardTest, SpaceReturnAndArrowsStayWithATextFieldAndReachTheWindowFromTheBoard) {
    buildWalkBoard();
    TextInputShortcutGuard guard;
    // Installed on the application, the guard sees key events before whichever widget they are
    // meant for.
    qApp->installEventFilter(&guard);
    QMainWindow window;
    auto* host = new KanbanBoard(*board);
    // The window takes ownership of the board here, and the actions are its children too, so
    // nothing is deleted by hand.
    window.setCentralWidget(host);
    int spaceFired = 0, returnFired = 0;
    auto* space = new QAction(QStringLiteral("Move Task to Next Column"), &window);
    space->setShortcut(QKeySequence(Qt::Key_Space));
    QObject::connect(space, &QAction::triggered, [&] { ++spaceFired; });
    auto* enter = new QAction(QStringLiteral("Open"), &window);
    enter->setShortcut(QKeySequence(Qt::Key_Return));
    QObject::connect(enter, &QAction::triggered, [&] { ++returnFired; });
    int moveUpFired = 0;
    auto* moveUp = new QAction(QStringLiteral("Move Task Up"), &window);
    moveUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    QObject::connect(moveUp, &QAction::triggered, [&] { ++moveUpFired; });
    // A QAction's shortcut works only once the action has been added to a widget; having the
    // window as parent is not enough.
    window.addAction(space);
    window.addAction(enter);
    window.addAction(moveUp);
    window.resize(1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    // Window shortcuts fire only in the active window, so without this the later counts could stay
    // at 0 for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    host->cellModels().flush();

    board->presentBoardSearchOverlay();
    QApplication::processEvents();
    QLineEdit* field = host->searchOverlay()->field();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    const auto before = host->focusedTaskId();
    // The space in the middle is the point: it must arrive as text and must not fire the Space
    // action.
    QTest::keyClicks(field, QStringLiteral("a b"));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->text(), QStringLiteral("a b"));
    EXPECT_EQ(spaceFired, 0);
    EXPECT_EQ(returnFired, 0);
    EXPECT_EQ(host->focusedTaskId(), before);

    // On the board itself the same keys reach the window's commands.
    board->setIsBoardSearchVisible(false);
    QApplication::processEvents();
    host->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->hasFocus(); }));
    QTest::keyClick(host, Qt::Key_Space);
    QTest::keyClick(host, Qt::Key_Return);
    // Exactly 1 shows both that the command ran once and that the same key typed in the field
    // earlier never reached it.
    EXPECT_EQ(spaceFired, 1);
    EXPECT_EQ(returnFired, 1);
    // A modified arrow is the window's command, not a step of the walk.
    const auto focusBefore = host->focusedTaskId();
    QTest::keyClick(host, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(moveUpFired, 1);
    EXPECT_EQ(host->focusedTaskId(), focusBefore);
    qApp->removeEventFilter(&guard);
}

TEST_F(BoardKeyboardTest, WithSeveralSelectedAndNoFocusTheWalkStartsAtTheFirstInBoardOrder) {
    buildWalkBoard();
    showBoard();
    view->setFocus();
    view->navigator().setFocusedTaskId(std::nullopt);
    // Selected in reverse board order, each added to the others. A walk starting from the first
    // one selected would begin at c1, the last card, and stay there instead of reaching b1.
    for (const char* id : {"plaintext-c1", "plaintext-b1", "plaintext-a2"})
        board->selectionManager().selectTask(QString::fromLatin1(id), true);
    const int version = board->selectionVersion();
    QTest::keyClick(view.get(), Qt::Key_Down);
    // a2 comes first in board order; one step on from it is b1.
    EXPECT_TRUE(m_log->contains(QStringLiteral("Setting focus to match selection: plaintext-a2")));
    EXPECT_EQ(focused(), QStringLiteral("plaintext-b1"));
    EXPECT_EQ(selected(), QSet<QString>{QStringLiteral("plaintext-b1")});
    // Matching the focus to a2 leaves the version alone; only the step to b1 counts, and it
    // replaces all three selected cards with one.
    EXPECT_EQ(board->selectionVersion(), version + 1);
}

TEST_F(BoardKeyboardTest, AFocusedCardHiddenByAFilterStopsTheWalkWithAnError) {
    buildWalkBoard();
    showBoard();
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Down);
    ASSERT_EQ(focused(), QStringLiteral("plaintext-a1"));
    // No card on this board is flagged, so the filter hides them all, a1 included, while a1 keeps
    // the focus.
    board->filterManager().toggleFlaggedFilter();
    flushView();
    m_log->clear();
    QTest::keyClick(view.get(), Qt::Key_Down);
    // The walk needs the focused card's place among the shown ones; when it has none, the focus
    // stays instead of jumping to another card.
    EXPECT_EQ(focused(), QStringLiteral("plaintext-a1"));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Failed to find task index for task ID: plaintext-a1")));
}

TEST_F(BoardKeyboardTest, TabIsNotTakenByTheBoardWhenNoCardIsSelected) {
    buildWalkBoard();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* host = new KanbanBoard(*board);
    // Gives Tab somewhere to go: with no other widget to take the keyboard, losing focus could not
    // be observed.
    auto* after = new QLineEdit(&window);
    layout->addWidget(host);
    layout->addWidget(after);
    window.resize(1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    host->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->hasFocus(); }));
    const int version = board->selectionVersion();
    QTest::keyClick(host, Qt::Key_Tab);
    EXPECT_FALSE(host->hasFocus());
    EXPECT_TRUE(board->selectionManager().selectedTaskIds().isEmpty());
    EXPECT_EQ(board->selectionVersion(), version);
}

TEST_F(BoardKeyboardTest, TheWalkReachesTheLastCardOfALongColumnAndScrollsItIntoView) {
    // More cards than one batch of the cell's layout.
    placePlain(300);
    showBoard(QSize(1400, 600));
    view->setFocus();
    // With nothing selected, Up starts from the end of the board, so a single key reaches card
    // 300.
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(focused(), QStringLiteral("plaintext-p300"));
    BoardColumnCell* cell = cellOf(todo, lane);
    BoardCellView* list = cell->cellView();
    const QModelIndex last = cell->cellModel()->index(cell->cellModel()->rowCount() - 1);
    ASSERT_EQ(cell->cellModel()->rowCount(), 300);
    // Scrolling may finish after the key returns, so it is polled for, and the whole card has to
    // be in view, not just its edge.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->viewport()->rect().contains(list->visualRect(last)); }));
    // Rules out a list tall enough to show every card without scrolling.
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    // Every card is still one accessible list item.
    QAccessibleInterface* listItem = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listItem, nullptr);
    EXPECT_EQ(listItem->childCount(), 300);
}
