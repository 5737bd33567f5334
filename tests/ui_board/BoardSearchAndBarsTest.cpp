// The search panel, the status bars and the empty-board placeholder.

#include "BoardViewTestSupport.h"

#include "ui/common/Motion.h"

#include "core/board/SwimLaneManager.h"
#include "core/model/Tag.h"
#include "platform/Announcer.h"
#include "ui/board/BoardSearchOverlay.h"
#include "ui/board/BoardStatusBars.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace {

// Fixture shared by the tests here. placeNamed() puts three tasks on the board whose titles give
// known match counts, and settleSearch() carries a typed query through to the cards. Between
// typing and settleSearch() a test still sees the result of the previous query, and some checks
// below depend on that gap.
class BoardSearchTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // The announcer is shared by the whole process, so texts left by an earlier test could
        // otherwise satisfy a contains() check here.
        Announcer::shared().clearRecent();
    }
    // The titles fix the numbers expected below: "report" is in two of them, "milk" in one, and no
    // query gives all three. Changing a title or adding a task shifts texts such as "2 matches"
    // and "All tasks (3)".
    void placeNamed() {
        place({plainTask(QStringLiteral("plaintext-1"), QStringLiteral("Write report")),
               plainTask(QStringLiteral("plaintext-2"), QStringLiteral("Weekly report draft")),
               plainTask(QStringLiteral("plaintext-3"), QStringLiteral("Buy milk"))});
    }
    // Lets the search debounce run out and its evaluation finish.
    void settleSearch() {
        // Ten past the debounce, so that its timer is due rather than exactly on the edge.
        m_clock->advance(BoardState::searchDebounceMs + 10);
        // One pass is not enough, since handling one event may post another or start a timer on
        // the test clock. Twenty rounds move that clock on by 200 in all and let posted work run
        // in between.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            m_clock->advance(10);
        }
        flushView();
    }
};

}  // namespace

TEST_F(BoardSearchTest, TypingFiltersTheBoardAfterTheDebounceAndTheSummaryFollows) {
    placeNamed();
    showBoard();
    board->presentBoardSearchOverlay();
    QApplication::processEvents();
    BoardSearchOverlay* overlay = view->searchOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(view->dimmingLayer()->isVisible());
    EXPECT_EQ(view->dimmingLayer()->geometry(), view->rect());
    // A click on the board lands on the dimming layer.
    EXPECT_EQ(view->childAt(view->lanesScrollArea()->geometry().center()), view->dimmingLayer());
    // Focus arrives through the event loop, so it is waited for in real time. The assertion stops
    // the test here, before any typing, if the field never gets it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->field()->hasFocus(); }));
    EXPECT_TRUE(Announcer::shared().recentTexts().contains(QStringLiteral("Board search ready")));
    EXPECT_EQ(overlay->summaryLabel()->text(), QStringLiteral("All tasks (3)"));

    QTest::keyClicks(overlay->field(), QStringLiteral("report"));
    // The board takes the query with the keystrokes; only the filtering waits for the debounce.
    EXPECT_EQ(board->searchQuery(), QStringLiteral("report"));
    // Before the debounce the board is unchanged.
    EXPECT_EQ(shown(todo, lane).size(), 3);
    settleSearch();
    // The lists are compared in order, so this also checks that filtering leaves the remaining
    // cards in their sequence.
    EXPECT_EQ(shown(todo, lane), (QStringList{QStringLiteral("plaintext-1"), QStringLiteral("plaintext-2")}));
    EXPECT_EQ(overlay->summaryLabel()->text(), QStringLiteral("2 matches"));
    EXPECT_TRUE(view->statusBars()->searchBar()->isVisibleTo(view.get()));
    EXPECT_EQ(view->statusBars()->searchStatusLabel()->text(), QStringLiteral("\u201Creport\u201D \u2022 2 matches"));

    // Emptied so that the exact comparison after Return sees only what that key announces, not the
    // texts from opening and typing.
    Announcer::shared().clearRecent();
    QTest::keyClick(overlay->field(), Qt::Key_Return);
    EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{QStringLiteral("2 matches")});

    // Escape: first clears the query, then closes; closing keeps the query.
    QTest::keyClick(overlay->field(), Qt::Key_Escape);
    EXPECT_TRUE(board->searchQuery().isEmpty());
    EXPECT_TRUE(board->isBoardSearchVisible());
    EXPECT_TRUE(Announcer::shared().recentTexts().contains(QStringLiteral("Cleared board search query")));
    QTest::keyClick(overlay->field(), Qt::Key_Escape);
    // The board's flag drops at once, while the panel is still moving out. That is why the panel
    // itself is checked only after the motion has settled.
    EXPECT_FALSE(board->isBoardSearchVisible());
    // The panel leaves on its way up, then is gone.
    ASSERT_TRUE(Motion::settle());
    QApplication::processEvents();
    EXPECT_FALSE(view->searchOverlay());
    EXPECT_FALSE(view->dimmingLayer()->isVisible());

    // The close button keeps the query, and the board stays narrowed.
    board->presentBoardSearchOverlay();
    QApplication::processEvents();
    // Fetched again, because searchOverlay() gave null while the panel was closed.
    overlay = view->searchOverlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->field()->hasFocus(); }));
    QTest::keyClicks(overlay->field(), QStringLiteral("milk"));
    settleSearch();
    EXPECT_EQ(overlay->summaryLabel()->text(), QStringLiteral("1 match"));
    overlay->closeButton()->click();
    ASSERT_TRUE(Motion::settle());
    QApplication::processEvents();
    EXPECT_FALSE(view->searchOverlay());
    EXPECT_EQ(board->searchQuery(), QStringLiteral("milk"));
    EXPECT_EQ(shown(todo, lane), QStringList{QStringLiteral("plaintext-3")});
    EXPECT_EQ(view->statusBars()->searchStatusLabel()->text(), QStringLiteral("\u201Cmilk\u201D \u2022 1 match"));
}

// The panel is built ahead and kept between openings, yet each opening
// from closed starts as a new panel would: the query in the field, all of
// it selected, nothing of the last opening's typing to undo.
TEST_F(BoardSearchTest, APanelBuiltAheadOrKeptOpensAsANewOne) {
    placeNamed();
    showBoard();
    view->prepareSearchPanel();
    QApplication::processEvents();
    EXPECT_FALSE(view->searchOverlay()) << "built out of sight";
    EXPECT_FALSE(view->dimmingLayer()->isVisible());

    // The first round opens with an empty query, so field and selection are both empty. The second
    // finds "milk" kept from the first, which is where the checks on text, selection and undo have
    // something to catch.
    for (const QString& typed : {QStringLiteral("milk"), QStringLiteral(" and more")}) {
        Announcer::shared().clearRecent();
        board->presentBoardSearchOverlay();
        QApplication::processEvents();
        BoardSearchOverlay* overlay = view->searchOverlay();
        ASSERT_TRUE(overlay);
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->field()->hasFocus(); }));
        EXPECT_TRUE(Announcer::shared().recentTexts().contains(QStringLiteral("Board search ready")));
        EXPECT_EQ(overlay->field()->text(), board->searchQuery());
        EXPECT_EQ(overlay->field()->selectedText(), board->searchQuery());
        EXPECT_FALSE(overlay->field()->isUndoAvailable());
        // The whole query is selected on opening, so typing straight away would replace it. End
        // drops the selection and puts the cursor last, so the second round makes "milk and more"
        // instead of " and more".
        QTest::keyClick(overlay->field(), Qt::Key_End);
        QTest::keyClicks(overlay->field(), typed);
        settleSearch();
        overlay->closeButton()->click();
        ASSERT_TRUE(Motion::settle());
        QApplication::processEvents();
        EXPECT_FALSE(view->searchOverlay());
    }
    EXPECT_EQ(board->searchQuery(), QStringLiteral("milk and more"));
}

TEST_F(BoardSearchTest, SummaryAndStatusTexts) {
    struct Case {
        int tokens, matches;
        const char* summary;
    };
    // With no tokens the match count is given as the number of all tasks. The last two cases swap
    // 2 and 1, which shows that the number in the text is the matches and not the tokens, and that
    // only one match takes the singular.
    for (const Case& c : QList<Case>{{0, 42, "All tasks (42)"}, {1, 0, "No matches"}, {2, 1, "1 match"},
                                     {1, 2, "2 matches"}})
        EXPECT_EQ(BoardSearchOverlay::resultSummary(c.tokens, c.matches), QString::fromUtf8(c.summary));
    EXPECT_EQ(BoardStatusBars::searchStatusText(QStringLiteral("weekly report"), 12),
              QStringLiteral("\u201Cweekly report\u201D \u2022 12 matches"));
    // The bar writes a zero count as "0 matches", unlike the panel's summary, which says "No
    // matches".
    EXPECT_EQ(BoardStatusBars::searchStatusText(QStringLiteral("report"), 0),
              QStringLiteral("\u201Creport\u201D \u2022 0 matches"));
    // An empty query leaves nothing to quote, so a different sentence carries the count.
    EXPECT_EQ(BoardStatusBars::searchStatusText(QString(), 1), QStringLiteral("Board search active (1 tasks visible)"));
}

TEST_F(BoardSearchTest, ABlankQueryKeepsAllTasksAndAClickOnTheDimmingClosesKeepingTheQuery) {
    placeNamed();
    showBoard();
    board->presentBoardSearchOverlay();
    QApplication::processEvents();
    BoardSearchOverlay* overlay = view->searchOverlay();
    // Spaces hold nothing to search for, so all three tasks stay and the summary reads as it does
    // without a query. The field is not empty, though, and so the clear button still shows.
    QTest::keyClicks(overlay->field(), QStringLiteral("   "));
    settleSearch();
    EXPECT_TRUE(overlay->clearButton()->isVisibleTo(overlay));
    EXPECT_EQ(overlay->summaryLabel()->text(), QStringLiteral("All tasks (3)"));
    QTest::mouseClick(view->dimmingLayer(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(board->isBoardSearchVisible());
    // The spaces come back exactly as typed: the stored query is not trimmed.
    EXPECT_EQ(board->searchQuery(), QStringLiteral("   "));
}

TEST_F(BoardSearchTest, PlaceholderMessagesIconsAndHint) {
    // Shown before any task is placed, to meet the placeholder of a board that is really empty.
    // The later steps reach the same placeholder with tasks present but hidden, first by a filter
    // and then by a search.
    showBoard();
    EXPECT_TRUE(view->isShowingPlaceholder());
    EXPECT_EQ(view->placeholderMessage()->text(), QStringLiteral("Your board is empty."));
    EXPECT_EQ(view->placeholderSymbol(), QStringLiteral("square.grid.3x3"));
    EXPECT_FALSE(view->placeholderHint()->isVisibleTo(view.get()));

    placeNamed();
    flushView();
    EXPECT_FALSE(view->isShowingPlaceholder());

    // None of the three tasks is flagged, so this one filter hides them all.
    board->filterManager().toggleFlaggedFilter();
    flushView();
    EXPECT_TRUE(view->isShowingPlaceholder());
    EXPECT_EQ(view->placeholderMessage()->text(), QStringLiteral("No tasks match the current filters."));
    EXPECT_TRUE(view->placeholderHint()->isVisibleTo(view.get()));
    // The filter bar offers the way back even while nothing is shown.
    EXPECT_TRUE(view->statusBars()->filterBar()->isVisibleTo(view.get()));
    // Switched off again so that the next empty board is due to the search alone and the message
    // can be tied to it.
    board->filterManager().toggleFlaggedFilter();

    // Set on the board with no panel open: the filtering and the placeholder follow the board's
    // query, not the field.
    board->setSearchQuery(QStringLiteral("abc"));
    settleSearch();
    EXPECT_TRUE(view->isShowingPlaceholder());
    EXPECT_EQ(view->placeholderMessage()->text(), QStringLiteral("No tasks match \u201Cabc\u201D."));
    EXPECT_EQ(view->placeholderSymbol(), QStringLiteral("doc.text.magnifyingglass"));
    board->setSearchQuery(QString());
    // Checked on purpose before settleSearch(). The query is already empty, but the cards are
    // still hidden by the result for "abc", so the message has no text to quote and uses its
    // general wording.
    EXPECT_EQ(view->emptyBoardMessage(), QStringLiteral("All tasks are hidden by search."));
    settleSearch();
    EXPECT_FALSE(view->isShowingPlaceholder());
}

TEST_F(BoardSearchTest, FilterChipsFollowTheTagOrderAndFocusModeBarNamesTheLane) {
    // The id and the name of a tag differ here because filters are toggled and chips removed by
    // id, while chipNames() gives names.
    auto tagged = [](const QString& id, const QString& tagId, const QString& tagName) {
        auto t = plainTask(id);
        t->setTag(std::make_shared<Tag>(tagId, tagName));
        return t;
    };
    place({tagged(QStringLiteral("plaintext-1"), QStringLiteral("t-b"), QStringLiteral("B")),
           tagged(QStringLiteral("plaintext-2"), QStringLiteral("t-a"), QStringLiteral("A"))});
    showBoard();
    FilterManager& filters = board->filterManager();
    const auto tags = filters.availableTags();
    // There may be other tags besides these two, so the loop below picks them out by id.
    ASSERT_GE(tags.size(), 2);
    filters.toggleTagFilter(QStringLiteral("t-a"));
    filters.toggleTagFilter(QStringLiteral("t-b"));
    BoardStatusBars* bars = view->statusBars();
    QStringList order;
    // The expected order is read from availableTags() rather than written out. The chips must
    // agree with the manager whatever order it uses.
    for (const auto& tag : tags)
        if (tag.tagID == QStringLiteral("t-a") || tag.tagID == QStringLiteral("t-b"))
            order.append(tag.tagName);
    EXPECT_EQ(bars->chipNames(), order);
    bars->removeChip(QStringLiteral("t-a"));
    EXPECT_EQ(bars->chipNames(), QStringList{QStringLiteral("B")});
    bars->filterClearButton()->click();
    // The bar leaves with a motion, so its visibility is only meaningful once that has ended.
    ASSERT_TRUE(Motion::settle());
    EXPECT_FALSE(bars->filterBar()->isVisibleTo(view.get()));

    const QUuid work = addLane(*board, QStringLiteral("Work"));
    board->isolateSwimLane(work);
    QApplication::processEvents();
    EXPECT_TRUE(bars->focusBar()->isVisibleTo(view.get()));
    EXPECT_EQ(bars->focusTitleLabel()->text(), QStringLiteral("Focus Mode: Work"));
    bars->exitFocusButton()->click();
    // Isolation ends with the click itself; the bar follows when its motion is over.
    EXPECT_FALSE(board->isSwimLaneIsolationActive());
    ASSERT_TRUE(Motion::settle());
    EXPECT_FALSE(bars->focusBar()->isVisibleTo(view.get()));
}

TEST_F(BoardSearchTest, TheFilterSidebarSitsLeftOfTheBarsWhileTheTagSidebarIsVisible) {
    placeNamed();
    showBoard();
    auto* sidebar = new QWidget;
    // The widget was made without a parent. The mapTo() call further down requires the view to be
    // among its ancestors, so it must have been taken into the view by then.
    view->setFilterSidebar(sidebar);
    EXPECT_FALSE(view->isFilterSidebarShown());
    board->setTagSidebarVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(view->isFilterSidebarShown());
    // An active filter gives the bars something to show, so the positions are measured with a bar
    // in place.
    board->filterManager().toggleFlaggedFilter();
    flushView();
    ASSERT_TRUE(Motion::settle());
    const QPoint sidebarAt = sidebar->mapTo(view.get(), QPoint(0, 0));
    const QPoint barAt = view->statusBars()->mapTo(view.get(), QPoint(0, 0));
    EXPECT_LT(sidebarAt.x(), barAt.x());
    // At the very top of the view, so the sidebar stands beside the bars and does not push them
    // down.
    EXPECT_EQ(barAt.y(), 0);
    board->setTagSidebarVisible(false);
    ASSERT_TRUE(Motion::settle());
    EXPECT_FALSE(view->isFilterSidebarShown());
}

namespace {

// Where the visible part of a card lies on the board, or nothing when its
// cell or the lanes hide it all.
QRect shownOnBoard(KanbanBoard& board, BoardColumnCell* cell, int row) {
    BoardCellView* list = cell->cellView();
    // visualRect() is in the coordinates of the list's viewport, so the first cut is made there,
    // before mapping. A card 100 high that starts at 560 in a viewport 600 high keeps 40.
    QRect r = list->visualRect(cell->cellModel()->index(row)) & list->viewport()->rect();
    QRect onBoard(list->viewport()->mapTo(&board, r.topLeft()), r.size());
    QWidget* lanes = board.lanesScrollArea()->viewport();
    // The second cut is against the scroll area, also in board coordinates. Rectangles that do not
    // meet give an empty one, which callers test with isEmpty().
    onBoard &= QRect(lanes->mapTo(&board, QPoint(0, 0)), lanes->size());
    return onBoard;
}

}  // namespace

// The open search panel never lies over a match: the lanes start below it.
TEST_F(BoardSearchTest, NoMatchLiesUnderTheOpenSearchPanel) {
    MessageCapture::expectInTest(QStringLiteral("Failed to update Plain Text for task"));
    QList<WorkItemPtr> tasks;
    // Each title contains "Report", so the query typed below in lower case is meant to keep all
    // twelve.
    for (int i = 1; i <= 12; ++i)
        tasks.append(plainTask(QStringLiteral("plaintext-%1").arg(i), QStringLiteral("Report %1").arg(i)));
    place(tasks);
    // A match at the top of every column of the first lane.
    const QList<QUuid> columns{todo, doing, done};
    for (int i = 0; i < 3; ++i)
        put(tasks.at(i)->id(), columns.at(i), lane);
    // For 3, 4 and 5 the remainder gives columns 0, 1 and 2, so each column gets a second task.
    for (int i = 3; i < 6; ++i)
        put(tasks.at(i)->id(), columns.at(i % 3), lane);
    showBoard(QSize(1000, 700));

    board->setIsBoardSearchVisible(true);
    flushView();
    BoardSearchOverlay* overlay = view->searchOverlay();
    ASSERT_TRUE(overlay && overlay->isVisible());
    QTest::keyClicks(overlay->field(), QStringLiteral("report"));
    settleSearch();
    // The panel slides in: measure where it comes to rest.
    ASSERT_TRUE(Motion::settle());
    flushView();
    // geometry() is relative to the panel's parent, while the cards are measured relative to the
    // view. Comparing them needs both to share one origin.
    const QRect panel = overlay->geometry();

    // These two guard against a pass that proves nothing: some card must be visible, and some card
    // must share the panel's horizontal span.
    int shown = 0;
    bool belowThePanel = false;
    for (const QUuid& column : columns) {
        BoardColumnCell* cell = cellOf(column, lane);
        for (int row = 0; row < cell->cellModel()->rowCount(); ++row) {
            const QRect card = shownOnBoard(*view, cell, row);
            if (card.isEmpty())
                continue;
            ++shown;
            EXPECT_FALSE(card.intersects(panel)) << "a match under the panel in column " << column.toString().toStdString();
            // Only left and right are compared. A card from 100 to 300 and a panel from 250 to 750
            // overlap sideways, so that card would be covered if the lanes did not start lower.
            belowThePanel = belowThePanel || (card.left() < panel.right() && card.right() > panel.left());
        }
    }
    EXPECT_GT(shown, 0);
    EXPECT_TRUE(belowThePanel) << "no card lies in the panel's columns: the test shows nothing";

    // Closed, the lanes have their room back.
    const int lanesTop = view->lanesScrollArea()->mapTo(view.get(), QPoint(0, 0)).y();
    board->setIsBoardSearchVisible(false);
    ASSERT_TRUE(Motion::settle());
    // The room is given back as the panel's motion ends; the layout follows
    // on the next turn of the loop.
    flushView();
    EXPECT_LT(view->lanesScrollArea()->mapTo(view.get(), QPoint(0, 0)).y(), lanesTop);
}

#include "support/ScreenshotFixture.h"
#include "support/MessageCapture.h"

namespace {
// Adds the screenshot helpers on top of the search fixture, so settleSearch() and the board
// members are at hand here too.
class BoardSearchScreenshots : public ScreenshotFixture<BoardSearchTest> {};
}  // namespace

// The board with the search panel open over its first lane.
TEST_F(BoardSearchScreenshots, TheOpenSearchPanelInBothPalettes) {
    MessageCapture::expectInTest(QStringLiteral("Failed to update Plain Text for task "));
    placeScreenshotBoard();
    // One board whose panel is built ahead in the light palette: the dark
    // picture shows the kept panel following the switch.
    QApplication::setPalette(QApplication::style()->standardPalette());
    showBoard(QSize(1200, 700));
    view->prepareSearchPanel();
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
        // Lets the palette change reach the closed panel before it is opened.
        flushView();
        board->setIsBoardSearchVisible(true);
        flushView();
        QTest::keyClicks(view->searchOverlay()->field(), QStringLiteral("report"));
        settleSearch();
        // The picture must show the panel at rest, not partway in.
        ASSERT_TRUE(Motion::settle());
        save(view.get(), "board-search", dark);
        board->setIsBoardSearchVisible(false);
        // Closing keeps the query, so it is emptied separately and settled. The dark round then
        // starts from an unfiltered board, as the light one did.
        board->setSearchQuery(QString());
        settleSearch();
    }
}
