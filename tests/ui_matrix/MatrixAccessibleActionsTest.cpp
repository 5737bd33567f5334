// What a screen reader can do on the Prioritize screen: the actions its
// cards and quadrants offer, run by name as AT-SPI runs them, and their
// effect on the board and its database.

#include "MatrixTestSupport.h"

#include "support/AccessibleActions.h"
#include "support/AccessibleTree.h"

using P = EisenhowerPriority;

namespace {

class MatrixAccessibleActions : public MatrixTest {
protected:
    // The list that shows `id` now: a quadrant's or the unsorted one.
    MatrixCardList* listShowing(const QString& id) const {
        for (P p : {P::doNow, P::schedule, P::delegate, P::eliminate})
            if (shown(p).contains(id))
                return quadrant(p)->cardList();
        return shown(P::unsorted).contains(id) ? view->unsortedView()->cardList() : nullptr;
    }
    // The card of `id` as the screen reader finds it: a child of its list.
    QAccessibleInterface* card(const QString& id) const {
        MatrixCardList* list = listShowing(id);
        if (!list)
            return nullptr;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(list);
        return element ? element->child(list->taskModel().rowOf(id)) : nullptr;
    }
    static QStringList said() { return Announcer::shared().recentTexts(); }
};

const QStringList cardMoves{"Move to Do Now", "Move to Schedule", "Move to Delegate", "Move to Eliminate"};

}  // namespace

// A card offers the four moves, select, flag and complete, in that order;
// each does what its menu item does, and a completed task offers nothing.
TEST_F(MatrixAccessibleActions, ACardsActionsMoveSelectFlagAndCompleteIt) {
    placePlain(3);
    showScreen();
    QAccessibleInterface* element = card(pid(1));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::ListItem);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Task: Task 1, Priority: Unsorted"));
    EXPECT_EQ(offeredActions(element), cardMoves + QStringList({"Select Task", "Toggle Flag", "Mark Complete"}));

    // Each move, from wherever the card is now.
    struct Move {
        QString action;
        P priority;
        QString title;
    };
    for (const Move& m : QList<Move>{{"Move to Schedule", P::schedule, "Schedule"},
                                     {"Move to Do Now", P::doNow, "Do Now"},
                                     {"Move to Eliminate", P::eliminate, "Eliminate"},
                                     {"Move to Delegate", P::delegate, "Delegate"}}) {
        SCOPED_TRACE(m.action.toStdString());
        ASSERT_TRUE(runOfferedAction(card(pid(1)), m.action));
        flush();
        EXPECT_EQ(priorityOf(pid(1)), m.priority);
        EXPECT_EQ(storedPriorities().value(pid(1)), m.priority);
        EXPECT_EQ(shown(m.priority), QStringList{pid(1)});
        EXPECT_EQ(said().last(), QStringLiteral("Moved Task 1 to ") + m.title);
        EXPECT_EQ(card(pid(1))->text(QAccessible::Name), QStringLiteral("Task: Task 1, Priority: ") + m.title);
    }

    // Select replaces the selection; once selected, the action deselects.
    board->selectionManager().selectTask(pid(2), false);
    ASSERT_TRUE(runOfferedAction(card(pid(1)), QStringLiteral("Select Task")));
    flush();
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{pid(1)});
    EXPECT_TRUE(card(pid(1))->state().selected);
    EXPECT_EQ(said().last(), QStringLiteral("Selected Task 1"));
    EXPECT_EQ(offeredActions(card(pid(1))).at(4), QStringLiteral("Deselect Task"));
    ASSERT_TRUE(runOfferedAction(card(pid(1)), QStringLiteral("Deselect Task")));
    flush();
    EXPECT_TRUE(board->selectionManager().selectedTaskIds().isEmpty());
    EXPECT_EQ(said().last(), QStringLiteral("Deselected Task 1"));

    // Flag goes through the task's source, then the board.
    ASSERT_TRUE(runOfferedAction(card(pid(1)), QStringLiteral("Toggle Flag")));
    flush();
    EXPECT_EQ(source->flagged, QStringList{pid(1) + QStringLiteral("=on")});
    EXPECT_TRUE(board->task(pid(1))->isFlagged());
    EXPECT_EQ(said().last(), QStringLiteral("Flagged Task 1"));

    // Complete: the source completes it and it leaves the matrix.
    ASSERT_TRUE(runOfferedAction(card(pid(1)), QStringLiteral("Mark Complete")));
    expectCompletedOnce(pid(1));
    EXPECT_TRUE(MatrixCardActions::offered(*board, board->task(pid(1))).isEmpty());
}

// A quadrant offers assign and clear always, and the two that speak of its
// tasks only while it has some; each runs as its context menu item does.
TEST_F(MatrixAccessibleActions, AQuadrantsActionsAssignTheSelectionSpeakAndClear) {
    placePlain(3);
    showScreen();
    QAccessibleInterface* doNow = QAccessible::queryAccessibleInterface(quadrant(P::doNow));
    ASSERT_TRUE(doNow);
    EXPECT_EQ(doNow->text(QAccessible::Name), QStringLiteral("Do Now quadrant. High priority and urgent"));
    EXPECT_EQ(offeredActions(doNow),
              (QStringList{"Assign Selected Tasks to Do Now", "Clear All Tasks from Do Now"}));

    ASSERT_TRUE(runOfferedAction(doNow, QStringLiteral("Assign Selected Tasks to Do Now")));
    EXPECT_EQ(said().last(), QStringLiteral("No tasks selected. Select tasks first, then use ctrl+shift+d to "
                                            "assign selected tasks here"));

    board->selectionManager().selectTask(pid(2), false);
    board->selectionManager().selectTask(pid(3), true);
    const int version = board->selectionVersion();
    ASSERT_TRUE(runOfferedAction(doNow, QStringLiteral("Assign Selected Tasks to Do Now")));
    flush();
    EXPECT_EQ(priorityOf(pid(2)), P::doNow);
    EXPECT_EQ(priorityOf(pid(3)), P::doNow);
    EXPECT_EQ(storedPriorities().value(pid(2)), P::doNow);
    EXPECT_EQ(storedPriorities().value(pid(3)), P::doNow);
    EXPECT_TRUE(board->selectionManager().selectedTaskIds().isEmpty());
    EXPECT_EQ(board->selectionVersion(), version + 1);
    EXPECT_EQ(said().last(), QStringLiteral("Assigned 2 tasks to Do Now"));

    EXPECT_EQ(offeredActions(doNow), (QStringList{"Assign Selected Tasks to Do Now", "Navigate to First Task",
                                                  "Show Task Count Details", "Clear All Tasks from Do Now"}));
    const QString first = quadrant(P::doNow)->cardList()->taskModel().tasks().first()->name();
    ASSERT_TRUE(runOfferedAction(doNow, QStringLiteral("Navigate to First Task")));
    EXPECT_EQ(said().last(), QStringLiteral("Focused on %1 in Do Now quadrant").arg(first));
    ASSERT_TRUE(runOfferedAction(doNow, QStringLiteral("Show Task Count Details")));
    EXPECT_EQ(said().last(), QStringLiteral("2 tasks in Do Now quadrant"));

    ASSERT_TRUE(runOfferedAction(doNow, QStringLiteral("Clear All Tasks from Do Now")));
    flush();
    EXPECT_EQ(priorityOf(pid(2)), P::unsorted);
    EXPECT_EQ(priorityOf(pid(3)), P::unsorted);
    EXPECT_FALSE(storedPriorities().contains(pid(2)));
    EXPECT_FALSE(storedPriorities().contains(pid(3)));
    EXPECT_TRUE(shown(P::doNow).isEmpty());
    EXPECT_EQ(said().last(), QStringLiteral("Moved all tasks from Do Now to unsorted"));
    EXPECT_EQ(offeredActions(doNow),
              (QStringList{"Assign Selected Tasks to Do Now", "Clear All Tasks from Do Now"}));
}

// The priority filter's popup is a window a screen reader finds walking
// down from the application, with its rows, while it is open. A row
// toggled through its accessibility action switches the filter as a click
// does, and its check follows the filter.
TEST_F(MatrixAccessibleActions, TheFilterRowsAreOnTheTreeAndToggleTheFilter) {
    placePlain(3);
    board->assignEisenhowerPriority(pid(1), P::doNow);
    board->assignEisenhowerPriority(pid(2), P::schedule);
    showScreen();
    PrioritizeHeaderView* header = view->header();
    header->setPopoverShown(true);
    ASSERT_TRUE(header->popover()->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(header->popover())->text(QAccessible::Name),
              QStringLiteral("Filter by Priority"));
    EXPECT_TRUE(onTheAccessibleTree(header->popover()));
    for (P priority : {P::doNow, P::eliminate})
        EXPECT_TRUE(onTheAccessibleTree(header->popover()->row(priority)));
    EXPECT_TRUE(onTheAccessibleTree(header->popover()->selectAllButton()));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(header->popover()->row(P::doNow));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::CheckBox);
    struct Step {
        bool on;
        QString said, button;
        QStringList schedule;
    };
    for (const Step& s : QList<Step>{{true, "Added Do Now filter.", "Filter (1)", {}},
                                     {false, "Removed Do Now filter.", "Filter", {pid(2)}}}) {
        SCOPED_TRACE(s.on);
        ASSERT_TRUE(runOfferedAction(row, QAccessibleActionInterface::toggleAction()));
        flush();
        EXPECT_EQ(said().last(), s.said);
        EXPECT_EQ(header->filterButton()->text(), s.button);
        EXPECT_EQ(row->state().checked, s.on);
        EXPECT_EQ(shown(P::doNow), QStringList{pid(1)});
        EXPECT_EQ(shown(P::schedule), s.schedule);
    }
}
