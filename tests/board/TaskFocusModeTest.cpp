/*
 * Drives a board's focus mode first by direct calls and then by a posted notification, and checks
 * the state after each step. The support fixture's feedback hook records a sound and an
 * announcement together, so both lists follow the order of the transitions. The ids used here
 * belong to no placed task, since focus and selection work on ids alone.
 */
#include "TaskOperationsTestSupport.h"

#include "core/board/SelectionManager.h"
#include "core/services/NotificationNames.h"

#include <QSignalSpy>

class TaskFocusModeTest : public TaskOperationsTest {
protected:
    QStringList announced() const { return Announcer::shared().recentTexts(); }
};

TEST_F(TaskFocusModeTest, StateTableWithSoundAndAnnouncements) {
    EXPECT_FALSE(board->isTaskFocused("a"));

    // off -> clear: nothing at all
    board->clearTaskFocus();
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(announced().isEmpty());

    // off -> focus a (an id no task has)
    board->focusTask("a");
    EXPECT_TRUE(board->isTaskFocused("a"));
    EXPECT_TRUE(board->isTaskFocusActive());
    EXPECT_EQ(board->focusedTaskId(), std::optional<QString>("a"));
    EXPECT_TRUE(m_log->contains("Focused on task: a"));

    // on a -> focus b moves straight on, no "exited"
    board->focusTask("b");
    EXPECT_FALSE(board->isTaskFocused("a"));
    EXPECT_TRUE(board->isTaskFocused("b"));

    // on b -> focus b ends focus mode
    board->focusTask("b");
    EXPECT_FALSE(board->isTaskFocusActive());
    EXPECT_EQ(board->focusedTaskId(), std::nullopt);
    EXPECT_FALSE(board->isTaskFocused("b"));
    EXPECT_TRUE(m_log->contains("Cleared task focus"));

    // off -> focus c, on c -> clear
    board->focusTask("c");
    board->clearTaskFocus();
    EXPECT_FALSE(board->isTaskFocused("c"));

    using S = BoardState::MoveSound;
    // Five transitions made feedback: a on, b on, b off, c on, c off. The opening clear added
    // none, and moving from a to b counts as one activation.
    EXPECT_EQ(sounds, (QList<S>{S::taskFocus, S::taskFocus, S::taskFocus, S::taskFocus, S::taskFocus}));
    EXPECT_EQ(announced(), (QStringList{"Task focus mode activated", "Task focus mode activated", "Task focus mode exited",
                                        "Task focus mode activated", "Task focus mode exited"}));
}

TEST_F(TaskFocusModeTest, ToggleRequestFocusesTheSelectedTaskOrEndsFocus) {
    auto post = [] { NotificationCenter::defaultCenter().post(NotificationNames::toggleTaskFocusModeRequested); };

    post();
    EXPECT_TRUE(m_log->contains("No task selected for focus mode toggle"));
    EXPECT_FALSE(board->isTaskFocusActive());

    board->selectionManager().selectTask("a", false);
    post();
    EXPECT_TRUE(board->isTaskFocused("a"));
    board->selectionManager().selectTask("b", false);
    // Focus was on a, so a new selection moves it to b; repeating the request with b still
    // selected ends it.
    post();
    EXPECT_TRUE(board->isTaskFocused("b"));
    post();
    EXPECT_FALSE(board->isTaskFocusActive());

    board->selectionManager().selectTask("c", true);
    board->selectionManager().selectTask("d", true);
    board->selectionManager().selectTask("e", true);
    post();
    ASSERT_TRUE(board->isTaskFocusActive());
    // With several tasks selected, the test only requires the focused one to be among them. The
    // ASSERT above guards the dereference of the optional.
    EXPECT_TRUE(board->selectionManager().isTaskSelected(*board->focusedTaskId()));
}
