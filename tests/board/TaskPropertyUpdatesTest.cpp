/*
 * Changes a task's flag, name and completion through the board and checks the returned result, the
 * task object and what depends on it: priorities, placement, modification date and search. Tasks
 * are first placed in a column so the board can find them by id. Timed work runs on the fixture's
 * clock, so a test must advance or drain it before it reads search results.
 */
#include "TaskOperationsTestSupport.h"

#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PriorityService.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <functional>

namespace {
QDateTime at(int day) { return QDateTime(QDate(2025, 3, day), QTime(12, 0), QTimeZone::utc()); }
}  // namespace

class TaskPropertyUpdatesTest : public TaskOperationsTest {
protected:
    // A query takes effect only after the debounce delay, so the clock is moved by that amount and
    // the due work is run before the caller looks at the columns.
    void search(const QString& query) {
        board->setSearchQuery(query);
        m_clock->advance(BoardState::searchDebounceMs);
        m_clock->runDue();
    }
};

TEST_F(TaskPropertyUpdatesTest, AnUnknownIdFailsButStillRedrawsOnce) {
    auto a = place(plainTask("a"), todo);
    // Placing and prioritising happen before the spy exists, so their redraws are not counted.
    board->assignEisenhowerPriority("a", EisenhowerPriority::doNow);
    QSignalSpy redraw(board.get(), &BoardState::willChange);

    const QList<std::function<TaskUpdateResult()>> calls{
        [&] { return board->updateTaskFlagStatus("missing", true); },
        [&] { return board->updateTaskName("missing", "x"); },
        [&] { return board->updateTaskCompletionStatus("missing", true, at(1)); },
    };
    for (const auto& call : calls) {
        // Cleared for each call, so the count of 1 applies to that update alone and not to the
        // running total.
        redraw.clear();
        const TaskUpdateResult result = call();
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.task, nullptr);
        EXPECT_EQ(redraw.count(), 1);
    }
    EXPECT_FALSE(a->isFlagged());
    EXPECT_EQ(board->priorityManager().priorityAssignments().value("a"), EisenhowerPriority::doNow);
}

TEST_F(TaskPropertyUpdatesTest, CompletionDateRule) {
    struct Case {
        const char* name;
        OptionalDate before;
        bool complete;
        OptionalDate passed;
        OptionalDate after;
    };
    // A passed date matters only when completing: with none passed, at(1) stays at(1) or empty
    // stays empty. Reopening drops at(1) and ignores the passed at(3).
    const QList<Case> cases{
        {"complete with a date sets it", std::nullopt, true, at(2), at(2)},
        {"complete without a date keeps an earlier one", at(1), true, std::nullopt, at(1)},
        {"complete without a date keeps none", std::nullopt, true, std::nullopt, std::nullopt},
        {"reopen clears, whatever is passed", at(1), false, at(3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name goes into the id, so every case works on a task of its own and inherits no
        // date from the one before.
        auto task = place(reminderTask("reminder_" + QString::fromLatin1(c.name)), todo);
        task->setCompletionDate(c.before);
        const TaskUpdateResult result = board->updateTaskCompletionStatus(task->id(), c.complete, c.passed);
        ASSERT_TRUE(result.success);
        EXPECT_EQ(result.task, task);
        EXPECT_EQ(task->isComplete(), c.complete);
        EXPECT_EQ(task->completionDate(), c.after);
    }
}

TEST_F(TaskPropertyUpdatesTest, CompletingDropsThePriorityReopeningGivesNothingBack) {
    auto task = place(omniTask("omni"), doing);
    board->assignEisenhowerPriority("omni", EisenhowerPriority::schedule);
    const auto placeBefore = board->taskPosition("omni");

    EXPECT_TRUE(board->updateTaskCompletionStatus("omni", true, at(4)).success);
    // The priority must go from storage as well as from memory; if it stayed in storage, a later
    // load could bring it back.
    EXPECT_FALSE(PersistenceManager::shared().priorityService().loadAllPriorities().value().contains("omni"));
    EXPECT_FALSE(board->priorityManager().priorityAssignments().contains("omni"));
    EXPECT_EQ(board->taskPosition("omni"), placeBefore);  // the card stays put

    EXPECT_TRUE(board->updateTaskCompletionStatus("omni", false, std::nullopt).success);
    EXPECT_FALSE(board->priorityManager().priorityAssignments().contains("omni"));
}

TEST_F(TaskPropertyUpdatesTest, EveryKindTakesFlagNameAndCompletion) {
    const QList<WorkItemPtr> tasks{place(plainTask("plaintext-1"), todo), place(reminderTask("reminder_1"), todo),
                                   place(omniTask("omni1"), todo), place(baseTask("task-1"), todo)};
    for (const WorkItemPtr& task : tasks) {
        SCOPED_TRACE(task->id().toStdString());
        // The result must hold the very object that was placed, not a copy, so callers can go on
        // using the pointer they have.
        EXPECT_EQ(board->updateTaskFlagStatus(task->id(), true).task, task);
        EXPECT_TRUE(task->isFlagged());
        EXPECT_TRUE(board->updateTaskFlagStatus(task->id(), true).success);  // same value still succeeds
        EXPECT_TRUE(board->updateTaskName(task->id(), "").success);          // stored as given
        EXPECT_EQ(task->name(), "");
        EXPECT_TRUE(board->updateTaskCompletionStatus(task->id(), true, at(5)).success);
        EXPECT_TRUE(board->updateTaskCompletionStatus(task->id(), false, std::nullopt).success);
        EXPECT_FALSE(task->isComplete());
    }
}

TEST_F(TaskPropertyUpdatesTest, OnlyPlainTextCopiesGetANewModificationDate) {
    auto copy = place(baseTask("plaintext-copy"), todo);
    auto generic = place(baseTask("task-7"), todo);
    auto plain = place(plainTask("plaintext-real"), todo);
    // Dates are emptied after placing, so any date found at the end was set by the updates.
    copy->setModificationDate(std::nullopt);
    generic->setModificationDate(std::nullopt);
    plain->setModificationDate(std::nullopt);
    for (const QString& id : {QString("plaintext-copy"), QString("task-7"), QString("plaintext-real")}) {
        board->updateTaskFlagStatus(id, true);
        board->updateTaskName(id, "renamed");
        board->updateTaskCompletionStatus(id, true, std::nullopt);
    }
    // Both the id and the kind of task count: task-7 is of the same kind but lacks the prefix, and
    // plaintext-real has the prefix but is another kind. Neither gets a date.
    EXPECT_TRUE(copy->modificationDate().has_value());
    EXPECT_FALSE(generic->modificationDate().has_value());
    EXPECT_FALSE(plain->modificationDate().has_value());
}

TEST_F(TaskPropertyUpdatesTest, SearchSeesANewNameAtOnce) {
    place(plainTask("a", "draft"), todo);
    search("quarterly");
    EXPECT_TRUE(board->tasksForColumn(todo).isEmpty());
    // The query is not entered again. The task was hidden as "draft" and has to appear because the
    // rename itself makes the board filter afresh.
    board->updateTaskName("a", "quarterly report");
    m_clock->runAll();
    EXPECT_EQ(ids(board->tasksForColumn(todo)), QStringList{"a"});
}
