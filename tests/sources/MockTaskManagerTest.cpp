/*
 * Runs MockTaskManager on a fake clock, so its pauses pass without real waiting. An operation
 * returns its future at once and takes effect when the test has advanced the clock by the length
 * of its pause. The tests therefore start operations, advance, and only then read results or the
 * source's public task list.
 */
#include "core/sources/MockTaskManager.h"
#include "support/FakeClock.h"
#include "sources/SourceTestSupport.h"

namespace {

std::shared_ptr<BaseWorkItem> task(const QString& id, const QString& name) {
    return std::make_shared<BaseWorkItem>(id, name, std::nullopt, std::nullopt, std::nullopt,
                                          QDateTime(QDate(2024, 12, 1), QTime(8, 0), Qt::UTC), std::nullopt, false,
                                          ProjectPtr(), TagPtr(), false, false, std::nullopt, std::nullopt,
                                          std::nullopt, QStringList(), std::nullopt);
}

class MockSourceTest : public ::testing::Test {
protected:
    // Installed before a test body builds its source, so the pauses started there run on this
    // clock.
    void SetUp() override { m_clock.install(); }
    FakeClock m_clock;
};

}  // namespace

TEST_F(MockSourceTest, OperationsWaitTheirPause) {
    MockTaskManager source({task(QStringLiteral("task-1"), QStringLiteral("One"))});
    struct Case {
        const char* operation;
        qint64 pause;
        // A function rather than a future, so that an operation starts when its row is reached.
        // Started together, they would share the advances meant for earlier rows. Converting to
        // QFuture<void> drops the result type and lets differing operations share one table.
        std::function<QFuture<void>()> start;
    };
    const Case cases[] = {
        {"fetchTasks", 500, [&] { return QFuture<void>(source.fetchTasks()); }},
        {"fetchCompletedTasks", 300, [&] { return QFuture<void>(source.fetchCompletedTasks(7)); }},
        {"fetchDueSoonSettings", 200, [&] { return source.fetchDueSoonSettings(); }},
        {"setTaskName", 300, [&] { return QFuture<void>(source.setTaskName(QStringLiteral("task-1"), QStringLiteral("x"))); }},
        {"flagTask", 300, [&] { return QFuture<void>(source.flagTask(QStringLiteral("task-1"), true)); }},
        {"markTaskComplete", 300, [&] { return QFuture<void>(source.markTaskComplete(QStringLiteral("task-1"))); }},
        {"markTaskIncomplete", 300, [&] { return QFuture<void>(source.markTaskIncomplete(QStringLiteral("task-1"))); }},
        {"createTask", 500, [&] { return QFuture<void>(source.createTask(QStringLiteral("n"), {}, {}, {}, {}, {})); }},
    };
    for (const Case& c : cases) {
        QFuture<void> future = c.start();
        // Stops a millisecond short, then goes the rest of the way: a pause of 500 must be open at
        // 499 and over at 500. Both shorter and longer pauses fail.
        m_clock.advance(c.pause - 1);
        EXPECT_FALSE(future.isFinished()) << c.operation;
        m_clock.advance(1);
        EXPECT_TRUE(future.isFinished()) << c.operation;
    }
    // The defaults answer at once.
    EXPECT_TRUE(source.fetchAvailableProjects().isFinished());
    EXPECT_TRUE(source.fetchAvailableTags().result().isEmpty());

    MockTaskManager empty;
    QFuture<WorkItemList> none = empty.fetchTasks();
    m_clock.advance(500);
    // Has to be an assertion that ends the test: result() on an unfinished future would block,
    // with nobody left to advance the clock.
    ASSERT_TRUE(none.isFinished());
    EXPECT_TRUE(none.result().isEmpty());
}

TEST_F(MockSourceTest, CancellingDuringThePauseChangesNothing) {
    MockTaskManager source({task(QStringLiteral("task-1"), QStringLiteral("One"))});
    QFuture<bool> rename = source.setTaskName(QStringLiteral("task-1"), QStringLiteral("Changed"));
    QFuture<QString> create = source.createTask(QStringLiteral("New"), {}, {}, {}, {}, {});
    rename.cancel();
    create.cancel();
    // Longer than both pauses, 300 for the rename and 500 for the creation, so either change would
    // have shown by now had the cancelling not stopped it.
    m_clock.advance(1000);
    EXPECT_TRUE(rename.isCanceled());
    EXPECT_TRUE(create.isCanceled());
    EXPECT_EQ(source.tasks.size(), 1);
    EXPECT_EQ(source.tasks[0]->name(), QStringLiteral("One"));
}

TEST_F(MockSourceTest, ChangesReachTheFirstTaskWithTheId) {
    MockTaskManager source({task(QStringLiteral("task-1"), QStringLiteral("First")),
                            task(QStringLiteral("task-1"), QStringLiteral("Second"))});
    QFuture<bool> renamed = source.setTaskName(QStringLiteral("task-1"), QStringLiteral("Renamed"));
    QFuture<bool> flagged = source.flagTask(QStringLiteral("task-1"), true);
    // An unknown id is answered with false, not with a failed future, so result() can be read
    // without an exception.
    QFuture<bool> missing = source.flagTask(QStringLiteral("task-9"), true);
    // The three operations started at the same moment, so their pauses overlap and a single
    // advance ends them.
    m_clock.advance(300);
    EXPECT_TRUE(renamed.result());
    EXPECT_TRUE(flagged.result());
    EXPECT_FALSE(missing.result());
    EXPECT_EQ(source.tasks[0]->name(), QStringLiteral("Renamed"));
    EXPECT_TRUE(source.tasks[0]->isFlagged());
    EXPECT_EQ(source.tasks[1]->name(), QStringLiteral("Second"));
    // The clock has moved 300 ms since the call, so this holds only if the change is stamped at
    // the end of the pause and not at its start.
    EXPECT_EQ(source.tasks[0]->modificationDate(), m_clock.now());

    QFuture<bool> complete = source.markTaskComplete(QStringLiteral("task-1"));
    m_clock.advance(300);
    EXPECT_TRUE(source.tasks[0]->isComplete());
    EXPECT_EQ(source.tasks[0]->completionDate(), m_clock.now());
    QFuture<bool> reopen = source.markTaskIncomplete(QStringLiteral("task-1"));
    m_clock.advance(300);
    EXPECT_TRUE(complete.result() && reopen.result());
    EXPECT_FALSE(source.tasks[0]->isComplete());
    // Reopening also removes the completion date, so no date is left on an open task.
    EXPECT_FALSE(source.tasks[0]->completionDate());
}

TEST_F(MockSourceTest, CreationRules) {
    MockTaskManager source;
    struct Case {
        // An absent project and an empty name both give a task without one. Otherwise the id is
        // the name in lower case with hyphens for spaces: "My Big Project" becomes
        // "proj-my-big-project".
        std::optional<QString> project;
        // The first one becomes the task's tag and the others are not kept. Its id is in lower
        // case but, unlike a project's, keeps its spaces: "Two Words" gives "tag-two words".
        QStringList tags;
        QString projectId;  // empty: no project
        QString tagId;      // empty: no tag
        QString tagName;
        // Set by "urgent" or "important" at any place in the list, so "important" behind "home"
        // counts. Case matters: "Urgent" does not flag.
        bool flagged;
    };
    const Case cases[] = {
        {QStringLiteral("My Big Project"), {}, QStringLiteral("proj-my-big-project"), {}, {}, false},
        {QString(), {}, {}, {}, {}, false},
        {std::nullopt, {QStringLiteral("urgent"), QStringLiteral("home")}, {}, QStringLiteral("tag-urgent"), QStringLiteral("urgent"), true},
        {std::nullopt, {QStringLiteral("Urgent")}, {}, QStringLiteral("tag-urgent"), QStringLiteral("Urgent"), false},
        {std::nullopt, {QStringLiteral("home"), QStringLiteral("important")}, {}, QStringLiteral("tag-home"), QStringLiteral("home"), true},
        {std::nullopt, {QStringLiteral("Two Words")}, {}, QStringLiteral("tag-two words"), QStringLiteral("Two Words"), false},
    };
    QStringList ids;
    for (const Case& c : cases) {
        QFuture<QString> created = source.createTask(QStringLiteral("Same name"), QStringLiteral("note"), {}, {}, c.project, c.tags);
        m_clock.advance(500);
        const QString id = created.result();
        ids.append(id);
        EXPECT_EQ(id.size(), 13);
        EXPECT_TRUE(source.canHandle(id));
        // New tasks are appended, so the last one belongs to this row although earlier rows left
        // theirs in the source.
        const auto& made = source.tasks.last();
        EXPECT_EQ(made->id(), id);
        EXPECT_EQ(made->project() ? made->project()->id() : QString(), c.projectId);
        EXPECT_EQ(made->tag() ? made->tag()->id() : QString(), c.tagId);
        EXPECT_EQ(made->tag() ? made->tag()->name() : QString(), c.tagName);
        EXPECT_EQ(made->isFlagged(), c.flagged);
        EXPECT_TRUE(made->hashtags().isEmpty());
        EXPECT_EQ(made->note(), QStringLiteral("note"));
    }
    // The rows share one name, so ids derived from the name alone would collide in the set and
    // make it smaller than the list.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());

    EXPECT_TRUE(source.canHandle(QStringLiteral("task-1")));
    EXPECT_FALSE(source.canHandle(QStringLiteral("reminder_1")));
    EXPECT_FALSE(source.canHandle(QStringLiteral("plaintext-1")));
    EXPECT_EQ(source.taskManagerName(), QStringLiteral("Mock Task Manager"));
    EXPECT_TRUE(source.checkPermissions());
}

TEST_F(MockSourceTest, CompletedTasksFollowTheirPattern) {
    MockTaskManager source;
    // A look-back of 0 or less acts like 1: the completions fall on the current moment.
    for (int lookback : {1, 0, -5}) {
        QFuture<WorkItemList> future = source.fetchCompletedTasks(lookback);
        m_clock.advance(300);
        const WorkItemList made = future.result();
        ASSERT_EQ(made.size(), 15) << lookback;
        for (int i = 1; i <= 15; ++i) {
            const WorkItemPtr& t = made[i - 1];
            EXPECT_EQ(t->id(), QStringLiteral("completed-task-%1").arg(i));
            EXPECT_EQ(t->name(), QStringLiteral("Completed Task %1").arg(i));
            EXPECT_TRUE(t->isComplete());
            EXPECT_EQ(t->completionDate(), m_clock.now());
            EXPECT_EQ(t->modificationDate(), m_clock.now());
            // The day is subtracted in local time, so the local hour is kept across a change to or
            // from daylight saving, where 24 hours would miss it.
            EXPECT_EQ(t->creationDate(), m_clock.now().toLocalTime().addDays(-1).toUTC());
            // Of the 15, numbers 3, 6, 9, 12 and 15 have a project and the even ones a tag, so 6
            // and 12 have both and 1 has neither.
            EXPECT_EQ(bool(t->project()), i % 3 == 0);
            EXPECT_EQ(bool(t->tag()), i % 2 == 0);
        }
    }
    // Completed tasks are made for the answer and do not enter the source's own list.
    EXPECT_TRUE(source.tasks.isEmpty());

    // A longer look-back spreads completions over that many days.
    QFuture<WorkItemList> week = source.fetchCompletedTasks(7);
    m_clock.advance(300);
    for (const WorkItemPtr& t : week.result()) {
        EXPECT_LE(*t->completionDate(), m_clock.now());
        // Seven days include today, so the oldest completion lies 6 days back, not 7.
        EXPECT_GE(*t->completionDate(), m_clock.now().toLocalTime().addDays(-6).toUTC());
    }
}
