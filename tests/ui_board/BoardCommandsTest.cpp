// The board screen's answers to the menu commands, posted on the default
// notification centre as the menus post them, over a real board whose
// places live in a temporary database.
#include "BoardViewTestSupport.h"

#include "core/board/TaskBlockingManager.h"
#include "core/services/NotificationNames.h"
#include "core/services/ToastManager.h"
#include "core/sources/PlainTextTaskManager.h"
#include "platform/Announcer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/board/BoardCommandHandlers.h"
#include "ui/board/BoardNavigator.h"
#include "ui/board/ColumnManagementSheet.h"
#include "ui/card/TaskCardDelegate.h"
#include "support/MessageCapture.h"

#include <QAccessible>

#include <functional>

namespace {

// With the defaults this posts a bare command, with neither object nor user info, which is the
// form that the tests use for most menu items.
void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {}) {
    NotificationCenter::defaultCenter().post(name, object, userInfo);
}

}  // namespace

// A seeded board: t1, t2, t3 in the first column of the default lane, t4 in
// the active column; a second lane "Later" below. Their source takes every
// completion, so a card moved to Done stays there.
class BoardCommandsTest : public BoardViewTest {
protected:
    // The board's own set-up runs first. The toast, blocking and announcer objects are shared by
    // the whole process, so what an earlier test left in them has to be cleared before this one
    // reads them.
    void SetUp() override {
        BoardViewTest::SetUp();
        // The provider captures this fixture and hands out the address of its member, so it may
        // not stay registered longer than the fixture lives; TearDown takes it out.
        TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [this] { return &accepting; });
        ToastManager::shared().resetForTesting();
        TaskBlockingManager::resetShared();
        Announcer::shared().clearRecent();
    }
    // Undoes SetUp with the order mattering: the provider goes first, then the view, then the
    // events still queued are run while the board exists. After that the shared objects are reset,
    // and the base class comes last.
    void TearDown() override {
        TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, {});
        view.reset();
        QApplication::processEvents();
        // The blocking manager was given a bare pointer to the board, so it is reset before the
        // base class takes down what is left.
        TaskBlockingManager::resetShared();
        ToastManager::shared().resetForTesting();
        BoardViewTest::TearDown();
    }
    // Tests that need the usual four cards call this first. The lane is added before the cards are
    // placed and the view is opened last, so the view is built from the finished layout.
    void seed() {
        later = addLane(*board, QStringLiteral("Later"));
        place({omniTask(QStringLiteral("t1")), omniTask(QStringLiteral("t2")), omniTask(QStringLiteral("t3")),
               omniTask(QStringLiteral("t4"))});
        put(QStringLiteral("t4"), doing, lane);
        TaskBlockingManager::shared().setBoardState(board.get());
        showBoard();
        // Let the guard of the earlier moves lapse.
        m_clock->advance(1000);
        QApplication::processEvents();
        // Announcements made while the board was being set up are dropped, so that a test can
        // check for an empty list or an exact count.
        Announcer::shared().clearRecent();
    }
    // The card commands act when exactly one card is selected, so tests pick their card through
    // this before they post.
    void select(const QString& id) {
        board->selectionManager().selectTask(id, false);
    }
    // Waits until none of the board's cards has a move under way, then refreshes the view. One
    // card still moving keeps the wait going, whichever card the test is about.
    void settleMoves() {
        pump([&] {
            for (const QString& id : board->tasks().keys())
                if (board->taskOperationStatus(id).kind() == TaskMoveStatus::Case::doing) return false;
            return true;
        });
        flushView();
    }
    // Null until seed has added the lane; a test that places its own cards without seed cannot use
    // it.
    QUuid later;
    // Held as a member so that it outlives the moves that the board hands to it during a test.
    ScriptedTaskSource accepting;
};

// Needed because the two types refer to each other: the case struct takes the fixture by reference
// in its functions, and the fixture takes the struct as its test parameter.
class BoardCommandsTableTest;

namespace {

// One row of the command table. The test runs before, posts name with the result of object and
// with userInfo, then runs check. The object is a function because it is asked for when the test
// runs, with the fixture at hand.
struct CommandCase {
    const char* label;
    QString name;
    std::function<QVariant(BoardCommandsTableTest&)> object;  // none: no object
    QVariantMap userInfo;
    std::function<void(BoardCommandsTableTest&)> before;
    std::function<void(BoardCommandsTableTest&)> check;
};

}  // namespace

// The table's lambdas reach the fixture's members through these.
class BoardCommandsTableTest : public BoardCommandsTest, public ::testing::WithParamInterface<CommandCase> {
public:
    using BoardCommandsTest::board;
    using BoardCommandsTest::later;
    using BoardCommandsTest::lane;
    using BoardCommandsTest::todo;
    using BoardCommandsTest::doing;
    using BoardCommandsTest::done;
    using BoardCommandsTest::view;
    using BoardCommandsTest::select;
    using BoardCommandsTest::stored;
};

namespace {

using T = BoardCommandsTableTest;
// The order of the first column after seed, which is also what a command that must do nothing has
// to leave behind.
const QStringList t123{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")};

// Builds the table before any board exists, so whatever needs the board sits inside a lambda that
// later receives the running fixture.
std::vector<CommandCase> commandCases() {
    // An empty function, which tests as false; the test body then posts an invalid QVariant in
    // place of an object.
    auto none = std::function<QVariant(T&)>();
    // Zoom moves by 0.1 from 1.0, so the steps are compared with a tolerance, while the reset has
    // to be exactly 1.0. The refresh rows show that the marker counts only as the notification's
    // object and in its exact spelling: in the user info, or with a capital F, the view is not
    // refreshed.
    return {
        {"zoom in", QString(NotificationNames::zoomInRequested), none, {}, nullptr,
         [](T& t) { EXPECT_NEAR(t.board->zoomLevel(), 1.1, 1e-9); }},
        {"zoom out", QString(NotificationNames::zoomOutRequested), none, {}, nullptr,
         [](T& t) { EXPECT_NEAR(t.board->zoomLevel(), 0.9, 1e-9); }},
        {"reset zoom", QString(NotificationNames::resetZoomRequested), none, {}, [](T& t) { t.board->setZoom(1.7); },
         [](T& t) { EXPECT_DOUBLE_EQ(t.board->zoomLevel(), 1.0); }},
        {"settings refresh", QString(NotificationNames::columnsUpdated),
         [](T&) { return QVariant(QStringLiteral("fromSettings")); }, {}, nullptr,
         [](T& t) { EXPECT_EQ(t.view->refreshCount(), 1); }},
        {"refresh marker only in user info", QString(NotificationNames::swimlanesUpdated), none,
         {{QStringLiteral("fromSettings"), true}}, nullptr, [](T& t) { EXPECT_EQ(t.view->refreshCount(), 0); }},
        {"marker in another case", QString(NotificationNames::boardStateChanged),
         [](T&) { return QVariant(QStringLiteral("FromSettings")); }, {}, nullptr,
         [](T& t) { EXPECT_EQ(t.view->refreshCount(), 0); }},
        {"tag sidebar", QString(NotificationNames::toggleTagSidebarRequested), none, {}, nullptr,
         [](T& t) {
             // Both the filter manager and the board answer for the sidebar, and the two have to
             // agree after the toggle.
             EXPECT_TRUE(t.board->filterManager().isTagSidebarVisible());
             EXPECT_TRUE(t.board->tagSidebarVisible());
             // Once, through the toggle's "tag filter updated" notice.
             EXPECT_EQ(t.view->refreshCount(), 1);
         }},
        {"flagged filter", QString(NotificationNames::toggleFlaggedFilterRequested), none, {}, nullptr,
         [](T& t) {
             EXPECT_TRUE(t.board->filterManager().isFlaggedFilterActive());
             // Once, through the toggle's "tag filter updated" notice.
             EXPECT_EQ(t.view->refreshCount(), 1);
         }},
        {"clear tags", QString(NotificationNames::clearTagFiltersRequested), none, {},
         [](T& t) { t.board->filterManager().toggleTagFilter(QStringLiteral("work")); },
         [](T& t) { EXPECT_TRUE(t.board->filterManager().selectedTagIDs().isEmpty()); }},
        {"focus changed", QString(NotificationNames::taskFocusChanged), [](T&) { return QVariant(QStringLiteral("t2")); },
         {}, nullptr, [](T& t) { EXPECT_EQ(t.view->focusedTaskId(), QStringLiteral("t2")); }},
        {"block", QString(NotificationNames::toggleTaskBlockedRequested), none, {},
         [](T& t) { t.select(QStringLiteral("t2")); },
         [](T& t) {
             // A block has to be heard as well as stored, so the announcement is checked together
             // with the task.
             EXPECT_TRUE(t.board->task(QStringLiteral("t2"))->isBlocked());
             EXPECT_TRUE(Announcer::shared().recentTexts().contains(QStringLiteral("Task blocked")));
         }},
        {"move down", QString(NotificationNames::moveTaskDownRequested), none, {},
         [](T& t) { t.select(QStringLiteral("t1")); },
         [](T& t) {
             // The stored order is compared, which shows that the move went past the view: t1
             // changes places with t2 and t3 stays.
             EXPECT_EQ(t.stored(t.todo, t.lane),
                       (QStringList{QStringLiteral("t2"), QStringLiteral("t1"), QStringLiteral("t3")}));
             EXPECT_TRUE(Announcer::shared().recentTexts().contains(QStringLiteral("Moved task down in column")));
         }},
        {"move up", QString(NotificationNames::moveTaskUpRequested), none, {},
         [](T& t) { t.select(QStringLiteral("t3")); },
         [](T& t) {
             EXPECT_EQ(t.stored(t.todo, t.lane),
                       (QStringList{QStringLiteral("t1"), QStringLiteral("t3"), QStringLiteral("t2")}));
         }},
        {"up on the first card", QString(NotificationNames::moveTaskUpRequested), none, {},
         [](T& t) { t.select(QStringLiteral("t1")); },
         [](T& t) {
             // There is nothing above the first card, so the order stays and nothing is announced;
             // speaking here would tell the user of a move that did not happen.
             EXPECT_EQ(t.stored(t.todo, t.lane), t123);
             EXPECT_TRUE(Announcer::shared().recentTexts().isEmpty());
         }},
        {"next column", QString(NotificationNames::moveTaskToNextColumnRequested), none, {},
         [](T& t) { t.select(QStringLiteral("t1")); },
         [](T& t) {
             // The card joins at the end of the next column, behind t4, which was there before it.
             EXPECT_EQ(t.stored(t.doing, t.lane), (QStringList{QStringLiteral("t4"), QStringLiteral("t1")}));
             // The selection stays with the moved card, so a second command right after it acts on
             // the same one.
             EXPECT_EQ(t.board->selectionManager().selectedTaskIds(), QSet<QString>{QStringLiteral("t1")});
         }},
        {"previous column", QString(NotificationNames::moveTaskToPreviousColumnRequested), none, {},
         [](T& t) { t.select(QStringLiteral("t4")); },
         [](T& t) {
             // Coming back, t4 is added at the end too, behind the three cards that already stand
             // there.
             EXPECT_EQ(t.stored(t.todo, t.lane),
                       (QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"),
                                    QStringLiteral("t4")}));
         }},
        {"left in the first column", QString(NotificationNames::moveTaskToPreviousColumnRequested), none, {},
         [](T& t) { t.select(QStringLiteral("t1")); }, [](T& t) { EXPECT_EQ(t.stored(t.todo, t.lane), t123); }},
        {"next lane (one sound, one announcement)", QString(NotificationNames::moveTaskToNextSwimLaneRequested), none,
         {}, [](T& t) { t.select(QStringLiteral("t2")); },
         [](T& t) {
             EXPECT_EQ(t.stored(t.todo, t.later), QStringList{QStringLiteral("t2")});
             // Two wordings exist for a move between lanes. Exactly one of the first must be heard
             // and none of the second, or the user would hear the same move twice.
             EXPECT_EQ(Announcer::shared().recentTexts().count(QStringLiteral("Task moved to Later swimlane")), 1);
             EXPECT_FALSE(Announcer::shared().recentTexts().contains(QStringLiteral("Moved task to Later swimlane")));
         }},
        {"next lane into a collapsed lane", QString(NotificationNames::moveTaskToNextSwimLaneRequested), none, {},
         [](T& t) {
             // A collapsed lane remains a target: the card is stored there although its cells are
             // not on show.
             t.board->swimLaneManager().toggleSwimLaneExpanded(t.later);
             t.select(QStringLiteral("t1"));
         },
         [](T& t) { EXPECT_EQ(t.stored(t.todo, t.later), QStringList{QStringLiteral("t1")}); }},
        {"previous lane in the first lane", QString(NotificationNames::moveTaskToPreviousSwimLaneRequested), none, {},
         [](T& t) { t.select(QStringLiteral("t2")); }, [](T& t) { EXPECT_EQ(t.stored(t.todo, t.lane), t123); }},
        {"previous lane", QString(NotificationNames::moveTaskToPreviousSwimLaneRequested), none, {},
         [](T& t) {
             // The card is first taken to the second lane so that there is a way back. On return
             // it joins at the end, which happens to be its old place, and so the order is t1, t2,
             // t3 again.
             t.board->moveTask(t.board->task(QStringLiteral("t3")), t.todo, t.later);
             t.select(QStringLiteral("t3"));
         },
         [](T& t) { EXPECT_EQ(t.stored(t.todo, t.lane), t123); }},
        // A lane collapsed by its number is heard wherever the keyboard is.
        {"toggle lane 1", QString(NotificationNames::toggleSwimLaneExpansionRequested), [](T&) { return QVariant(0); },
         {}, nullptr,
         [](T& t) {
             // The object is an index counted from zero, so 0 stands for the lane the user calls
             // number 1.
             const SwimLane first = t.board->swimLaneManager().swimLanes().at(0);
             EXPECT_FALSE(first.isExpanded);
             EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{QStringLiteral("Swimlane %1 collapsed").arg(first.name)});
         }},
        {"toggle lane 3 of two", QString(NotificationNames::toggleSwimLaneExpansionRequested),
         [](T&) { return QVariant(2); }, {}, nullptr,
         [](T& t) {
             // Two lanes have the indexes 0 and 1. An index of 2 must be refused without touching
             // either lane and without an announcement.
             for (const SwimLane& l : t.board->swimLaneManager().swimLanes()) EXPECT_TRUE(l.isExpanded);
             EXPECT_TRUE(Announcer::shared().recentTexts().isEmpty());
         }},
        {"toggle lane -1", QString(NotificationNames::toggleSwimLaneExpansionRequested),
         [](T&) { return QVariant(-1); }, {}, nullptr,
         [](T& t) {
             // A negative index is refused like one that is too high. The next row does the same
             // for the text "0", which a QVariant could convert to a number but which must not
             // count as one.
             for (const SwimLane& l : t.board->swimLaneManager().swimLanes()) EXPECT_TRUE(l.isExpanded);
         }},
        {"toggle lane with a text object", QString(NotificationNames::toggleSwimLaneExpansionRequested),
         [](T&) { return QVariant(QStringLiteral("0")); }, {}, nullptr,
         [](T& t) { EXPECT_TRUE(t.board->swimLaneManager().swimLanes().at(0).isExpanded); }},
        {"complete shortcut", QString(NotificationNames::cmdShiftEnterToCompleteRequested), none, {},
         [](T& t) { t.select(QStringLiteral("t2")); },
         [](T& t) {
             EXPECT_EQ(t.stored(t.done, t.lane), QStringList{QStringLiteral("t2")});
             // Completing also moves the card to Done, but the user should hear of the completion
             // once and not of the move as well.
             EXPECT_EQ(Announcer::shared().recentTexts().count(QStringLiteral("Task marked complete")), 1);
             EXPECT_FALSE(Announcer::shared().recentTexts().contains(QStringLiteral("Moved task to Done column")));
         }},
        {"complete shortcut switched off", QString(NotificationNames::cmdShiftEnterToCompleteRequested), none, {},
         [](T& t) {
             // The switch is read from the user defaults, so it has to be off before the
             // notification is posted; the card then stays out of Done.
             UserDefaults::standard().setBool(QStringLiteral("enableCmdShiftEnterToComplete"), false);
             t.select(QStringLiteral("t2"));
         },
         [](T& t) { EXPECT_TRUE(t.stored(t.done, t.lane).isEmpty()); }},
        {"WIP over the limit", QString(NotificationNames::wipThresholdChanged), none,
         {{QStringLiteral("wipCount"), 31}, {QStringLiteral("isWarning"), true}, {QStringLiteral("isOverLimit"), true}},
         nullptr,
         [](T&) {
             // Being over the limit is what raises the toast. The next row sets just the warning
             // flag, and there no toast may appear.
             EXPECT_TRUE(ToastManager::shared().isShowing());
             EXPECT_EQ(ToastManager::shared().message(), BoardCommandHandlers::wipAlertMessage());
             EXPECT_EQ(ToastManager::shared().style(), ToastManager::ToastStyle::warning);
         }},
        {"WIP warning only", QString(NotificationNames::wipThresholdChanged), none,
         {{QStringLiteral("wipCount"), 20}, {QStringLiteral("isWarning"), true}, {QStringLiteral("isOverLimit"), false}},
         nullptr, [](T&) { EXPECT_FALSE(ToastManager::shared().isShowing()); }},
        {"manage columns", NotificationNames::showColumnManagementRequested, none, {}, nullptr,
         [](T& t) {
             // Asserted first because the following line dereferences the sheet.
             ASSERT_NE(t.view->columnManagementSheet(), nullptr);
             // One row for each of the board's three columns: the first one, the active one and
             // the completed one.
             EXPECT_EQ(t.view->columnManagementSheet()->rows().size(), 3);
         }},
    };
}

}  // namespace

TEST_P(BoardCommandsTableTest, CommandChangesTheBoardAsTheMenuAsks) {
    // Both texts are registered for all rows because one body serves the whole table; a row such
    // as zoom in gives no cause for either.
    MessageCapture::expectInTest(QStringLiteral("WIP limit exceeded - notification displayed"));
    MessageCapture::expectInTest(QStringLiteral("Invalid swimlane index"));
    const CommandCase& c = GetParam();
    seed();
    if (c.before) c.before(*this);
    // A row's preparation may itself start a move, as the one for the previous lane does. It has
    // to finish before the command is posted, or the two would overlap.
    settleMoves();
    // Cleared again after the preparation, so the checks that count announcements see those of the
    // command alone.
    Announcer::shared().clearRecent();
    post(c.name, c.object ? c.object(*this) : QVariant(), c.userInfo);
    // Waits for moves that the command started, since the checks read the stored order as soon as
    // this returns.
    settleMoves();
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Commands, BoardCommandsTableTest, ::testing::ValuesIn(commandCases()),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                             // Test names may hold letters, digits and underscores, so any other
                             // character becomes an underscore: "toggle lane -1" turns into
                             // toggle_lane__1. The row's index is added because two labels could
                             // end up alike after that.
                             std::string name;
                             // The character is widened through unsigned char, since isalnum is
                             // undefined for negative values.
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name + "_" + std::to_string(info.index);
                         });

TEST_F(BoardCommandsTest, CommandsWaitForTheBoardScreenAndTaskCommandsForItsLanes) {
    seed();
    select(QStringLiteral("t1"));
    // Another view mode shows: nothing acts.
    view->hide();
    post(NotificationNames::zoomInRequested);
    post(NotificationNames::moveTaskDownRequested);
    // Both kinds of command are tried, one for the whole board and one for a card, and the hidden
    // view has to ignore both.
    EXPECT_DOUBLE_EQ(board->zoomLevel(), 1.0);
    EXPECT_EQ(stored(todo, lane), t123);

    // A filter hides every card: whole-board commands still act, so the
    // filter can be turned off again; card commands do not.
    view->show();
    post(NotificationNames::toggleFlaggedFilterRequested);
    flushView();
    // None of the seeded cards is flagged, so the filter leaves nothing to show and the
    // placeholder takes the place of the lanes. The test depends on that state and stops if it is
    // not reached.
    ASSERT_TRUE(view->isShowingPlaceholder());
    post(NotificationNames::moveTaskDownRequested);
    post(NotificationNames::zoomInRequested);
    EXPECT_EQ(stored(todo, lane), t123);
    // The value 1.1 is one step from 1.0, which also confirms that the zoom posted while the view
    // was hidden was not kept and carried out later.
    EXPECT_NEAR(board->zoomLevel(), 1.1, 1e-9);
    // Escape still clears the selection and raises the version.
    const int version = board->selectionVersion();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(board->selectionManager().selectedTaskIds().isEmpty());
    EXPECT_EQ(board->selectionVersion(), version + 1);
    post(NotificationNames::toggleFlaggedFilterRequested);
    flushView();
    EXPECT_FALSE(board->filterManager().isFlaggedFilterActive());
    EXPECT_FALSE(view->isShowingPlaceholder());
}

TEST_F(BoardCommandsTest, SelectionOfOtherThanOneCardMovesNothingAndSaysNothing) {
    MessageCapture::expectInTest(QStringLiteral("handleMoveTaskVertically: Cannot move task vertically"));
    MessageCapture::expectInTest(QStringLiteral("Cannot move task horizontally"));
    MessageCapture::expectInTest(QStringLiteral("Cannot move task between swimlanes"));
    MessageCapture::expectInTest(QStringLiteral("Cannot toggle task blocked status"));
    MessageCapture::expectInTest(QStringLiteral("Cannot toggle task flag"));
    MessageCapture::expectInTest(QStringLiteral("Cannot complete task with ctrl+shift+enter"));
    seed();
    // Two selections that must not act: none at all, and two cards, where it would be unclear
    // which one is meant.
    for (const QSet<QString>& selection : {QSet<QString>{}, QSet<QString>{QStringLiteral("t1"), QStringLiteral("t2")}}) {
        board->selectionManager().deselectAllTasks();
        // Toggling adds a card here, because the selection has just been emptied; that is how two
        // cards come to be selected together.
        for (const QString& id : selection) board->selectionManager().toggleTaskSelection(id);
        for (const QLatin1String name :
             {NotificationNames::moveTaskUpRequested, NotificationNames::moveTaskDownRequested,
              NotificationNames::moveTaskToNextColumnRequested, NotificationNames::moveTaskToPreviousColumnRequested,
              NotificationNames::moveTaskToNextSwimLaneRequested,
              NotificationNames::moveTaskToPreviousSwimLaneRequested, NotificationNames::toggleTaskBlockedRequested,
              NotificationNames::toggleTaskFlagRequested, NotificationNames::cmdShiftEnterToCompleteRequested})
            post(name);
        // Gives a move started by mistake the time to finish, so that it would show up in the
        // stored order.
        settleMoves();
        EXPECT_EQ(stored(todo, lane), t123);
        EXPECT_TRUE(Announcer::shared().recentTexts().isEmpty()) << Announcer::shared().recentTexts().join(", ").toStdString();
    }
}

TEST_F(BoardCommandsTest, VerticalMoveTheBoardIgnoredIsNeitherHeardNorLogged) {
    seed();
    select(QStringLiteral("t1"));
    // The board is still settling an earlier change: it drops direct moves.
    board->setIsUpdating(true);
    // Taken as a baseline, because showing the board may already have refreshed the view. What
    // matters is that the ignored command adds no refresh of its own.
    const int refreshes = view->refreshCount();
    post(NotificationNames::moveTaskDownRequested);
    EXPECT_EQ(stored(todo, lane), t123);
    EXPECT_TRUE(Announcer::shared().recentTexts().isEmpty());
    EXPECT_EQ(view->refreshCount(), refreshes);
    // Taken back before the test ends, so that the board is torn down in its normal state.
    board->setIsUpdating(false);
}

TEST_F(BoardCommandsTest, VerticalMoveSwapsWithACardTheFilterHides) {
    // This test leaves seed out and places three cards of its own, because it needs to flag two of
    // them before the board is shown.
    place({baseTask(QStringLiteral("t1")), baseTask(QStringLiteral("t2")), baseTask(QStringLiteral("t3"))});
    board->task(QStringLiteral("t1"))->setIsFlagged(true);
    board->task(QStringLiteral("t3"))->setIsFlagged(true);
    showBoard();
    m_clock->advance(1000);
    // With t2 unflagged, the filter shows t1 and t3 and hides the card between them.
    board->filterManager().toggleFlaggedFilter();
    flushView();
    select(QStringLiteral("t1"));
    post(NotificationNames::moveTaskDownRequested);
    flushView();
    // Moving down means one place in the stored order, hidden cards included: t1 passes t2, not
    // t3. The cards on show therefore keep their order, although the store has changed.
    EXPECT_EQ(stored(todo, lane), (QStringList{QStringLiteral("t2"), QStringLiteral("t1"), QStringLiteral("t3")}));
    EXPECT_EQ(shown(todo, lane), (QStringList{QStringLiteral("t1"), QStringLiteral("t3")}));
}

TEST_F(BoardCommandsTest, BlockRefusesACompletedTaskButUnblocksOne) {
    MessageCapture::expectInTest(QStringLiteral("Cannot block a completed task"));
    place({baseTask(QStringLiteral("t1")), doneTask(QStringLiteral("d1")), doneTask(QStringLiteral("d2"))});
    // Sets up a task that is completed and blocked at once, which the command would refuse to
    // bring about, in order to test the way out of it.
    board->task(QStringLiteral("d2"))->setIsBlocked(true);
    TaskBlockingManager::shared().setBoardState(board.get());
    showBoard();
    select(QStringLiteral("d1"));
    post(NotificationNames::toggleTaskBlockedRequested);
    // The refusal leaves the task as it was and explains itself in a toast.
    EXPECT_FALSE(board->task(QStringLiteral("d1"))->isBlocked());
    EXPECT_EQ(ToastManager::shared().message(), QStringLiteral("Cannot block a completed task"));

    select(QStringLiteral("d2"));
    post(NotificationNames::toggleTaskBlockedRequested);
    // The rule applies to blocking alone: lifting a block from a completed task goes through and
    // is announced.
    EXPECT_FALSE(board->task(QStringLiteral("d2"))->isBlocked());
    EXPECT_TRUE(Announcer::shared().recentTexts().contains(QStringLiteral("Task unblocked")));
}

// The board's own cards follow task focus mode: the others are dimmed, the
// focused one is not, and leaving the mode brings them all back.
TEST_F(BoardCommandsTest, TaskFocusModeDimsTheOtherCardsOnTheBoard) {
    place({baseTask(QStringLiteral("t1")), baseTask(QStringLiteral("t2"))});
    // This local name hides the fixture's shown helper for the rest of the test.
    KanbanBoard& shown = showBoard();
    TaskCardDelegate* cards = shown.cardDelegate();
    ASSERT_TRUE(cards);
    const WorkItemPtr focused = board->task(QStringLiteral("t1"));
    const WorkItemPtr other = board->task(QStringLiteral("t2"));
    // Checked before focus mode starts, so that the dimming seen later can be put down to the
    // mode.
    EXPECT_FALSE(cards->effectsFor(*other).dimmed);
    board->focusTask(QStringLiteral("t1"));
    ASSERT_TRUE(board->isTaskFocusActive());
    // The effects are asked for anew after each change, since the delegate has to answer from the
    // board's present state.
    EXPECT_TRUE(cards->effectsFor(*other).dimmed);
    EXPECT_FALSE(cards->effectsFor(*focused).dimmed);
    board->clearTaskFocus();
    EXPECT_FALSE(cards->effectsFor(*other).dimmed);
}

TEST_F(BoardCommandsTest, PinchZoomsByTheGesturesTotalScaleAndStoresOnceAtTheEnd) {
    seed();
    view->beginPinch();
    // Each value is the scale since the pinch began, not since the last update. The result is
    // therefore 1.0 * 1.06; multiplying the three together would give about 1.124.
    for (double total : {1.02, 1.04, 1.06}) view->updatePinch(total);
    EXPECT_NEAR(board->zoomLevel(), 1.06, 1e-12);
    view->endPinch();
    EXPECT_NEAR(board->zoomLevel(), 1.06, 1e-12);
    // Reads the zoom back from the stored configuration, because the board's own value would look
    // right even if nothing had been saved.
    EXPECT_NEAR(PersistenceManager::shared().loadAppConfiguration().zoomLevel, 1.06, 1e-12);

    // Native zoom events carry each step's change: their product is the scale.
    QNativeGestureEvent begin(Qt::BeginNativeGesture, QPointingDevice::primaryPointingDevice(), 0, QPointF(),
                              QPointF(), QPointF(), 0, QPointF());
    QApplication::sendEvent(view.get(), &begin);
    // Each step of 0.5 is a factor of 1.5, so three make 3.375, and starting from 1.06 the product
    // is about 3.58. The board has to stop at its maximum zoom instead.
    for (double step : {0.5, 0.5, 0.5}) {
        QNativeGestureEvent zoom(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 0, QPointF(),
                                 QPointF(), QPointF(), step, QPointF());
        QApplication::sendEvent(view.get(), &zoom);
    }
    EXPECT_DOUBLE_EQ(board->zoomLevel(), BoardState::maximumZoom);
    QNativeGestureEvent end(Qt::EndNativeGesture, QPointingDevice::primaryPointingDevice(), 0, QPointF(), QPointF(),
                            QPointF(), 0, QPointF());
    QApplication::sendEvent(view.get(), &end);
    // The value stored at the end of the gesture is the limited one, so a restart cannot bring
    // back a zoom beyond the maximum.
    EXPECT_DOUBLE_EQ(PersistenceManager::shared().loadAppConfiguration().zoomLevel, BoardState::maximumZoom);
}

TEST_F(BoardCommandsTest, SecondWipAlertReplacesTheToastAndRestartsItsTimer) {
    MessageCapture::expectInTest(QStringLiteral("WIP limit exceeded - notification displayed"));
    seed();
    // The over-limit flag is enough by itself; the count and the warning flag are left out on
    // purpose of this case and the toast must still appear.
    const QVariantMap over{{QStringLiteral("isOverLimit"), true}};
    post(NotificationNames::wipThresholdChanged, {}, over);
    m_clock->advance(2000);
    post(NotificationNames::wipThresholdChanged, {}, over);
    // The clock now stands 4500 after the first alert but 2500 after the second. A toast still
    // showing here means that the second alert started the time afresh.
    m_clock->advance(2500);
    QApplication::processEvents();
    EXPECT_TRUE(ToastManager::shared().isShowing());
    // That makes 3100 since the second alert, and the toast has to be gone; so it lasts more than
    // 2500 and at most 3100 from the latest alert.
    m_clock->advance(600);
    QApplication::processEvents();
    EXPECT_FALSE(ToastManager::shared().isShowing());
    m_clock->advance(200);
    EXPECT_TRUE(Announcer::shared().recentTexts().contains(QStringLiteral("Warning: ") +
                                                           BoardCommandHandlers::wipAlertMessage()));
}

TEST_F(BoardCommandsTest, NextColumnIntoTheCompletedColumnCompletesAtTheSource) {
    MessageCapture::expectInTest(QStringLiteral("No incomplete tasks found, but there are"));
    ScriptedTaskSource source;
    // Replaces the provider from SetUp with a source local to this test, whose list of completed
    // tasks can then be inspected. The lambda holds a reference to it, so the last line of the
    // test has to remove the provider before the source is destroyed.
    TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [&] { return &source; });
    place({omniTask(QStringLiteral("of1"), QStringLiteral("Ship it"))});
    // The card starts in the active column so that the next column is the completed one.
    put(QStringLiteral("of1"), doing, lane);
    showBoard();
    m_clock->advance(1000);
    select(QStringLiteral("of1"));
    post(NotificationNames::moveTaskToNextColumnRequested);
    settleMoves();
    EXPECT_EQ(stored(done, lane), QStringList{QStringLiteral("of1")});
    // The source must be told exactly once. A card that merely changed its column on the board
    // would leave this list empty.
    EXPECT_EQ(source.completed, QStringList{QStringLiteral("of1")});
    EXPECT_EQ(Announcer::shared().recentTexts().count(QStringLiteral("Task marked complete")), 1);
    TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, {});
}

// The keyboard goes with the card: after a keyboard move, and after an arrow
// step into another cell, the list that shows the card holds the keyboard with
// the card current, so the next key acts there and a screen reader is on it.
TEST_F(BoardCommandsTest, KeyboardFollowsTheCardIntoItsNewCellAfterMovesAndArrowSteps) {
    seed();
    // Qt reports a focus widget only for the active window, so the test waits for activation
    // before it looks at the keyboard focus.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isActiveWindow(); }));
    // Finds the list through the board's record of where the card is, not through the view, and
    // gives null when the card has no place or its cell does not exist.
    const auto listOf = [this](const QString& id) -> BoardCellView* {
        const auto place = board->findTaskLocation(id);
        BoardColumnCell* c = place ? cellOf(place->first, place->second) : nullptr;
        return c ? c->cellView() : nullptr;
    };
    // Unlike listOf this dereferences without checks, so the card must have a place and a cell.
    const auto rowOf = [this](const QString& id) {
        const auto place = board->findTaskLocation(id);
        return cellOf(place->first, place->second)->cellModel()->rowOf(id);
    };
    // Checks the parts that have to agree: the card is in the expected cell, that cell's list has
    // the focus, the card is its current row and the sole selected task, and the accessible item
    // says it is focused.
    const auto expectKeyboardOn = [&](const QString& id, const QUuid& columnId, const QUuid& laneId,
                                      const char* step) {
        SCOPED_TRACE(step);
        BoardCellView* list = cellOf(columnId, laneId)->cellView();
        ASSERT_EQ(listOf(id), list);
        EXPECT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(list->currentIndex().row(), rowOf(id));
        EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{id});
        // The list has one column, so a card's row also serves as the index of its accessible
        // child.
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(list)->child(rowOf(id));
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->state().focused);
    };

    const QString t1 = QStringLiteral("t1");
    BoardCellView* start = listOf(t1);
    // The click goes to the viewport, which is where an item view receives its mouse events, at
    // the middle of the card's rectangle.
    QTest::mouseClick(start->viewport(), Qt::LeftButton, {},
                      start->visualRect(start->model()->index(rowOf(t1), 0)).center());
    expectKeyboardOn(t1, todo, lane, "clicked");

    // A round trip in which each command starts from the cell the one before it led to: right,
    // down a lane, left, up a lane, then a step within the column, and at last to Done. Changing
    // the order would make the expected cells wrong.
    const struct {
        QString command;
        QUuid column, lane;
        const char* step;
    } moves[] = {
        {NotificationNames::moveTaskToNextColumnRequested, doing, lane, "next column"},
        {NotificationNames::moveTaskToNextSwimLaneRequested, doing, later, "next lane"},
        {NotificationNames::moveTaskToPreviousColumnRequested, todo, later, "previous column"},
        {NotificationNames::moveTaskToPreviousSwimLaneRequested, todo, lane, "previous lane"},
        {NotificationNames::moveTaskUpRequested, todo, lane, "up or down in the column"},
        {NotificationNames::cmdShiftEnterToCompleteRequested, done, lane, "complete shortcut"},
    };
    for (const auto& move : moves) {
        const int row = rowOf(t1);
        const bool vertical = move.command == NotificationNames::moveTaskUpRequested;
        // Up does nothing on the first card, so if t1 is at the top the opposite command is
        // posted, and the card changes its row in either case.
        post(vertical && row == 0 ? QString(NotificationNames::moveTaskDownRequested) : move.command);
        settleMoves();
        // Lets the guard after a move run out, or the next command in the list could be dropped.
        m_clock->advance(1000);
        QApplication::processEvents();
        expectKeyboardOn(t1, move.column, move.lane, move.step);
        if (vertical) {
            // The cell is the same before and after a vertical move, so a changed row is the proof
            // that the card moved at all.
            EXPECT_NE(rowOf(t1), row);
        }
    }

    // An arrow step from the bottom card of a column to the next column's
    // first card takes the keyboard along.
    const QString t3 = QStringLiteral("t3");
    // By now t1 has gone to Done, which leaves t3 as the bottom card here and t4 alone in the
    // active column.
    BoardCellView* todoList = cellOf(todo, lane)->cellView();
    QTest::mouseClick(todoList->viewport(), Qt::LeftButton, {},
                      todoList->visualRect(todoList->model()->index(rowOf(t3), 0)).center());
    expectKeyboardOn(t3, todo, lane, "clicked t3");
    QTest::keyClick(todoList, Qt::Key_Down);
    // The step leaves the card where it is and moves the selection instead: t4 becomes the
    // selected card, and the focus passes to the list that holds it.
    expectKeyboardOn(QStringLiteral("t4"), doing, lane, "arrow into the next column");
}
