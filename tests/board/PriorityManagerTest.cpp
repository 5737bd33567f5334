/*
 * Checks that Eisenhower priorities agree in four places: the priority store, the manager's
 * in-memory assignments, the task objects and the groups counted per priority. The first fixture
 * drives a manager directly; the second goes through a board, where placing tasks also syncs
 * priorities, regroups open tasks and cleans up orphans. Stored state is read through the priority
 * service, so a stale in-memory copy cannot satisfy those checks. A notification recorder counts
 * from the moment it is created, so where a test creates it decides which posts belong to the
 * expected number.
 */
#include "TaskOperationsTestSupport.h"

#include "core/board/PriorityManager.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PriorityService.h"
#include "core/services/NotificationNames.h"

using P = EisenhowerPriority;

class PriorityManagerTest : public BoardTest {
protected:
    static QHash<QString, P> stored() { return PersistenceManager::shared().priorityService().loadAllPriorities(); }
    // Writes past any manager, so a manager that already exists has to reload before it can know
    // the value. A failed ASSERT_TRUE leaves just this helper; the calling test runs on.
    static void store(const QString& id, P priority) {
        ASSERT_TRUE(PersistenceManager::shared().priorityService().savePriority(id, priority));
    }
    std::unique_ptr<PriorityManager> makeManager() {
        return std::make_unique<PriorityManager>(PersistenceManager::shared());
    }
};

TEST_F(PriorityManagerTest, AssignAndRemoveStoreAndPost) {
    auto manager = makeManager();
    NotificationRecorder posts({NotificationNames::eisenhowerPriorityUpdated});

    manager->assignPriority("t1", P::doNow);
    manager->assignPriority("t2", P::unsorted);
    manager->assignPriority("t1", P::schedule);
    // The second assignment to t1 replaces the first instead of adding an entry, and t2 shows that
    // unsorted is stored as a value of its own, distinct from having no entry.
    EXPECT_EQ(stored(), (QHash<QString, P>{{"t1", P::schedule}, {"t2", P::unsorted}}));
    EXPECT_EQ(manager->priorityAssignments(), stored());
    EXPECT_TRUE(m_log->contains("Assigned priority schedule to task t1"));

    manager->removePriority("t1");
    manager->removePriority("never-assigned");
    EXPECT_EQ(stored(), (QHash<QString, P>{{"t2", P::unsorted}}));
    EXPECT_TRUE(m_log->contains("Removed priority assignment from task never-assigned"));
    // Three assignments and two removals: removePriority posts even for an id that had no
    // assignment, unlike handleTaskCompletion, which stays silent for one.
    EXPECT_EQ(posts.posts.size(), 5);

    // A new manager starts from the store.
    EXPECT_EQ(makeManager()->priorityAssignments(), stored());
}

TEST_F(PriorityManagerTest, SyncReloadsTheStoreAndGivesEveryTaskAPriority) {
    auto manager = makeManager();
    manager->assignPriority("a", P::delegate);
    store("b", P::eliminate);  // written by another board
    auto a = plainTask("a"), b = plainTask("b"), c = plainTask("c");
    c->setEisenhowerPriority(P::doNow);  // not stored: the store wins

    // The sync works in both directions: the manager's map takes in b from the store, and each
    // task then receives its stored value. With nothing stored for c, its doNow is overwritten
    // with unsorted, so no task leaves without a priority.
    manager->syncPriorities({a, b, c});
    EXPECT_EQ(a->eisenhowerPriority(), P::delegate);
    EXPECT_EQ(b->eisenhowerPriority(), P::eliminate);
    EXPECT_EQ(c->eisenhowerPriority(), P::unsorted);
    EXPECT_EQ(manager->priorityAssignments().value("b"), P::eliminate);
    EXPECT_TRUE(m_log->contains("Synced priorities for 3 tasks"));
}

TEST_F(PriorityManagerTest, CategorisationGroupsOpenTasksAndDropsCompletedOnes) {
    auto manager = makeManager();
    // Before the first categorisation the map has no keys at all; afterwards each of the five
    // priorities has one, even when there are no tasks.
    EXPECT_TRUE(manager->tasksByPriority().isEmpty());

    manager->updateTaskCategorization({});
    EXPECT_EQ(manager->tasksByPriority().size(), 5);
    // QHash and QMap return an empty list for a missing key too, so this loop cannot show that the
    // keys exist; the size check before it does that.
    for (P p : allCases<P>()) EXPECT_TRUE(manager->tasksByPriority().value(p).isEmpty());

    auto now = plainTask("now"), none = plainTask("none"), finished = plainTask("finished");
    now->setEisenhowerPriority(P::doNow);
    finished->setIsComplete(true);
    finished->setEisenhowerPriority(P::doNow);
    // Assigned before the recorder is created, so the single post expected below comes from
    // dropping the completed task.
    manager->assignPriority("finished", P::doNow);
    NotificationRecorder posts({NotificationNames::eisenhowerPriorityUpdated});

    manager->updateTaskCategorization({now, finished, none});
    EXPECT_EQ(manager->tasksByPriority().value(P::doNow), QList<WorkItemPtr>{now});
    // A task whose priority was never set is grouped as unsorted.
    EXPECT_EQ(manager->tasksByPriority().value(P::unsorted), QList<WorkItemPtr>{none});
    EXPECT_FALSE(stored().contains("finished"));
    EXPECT_EQ(posts.posts.size(), 1);
    EXPECT_TRUE(m_log->contains("Removing completed task from priority assignments: finished"));
}

TEST_F(PriorityManagerTest, CompletionDropsAnyAssignment) {
    auto manager = makeManager();
    // Even an explicit unsorted is dropped when completion is handled directly, whereas the
    // board's categorisation further down keeps one.
    manager->assignPriority("x", P::unsorted);
    manager->handleTaskCompletion("x");
    EXPECT_FALSE(stored().contains("x"));
    EXPECT_TRUE(m_log->contains("Handling completion for task x - removing priority assignment"));

    NotificationRecorder posts({NotificationNames::eisenhowerPriorityUpdated});
    manager->handleTaskCompletion("y");
    EXPECT_TRUE(m_log->contains("No priority assignment found for completed task y"));
    EXPECT_TRUE(posts.posts.isEmpty());
}

TEST_F(PriorityManagerTest, OrphanCleanUpRemovesOnlyWhatItMay) {
    auto manager = makeManager();
    manager->assignPriority("kept", P::doNow);
    manager->assignPriority("plaintext-gone", P::schedule);
    manager->assignPriority("reminder_notLoaded", P::delegate);
    NotificationRecorder posts({NotificationNames::eisenhowerPriorityUpdated});

    // A run without tasks cannot tell vanished tasks from unloaded ones.
    manager->cleanupOrphanedAssignments({});
    EXPECT_EQ(stored().size(), 3);

    // Only the sources that loaded lose the assignments of absent tasks.
    manager->cleanupOrphanedAssignments({"kept"}, [](const QString& id) { return id.startsWith("plaintext-"); });
    // Two ids are absent from the given tasks. The predicate accepts "plaintext-gone", which goes,
    // and rejects "reminder_notLoaded", which stays because its source may simply not have loaded.
    EXPECT_EQ(stored(), (QHash<QString, P>{{"kept", P::doNow}, {"reminder_notLoaded", P::delegate}}));
    EXPECT_EQ(manager->priorityAssignments(), stored());
    EXPECT_TRUE(m_log->contains("Found 1 orphaned priority assignments: [\"plaintext-gone\"]"));
    EXPECT_TRUE(m_log->contains("Cleaned up 1 orphaned priority assignments"));
    // The run without tasks posted nothing; the one post belongs to the run that removed an
    // assignment.
    EXPECT_EQ(posts.posts.size(), 1);

    // No predicate is passed here, yet nothing is removed, since both remaining ids are among the
    // tasks. Finding no orphan also means no post, so the count stays at 1.
    manager->cleanupOrphanedAssignments({"kept", "reminder_notLoaded"});
    EXPECT_TRUE(m_log->contains("No orphaned priority assignments found"));
    EXPECT_EQ(posts.posts.size(), 1);

}

TEST_F(PriorityManagerTest, DragDropFailureRevertsAndReportsTitles) {
    // An absent origin and an explicit unsorted share the title "Unsorted" but revert differently:
    // nullopt must leave no entry in the store, while unsorted must be stored again.
    struct Case {
        const char* name;
        std::optional<P> from;
        P to;
        std::optional<P> storedAfter;
        QString fromTitle, toTitle;
    };
    const QList<Case> cases{
        {"absent", std::nullopt, P::doNow, std::nullopt, "Unsorted", "Do Now"},
        {"unsorted", P::unsorted, P::eliminate, P::unsorted, "Unsorted", "Eliminate"},
        {"schedule", P::schedule, P::delegate, P::schedule, "Schedule", "Delegate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store and one task id. Each starts by assigning its own target,
        // which overwrites what the case before left behind.
        auto manager = makeManager();
        manager->assignPriority("t", c.to);  // what the failed drop stored
        NotificationRecorder posts({NotificationNames::eisenhowerPriorityUpdated,
                                    NotificationNames::priorityAssignmentFailed});
        manager->handleDragDropFailure("t", c.from, c.to, "It broke");
        // The contains check is needed because value() returns a default priority for a missing
        // key, which would hide the difference between absent and stored.
        EXPECT_EQ(stored().contains("t") ? std::optional<P>(stored().value("t")) : std::nullopt, c.storedAfter);
        // The revert is announced before the failure, so a listener told of the failure can
        // already read the restored priority. This is an ASSERT because at(1) below needs both
        // posts.
        ASSERT_EQ(posts.names(), (QStringList{"EisenhowerPriorityUpdated", "PriorityAssignmentFailed"}));
        const QVariantMap info = posts.posts.at(1).userInfo;
        EXPECT_EQ(info.value("taskId").toString(), "t");
        EXPECT_EQ(info.value("error").toString(), "It broke");
        EXPECT_EQ(info.value("fromPriority").toString(), c.fromTitle);
        EXPECT_EQ(info.value("toPriority").toString(), c.toTitle);
        EXPECT_TRUE(m_log->contains("Drag/drop operation failed for task t: It broke"));
    }
}

class BoardPriorityTest : public TaskOperationsTest {
protected:
    // Inside this fixture an unqualified stored finds this function, so looking up a task's stored
    // row has to be written PlacementTest::stored(id).
    static QHash<QString, P> stored() { return PersistenceManager::shared().priorityService().loadAllPriorities(); }
};

TEST_F(BoardPriorityTest, AssignAndRemoveChangeTaskStoreAndGroupsAtOnce) {
    auto a = place(plainTask("a"), todo);
    auto b = place(plainTask("b"), todo);
    NotificationRecorder posts({NotificationNames::eisenhowerPriorityUpdated});

    board->assignEisenhowerPriority("a", P::doNow);
    EXPECT_EQ(a->eisenhowerPriority(), P::doNow);
    EXPECT_EQ(stored().value("a"), P::doNow);
    EXPECT_EQ(board->getTaskCount(P::doNow), 1);
    // This is b, which has no priority of its own: counting it as unsorted does not write to the
    // task, as the last check of this test confirms.
    EXPECT_EQ(board->getTaskCount(P::unsorted), 1);
    EXPECT_TRUE(m_log->contains("Assigned Eisenhower priority doNow to task a"));

    board->removeEisenhowerPriority("a");
    EXPECT_EQ(a->eisenhowerPriority(), P::unsorted);  // unsorted, not absent
    EXPECT_FALSE(stored().contains("a"));
    EXPECT_EQ(board->getTaskCount(P::doNow), 0);
    EXPECT_EQ(board->getTaskCount(P::unsorted), 2);

    // An id the board does not hold is still stored and posted.
    board->assignEisenhowerPriority("elsewhere", P::schedule);
    EXPECT_EQ(stored().value("elsewhere"), P::schedule);
    // One post each for assigning a, removing a and assigning the id that is not on the board.
    EXPECT_EQ(posts.posts.size(), 3);
    EXPECT_EQ(b->eisenhowerPriority(), std::nullopt);
}

TEST_F(BoardPriorityTest, CategorisationRemovesStalePrioritiesOfCompletedTasks) {
    auto open = place(plainTask("open"), todo);
    auto finished = place(plainTask("finished"), done);
    auto parked = place(plainTask("parked"), done);
    finished->setIsComplete(true);
    parked->setIsComplete(true);
    board->priorityManager().assignPriority("finished", P::eliminate);
    board->priorityManager().assignPriority("parked", P::unsorted);
    // Created after both assignments, so the one post expected below is for removing the stale
    // entry of "finished"; keeping "parked" causes none.
    NotificationRecorder posts({NotificationNames::eisenhowerPriorityUpdated});

    board->updateEisenhowerTaskCategorization();
    EXPECT_FALSE(stored().contains("finished"));
    EXPECT_TRUE(stored().contains("parked"));  // an explicit unsorted stays
    EXPECT_EQ(posts.posts.size(), 1);
    // The one counted is "open". "parked" keeps its stored unsorted but, being completed, is in no
    // group.
    EXPECT_EQ(board->getTaskCount(P::unsorted), 1);
    EXPECT_TRUE(m_log->contains("Removing completed task from Eisenhower priorities: finished"));
}

TEST_F(BoardPriorityTest, PlacementsSyncGroupAndCleanUpButAnEmptyRunRemovesNothing) {
    board->priorityManager().assignPriority("a", P::schedule);
    board->priorityManager().assignPriority("elsewhere", P::doNow);
    auto a = plainTask("a");
    auto closed = plainTask("closed");
    closed->setIsComplete(true);
    // Both assignments were stored before any task arrived. The load brings a, which takes up its
    // schedule, but not "elsewhere", which therefore counts as an orphan.
    loadUserTasks({a, closed});
    EXPECT_EQ(a->eisenhowerPriority(), P::schedule);  // written in by the placement
    EXPECT_EQ(board->getTaskCount(P::schedule), 1);
    EXPECT_EQ(board->getTaskCount(P::unsorted), 0);  // the completed task is in no group
    EXPECT_FALSE(stored().contains("elsewhere"));    // an orphan of a real run goes

    board->priorityManager().assignPriority("elsewhere", P::doNow);
    loadUserTasks({});  // a reload that brought nothing knows nothing of what is stored
    EXPECT_EQ(stored().value("elsewhere"), P::doNow);
    EXPECT_EQ(stored().value("a"), P::schedule);

    // A board that was never given the user's tasks removes nothing either.
    auto settingsBoard = makeBoard();
    settingsBoard->priorityManager().cleanupOrphanedAssignments({});
    // The two are "a" and "elsewhere". Both boards work on the same store, so a careless clean-up
    // by the second would delete the first one's priorities.
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(BoardPriorityTest, APriorityChangeReplacesTheTasksOnALaterTurn) {
    auto other = makeBoard();
    const int before = m_clock->pendingCount();
    board.reset();  // only the other board hears the posts
    NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
    EXPECT_EQ(m_clock->pendingCount(), before);  // no task: nothing scheduled
    EXPECT_TRUE(m_log->contains("Received priority filter change notification - refreshing task organization"));

    other->updateTasks({plainTask("a")});
    settle(*other);
    // Taken after settling, so that whatever the load itself left pending is not counted as
    // scheduled by the post.
    const int loaded = m_clock->pendingCount();
    NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
    // The post adds one pending turn and starts nothing yet, so the handler returns before any
    // placement begins.
    EXPECT_EQ(m_clock->pendingCount(), loaded + 1);
    EXPECT_FALSE(other->isOrganizing());
    // The placement takes the tasks as they are when it runs.
    other->insertTask(plainTask("b"));
    // Running the turn only starts the placement, which is still under way until settle. Since b
    // was inserted after the post, finding it placed shows that the task list was not captured
    // when the turn was scheduled.
    m_clock->runDue();
    EXPECT_TRUE(other->isOrganizing());
    settle(*other);
    EXPECT_TRUE(other->taskPosition("a").has_value());
    EXPECT_TRUE(other->taskPosition("b").has_value());
    EXPECT_EQ(other->task("b")->eisenhowerPriority(), P::unsorted);

    // A board gone before its turn places nothing.
    NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated);
    other.reset();
    // Nothing is checked afterwards: the point is that the turn, still pending when its board was
    // destroyed, runs without using that board.
    m_clock->runDue();
}

TEST_F(BoardPriorityTest, APriorityChangeAfterAPartialLoadSparesTheSourceThatFailed) {
    ScriptedTaskSource reminders(QStringLiteral("Reminders"), QStringLiteral("reminder_"));
    // Gives the failing source a place, a block and a priority to lose. Each is kept separately
    // from the card, which is not on the board during the first load.
    storeRows({row("reminder_1", doing, 0, defaultLane)});
    PersistenceManager::shared().blockService().setTaskBlocked("reminder_1", true, QString("why"));
    PersistenceManager::shared().priorityService().savePriority("reminder_1", P::delegate);

    // Reminders fails at the first load: none of its cards are on the board.
    board->updateTasks({plainTask("plaintext-a")}, {&reminders});
    settle(*board);
    ASSERT_EQ(stored().value("reminder_1"), P::delegate);

    // The re-placement that a priority change sets off must not take the
    // absent Reminders tasks for vanished ones.
    board->assignEisenhowerPriority("plaintext-a", P::doNow);
    // The assignment posts a priority change, and the re-placement it schedules waits for this
    // turn. That run is not told again which source failed, so the board has to remember it from
    // the load.
    m_clock->runDue();
    settle(*board);
    EXPECT_EQ(stored().value("plaintext-a"), P::doNow);
    EXPECT_EQ(stored().value("reminder_1"), P::delegate);
    const auto reminderRow = PlacementTest::stored("reminder_1");
    ASSERT_TRUE(reminderRow);
    EXPECT_TRUE(reminderRow->isBlocked);
    EXPECT_EQ(reminderRow->blockReason, std::optional<QString>("why"));

    // Once Reminders answers without the task, it is gone for good.
    board->updateTasks({plainTask("plaintext-a")});
    // This load names no failed source, so the missing reminder now counts as deleted, and both
    // its priority and its stored row go.
    settle(*board);
    EXPECT_FALSE(stored().contains("reminder_1"));
    EXPECT_FALSE(PlacementTest::stored("reminder_1"));
    EXPECT_EQ(stored().value("plaintext-a"), P::doNow);
}
