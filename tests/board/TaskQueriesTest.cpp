/*
 * Checks what the board answers when asked for the cards of a column or lane, the place of one
 * task, and the whole task list. The tests place cards through the inherited helpers, change a
 * search, a filter, a task or a place, and then ask again. Column and lane queries obey the search
 * and the filters, while place queries and the full list ignore the filter that is switched on for
 * them. A search takes effect only after the test clock has passed the debounce time.
 */
#include "TaskOperationsTestSupport.h"

#include "core/board/ColumnManager.h"
#include "core/board/FilterManager.h"

class TaskQueriesTest : public TaskOperationsTest {
protected:
    void search(const QString& query) {
        // The board applies a query after a delay, so the clock moves by that delay and the due
        // timer runs; a query made sooner would still see the earlier search.
        board->setSearchQuery(query);
        m_clock->advance(BoardState::searchDebounceMs);
        m_clock->runDue();
    }
};

TEST_F(TaskQueriesTest, UnfilteredQueriesShowEveryPlacedTaskInCardOrder) {
    const QUuid second = addLane(*board, "Second");
    place(plainTask("a"), todo);
    place(plainTask("b"), todo, second);
    place(plainTask("c"), todo);
    auto finished = place(plainTask("d"), done);
    finished->setIsComplete(true);
    UserDefaults::standard().setBool("excludeDoneTasksFromFilter", true);

    // Lanes come first, then card order within a lane: a and c stand in the default lane, so b
    // follows them although it was placed before c.
    EXPECT_EQ(ids(board->tasksForColumn(todo)), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(ids(board->tasksForColumnAndSwimLane(todo, second)), QStringList{"b"});
    // No filter and no search: the completed column shows its completed task.
    EXPECT_EQ(ids(board->tasksForColumn(done)), QStringList{"d"});
    // With any filter on, the preference hides it.
    board->filterManager().toggleSourceFilter("plaintext");
    EXPECT_TRUE(board->tasksForColumn(done).isEmpty());

    // An unknown column or lane gives an empty list, even when the other id is valid.
    EXPECT_TRUE(board->tasksForColumn(QUuid::createUuid()).isEmpty());
    EXPECT_TRUE(board->tasksForColumnAndSwimLane(todo, QUuid::createUuid()).isEmpty());
    EXPECT_TRUE(board->tasksForColumnAndSwimLane(QUuid::createUuid(), defaultLane).isEmpty());
}

TEST_F(TaskQueriesTest, SearchAndFilterIntersect) {
    auto a = place(plainTask("a", "write report"), todo);
    auto b = place(plainTask("b", "write letter"), todo);
    place(plainTask("c", "read report"), todo);
    tag(a, "tag-work", "work");
    tag(b, "tag-home", "home");

    search("nothingmatches");
    EXPECT_TRUE(board->tasksForColumn(todo).isEmpty());
    EXPECT_TRUE(board->tasksForColumnAndSwimLane(todo, defaultLane).isEmpty());

    search("write");
    EXPECT_EQ(ids(board->tasksForColumn(todo)), (QStringList{"a", "b"}));
    board->filterManager().toggleTagFilter("tag-work");
    EXPECT_EQ(ids(board->tasksForColumn(todo)), QStringList{"a"});
    EXPECT_EQ(ids(board->tasksForColumnAndSwimLane(todo, defaultLane)), QStringList{"a"});
    // Clearing the search leaves the tag filter on, so b stays hidden.
    search("");
    EXPECT_EQ(ids(board->tasksForColumn(todo)), QStringList{"a"});
}

TEST_F(TaskQueriesTest, ARemovedTaskDropsOutAndNewCardsShowWithoutARebuild) {
    place(plainTask("a"), todo);
    place(plainTask("b"), todo);
    board->removeTask("a");
    EXPECT_EQ(ids(board->tasksForColumn(todo)), QStringList{"b"});
    // The place is set before the task exists. Once the task arrives it shows without further
    // calls, and position -5 sorts it ahead of b.
    board->setTaskPosition({"c", todo, defaultLane, -5});
    board->insertTask(plainTask("c"));
    EXPECT_EQ(ids(board->tasksForColumn(todo)), (QStringList{"c", "b"}));
}

TEST_F(TaskQueriesTest, PlaceQueriesReadOnlyThePlaces) {
    auto hidden = place(plainTask("a"), doing);
    board->filterManager().toggleFlaggedFilter();
    EXPECT_TRUE(board->tasksForColumn(doing).isEmpty());
    EXPECT_EQ(board->findTaskLocation("a"), std::make_optional(std::make_pair(doing, defaultLane)));
    EXPECT_EQ(board->findColumnContainingTask("a"), std::optional<QUuid>(doing));
    EXPECT_EQ(board->findSwimLaneForTask("a"), std::optional<QUuid>(defaultLane));

    board->insertTask(plainTask("unplaced"));
    EXPECT_EQ(board->findTaskLocation("unplaced"), std::nullopt);
    EXPECT_EQ(board->findColumnContainingTask("unplaced"), std::nullopt);
    EXPECT_EQ(board->findSwimLaneForTask("unplaced"), std::nullopt);

    board->removeTask("a");  // a place without a task still answers
    EXPECT_EQ(board->findColumnContainingTask("a"), std::optional<QUuid>(doing));
}

TEST_F(TaskQueriesTest, AllTasksListsOpenColumnsFirstThenTheRestOnce) {
    place(plainTask("q1"), todo);
    auto completedInActive = place(plainTask("a1"), doing);
    completedInActive->setIsComplete(true);
    place(plainTask("q2"), todo);
    place(plainTask("openInDone"), done);
    auto closed = place(plainTask("closedInDone"), done);
    closed->setIsComplete(true);
    board->insertTask(plainTask("unplaced"));
    board->filterManager().toggleFlaggedFilter();  // no filter applies here

    // a1 is completed but listed, because it stands in an active column; closedInDone is left out.
    // Cards of the queue and active columns come first, then open tasks from elsewhere, placed or
    // not.
    EXPECT_EQ(ids(board->getAllTasks()), (QStringList{"q1", "q2", "a1", "openInDone", "unplaced"}));
}

TEST_F(TaskQueriesTest, AllTasksWithoutColumnsListsEveryOpenTask) {
    auto open = plainTask("open");
    auto closed = plainTask("closed");
    closed->setIsComplete(true);
    board->insertTask(open);
    board->insertTask(closed);
    // With no columns left, no active or queue column can keep a completed task in the list, so
    // completion alone decides.
    board->columnManager().setColumns({});
    EXPECT_EQ(ids(board->getAllTasks()), QStringList{"open"});
}
