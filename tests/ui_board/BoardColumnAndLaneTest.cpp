// Column header, WIP banner, empty cell, lane rows and the lane resizer.

#include "BoardViewTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "core/model/WIPLimitType.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "ui/board/ColumnHeaderView.h"
#include "ui/board/SwimLaneResizer.h"
#include "ui/common/Motion.h"
#include "ui/editors/SwimLaneHeaderView.h"
#include "support/MessageCapture.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

namespace {

// Adds one helper to the board fixture. A test fills the board with placePlain, addLane and put,
// opens it with showBoard, and as a rule calls flushView between a change to the board and the
// cells, headers or lane rows it then reads, because those widgets show the change only once they
// have been refreshed.
class BoardColumnTest : public BoardViewTest {
protected:
    // Edits a copy of the column and hands it back through updateColumn, so the limit takes the
    // same road as any other column change. The id must belong to a column of the board, because
    // the lookup is dereferenced unchecked. A limit of nullopt removes the limit.
    Column withLimit(const QUuid& id, std::optional<qint64> limit, WIPLimitType type) {
        Column c = *board->columnManager().findColumn(id);
        c.wipLimit = limit;
        c.wipLimitType = type;
        board->updateColumn(c);
        return c;
    }
};

}  // namespace

TEST_F(BoardColumnTest, HeaderBadgeAndWipBannerFollowLaneAndColumnWideLimits) {
    placePlain(7);
    const QUuid second = addLane(*board, QStringLiteral("Second"));
    // Four cards go to Doing in the first lane and two to Doing in the second. The column
    // therefore holds 6 in all, a total that neither cell reaches alone, which is what tells a
    // lane limit from a column-wide one.
    for (int i = 1; i <= 4; ++i)
        put(QStringLiteral("plaintext-p%1").arg(i), doing, lane);
    for (int i = 5; i <= 6; ++i)
        put(QStringLiteral("plaintext-p%1").arg(i), doing, second);
    showBoard();
    struct Case {
        const char* name;
        std::optional<qint64> limit;
        WIPLimitType type;
        // The two banner flags differ just where the limit is per lane; badgeLane1 is null when
        // the header should show a plain count and no badge.
        bool bannerLane1, bannerLane2;
        const char* badgeLane1;
        const char* labelLane2;
    };
    // The limit has to be passed, not merely reached: 4 cards against 4 give no banner, 4 against
    // 3 give one. Lane two has 2 cards and stays under both lane limits. With the column-wide
    // limit of 5, the sum 4 + 2 = 6 is what counts, so both cells warn and lane two's label names
    // the 6 beside its own 2 tasks.
    const QList<Case> cases = {
        {"lane limit 4", 4, WIPLimitType::swimlane, false, false, "4/4",
         "column header for Doing [type active] - 2 tasks with swimlane wip limit 4"},
        {"lane limit 3", 3, WIPLimitType::swimlane, true, false, "4/3",
         "column header for Doing [type active] - 2 tasks with swimlane wip limit 3"},
        {"column-wide limit 5", 5, WIPLimitType::column, true, true, "6/5",
         "column header for Doing [type active] - 2 tasks with column-wide wip limit 5 (wip exceeded, current count "
         "is 6)"},
        {"no limit", std::nullopt, WIPLimitType::swimlane, false, false, nullptr,
         "column header for Doing [type active] - 2 tasks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withLimit(doing, c.limit, c.type);
        flushView();
        BoardColumnCell* one = cellOf(doing, lane);
        BoardColumnCell* two = cellOf(doing, second);
        one->refresh();
        two->refresh();
        // isVisibleTo asks whether the banner would show if its cell did, so the answer does not
        // depend on scrolling or on the state of the window.
        EXPECT_EQ(one->wipBanner()->isVisibleTo(one), c.bannerLane1);
        EXPECT_EQ(two->wipBanner()->isVisibleTo(two), c.bannerLane2);
        if (c.bannerLane2) {
            EXPECT_TRUE(two->wipBanner()->text().contains(QStringLiteral("(Column-wide)")));
        }
        EXPECT_EQ(one->header()->badge()->isVisibleTo(one->header()), c.badgeLane1 != nullptr);
        if (c.badgeLane1) {
            // The badge reads count/limit, and being exceeded, the warning icon and the banner
            // must agree: all three are compared with the same expected flag.
            EXPECT_EQ(one->header()->badgeLabel()->text(), QString::fromLatin1(c.badgeLane1));
            EXPECT_EQ(one->header()->isExceeded(), c.bannerLane1);
            EXPECT_EQ(one->header()->warningIcon()->isVisibleTo(one->header()), c.bannerLane1);
        } else {
            EXPECT_EQ(one->header()->countLabel()->text(), QStringLiteral("4"));
        }
        EXPECT_EQ(two->header()->accessibilityLabel(), QString::fromLatin1(c.labelLane2));
        // The same sentence has to reach the widget's accessible name, since that is the one Qt
        // passes on to a screen reader.
        EXPECT_EQ(two->header()->accessibleName(), QString::fromLatin1(c.labelLane2));
    }
    // A completed column never shows a badge or a banner.
    Column doneColumn = withLimit(done, 0, WIPLimitType::swimlane);
    flushView();
    EXPECT_FALSE(cellOf(done, lane)->isWIPLimitExceeded());
    // A limit of 0 has just been stored, yet the label ends after the task count, where the active
    // column's labels go on to name their limit.
    EXPECT_EQ(cellOf(done, lane)->header()->accessibilityLabel(),
              QStringLiteral("column header for Done [type completed] - 0 tasks"));
    // toString writes the id in lower case, so the expected object name has to be raised to upper
    // case before the two can match.
    EXPECT_EQ(cellOf(done, lane)->header()->objectName(),
              QStringLiteral("column-header-") + done.toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(BoardColumnTest, ColumnsAreUpdatedInPlaceAndEmptyCellsSayWhy) {
    placePlain(2);
    showBoard();
    // The pointer is kept through the whole test: comparing it again after the column changes is
    // how the test knows that the cell was updated and not replaced.
    BoardColumnCell* cell = cellOf(doing, lane);
    EXPECT_EQ(cell->emptyView()->accessibleName(), QStringLiteral("Empty column"));
    Column renamed = *board->columnManager().findColumn(doing);
    renamed.name = QStringLiteral("In Progress");
    renamed.colorHex = QStringLiteral("FF0000");
    board->updateColumn(renamed);
    flushView();
    // A rebuilt cell would have another address. Keeping the widget also means that the cell
    // pointer used in the rest of the test stays valid.
    EXPECT_EQ(cellOf(doing, lane), cell);
    EXPECT_EQ(cell->header()->column().name, QStringLiteral("In Progress"));
    EXPECT_EQ(cell->header()->nameLabel()->toolTip(), QStringLiteral("In Progress"));

    // Doing holds no card before or after this filter, so the cell stays empty and nothing but the
    // reason it gives changes.
    board->filterManager().toggleFlaggedFilter();
    flushView();
    cell->refresh();
    EXPECT_EQ(cell->emptyView()->accessibleName(), QStringLiteral("No tasks match current filters"));
    EXPECT_EQ(cell->width(), 320);
    board->setZoomLevel(0.5);
    flushView();
    // Column width follows the zoom: 320 at 1.0 becomes 320 * 0.5 = 160, without a new cell being
    // fetched.
    EXPECT_EQ(cell->width(), 160);
}

// The cells of a lane stand left to right in the board's column order through
// added, reordered and removed columns and the refreshes of the board that
// moves set off (which keep the cells where they stand).
TEST_F(BoardColumnTest, CellsStandInTheBoardsColumnOrderThroughColumnChangesAndMoves) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    placePlain(3);
    showBoard();
    // Each cell's left edge, in the board's column order.
    const auto leftEdges = [&] {
        QList<int> edges;
        for (const Column& column : board->columns()) {
            BoardColumnCell* c = cellOf(column.id, lane);
            // Global coordinates make the edges comparable whatever parent widgets the cells sit
            // in. A missing or hidden cell yields -1, which the loop below rejects before it
            // compares any edges.
            edges.append(c && c->isVisible() ? c->mapToGlobal(QPoint()).x() : -1);
        }
        return edges;
    };
    // Set by the first step and read by later ones, which capture it by reference; the steps
    // depend on one another and have to run in the listed order.
    QUuid review;
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"a column is added",
         [&] {
             Column extra;
             extra.id = review = QUuid::createUuid();
             extra.name = QStringLiteral("Review");
             extra.type = ColumnType::active;
             board->addColumn(extra);
         }},
        {"a card moves", [&] { put(QStringLiteral("plaintext-p1"), doing, lane); }},
        {"the new column takes the place of the other open one",
         [&] {
             // Looks the index up at the moment of the call, because adding the column has changed
             // the list since the board was set up. An id that is not on the board gives -1.
             const auto at = [&](const QUuid& id) {
                 const QList<Column>& columns = board->columns();
                 for (int i = 0; i < columns.size(); ++i)
                     if (columns.at(i).id == id)
                         return i;
                 return -1;
             };
             // A failed ASSERT returns from this lambda alone, so the loop below would still go on
             // to check the edges for this step.
             ASSERT_TRUE(board->moveColumn(at(review), at(doing)));
         }},
        {"another card moves", [&] { put(QStringLiteral("plaintext-p2"), review, lane); }},
        {"the column is removed", [&] { board->removeColumn(review); }},
        {"a card moves back", [&] { put(QStringLiteral("plaintext-p1"), todo, lane); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        flushView();
        // The expected order is not written down here: leftEdges walks the board's current
        // columns, so after each step the cells are measured against the order the board holds
        // then.
        const QList<int> edges = leftEdges();
        ASSERT_FALSE(edges.contains(-1));
        // Each edge must lie strictly to the right of the one before it; two cells stacked at the
        // same x fail just as swapped ones do.
        for (int i = 1; i < edges.size(); ++i)
            EXPECT_GT(edges.at(i), edges.at(i - 1)) << "column " << board->columns().at(i).name.toStdString();
    }
}

TEST_F(BoardColumnTest, LanesCollapseIsolateAndTakeTheirHeightFromTheStore) {
    placePlain(1);
    const QUuid second = addLane(*board, QStringLiteral("Second"));
    // The height is stored before the board is shown, so the row has to pick it up while it is
    // being built.
    board->swimLaneManager().updateSwimLaneHeight(second, 300);
    showBoard();
    BoardLaneRow* row = view->laneRow(second);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->columnsHeight(), 300);
    board->setZoomLevel(1.5);
    flushView();
    // The stored 300 is a height at zoom 1.0; the row shows 300 * 1.5 = 450 while the store keeps
    // its value.
    EXPECT_EQ(row->columnsHeight(), 450);
    board->swimLaneManager().toggleSwimLaneExpanded(second);
    flushView();
    // The columns close on the lane's spring, then go.
    ASSERT_TRUE(Motion::settle());
    EXPECT_FALSE(row->columnsArea()->isVisibleTo(row));
    EXPECT_FALSE(row->resizer()->isVisibleTo(row));
    // The header has to outlast the collapse, since it is what the user clicks or presses a key on
    // to open the lane again.
    EXPECT_TRUE(row->header()->isVisibleTo(row));
    board->swimLaneManager().toggleSwimLaneExpanded(second);
    // Zoom goes back to 1.0 first, so that the heights and insets compared below are not mixed
    // with the earlier 1.5.
    board->setZoomLevel(1.0);
    const int inset = row->cells().first()->cellView()->topInset();
    board->isolateSwimLane(second);
    flushView();
    // The stored height is a lower bound here: an isolated lane may be taller than its 300, but
    // not shorter.
    EXPECT_GE(row->columnsHeight(), 300);
    // While a lane is isolated every list starts with an 8 px gap.
    EXPECT_EQ(row->cells().first()->cellView()->topInset(), inset + 8);
    board->clearSwimLaneIsolation();
    flushView();
    // Leaving isolation has to bring back the exact inset read before it, so the extra gap neither
    // stays nor adds up.
    EXPECT_EQ(row->cells().first()->cellView()->topInset(), inset);
}

TEST_F(BoardColumnTest, LaneRowsShowThePaintedHeaderWithNameCountAndToggles) {
    placePlain(3);
    const QUuid second = addLane(*board, QStringLiteral("Second"));
    // Two of the three cards go to the second lane; the third stays behind so that it can be moved
    // in later and change the count.
    put(QStringLiteral("plaintext-p1"), doing, second);
    put(QStringLiteral("plaintext-p2"), doing, second);
    showBoard();
    BoardLaneRow* row = view->laneRow(second);
    ASSERT_TRUE(row);
    SwimLaneHeaderView* header = row->header();
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isVisibleTo(row));
    EXPECT_EQ(header->swimLane().name, QStringLiteral("Second"));
    EXPECT_EQ(header->incompleteCount(), 2);
    // Just the start of the name is compared; what follows the comma is left open.
    EXPECT_TRUE(header->accessibleName().startsWith(QStringLiteral("Swimlane: Second with 2 incomplete tasks, ")))
        << header->accessibleName().toStdString();

    // A move into the lane recounts its header.
    put(QStringLiteral("plaintext-p3"), doing, second);
    flushView();
    // The header pointer was taken before the move, so the count must change from 2 to 3 on the
    // same widget.
    EXPECT_EQ(header->incompleteCount(), 3);

    // Space on the focused header collapses and expands the lane; Ctrl-click isolates it.
    QTest::keyClick(header, Qt::Key_Space);
    flushView();
    // The columns stay visible until the closing motion has ended, so the motion has to be run out
    // before the area can be expected to be hidden.
    ASSERT_TRUE(Motion::settle());
    EXPECT_FALSE(row->columnsArea()->isVisibleTo(row));
    EXPECT_FALSE(header->swimLane().isExpanded);
    // Return toggles the lane as Space does. No settling is needed this time: an opening lane
    // shows its columns from the start of the motion.
    QTest::keyClick(header, Qt::Key_Return);
    flushView();
    EXPECT_TRUE(row->columnsArea()->isVisibleTo(row));
    // The click lands 4 px in from the right edge and 4 px down, inside the header at any width it
    // may have. With Ctrl held it must isolate the lane and not toggle it.
    QTest::mouseClick(header, Qt::LeftButton, Qt::ControlModifier, QPoint(header->width() - 4, 4));
    flushView();
    EXPECT_TRUE(board->isSwimLaneIsolated(second));
}

TEST_F(BoardColumnTest, TheResizerDragsFromTheStoredHeightWithinItsBounds) {
    placePlain(1);
    const QUuid second = addLane(*board, QStringLiteral("Second"));
    showBoard();
    SwimLaneResizer* resizer = view->laneRow(second)->resizer();
    // Reads the height from the board's lanes, not from the widget, so the checks below see what
    // was stored. The -1.0 for a missing lane lies outside the range of heights and cannot pass
    // for a result.
    auto height = [&] {
        for (const SwimLane& l : board->swimLanes())
            if (l.id == second)
                return l.height;
        return -1.0;
    };
    struct Case {
        double start;
        int dy;
        double result;
    };
    // A drag of 5 px leaves the 300 as it was, while 50 px gives 300 + 50 = 350. The other two run
    // into the bounds: 780 + 100 = 880 is held at 800, and 160 - 100 = 60 is held at 150.
    const QList<Case> cases = {{300, 5, 300}, {300, 50, 350}, {780, 100, 800}, {160, -100, 150}};
    for (const Case& c : cases) {
        // Set elsewhere (as the lane editor would): the drag starts from it.
        board->swimLaneManager().updateSwimLaneHeight(second, c.start);
        const QPoint start(resizer->width() / 2, resizer->height() / 2);
        QTest::mousePress(resizer, Qt::LeftButton, {}, start);
        // The pointer's place on the screen is worked out before the move is sent. The release
        // reuses it, because the resizer's own coordinates may have shifted by then.
        const QPointF pointer = resizer->mapToGlobal(QPointF(start + QPoint(0, c.dy)));
        // A drag in progress names no button as the cause of the event and lists the left one as
        // held. The release below is the reverse: left as the cause, none held any more.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, c.dy)), pointer, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(resizer, &move);
        // Let go where the pointer is: the lane's first frame may already
        // have moved the resizer under it.
        QMouseEvent release(QEvent::MouseButtonRelease, resizer->mapFromGlobal(pointer), pointer, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(resizer, &release);
        EXPECT_EQ(height(), c.result) << c.start << " + " << c.dy;
    }
    // One step is 25: 790 + 25 = 815 is cut to 800, and further down 174 - 25 = 149 is raised to
    // 150.
    board->swimLaneManager().updateSwimLaneHeight(second, 790);
    resizer->increment();
    EXPECT_EQ(height(), 800);
    board->swimLaneManager().updateSwimLaneHeight(second, 174);
    resizer->decrement();
    EXPECT_EQ(height(), 150);
    board->swimLaneManager().updateSwimLaneHeight(second, 312);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(resizer);
    ASSERT_TRUE(accessible);
    ASSERT_TRUE(accessible->actionInterface());
    // A screen reader's increase action takes the same step as increment: 312 + 25 = 337, clear of
    // both bounds, so the full step can be seen.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(height(), 337);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Current height: 337 pixels"));
    // Each lane's resizer is named after its lane, and follows a rename.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Swimlane height resizer for Second"));
    QStringList names;
    for (BoardLaneRow* row : view->laneRows())
        names << QAccessible::queryAccessibleInterface(row->resizer())->text(QAccessible::Name);
    EXPECT_EQ(names.size(), 2);
    // removeDuplicates returns how many entries it dropped, so 0 means that no two resizers share
    // a name.
    EXPECT_EQ(names.removeDuplicates(), 0) << names.join(" | ").toStdString();
    for (SwimLane renamed : board->swimLanes())
        if (renamed.id == second) {
            renamed.name = QStringLiteral("Errands");
            board->swimLaneManager().updateSwimLane(renamed);
        }
    flushView();
    // The interface was obtained before the rename, so it must read the name afresh and not hold
    // on to the old one.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Swimlane height resizer for Errands"));
    EXPECT_EQ(resizer->accessibleName(), QStringLiteral("Swimlane height resizer for Errands"));
}

// After each move of a table (keyboard moves across columns and lanes, a card
// taken from the middle of a cell and put back at the same index, a
// completion, a reorder), what the window shows and what the store holds are
// what a count made from scratch out of the board's places gives: the cards
// of every cell, the banners and badges of a lane limit and a column-wide
// limit, the lane headers' open counts, and the stored row of every card of
// the two cells the move touched.
TEST_F(BoardColumnTest, EveryMoveShowsAndStoresWhatAFreshCountGives) {
    placePlain(10);
    const QUuid second = addLane(*board, QStringLiteral("Second"));
    // The two kinds of limit run side by side: 2 per lane in Doing and 6 across all lanes in To
    // do. The checks in the loop repeat both numbers and have to change with them.
    withLimit(doing, 2, WIPLimitType::swimlane);
    withLimit(todo, 6, WIPLimitType::column);
    showBoard();
    const QList<QUuid> lanes{lane, second};
    const QList<QUuid> columns{todo, doing, done};
    const auto id = [](int n) { return QStringLiteral("plaintext-p%1").arg(n); };

    // The cards of a cell in place order, from the board's places alone.
    const auto freshCell = [&](const QUuid& column, const QUuid& cellLane) {
        // Places whose task is no longer on the board are skipped, so the result can be compared
        // directly with the cards on show.
        QList<TaskPosition> places;
        for (const TaskPosition& p : board->taskPositions())
            if (p.columnId == column && p.swimLaneId == cellLane && board->tasks().contains(p.taskId)) places << p;
        std::sort(places.begin(), places.end(), [](const TaskPosition& a, const TaskPosition& b) {
            // Equal positions are settled by task id. Without that, std::sort could return tied
            // cards in either order and the comparison would not be repeatable.
            return a.position != b.position ? a.position < b.position : a.taskId < b.taskId;
        });
        QStringList ids;
        for (const TaskPosition& p : places) ids << p.taskId;
        return ids;
    };
    const auto openIn = [&](const QStringList& ids) {
        return int(std::count_if(ids.begin(), ids.end(), [&](const QString& t) { return !board->task(t)->isComplete(); }));
    };
    // Acts as a user would: selects the one card, then posts the menu's notification. The test
    // clock is moved on in between so that the guard left by the previous move does not swallow
    // this one.
    const auto keyboard = [&](int n, const QString& name) {
        board->selectionManager().selectTask(id(n), false);
        m_clock->advance(1000);
        NotificationCenter::defaultCenter().post(name, QVariant());
    };
    const QString nextColumn = NotificationNames::moveTaskToNextColumnRequested;
    const QString previousColumn = NotificationNames::moveTaskToPreviousColumnRequested;
    const QString nextLane = NotificationNames::moveTaskToNextSwimLaneRequested;
    // Places a card at a given index, which the commands cannot do. It calls the board directly
    // and therefore refreshes the view itself.
    const auto direct = [&](int n, const QUuid& column, const QUuid& cellLane, qint64 index) {
        board->moveTask(board->task(id(n)), column, cellLane, index);
        view->refresh();
    };
    struct Step {
        const char* name;
        std::function<void()> move;
        int card;
    };
    // Doing in the first lane goes 1, 2, 3, 2 against its limit of 2, so the banner comes and
    // goes. To do starts at 10 cards against 6 and falls to 7 after three moves; p7's trip to
    // Doing brings it to exactly 6, where the banner must vanish, and its return makes 7 again.
    // Index 3 is p7's old place because p4, p5 and p6 stand ahead of it.
    const QList<Step> steps{
        {"p1 to the next column", [&] { keyboard(1, nextColumn); }, 1},
        {"p2 to the next column", [&] { keyboard(2, nextColumn); }, 2},
        {"p3 over the lane limit", [&] { keyboard(3, nextColumn); }, 3},
        {"p2 to the next lane", [&] { keyboard(2, nextLane); }, 2},
        {"p7 from the middle to the top of another lane", [&] { direct(7, doing, second, 0); }, 7},
        {"p7 back to the index it left", [&] { direct(7, todo, lane, 3); }, 7},
        {"p1 completed, p3 back under the limit",
         [&] {
             // Completing p1 changes the open counts without a move command for p1, so the step
             // also shows whether counts that depend on completion are renewed.
             board->task(id(1))->setIsComplete(true);
             keyboard(3, previousColumn);
         },
         3},
        {"p6 to the next lane inside the column-wide limit", [&] { keyboard(6, nextLane); }, 6},
        {"p9 reordered to the top of its cell", [&] { direct(9, todo, lane, 0); }, 9},
    };
    std::optional<TaskPosition> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        before = board->taskPosition(id(step.card));
        step.move();
        // A move may still be under way when the call returns; the status stays at doing until it
        // ends, and counts read earlier would be of a half-finished board.
        pump([&] { return board->taskOperationStatus(id(step.card)).kind() != TaskMoveStatus::Case::doing; });
        flushView();
        // If the place is unchanged the step has tested nothing, so the test stops here instead of
        // passing on an idle move.
        ASSERT_NE(board->taskPosition(id(step.card)), before) << "the card did not move";

        for (const QUuid& cellLane : lanes) {
            int laneOpen = 0;
            for (const QUuid& column : columns) {
                const QStringList cards = freshCell(column, cellLane);
                // Added before Done is skipped, so that the lane's total covers all three columns
                // although the limit checks cover two.
                laneOpen += openIn(cards);
                EXPECT_EQ(shown(column, cellLane), cards);
                if (column == done) continue;
                int columnOpen = 0;
                // The column-wide number is summed over both lanes, so the cells of To do in
                // either lane must show the same count.
                for (const QUuid& l : lanes) columnOpen += openIn(freshCell(column, l));
                EXPECT_EQ(board->calculateColumnTaskCount(column), columnOpen);
                // A lane limit counts the cell's cards, a column-wide one the
                // column's open cards.
                const int limit = column == doing ? 2 : 6;
                const int counted = column == doing ? int(cards.size()) : columnOpen;
                BoardColumnCell* c = cellOf(column, cellLane);
                EXPECT_EQ(c->wipBanner()->isVisibleTo(c), counted > limit);
                EXPECT_EQ(c->header()->badgeLabel()->text(),
                          QString::number(counted) + QLatin1Char('/') + QString::number(limit));
            }
            for (BoardLaneRow* row : view->laneRows()) {
                if (row->laneId() == cellLane) {
                    // The header counts open cards in the whole lane, unlike a lane limit's badge,
                    // which counts the cards of one cell, completed ones included.
                    EXPECT_EQ(row->header()->incompleteCount(), laneOpen);
                }
            }
        }

        // A restart reads the cells the card left and joined in the order
        // shown. The cell it joined, and the one it left for another
        // column, are stored again: every card at its index.
        flushDatabase();
        const TaskPosition after = *board->taskPosition(id(step.card));
        // Decides how strictly the cell the card left is checked. After a change of lane within
        // one column, its rows need only be in rising order, and gaps are allowed.
        const bool columnChanged = before->columnId != after.columnId;
        for (const auto& [column, cellLane, restored] :
             {std::tuple{before->columnId, before->swimLaneId, columnChanged},
              std::tuple{after.columnId, after.swimLaneId, true}}) {
            const QStringList cards = freshCell(column, cellLane);
            // Starting from the smallest value lets the first row have any position; from then on
            // each must be greater than the one before.
            qint64 previous = std::numeric_limits<qint64>::min();
            for (qsizetype i = 0; i < cards.size(); ++i) {
                const auto row = PlacementTest::stored(cards.at(i));
                ASSERT_TRUE(row.has_value()) << cards.at(i).toStdString();
                EXPECT_EQ(row->columnId, column) << cards.at(i).toStdString();
                EXPECT_EQ(row->swimLaneId, cellLane) << cards.at(i).toStdString();
                EXPECT_GT(row->position, previous) << cards.at(i).toStdString();
                previous = row->position;
                if (restored) {
                    // A renumbered cell has its cards at 0, one gap, two gaps and so on, so the
                    // third card sits at 2 * positionGap.
                    EXPECT_EQ(row->position, i * BoardState::positionGap) << cards.at(i).toStdString();
                }
            }
        }
    }
}
