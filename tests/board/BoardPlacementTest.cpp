// The organisation run end to end over a temporary board database: stored
// places honoured, new and completed tasks placed by rule, everything saved,
// and the run's guards against losing what is stored.

#include "PlacementTestSupport.h"

#include "core/board/PriorityManager.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PositionService.h"
#include "core/services/LogManager.h"
#include "core/services/NotificationNames.h"
#include "support/MessageCapture.h"

#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <utility>

using BoardPlacementTest = PlacementTest;

// A run matches stored rows to its tasks beside the database reads unless
// debug lines are written (they name the tasks); both ways place alike.
class BoardPlacementLevelTest : public PlacementTest, public ::testing::WithParamInterface<LogLevel> {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        LogManager::shared().setMinimumLogLevel(GetParam());
    }

    // Two lanes, and stored rows with equal numbers (ordered by id), a cell
    // that needs renumbering, a completed column stored out of order and a
    // completed task stored in an open column.
    struct MixedRows {
        QUuid todo, doing, done, main, work;
    };
    MixedRows storeMixedRows(BoardState& board) {
        MixedRows at{columnOfType(board, ColumnType::queue), columnOfType(board, ColumnType::active),
                     columnOfType(board, ColumnType::completed), defaultLaneId(board),
                     addLane(board, QStringLiteral("Work"))};
        storeRows({row(QStringLiteral("q2"), at.todo, 512, at.main), row(QStringLiteral("q1"), at.todo, 512, at.main),
                   row(QStringLiteral("w1"), at.doing, 7, at.work), row(QStringLiteral("w2"), at.doing, 8, at.work),
                   row(QStringLiteral("d2"), at.done, 4096, at.main), row(QStringLiteral("d1"), at.done, 0, at.main),
                   row(QStringLiteral("x"), at.doing, 0, at.main)});
        return at;
    }
};
INSTANTIATE_TEST_SUITE_P(LogLevels, BoardPlacementLevelTest, ::testing::Values(LogLevel::debug, LogLevel::info));

namespace {

// Holds the database queue from its making until `release` or the end of its
// scope, so a failed assertion never leaves the queue held for the next test.
class DatabaseHold {
public:
    DatabaseHold() { PersistenceManager::shared().dbQueue().async([opened = m_opened] { opened.wait(); }); }
    ~DatabaseHold() { release(); }
    DatabaseHold(const DatabaseHold&) = delete;
    DatabaseHold& operator=(const DatabaseHold&) = delete;
    void release() {
        if (!std::exchange(m_released, true)) m_gate.set_value();
    }

private:
    std::promise<void> m_gate;
    std::shared_future<void> m_opened = m_gate.get_future().share();
    bool m_released = false;
};

// Every cell of the board as "column/lane: ids in order".
QStringList layout(BoardState& board) {
    QStringList out;
    for (const Column& column : board.columns())
        for (const SwimLane& lane : board.swimLanes())
            out.append(column.name + QLatin1Char('/') + lane.name + QStringLiteral(": ") +
                       board.cellTaskIds(column.id, lane.id).join(QLatin1Char(',')));
    return out;
}

}  // namespace

TEST_F(BoardPlacementTest, PlacesFromStoredRowsAndByRuleSavesAndComesBackAfterARestart) {
    auto board = storingBoard();
    const QUuid todo = columnOfType(*board, ColumnType::queue);
    const QUuid doing = columnOfType(*board, ColumnType::active);
    const QUuid done = columnOfType(*board, ColumnType::completed);
    const QUuid main = defaultLaneId(*board);
    const QUuid work = addLane(*board, QStringLiteral("Work"));

    storeRows({row(QStringLiteral("a"), doing, 1024, work), row(QStringLiteral("b"), todo, 0, main),
               row(QStringLiteral("c"), doing, 2048, work), row(QStringLiteral("gone"), todo, 1024, main)});
    ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("a"), true,
                                                                           QStringLiteral("waiting")));
    ASSERT_TRUE(PersistenceManager::shared().saveEisenhowerPriority(QStringLiteral("b"), EisenhowerPriority::doNow));

    auto makeTasks = [] {
        return QList<WorkItemPtr>{baseTask(QStringLiteral("a")),  baseTask(QStringLiteral("b")),
                                  doneTask(QStringLiteral("c")),  baseTask(QStringLiteral("n1")),
                                  baseTask(QStringLiteral("n2")), doneTask(QStringLiteral("f1"))};
    };
    board->updateTasks(makeTasks());
    settle(*board);

    // Stored places honoured; a completed task stored in Doing goes to Done.
    EXPECT_EQ(*placeOf(*board, QStringLiteral("a")), (TaskPosition{QStringLiteral("a"), doing, work, 1024}));
    EXPECT_EQ(*placeOf(*board, QStringLiteral("b")), (TaskPosition{QStringLiteral("b"), todo, main, 0}));
    EXPECT_EQ(*placeOf(*board, QStringLiteral("c")), (TaskPosition{QStringLiteral("c"), done, work, 2048}));
    // New tasks at the end of the first queue column in their lane; new completed ones in Done.
    EXPECT_EQ(*placeOf(*board, QStringLiteral("n1")), (TaskPosition{QStringLiteral("n1"), todo, main, 1024}));
    EXPECT_EQ(*placeOf(*board, QStringLiteral("n2")), (TaskPosition{QStringLiteral("n2"), todo, main, 2048}));
    EXPECT_EQ(*placeOf(*board, QStringLiteral("f1")), (TaskPosition{QStringLiteral("f1"), done, main, 0}));
    EXPECT_FALSE(board->tasks().contains(QStringLiteral("gone")));
    EXPECT_EQ(board->cellTaskIds(todo, main), (QStringList{QStringLiteral("b"), QStringLiteral("n1"), QStringLiteral("n2")}));

    // Stored blocks and priorities are back on the task objects.
    EXPECT_TRUE(board->task(QStringLiteral("a"))->isBlocked());
    EXPECT_EQ(board->task(QStringLiteral("a"))->blockReason(), QStringLiteral("waiting"));
    EXPECT_EQ(board->task(QStringLiteral("b"))->eisenhowerPriority(), EisenhowerPriority::doNow);
    EXPECT_EQ(board->task(QStringLiteral("n1"))->eisenhowerPriority(), EisenhowerPriority::unsorted);

    // Saved: every card, the block kept, lanes only where the stored row had
    // one, and the vanished task's row gone.
    EXPECT_FALSE(stored(QStringLiteral("gone")));
    const auto a = stored(QStringLiteral("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->swimLaneId, work);
    EXPECT_EQ(a->stableSwimLaneId, QStringLiteral("work"));
    EXPECT_TRUE(a->isBlocked);
    EXPECT_EQ(a->blockReason, QStringLiteral("waiting"));
    EXPECT_EQ(stored(QStringLiteral("c"))->columnId, done);
    const auto n1 = stored(QStringLiteral("n1"));
    ASSERT_TRUE(n1);
    EXPECT_EQ(n1->columnId, todo);
    EXPECT_EQ(n1->position, 1024);
    EXPECT_FALSE(n1->swimLaneId);
    EXPECT_EQ(n1->stableColumnId, QStringLiteral("default_todo"));
    EXPECT_TRUE(stored(QStringLiteral("f1")));

    // The user moves a card; then the application starts again.
    board->moveTask(board->task(QStringLiteral("n2")), doing, work, 0);
    board->persistenceQueue().waitUntilIdle();
    const QStringList before = layout(*board);
    board.reset();
    flushDatabase();
    const QStringList ids{"a", "b", "c", "n1", "n2", "f1"};
    QList<PersistentTaskPosition> rowsBefore;
    for (const QString& id : ids) rowsBefore.append(stored(id).value_or(PersistentTaskPosition{}));

    // A day later, with nothing changed meanwhile.
    m_clock->advance(24 * 3600 * 1000);
    auto restarted = storingBoard();
    restarted->updateTasks(makeTasks());
    settle(*restarted);
    EXPECT_EQ(layout(*restarted), before);
    EXPECT_TRUE(restarted->task(QStringLiteral("a"))->isBlocked());
    // The start wrote no place: every row is as it was, down to the time
    // it last changed.
    restarted->persistenceQueue().waitUntilIdle();
    flushDatabase();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids.at(i).toStdString());
        EXPECT_EQ(stored(ids.at(i)), std::optional<PersistentTaskPosition>(rowsBefore.at(i)));
    }
}

TEST_F(BoardPlacementTest, ACallDuringARunIsRefusedAndNeverPlacedLater) {
    auto board = storingBoard();
    board->updateTasks({baseTask(QStringLiteral("first"))});
    board->updateTasks({baseTask(QStringLiteral("second"))});
    EXPECT_EQ(m_log->count(QStringLiteral("SKIPPING ORGANIZE TASKS: Organization already in progress")), 1);
    settle(*board);
    m_clock->advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(board->tasks().keys(), QStringList{QStringLiteral("first")});
    EXPECT_TRUE(placeOf(*board, QStringLiteral("first")));
    EXPECT_FALSE(placeOf(*board, QStringLiteral("second")));
}

TEST_F(BoardPlacementTest, LaneRefreshIsPostedAfterTheRunAndAfterTheReload) {
    auto board = storingBoard();
    m_clock->advance(600);  // the post that follows construction
    NotificationRecorder recorder({NotificationNames::swimLaneWIPCountsChanged});
    board->updateTasks({baseTask(QStringLiteral("x"))});
    settle(*board);
    m_clock->advance(300);
    EXPECT_EQ(recorder.count(NotificationNames::swimLaneWIPCountsChanged), 2);
    for (const Notification& n : recorder.posts) EXPECT_EQ(n.object.value<QObject*>(), board.get());
    EXPECT_TRUE(m_log->contains(QStringLiteral("BOARD STATE TASK UPDATE COMPLETE")));
    EXPECT_TRUE(m_log->contains(QStringLiteral("ORGANIZE TASKS COMPLETE: Organized 1 tasks, placed 1 tasks across 3 columns")));
}

TEST_F(BoardPlacementTest, FoldersAreFetchedOnlyWhileOmniFocusIsEnabled) {
    auto board = storingBoard();
    const QUuid work = addLane(*board, QStringLiteral("Work"));
    ASSERT_TRUE(PersistenceManager::shared().saveFolderAssociation(QStringLiteral("top"), QStringLiteral("Top"), work));
    int fetches = 0;
    BoardState::setFolderFetcher([&fetches] {
        ++fetches;
        return readyFuture(QList<FolderInfo>{{QStringLiteral("top"), QStringLiteral("Top"), std::nullopt},
                                             {QStringLiteral("sub"), QStringLiteral("Sub"), QStringLiteral("top")}});
    });

    // Switched off: no folder script; only an own-folder association can route.
    board->updateTasks({taskInFolder(QStringLiteral("t1"), QStringLiteral("sub"))});
    settle(*board);
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(placeOf(*board, QStringLiteral("t1"))->swimLaneId, defaultLaneId(*board));

    // Switched on: the task inherits the lane of its project's enclosing folder.
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
    board->updateTasks({taskInFolder(QStringLiteral("t2"), QStringLiteral("sub"))});
    settle(*board);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(placeOf(*board, QStringLiteral("t2"))->swimLaneId, work);
    EXPECT_TRUE(m_log->contains(QStringLiteral("↕️ Fetched 2 folders, built hierarchy with 2 entries for routing")));
}

TEST_F(BoardPlacementTest, AFailedFolderFetchIsLoggedAndEveryTaskIsStillPlaced) {
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
    BoardState::setFolderFetcher(
        [] { return failedFuture<QList<FolderInfo>>(AppleScriptError::jxaExecutionFailed(QStringLiteral("no runner"))); });
    auto board = storingBoard();
    board->updateTasks({taskInFolder(QStringLiteral("t1"), QStringLiteral("sub")), baseTask(QStringLiteral("t2"))});
    settle(*board);
    pump([&] { return m_log->contains(QStringLiteral("Failed to fetch folders for routing: ")); });
    EXPECT_EQ(placeOf(*board, QStringLiteral("t1"))->swimLaneId, defaultLaneId(*board));
    EXPECT_TRUE(placeOf(*board, QStringLiteral("t2")));
}

TEST_F(BoardPlacementTest, BoardsWithoutTheUsersTasksDeleteNothing) {
    MessageCapture::expectInTest(QStringLiteral("No active column found - adding default"));
    MessageCapture::expectInTest(QStringLiteral("No completed column found - adding default"));
    const QUuid anyColumn = QUuid::createUuid();
    storeRows({row(QStringLiteral("kept"), anyColumn, 0)});
    ASSERT_TRUE(PersistenceManager::shared().saveEisenhowerPriority(QStringLiteral("kept"), EisenhowerPriority::schedule));

    // A board made without tasks (the settings window's, the blocking
    // service's) that organises its empty map.
    auto auxiliary = storingBoard();
    auxiliary->organizeTasks({});
    settle(*auxiliary);
    EXPECT_FALSE(auxiliary->holdsUserTasks());

    // The main board reloading an empty list.
    auto board = storingBoard();
    board->updateTasks({});
    settle(*board);

    EXPECT_TRUE(stored(QStringLiteral("kept")));
    EXPECT_EQ(PersistenceManager::shared().loadEisenhowerPriorities().value().value(QStringLiteral("kept")),
              EisenhowerPriority::schedule);
}

TEST_F(BoardPlacementTest, ASourceThatFailedToLoadKeepsItsCardsRowsBlocksAndPriorities) {
    ScriptedTaskSource reminders(QStringLiteral("Reminders"), QStringLiteral("reminder_"));
    auto board = storingBoard();
    const QUuid doing = columnOfType(*board, ColumnType::active);
    const QUuid main = defaultLaneId(*board);
    storeRows({row(QStringLiteral("reminder_1"), doing, 1024, main), row(QStringLiteral("reminder_2"), doing, 0, main),
               row(QStringLiteral("om-gone"), doing, 2048, main)});
    PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("reminder_1"), true, QStringLiteral("why"));
    PersistenceManager::shared().saveEisenhowerPriority(QStringLiteral("reminder_1"), EisenhowerPriority::delegate);
    PersistenceManager::shared().saveEisenhowerPriority(QStringLiteral("reminder_2"), EisenhowerPriority::eliminate);
    PersistenceManager::shared().saveEisenhowerPriority(QStringLiteral("om-gone"), EisenhowerPriority::doNow);

    auto expectRemindersStored = [&] {
        for (const QString& id : {QStringLiteral("reminder_1"), QStringLiteral("reminder_2")})
            EXPECT_TRUE(stored(id)) << id.toStdString();
        EXPECT_TRUE(stored(QStringLiteral("reminder_1"))->isBlocked);
        EXPECT_EQ(stored(QStringLiteral("reminder_1"))->blockReason, QStringLiteral("why"));
        const auto priorities = PersistenceManager::shared().loadEisenhowerPriorities().value();
        EXPECT_EQ(priorities.value(QStringLiteral("reminder_1")), EisenhowerPriority::delegate);
        EXPECT_EQ(priorities.value(QStringLiteral("reminder_2")), EisenhowerPriority::eliminate);
    };

    // Start-up with Reminders failing: its stored rows and priorities are
    // spared; what belongs to the sources that answered is cleaned up as usual.
    board->updateTasks({baseTask(QStringLiteral("om-1"))}, {&reminders});
    settle(*board);
    expectRemindersStored();
    EXPECT_FALSE(stored(QStringLiteral("om-gone")));
    EXPECT_FALSE(PersistenceManager::shared().loadEisenhowerPriorities().value().contains(QStringLiteral("om-gone")));

    // Reminders answers: its cards come back where they were stored.
    board->updateTasks({baseTask(QStringLiteral("om-1")), reminderTask(QStringLiteral("reminder_1")),
                        reminderTask(QStringLiteral("reminder_2"))});
    settle(*board);
    const auto cardBefore = placeOf(*board, QStringLiteral("reminder_1"));
    ASSERT_TRUE(cardBefore);
    EXPECT_EQ(cardBefore->columnId, doing);

    // Reminders fails again: its cards stay on the board as they were.
    board->updateTasks({baseTask(QStringLiteral("om-1"))}, {&reminders});
    settle(*board);
    EXPECT_EQ(placeOf(*board, QStringLiteral("reminder_1")), cardBefore);
    EXPECT_TRUE(placeOf(*board, QStringLiteral("reminder_2")));
    EXPECT_TRUE(board->task(QStringLiteral("reminder_1"))->isBlocked());
    expectRemindersStored();
}

TEST_P(BoardPlacementLevelTest, AFailedDatabaseReadAbandonsTheRunAndChangesNothing) {
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    auto board = storingBoard();
    const WorkItemPtr heldA = baseTask(QStringLiteral("a"));
    const WorkItemPtr heldB = baseTask(QStringLiteral("b"));
    board->updateTasks({heldA, heldB});
    settle(*board);
    const auto placesBefore = board->taskPositions();

    auto exec = [](const QString& sql) {
        return PersistenceManager::shared().onQueue([&] { return PersistenceManager::shared().executeSQL(sql); });
    };
    // New objects for the same tasks are put into the board's map in place,
    // and one id differing is found only after the first was put in: either
    // way the abandoned run gives back the very objects the board held.
    const struct {
        const char* what;
        QList<WorkItemPtr> given;
    } reloads[] = {
        {"other tasks", {baseTask(QStringLiteral("c"))}},
        {"new objects, the second id changed", {baseTask(QStringLiteral("a")), baseTask(QStringLiteral("c"))}},
        {"new objects for the same tasks", {baseTask(QStringLiteral("a")), baseTask(QStringLiteral("b"))}},
    };
    for (const auto& reload : reloads) {
        SCOPED_TRACE(reload.what);
        m_log->clear();
        ASSERT_TRUE(exec(QStringLiteral("ALTER TABLE taskPositions RENAME TO hiddenPositions")));
        board->updateTasks(reload.given);
        settle(*board);
        EXPECT_TRUE(m_log->contains(QStringLiteral("Organization abandoned")));
        EXPECT_FALSE(board->isOrganizing());
        EXPECT_EQ(board->taskPositions(), placesBefore);
        EXPECT_EQ(board->tasks().size(), 2);
        EXPECT_EQ(board->task(QStringLiteral("a")), heldA);
        EXPECT_EQ(board->task(QStringLiteral("b")), heldB);

        ASSERT_TRUE(exec(QStringLiteral("ALTER TABLE hiddenPositions RENAME TO taskPositions")));
        EXPECT_TRUE(stored(QStringLiteral("a")));
        EXPECT_TRUE(stored(QStringLiteral("b")));
        // Loaded again, so that the next reload starts from a run that ended.
        board->updateTasks({heldA, heldB});
        settle(*board);
    }
}

TEST_F(BoardPlacementTest, AMoveQueuedAfterTheFullSaveIsNotOverwrittenByIt) {
    auto board = storingBoard();
    const QUuid doing = columnOfType(*board, ColumnType::active);
    const QUuid main = defaultLaneId(*board);

    // Hold the database queue from the moment the run publishes its places,
    // so its save is still waiting when the user moves a card.
    std::optional<DatabaseHold> hold;
    QObject::connect(board.get(), &BoardState::taskPositionsReset, board.get(), [&] {
        if (!hold && !board->taskPositions().isEmpty()) hold.emplace();
    });
    board->updateTasks({baseTask(QStringLiteral("x")), baseTask(QStringLiteral("y"))});
    pump([&] { return !board->isOrganizing(); });
    ASSERT_TRUE(hold);

    board->moveTask(board->task(QStringLiteral("x")), doing, main, 0);
    hold->release();
    board->persistenceQueue().waitUntilIdle();
    flushDatabase();
    EXPECT_EQ(stored(QStringLiteral("x"))->columnId, doing);
}

TEST_F(BoardPlacementTest, APriorityChangeRePlacementShowsNoCardsUntilItsReadsEndThenPutsEveryCardBack) {
    auto board = storingBoard();
    const QUuid doing = columnOfType(*board, ColumnType::active);
    const QUuid main = defaultLaneId(*board);
    const QUuid todo = columnOfType(*board, ColumnType::queue);
    // Stored with their lanes, so each run puts every card back where it was.
    storeRows({row(QStringLiteral("a"), doing, 0, main), row(QStringLiteral("b"), todo, 0, main),
               row(QStringLiteral("c"), todo, 1024, main)});
    board->updateTasks({baseTask(QStringLiteral("a")), baseTask(QStringLiteral("c")), baseTask(QStringLiteral("b"))});
    settle(*board);
    const QStringList before = layout(*board);
    const BoardState::TaskMap loaded = board->tasks();
    ASSERT_EQ(board->cellTaskIds(doing, main), QStringList{QStringLiteral("a")});
    ASSERT_EQ(board->cellTaskIds(todo, main), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));

    // The assignment is stored at once and asks for a re-placement on the
    // next tick; the database queue is held before that tick, so the run's
    // reads wait and the stretch before its places are ready stays open.
    board->priorityManager().assignPriority(QStringLiteral("b"), EisenhowerPriority::doNow);
    flushDatabase();
    DatabaseHold hold;
    QList<qsizetype> publishedPlaces;
    QObject::connect(board.get(), &BoardState::taskPositionsReset, board.get(),
                     [&] { publishedPlaces.append(board->taskPositions().size()); });
    m_clock->runDue();
    ASSERT_TRUE(board->isOrganizing());
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // The board holds its tasks but no card has a place or a cell.
    auto keys = board->tasks().keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(board->taskPositions().isEmpty());
    for (const Column& column : board->columns())
        for (const SwimLane& lane : board->swimLanes()) EXPECT_TRUE(board->cellTaskIds(column.id, lane.id).isEmpty());
    EXPECT_EQ(publishedPlaces, (QList<qsizetype>{0}));

    hold.release();
    settle(*board);
    EXPECT_EQ(publishedPlaces, (QList<qsizetype>{0, 3}));
    EXPECT_EQ(layout(*board), before);
    // Given the very tasks the load gave, in its order, the run kept the map it built.
    EXPECT_TRUE(board->tasks().isSharedWith(loaded));
}

TEST_P(BoardPlacementLevelTest, TheCellsAndMatrixARunHandsOverMatchAFullRebuild) {
    auto board = storingBoard();
    // The mixed rows, and new open and completed tasks.
    const auto [todo, doing, done, main, work] = storeMixedRows(*board);
    ASSERT_TRUE(PersistenceManager::shared().saveEisenhowerPriority(QStringLiteral("w2"), EisenhowerPriority::doNow));
    board->updateTasks({baseTask(QStringLiteral("w2")), doneTask(QStringLiteral("d2")), baseTask(QStringLiteral("q1")),
                        baseTask(QStringLiteral("new")), doneTask(QStringLiteral("x")), baseTask(QStringLiteral("q2")),
                        doneTask(QStringLiteral("d1")), baseTask(QStringLiteral("w1")), doneTask(QStringLiteral("f"))});
    settle(*board);

    const auto ids = [](const QList<WorkItemPtr>& tasks) {
        QStringList out;
        for (const WorkItemPtr& task : tasks) out.append(task->id());
        return out;
    };
    const auto matrix = [&] {
        QStringList out;
        for (EisenhowerPriority priority : allCases<EisenhowerPriority>())
            out.append(ids(board->priorityManager().tasksByPriority().value(priority)).join(QLatin1Char(',')));
        return out;
    };
    const QStringList cells = layout(*board);
    const QStringList order = ids(board->tasksInBoardOrder());
    const QStringList groups = matrix();
    EXPECT_EQ(board->cellTaskIds(todo, main),
              (QStringList{QStringLiteral("q1"), QStringLiteral("q2"), QStringLiteral("new")}));
    EXPECT_EQ(board->cellTaskIds(done, main),
              (QStringList{QStringLiteral("d1"), QStringLiteral("x"), QStringLiteral("d2"), QStringLiteral("f")}));
    EXPECT_EQ(board->cellTaskIds(doing, work), (QStringList{QStringLiteral("w1"), QStringLiteral("w2")}));
    EXPECT_EQ(placeOf(*board, QStringLiteral("w2"))->position, 1024);  // renumbered
    EXPECT_EQ(groups.first(), QStringLiteral("w2"));

    // Every list derived again from the places alone.
    board->setTaskPositions(board->taskPositions());
    board->updateEisenhowerTaskCategorization();
    EXPECT_EQ(layout(*board), cells);
    EXPECT_EQ(ids(board->tasksInBoardOrder()), order);
    EXPECT_EQ(matrix(), groups);
}

TEST_F(BoardPlacementTest, RepeatedIdsAndAnEmptyListDoNotStopARun) {
    auto board = storingBoard();
    board->updateTasks({baseTask(QStringLiteral("d")), baseTask(QStringLiteral("d"))});
    settle(*board);
    EXPECT_EQ(board->tasks().size(), 1);
    board->updateTasks({});
    settle(*board);
    EXPECT_TRUE(board->taskPositions().isEmpty());
    EXPECT_TRUE(m_log->contains(QStringLiteral("ORGANIZE TASKS COMPLETE: Organized 0 tasks, placed 0 tasks across 3 columns")));
}

TEST_P(BoardPlacementLevelTest, ATaskCompletedWhileTheRowsAreReadIsPlacedAsCompleted) {
    // Stored rows are matched to the run's tasks beside the reads, from
    // what the tasks said when the run began; a task completed meanwhile
    // still goes where a completed task belongs.
    auto board = storingBoard();
    const QUuid todo = columnOfType(*board, ColumnType::queue);
    const QUuid doing = columnOfType(*board, ColumnType::active);
    const QUuid done = columnOfType(*board, ColumnType::completed);
    const QUuid main = defaultLaneId(*board);
    storeRows({row(QStringLiteral("a"), doing, 0, main), row(QStringLiteral("b"), todo, 0, main)});

    DatabaseHold hold;

    const WorkItemPtr a = baseTask(QStringLiteral("a"));
    board->updateTasks({a, baseTask(QStringLiteral("b"))});
    ASSERT_TRUE(board->isOrganizing());
    a->setIsComplete(true);
    hold.release();
    settle(*board);

    EXPECT_EQ(board->cellTaskIds(done, main), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(board->cellTaskIds(doing, main).isEmpty());
    EXPECT_EQ(board->cellTaskIds(todo, main), QStringList{QStringLiteral("b")});
}

TEST_P(BoardPlacementLevelTest, ARunWhoseTasksAllHaveRowsOrdersAndRenumbersItsCellsAsAFullRebuild) {
    // Every task has a stored row, so no later step places anything and
    // the cells may be ordered beside the database reads.
    auto board = storingBoard();
    const auto [todo, doing, done, main, work] = storeMixedRows(*board);
    board->updateTasks({baseTask(QStringLiteral("w2")), doneTask(QStringLiteral("d2")), baseTask(QStringLiteral("q1")),
                        doneTask(QStringLiteral("x")), baseTask(QStringLiteral("q2")), doneTask(QStringLiteral("d1")),
                        baseTask(QStringLiteral("w1"))});
    settle(*board);

    EXPECT_EQ(board->cellTaskIds(todo, main), (QStringList{QStringLiteral("q1"), QStringLiteral("q2")}));
    EXPECT_EQ(board->cellTaskIds(done, main), (QStringList{QStringLiteral("d1"), QStringLiteral("x"), QStringLiteral("d2")}));
    EXPECT_EQ(board->cellTaskIds(doing, work), (QStringList{QStringLiteral("w1"), QStringLiteral("w2")}));
    EXPECT_EQ(placeOf(*board, QStringLiteral("w2"))->position, 1024);  // renumbered
    board->persistenceQueue().waitUntilIdle();
    flushDatabase();
    EXPECT_EQ(stored(QStringLiteral("w2"))->position, 1024);

    const QStringList cells = layout(*board);
    board->setTaskPositions(board->taskPositions());
    EXPECT_EQ(layout(*board), cells);
}

namespace {

// The board's tasks as "id=name" in id order, each checked to be the very
// object the board was given.
QStringList heldTasks(const BoardState& board, const QList<WorkItemPtr>& given) {
    QStringList out;
    for (auto it = board.tasks().cbegin(); it != board.tasks().cend(); ++it) {
        const bool isGiven = std::any_of(given.cbegin(), given.cend(), [&](const WorkItemPtr& t) { return t == *it; });
        out.append(it.key() + QLatin1Char('=') + it.value()->name() + (isGiven ? QString() : QStringLiteral(" (old)")));
    }
    out.sort();
    return out;
}

}  // namespace

TEST_P(BoardPlacementLevelTest, AReloadOfTheSameNewOrOtherTasksHoldsExactlyTheTasksGiven) {
    auto board = storingBoard();
    const QUuid done = columnOfType(*board, ColumnType::completed);
    QList<WorkItemPtr> first{baseTask("t1", "one"), baseTask("t2", "two"), baseTask("t3", "three")};
    board->updateTasks(first);
    settle(*board);
    board->updateTasks(first);  // the same objects again
    settle(*board);
    EXPECT_EQ(heldTasks(*board, first), (QStringList{"t1=one", "t2=two", "t3=three"}));

    // Completed in place: the same objects, one completion changed.
    first.at(1)->setIsComplete(true);
    board->updateTasks(first);
    settle(*board);
    EXPECT_EQ(placeOf(*board, "t2")->columnId, done);

    // New objects with the same ids replace the old ones.
    const QList<WorkItemPtr> renewed{baseTask("t1", "one'"), baseTask("t2", "two'"), baseTask("t3", "three'")};
    board->updateTasks(renewed);
    settle(*board);
    EXPECT_EQ(heldTasks(*board, renewed), (QStringList{"t1=one'", "t2=two'", "t3=three'"}));
    EXPECT_NE(placeOf(*board, "t2")->columnId, done);

    // Another set: one gone, one new, the rest the same objects.
    const QList<WorkItemPtr> other{renewed.at(0), renewed.at(2), baseTask("t4", "four")};
    board->updateTasks(other);
    settle(*board);
    board->updateTasks(other);
    settle(*board);
    EXPECT_EQ(heldTasks(*board, other), (QStringList{"t1=one'", "t3=three'", "t4=four"}));

    // A task the board dropped after the run comes back with the same list,
    // and one it took in meanwhile goes.
    board->removeTask("t4");
    board->updateTasks(other);
    settle(*board);
    EXPECT_EQ(heldTasks(*board, other), (QStringList{"t1=one'", "t3=three'", "t4=four"}));
    board->insertTask(baseTask("t5", "five"));
    board->updateTasks(other);
    settle(*board);
    EXPECT_EQ(heldTasks(*board, other), (QStringList{"t1=one'", "t3=three'", "t4=four"}));
    for (const QString& id : QStringList{"t1", "t3", "t4"}) EXPECT_TRUE(placeOf(*board, id)) << id.toStdString();
}

TEST_P(BoardPlacementLevelTest, SearchTextsFollowEveryReloadWhateverItsObjectsAndOrder) {
    auto board = storingBoard();
    // Every cached text as the task and its place give it now.
    const auto expectTextsCurrent = [&board](const char* when) {
        EXPECT_EQ(board->searchableTextCache().size(), board->tasks().size()) << when;
        for (auto it = board->tasks().cbegin(); it != board->tasks().cend(); ++it)
            EXPECT_EQ(board->searchableTextCache().value(it.key()),
                      BoardState::normalizeSearchableText(board->buildSearchableText(**it)))
                << when << ": " << it.key().toStdString();
    };
    QList<WorkItemPtr> tasks{baseTask("t1", "Alpha"), baseTask("t2", "Bravo"), baseTask("t3", "Charlie")};
    // The second run checks the texts by look-up, the third in the order
    // the second walked.
    for (int run = 0; run < 3; ++run) {
        board->updateTasks(tasks);
        settle(*board);
    }
    expectTextsCurrent("same tasks");
    EXPECT_TRUE(board->searchableTextCache().value("t2").startsWith(QStringLiteral("bravo ")));

    // A name changed on the same object, then a card completed (its column
    // is part of its text).
    tasks.at(1)->setName(QStringLiteral("Delta"));
    board->updateTasks(tasks);
    settle(*board);
    expectTextsCurrent("renamed");
    EXPECT_TRUE(board->searchableTextCache().value("t2").startsWith(QStringLiteral("delta ")));
    tasks.at(1)->setName(QStringLiteral("Bravo"));  // back to the text of before
    board->updateTasks(tasks);
    settle(*board);
    expectTextsCurrent("renamed back");
    tasks.at(1)->setName(QStringLiteral("Delta"));
    board->updateTasks(tasks);
    settle(*board);
    const QString before = board->searchableTextCache().value("t3");
    tasks.at(2)->setIsComplete(true);
    board->updateTasks(tasks);
    settle(*board);
    expectTextsCurrent("completed");
    EXPECT_NE(board->searchableTextCache().value("t3"), before);

    // New objects in another order, one renamed; then the same list again.
    const QList<WorkItemPtr> renewed{baseTask("t3", "Charlie"), baseTask("t1", "Echo"), baseTask("t2", "Delta")};
    renewed.at(0)->setIsComplete(true);
    for (int run = 0; run < 2; ++run) {
        board->updateTasks(renewed);
        settle(*board);
        expectTextsCurrent("new objects");
    }
    EXPECT_TRUE(board->searchableTextCache().value("t1").startsWith(QStringLiteral("echo ")));
}

TEST_P(BoardPlacementLevelTest, ReloadsWithNewObjectsHoldEachGivenObjectUnderItsId) {
    // Every reload hands new objects, each list made from the one before. A
    // reload with the ids of the last in the same order refills a copy of
    // the board's map in the map's own order; whatever the path, each id
    // must hold the very object given for it, and the cards' texts and
    // columns must follow those objects. Enough tasks that the map's order
    // is far from the list's.
    auto board = storingBoard();
    const QUuid done = columnOfType(*board, ColumnType::completed);
    struct Spec {
        QString id;
        bool complete = false;
    };
    QList<Spec> specs;
    for (int i = 0; i < 40; ++i) specs.append({QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'))});
    const auto same = [](QList<Spec>&) {};
    const auto complete = [](qsizetype at) {
        return [at](QList<Spec>& list) { list[at].complete = !list[at].complete; };
    };
    const struct {
        const char* what;
        std::function<void(QList<Spec>&)> change;
    } steps[] = {
        {"first load", same},
        {"same ids, same order", complete(7)},
        {"same ids, same order again", complete(11)},
        {"one id changed", [](QList<Spec>& list) { list[10].id = QStringLiteral("t10x"); }},
        {"after the changed id", complete(10)},
        {"order swapped", [](QList<Spec>& list) { list.swapItemsAt(1, 2); }},
        {"after the swap", same},
        {"one removed", [](QList<Spec>& list) { list.removeAt(4); }},
        {"one inserted", [](QList<Spec>& list) { list.insert(6, {QStringLiteral("t40")}); }},
        {"after the insert", complete(0)},
        {"a repeated id", [](QList<Spec>& list) { list.append({list.at(8).id, !list.at(8).complete}); }},
        {"the repeated id again", same},
        {"the repeat gone", [](QList<Spec>& list) { list.removeLast(); }},
        {"after the repeat", complete(7)},
        {"after the repeat again", same},
    };
    int reload = 0;
    for (const auto& step : steps) {
        step.change(specs);
        ++reload;
        // Each object named after its id and the reload, so that a text or a
        // task under the wrong id shows.
        QList<WorkItemPtr> given;
        QHash<QString, WorkItemPtr> expected;  // a repeated id holds its last object
        for (const Spec& spec : std::as_const(specs)) {
            auto task = baseTask(spec.id, QStringLiteral("%1 reload %2").arg(spec.id, QString::number(reload)));
            task->setIsComplete(spec.complete);
            given.append(task);
            expected.insert(spec.id, task);
        }
        board->updateTasks(given);
        settle(*board);

        SCOPED_TRACE(step.what);
        ASSERT_EQ(board->tasks().size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString id = it.key();
            const WorkItemPtr& want = *it;
            const WorkItemPtr held = board->tasks().value(id);
            EXPECT_EQ(held.get(), want.get()) << id.toStdString() << " holds " << (held ? held->name() : QString()).toStdString();
            EXPECT_EQ(board->searchableTextCache().value(id),
                      BoardState::normalizeSearchableText(board->buildSearchableText(*want)))
                << id.toStdString();
            const auto place = placeOf(*board, id);
            ASSERT_TRUE(place) << id.toStdString();
            EXPECT_EQ(place->columnId == done, want->isComplete()) << id.toStdString();
        }
        EXPECT_EQ(board->searchableTextCache().size(), expected.size());
        // With no query the search lists every id; read only now and then,
        // so that some reloads find that list still sharing the board's map.
        if (reload % 2 == 0) {
            const QList<QString> ids = expected.keys();
            EXPECT_EQ(board->searchResultTaskIds(), QSet<QString>(ids.cbegin(), ids.cend()));
        }
    }

    // A re-placement after a reused map places the very objects last given
    // and keeps the map.
    const BoardState::TaskMap held = board->tasks();
    board->priorityManager().assignPriority(specs.at(3).id, EisenhowerPriority::doNow);
    flushDatabase();
    m_clock->runDue();
    settle(*board);
    EXPECT_TRUE(board->tasks().isSharedWith(held));
    EXPECT_EQ(board->task(specs.at(3).id)->eisenhowerPriority(), EisenhowerPriority::doNow);
}

TEST_F(BoardPlacementTest, CardsRoutedByFolderKeepTheirOrderOverPriorityChanges) {
    auto board = storingBoard();
    const QUuid todo = columnOfType(*board, ColumnType::queue);
    const QUuid main = defaultLaneId(*board);
    // Both rows lack a lane: the cards are routed again on every run. The
    // source hands them over in the other order.
    storeRows({row(QStringLiteral("first"), todo, 4096), row(QStringLiteral("second"), todo, 5120),
               row(QStringLiteral("anchored"), todo, 0, main)});
    const QList<WorkItemPtr> tasks{baseTask(QStringLiteral("second")), baseTask(QStringLiteral("anchored")),
                                   baseTask(QStringLiteral("first"))};
    board->updateTasks(tasks);
    settle(*board);
    const QStringList expected{QStringLiteral("anchored"), QStringLiteral("first"), QStringLiteral("second")};
    EXPECT_EQ(board->cellTaskIds(todo, main), expected);

    const EisenhowerPriority changes[] = {EisenhowerPriority::doNow, EisenhowerPriority::delegate,
                                          EisenhowerPriority::unsorted};
    for (EisenhowerPriority priority : changes) {
        board->priorityManager().assignPriority(QStringLiteral("second"), priority);
        settle(*board);
        m_clock->runDue();
        settle(*board);
        board->persistenceQueue().waitUntilIdle();
        EXPECT_EQ(board->cellTaskIds(todo, main), expected);
        EXPECT_LT(stored(QStringLiteral("first"))->position, stored(QStringLiteral("second"))->position);
        EXPECT_FALSE(stored(QStringLiteral("first"))->swimLaneId);
    }
}

// A reload hands the board new objects for the same tasks; the previous ones
// go once the loop turns after the run, every one of them, and each card
// keeps its place.
TEST_F(BoardPlacementTest, AReloadLetsGoOfEveryPreviousTaskOnceTheLoopTurnsAndKeepsEveryPlace) {
    auto board = storingBoard();
    constexpr int count = 2500;
    std::vector<std::weak_ptr<WorkItem>> previous;
    QHash<QString, TaskPosition> places;
    {
        QList<WorkItemPtr> tasks;
        for (int i = 0; i < count; ++i)
            tasks.append(plainTask(QStringLiteral("plaintext-%1").arg(i)));
        board->updateTasks(tasks);
        settle(*board);
        for (const WorkItemPtr& task : std::as_const(tasks)) {
            previous.push_back(task);
            const auto place = placeOf(*board, task->id());
            ASSERT_TRUE(place);
            places.insert(task->id(), *place);
        }
    }
    QList<WorkItemPtr> reloaded;
    for (int i = 0; i < count; ++i)
        reloaded.append(plainTask(QStringLiteral("plaintext-%1").arg(i)));
    board->updateTasks(reloaded);
    settle(*board);
    const auto gone = [&] {
        return std::all_of(previous.cbegin(), previous.cend(), [](const auto& task) { return task.expired(); });
    };
    pump(gone);
    EXPECT_TRUE(gone());
    ASSERT_EQ(board->tasks().size(), count);
    for (const WorkItemPtr& task : std::as_const(reloaded)) {
        EXPECT_EQ(board->task(task->id()), task);
        const auto place = placeOf(*board, task->id());
        ASSERT_TRUE(place);
        EXPECT_EQ(place->columnId, places.value(task->id()).columnId);
        EXPECT_EQ(place->swimLaneId, places.value(task->id()).swimLaneId);
        EXPECT_EQ(place->position, places.value(task->id()).position);
    }
}
