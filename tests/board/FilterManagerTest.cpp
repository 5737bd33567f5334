/*
 * Checks the filter state of a FilterManager, the notifications it posts, the tasks it lets
 * through and the tag list it offers. The first tests drive one manager through toggles and
 * clears, and compare its fields, log and posts after each. The visibility table then runs a fixed
 * set of tasks past a new manager per case, together with the stored setting that hides completed
 * tasks. The tag list is tested first by direct calls and finally through a board, where placing
 * tasks refreshes it while the user's selection stays.
 */
#include "TaskOperationsTestSupport.h"

#include "core/board/FilterManager.h"
#include "core/services/NotificationNames.h"

#include <functional>

namespace {
// Key of the stored setting that the visibility check consults. It lives in the shared user
// defaults and not in a FilterManager, so it outlasts the managers that the tests create.
const QString excludeDone = QStringLiteral("excludeDoneTasksFromFilter");
}

class FilterManagerTest : public BoardTest {
protected:
    void TearDown() override {
        // A value left behind would hide completed tasks in whichever test runs next, so the key
        // is removed even for tests that never set it.
        UserDefaults::standard().removeObject(excludeDone);
        BoardTest::TearDown();
    }

    // The four invariants that every toggle and clear restores.
    void expectInvariants() const {
        EXPECT_EQ(filters.isPriorityFilterActive(), !filters.selectedPriorities().isEmpty());
        EXPECT_EQ(filters.isSourceFilterActive(), !filters.selectedSourceIDs().isEmpty());
        // The overall flag is derived from the four kinds of filter. The tag sidebar has no part
        // in it, as showing the sidebar hides no task.
        EXPECT_EQ(filters.isFilterActive(), !filters.selectedTagIDs().isEmpty() || filters.isFlaggedFilterActive() ||
                                                filters.isPriorityFilterActive() || filters.isSourceFilterActive());
    }

    // Each call creates its own Tag object, so tasks that share a tag here share only its id, and
    // counting or matching has to go by that id.
    static std::shared_ptr<PlainTextWorkItem> tagged(const QString& id, const QString& tagId, const QString& tagName) {
        auto task = plainTask(id);
        task->setTag(std::make_shared<Tag>(tagId, tagName));
        return task;
    }

    FilterManager filters;
};

// The steps share one manager and build on each other, so their order matters. "tag off" expects
// "Remaining: 1" because t2 is still selected from the step before. A clear posts and logs even
// when there was nothing to clear.
TEST_F(FilterManagerTest, EachToggleAndClearKeepsTheInvariantsAndPostsOnce) {
    struct Step {
        const char* name;
        std::function<void(FilterManager&)> run;
        QString posted;
        const char* logLine;
    };
    const QString tagUpdated = NotificationNames::tagFilterUpdated;
    const QString priorityUpdated = NotificationNames::eisenhowerPriorityUpdated;
    const QList<Step> steps{
        {"tag on", [](FilterManager& f) { f.toggleTagFilter("t1"); }, tagUpdated, "Added tag t1 to filter. Total: 1"},
        {"second tag", [](FilterManager& f) { f.toggleTagFilter("t2"); }, tagUpdated, "Added tag t2 to filter. Total: 2"},
        {"tag off", [](FilterManager& f) { f.toggleTagFilter("t1"); }, tagUpdated,
         "Removed tag t1 from filter. Remaining: 1"},
        {"clear tags", [](FilterManager& f) { f.clearTagFilters(); }, tagUpdated, "Cleared all tag filters"},
        {"clear empty tags", [](FilterManager& f) { f.clearTagFilters(); }, tagUpdated, "Cleared all tag filters"},
        // Tag ids are user text; the count must not land inside them.
        {"tag id with a percent sign", [](FilterManager& f) { f.toggleTagFilter("tag-50%1"); }, tagUpdated,
         "Added tag tag-50%1 to filter. Total: 1"},
        {"and off again", [](FilterManager& f) { f.toggleTagFilter("tag-50%1"); }, tagUpdated,
         "Removed tag tag-50%1 from filter. Remaining: 0"},
        {"flagged on", [](FilterManager& f) { f.toggleFlaggedFilter(); }, tagUpdated, "Flagged filter set to: true"},
        {"flagged cleared", [](FilterManager& f) { f.clearFlaggedFilter(); }, tagUpdated, "Cleared flagged filter"},
        {"priority on", [](FilterManager& f) { f.togglePriorityFilter(EisenhowerPriority::doNow); }, priorityUpdated,
         "Added priority doNow to filter. Total: 1"},
        {"priority off", [](FilterManager& f) { f.togglePriorityFilter(EisenhowerPriority::doNow); },
         priorityUpdated, "Removed priority doNow from filter. Remaining: 0"},
        {"clear priorities", [](FilterManager& f) { f.clearPriorityFilters(); }, priorityUpdated,
         "Cleared all priority filters"},
        {"source on", [](FilterManager& f) { f.toggleSourceFilter("reminders"); }, tagUpdated,
         "Added source reminders to filter. Total: 1"},
        {"source off", [](FilterManager& f) { f.toggleSourceFilter("reminders"); }, tagUpdated,
         "Removed source reminders from filter. Remaining: 0"},
        {"clear sources", [](FilterManager& f) { f.clearSourceFilters(); }, tagUpdated, "Cleared all source filters"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The recorder listens for both names, so a step that posts the wrong one, or posts twice,
        // fails the comparison of names below.
        NotificationRecorder recorder({tagUpdated, priorityUpdated});
        m_log->clear();
        // The fields are final by the time the notification arrives.
        bool consistentWhenPosted = false;
        // The observer compares the flag with the selections at the moment of delivery, which
        // catches a post sent before the fields are updated. The result starts as false, so a post
        // that never arrives fails as well.
        const auto token = NotificationCenter::defaultCenter().addObserver(step.posted, [&](const Notification&) {
            consistentWhenPosted = filters.isFilterActive() == (!filters.selectedTagIDs().isEmpty() ||
                                                                filters.isFlaggedFilterActive() ||
                                                                !filters.selectedPriorities().isEmpty() ||
                                                                !filters.selectedSourceIDs().isEmpty());
        });
        step.run(filters);
        // The observer refers to a local variable of this pass and must be gone before the pass
        // ends.
        NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_EQ(recorder.names(), QStringList{step.posted});
        EXPECT_TRUE(recorder.posts.first().object.isNull());
        EXPECT_TRUE(consistentWhenPosted);
        EXPECT_TRUE(m_log->contains(step.logLine));
        expectInvariants();
    }
    // Each selection made in the steps was toggled off or cleared again, so nothing may be left
    // active.
    EXPECT_FALSE(filters.isFilterActive());
}

TEST_F(FilterManagerTest, SidebarTogglePostsTagFilterUpdatedAndLeavesTheFilterState) {
    filters.toggleFlaggedFilter();
    // Created after the flagged toggle so that its post is not counted. The flagged filter stays
    // on throughout, which shows that the sidebar toggles leave an active filter as it is.
    NotificationRecorder recorder({NotificationNames::tagFilterUpdated, NotificationNames::eisenhowerPriorityUpdated});
    filters.toggleTagSidebar();
    EXPECT_TRUE(filters.isTagSidebarVisible());
    EXPECT_TRUE(filters.isFilterActive());
    EXPECT_TRUE(m_log->contains("Tag sidebar visibility set to: true"));
    filters.toggleTagSidebar();
    EXPECT_FALSE(filters.isTagSidebarVisible());
    EXPECT_EQ(recorder.names(), (QStringList{"TagFilterUpdated", "TagFilterUpdated"}));
}

TEST_F(FilterManagerTest, VisibilityTable) {
    auto work = tagged("work", "tag-work", "Work");
    auto home = tagged("home", "tag-home", "Home");
    auto plain = plainTask("plain");
    auto nameless = tagged("nameless", "tag-x", "");  // an id without a name counts as untagged
    auto flaggedWork = tagged("flaggedWork", "tag-work", "Work");
    flaggedWork->setIsFlagged(true);
    auto doneTask = plainTask("done");
    doneTask->setIsComplete(true);
    auto urgent = plainTask("urgent");
    urgent->setEisenhowerPriority(EisenhowerPriority::doNow);
    // This task has the unsorted priority set explicitly, while most others never had one set. The
    // unsorted filter must match both.
    auto unsortedExplicit = plainTask("unsortedExplicit");
    unsortedExplicit->setEisenhowerPriority(EisenhowerPriority::unsorted);
    auto reminder = reminderTask("reminder_1");
    auto omni = omniTask("omni1");
    auto base = baseTask("plaintext-base");  // a generic task, whatever its id says
    // Visible ids are collected in this order, so the expected lists below have to follow it too.
    const QList<WorkItemPtr> all{work, home, plain, nameless, flaggedWork, doneTask,
                                 urgent, unsortedExplicit, reminder, omni, base};

    struct Case {
        const char* name;
        std::function<void(FilterManager&)> setup;
        bool excludeDoneTasks;
        QStringList visible;
    };
    // Choices of one kind widen the result, while different kinds narrow it. Tags "work" and
    // "home" together show the tasks of both, but a tag together with the flagged filter shows
    // only tasks that meet both conditions.
    const QList<Case> cases{
        {"no filter", [](FilterManager&) {}, false,
         {"work", "home", "plain", "nameless", "flaggedWork", "done", "urgent", "unsortedExplicit", "reminder_1",
          "omni1", "plaintext-base"}},
        {"no filter, done excluded first", [](FilterManager&) {}, true,
         {"work", "home", "plain", "nameless", "flaggedWork", "urgent", "unsortedExplicit", "reminder_1", "omni1",
          "plaintext-base"}},
        {"untagged only", [](FilterManager& f) { f.toggleTagFilter("untagged"); }, false,
         {"plain", "nameless", "done", "urgent", "unsortedExplicit", "reminder_1", "omni1", "plaintext-base"}},
        {"untagged and work widen",
         [](FilterManager& f) {
             // "untagged" is a special id in the tag selection and can be combined with real tags.
             // It lets through eight tasks and "tag-work" adds two, so of the eleven only "home"
             // stays hidden.
             f.toggleTagFilter("untagged");
             f.toggleTagFilter("tag-work");
         },
         false,
         {"work", "plain", "nameless", "flaggedWork", "done", "urgent", "unsortedExplicit", "reminder_1", "omni1",
          "plaintext-base"}},
        {"a nameless tag matches its own id", [](FilterManager& f) { f.toggleTagFilter("tag-x"); }, false, {"nameless"}},
        {"two tags", [](FilterManager& f) {
             f.toggleTagFilter("tag-work");
             f.toggleTagFilter("tag-home");
         },
         false, {"work", "home", "flaggedWork"}},
        {"flagged and a tag combine",
         [](FilterManager& f) {
             // "work" has the tag but no flag, so "flaggedWork" is the only task to pass both
             // filters.
             f.toggleFlaggedFilter();
             f.toggleTagFilter("tag-work");
         },
         false, {"flaggedWork"}},
        {"unsorted priority", [](FilterManager& f) { f.togglePriorityFilter(EisenhowerPriority::unsorted); }, false,
         {"work", "home", "plain", "nameless", "flaggedWork", "done", "unsortedExplicit", "reminder_1", "omni1",
          "plaintext-base"}},
        {"priority with done excluded", [](FilterManager& f) { f.togglePriorityFilter(EisenhowerPriority::doNow); },
         true, {"urgent"}},
        {"plain-text source", [](FilterManager& f) { f.toggleSourceFilter("plaintext"); }, false,
         {"work", "home", "plain", "nameless", "flaggedWork", "done", "urgent", "unsortedExplicit"}},
        {"generic and omnifocus sources",
         [](FilterManager& f) {
             // Two sources add up just as two tags do. The source follows from the kind of task:
             // the base task counts as generic, which is also why the plain-text case above leaves
             // it out.
             f.toggleSourceFilter("generic");
             f.toggleSourceFilter("omnifocus");
         },
         false, {"omni1", "plaintext-base"}},
        {"reminders source and untagged",
         [](FilterManager& f) {
             f.toggleSourceFilter("reminders");
             f.toggleTagFilter("untagged");
         },
         false, {"reminder_1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager per case keeps the selections of one case out of the next.
        FilterManager manager;
        c.setup(manager);
        // Set after the manager exists, so the setting has to be read when visibility is asked for
        // and not once at construction. Every case writes it, which also overwrites the value of
        // the case before.
        UserDefaults::standard().setBool(excludeDone, c.excludeDoneTasks);
        QStringList visible;
        for (const WorkItemPtr& task : all)
            if (manager.isTaskVisibleWithFilters(*task)) visible.append(task->id());
        EXPECT_EQ(visible, c.visible);
    }
}

TEST_F(FilterManagerTest, TagListIsSortedWithoutCaseAndUntaggedComesFirst) {
    auto second = tagged("b2", "id-beta", "beta");
    // Two separate Tag objects with id "id-beta" make one entry with count 2. The untagged count
    // of 2 is made up of "u1", which has no tag, and "n", whose tag has an empty name.
    filters.updateAvailableTags({tagged("b1", "id-beta", "beta"), tagged("a", "id-Alpha", "Alpha"), plainTask("u1"),
                                 tagged("a2", "id-alpha2", "alpha2"), tagged("n", "id-n", ""), second});
    const QList<FilterManager::TagEntry> expected{
        {"untagged", "Untagged", 2}, {"id-Alpha", "Alpha", 1}, {"id-alpha2", "alpha2", 1}, {"id-beta", "beta", 2}};
    EXPECT_EQ(filters.availableTags(), expected);
    EXPECT_TRUE(m_log->contains("Adding Untagged filter option with 2 tasks"));
    EXPECT_TRUE(m_log->contains("Updated available tags: found 4 unique tags including untagged option"));

    // The first task met names a shared id; completed tasks count.
    auto done = tagged("d", "id-beta", "Beta renamed");
    done->setIsComplete(true);
    filters.updateAvailableTags({tagged("x", "id-beta", "beta"), done});
    // No untagged entry appears here, since every task has a named tag; the option is offered only
    // when there is something to count.
    EXPECT_EQ(filters.availableTags(), (QList<FilterManager::TagEntry>{{"id-beta", "beta", 2}}));
    EXPECT_TRUE(m_log->contains("including no untagged tasks"));

    // This id belongs to no task in the test. Selecting it and then updating with an empty list
    // shows that the update replaces the offered tags without pruning the selection.
    filters.toggleTagFilter("id-gone");
    filters.updateAvailableTags({});
    EXPECT_TRUE(filters.availableTags().isEmpty());
    EXPECT_EQ(filters.selectedTagIDs(), QSet<QString>{"id-gone"});  // selections survive
}

class BoardFiltersTest : public TaskOperationsTest {};

// Covers the same tag list as a board uses it: loading tasks must refresh the counts without a
// direct call to updateAvailableTags, and must not touch what is selected.
TEST_F(BoardFiltersTest, EachPlacementRefreshesTheTagListAndKeepsTheSelection) {
    auto work = plainTask("plaintext-work");
    tag(work, "tag-work", "Work");
    auto home = plainTask("plaintext-home");
    tag(home, "tag-home", "home");
    auto closed = plainTask("plaintext-closed");
    tag(closed, "tag-work", "Work");
    closed->setIsComplete(true);
    loadUserTasks({work, home, closed, plainTask("plaintext-bare")});
    FilterManager& filters = board->filterManager();
    using Tags = QList<FilterManager::TagEntry>;
    // "home" comes before "Work" only because case is ignored; a plain comparison would put the
    // capital W first. "Work" counts 2 because the completed task is included.
    EXPECT_EQ(filters.availableTags(),
              (Tags{{"untagged", "Untagged", 1}, {"tag-home", "home", 1}, {"tag-work", "Work", 2}}));

    filters.toggleTagFilter("tag-work");
    // A task added between placements shows in the counts only at the next one.
    auto later = place(plainTask("plaintext-later"), todo);
    tag(later, "tag-late", "Late");
    EXPECT_EQ(filters.availableTags().size(), 3);

    // The selected tag no longer occurs, yet stays selected and keeps filtering.
    auto homeAgain = plainTask("plaintext-home");
    tag(homeAgain, "tag-home", "home");
    loadUserTasks({homeAgain});
    // The second load replaces the earlier tasks, so the work tasks and the late one no longer
    // count, and a single tag remains.
    EXPECT_EQ(filters.availableTags(), (Tags{{"tag-home", "home", 1}}));
    EXPECT_EQ(filters.selectedTagIDs(), QSet<QString>{"tag-work"});
    EXPECT_TRUE(filters.isFilterActive());
    // The home task is on the board but lacks the selected tag, so the column looks empty. That it
    // appears once the filter is cleared proves that it was hidden and not lost.
    EXPECT_TRUE(board->tasksForColumn(todo).isEmpty());
    filters.clearTagFilters();
    EXPECT_EQ(ids(board->tasksForColumn(todo)), QStringList{"plaintext-home"});
}
