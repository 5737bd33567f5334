/*
 * Checks what the selection operations do to the set of selected ids, which signals they send and
 * what they log, first on a bare selection manager and then through a board that owns one. The
 * first fixture records two signals and clears them, together with the log, once a starting
 * selection is made, so later counts cover the test's own steps. The board adds a version number
 * that its own selection operations raise, while calls made straight on its manager leave it
 * alone.
 */
#include "TaskOperationsTestSupport.h"

#include "core/board/SelectionManager.h"

#include <QSignalSpy>

class SelectionManagerTest : public BoardTest {
protected:
    SelectionManager selection;
    // The spies connect to the manager as they are built, so it has to be declared before them.
    // Members are destroyed in reverse, so the spies also go first.
    QSignalSpy willChange{&selection, &SelectionManager::willChange};
    QSignalSpy changed{&selection, &SelectionManager::selectedTaskIdsChanged};

    void select(const QStringList& ids) {
        // Passing true extends the selection, so these ids join whatever is selected already.
        for (const QString& id : ids) selection.selectTask(id, true);
        willChange.clear();
        changed.clear();
        m_log->clear();
    }
};

TEST_F(SelectionManagerTest, SelectReplacesOrExtends) {
    select({"a", "b", "c"});
    selection.selectTask("d", false);
    EXPECT_EQ(selection.selectedTaskIds(), QSet<QString>{"d"});
    EXPECT_TRUE(m_log->contains("Selected task d, replacing previous selection of 3 tasks"));

    // The task is selected already, so the set stays at one, but the call still logs and sends
    // willChange. That makes three signals for the three calls of this test.
    selection.selectTask("d", true);
    EXPECT_EQ(selection.selectedTaskCount(), 1);
    EXPECT_TRUE(m_log->contains("Added task d to selection. Total selected: 1"));
    selection.selectTask("e", true);
    EXPECT_EQ(selection.selectedTaskIds(), (QSet<QString>{"d", "e"}));
    EXPECT_TRUE(selection.isTaskSelected("e"));
    EXPECT_EQ(willChange.count(), 3);
}

TEST_F(SelectionManagerTest, ToggleTwiceRestoresTheSelection) {
    select({"a"});
    selection.toggleTaskSelection("b");
    selection.toggleTaskSelection("b");
    EXPECT_EQ(selection.selectedTaskIds(), QSet<QString>{"a"});
    // Both messages give the size after the change: 2 with b added, then 1 again.
    EXPECT_EQ(m_log->count("Toggled ON task b. Total selected: 2"), 1);
    EXPECT_EQ(m_log->count("Toggled OFF task b. Remaining selected: 1"), 1);
    EXPECT_EQ(willChange.count(), 2);
}

TEST_F(SelectionManagerTest, DeselectSignalsEvenForAnUnselectedIdRemoveDoesNot) {
    select({"a", "b"});
    // An id that is not selected still causes willChange, but neither the changed signal nor a log
    // line.
    selection.deselectTask("x");
    EXPECT_EQ(willChange.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(m_log->contains("Deselected task"));

    selection.removeFromSelection("x");
    EXPECT_EQ(willChange.count(), 1);
    EXPECT_TRUE(m_log->lines().isEmpty() || !m_log->contains("Removed task"));

    selection.deselectTask("a");
    EXPECT_TRUE(m_log->contains("Deselected task a. Remaining selected: 1"));
    selection.removeFromSelection("b");
    EXPECT_TRUE(m_log->contains("Removed task b from selection. Remaining: 0"));
    // One signal from deselecting x, one from a and one from removing b; removing x added none.
    EXPECT_EQ(willChange.count(), 3);
    EXPECT_TRUE(selection.selectedTaskIds().isEmpty());
}

TEST_F(SelectionManagerTest, DeselectAllAndReloadClearBothSignal) {
    selection.deselectAllTasks();
    EXPECT_EQ(willChange.count(), 1);
    EXPECT_TRUE(m_log->contains("Deselected all 0 tasks"));

    select({"a", "b"});
    selection.clearSelectionOnReload();
    EXPECT_TRUE(selection.selectedTaskIds().isEmpty());
    EXPECT_EQ(willChange.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    // The helper has cleared its own "Added task" lines, so a match here could come only from the
    // clear on reload, which logs nothing about the selection.
    EXPECT_TRUE(m_log->lines().filter("selection").isEmpty());
}

class BoardSelectionTest : public TaskOperationsTest {};

TEST_F(BoardSelectionTest, EveryBoardSelectionOperationBumpsTheVersionOnce) {
    QSignalSpy version(board.get(), &BoardState::selectionVersionChanged);
    EXPECT_EQ(board->selectionVersion(), 0);

    // Even an empty list counts as an operation and raises the version from 0 to 1.
    board->removeFromSelection({});
    EXPECT_EQ(board->selectionVersion(), 1);
    board->clearSelection();
    EXPECT_EQ(board->selectionVersion(), 2);

    board->selectionManager().selectTask("a", true);
    board->selectionManager().selectTask("b", true);
    board->selectionManager().selectTask("c", true);
    // The three selections above went to the manager and left the version at 2. This call raises
    // it once, to 3, however many ids it is given, and passes over the unknown one.
    board->removeFromSelection({"a", "zzz", "c"});
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{"b"});
    EXPECT_EQ(board->selectionVersion(), 3);

    board->clearSelectionOnReload();
    EXPECT_TRUE(board->selectionManager().selectedTaskIds().isEmpty());
    EXPECT_EQ(board->selectionVersion(), 4);
    EXPECT_EQ(version.count(), 4);

    // Every reload starts with nothing selected.
    board->selectionManager().selectTask("a", false);
    // The reload brings back the same task a, and its selection is dropped all the same.
    loadUserTasks({plainTask("a")});
    EXPECT_TRUE(board->selectionManager().selectedTaskIds().isEmpty());
    EXPECT_EQ(board->selectionVersion(), 5);
}
