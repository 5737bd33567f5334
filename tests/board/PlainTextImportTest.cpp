/*
 * Checks how the board takes in plain-text tasks by two routes: a direct call to
 * importPlainTextTasks, and a posted "TaskAddedToBoardState" notification, on which the board
 * reloads its source and imports just the task whose id was posted. The fixture supplies a
 * scripted source for the second route, and one test swaps in the real one. Results are read back
 * from the board's memory and, in many tests, from the stored row as well, since the two must name
 * the same column, lane and position. The fixture loads the user's tasks first, because a board
 * without that load takes in nothing on a notification.
 */
#include "TaskOperationsTestSupport.h"

#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/persistence/TaskService.h"
#include "core/services/NotificationNames.h"
#include "core/sources/PlainTextTaskManager.h"
#include "core/sources/ReloadableTaskSource.h"
#include "core/sources/TaskFutures.h"
#include "support/MessageCapture.h"

#include <QCoreApplication>
#include <QTest>

namespace {
// Besides the current time only the id and the hashtags vary, and the optional values stay empty,
// so a test's outcome hangs on those two alone. The id also serves as the second argument.
std::shared_ptr<PlainTextWorkItem> hashtagged(const QString& id, const QStringList& hashtags) {
    auto task = std::make_shared<PlainTextWorkItem>(id, id, std::nullopt, std::nullopt, std::nullopt,
                                                    QDateTime::currentDateTimeUtc(), std::nullopt, false, nullptr,
                                                    nullptr, false, false, std::nullopt, std::nullopt, std::nullopt,
                                                    hashtags, std::nullopt);
    return task;
}

// Hands out a fixed list of tasks, or fails, as the plain-text source would.
class ListSource : public ReloadableTaskSource {
public:
    QFuture<WorkItemList> forceReloadTasks() override {
        // Counted before the failure check, so a failed reload counts too. A count of 0 therefore
        // proves that the source was not asked at all.
        ++reloads;
        if (failure) return failedFuture<WorkItemList>(AppError("PlainTextError", 1, *failure));
        return readyFuture(tasks);
    }
    // Returned whole on each reload. A test fills it before it posts a notification, and may add
    // tasks that the notification does not name.
    WorkItemList tasks;
    // While this is set, each reload fails with this text as the error's message; reset it to make
    // the source work again.
    std::optional<QString> failure;
    int reloads = 0;
};
}  // namespace

// Runs on the main board of the base fixture and points the board's plain-text source at a member
// of this class.
class PlainTextImportTest : public TaskOperationsTest {
protected:
    void SetUp() override {
        TaskOperationsTest::SetUp();
        // The provider is static and hands out the address of a member, so it must not outlive the
        // fixture; TearDown clears it for that reason.
        BoardState::setPlainTextSourceProvider([this] { return &source; });
        loadUserTasks();  // the main board: it has had its first load
    }
    void TearDown() override {
        // Cleared before the base teardown, so that nothing running there can still reach this
        // fixture's source.
        BoardState::setPlainTextSourceProvider({});
        TaskOperationsTest::TearDown();
    }
    static std::optional<PersistentTaskPosition> storedRow(const QString& id) {
        // The value() call unwraps the query's result. What remains is empty when no row is stored
        // for the id, so callers check it before they read from it.
        return PersistenceManager::shared().positionService().loadPosition(id).value();
    }
    // Posts "TaskAddedToBoardState" and lets the reload and the refresh run.
    void announceNewTask(const QVariant& object) {
        // The object is a QVariant rather than a string, so that a test can also post something
        // that is no task id.
        NotificationCenter::defaultCenter().post(NotificationNames::taskAddedToBoardState, object);
        // Handling one event may queue the next, such as the reload's answer leading to the
        // import, so a single pass could stop halfway. Work that is due on the test clock comes
        // after that.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        m_clock->runDue();
    }

    ListSource source;
};

TEST_F(PlainTextImportTest, DefaultsToTheFirstQueueColumnAndTheDefaultLane) {
    // A second lane makes the default lane a real choice; with one lane the check below could not
    // fail.
    const QUuid other = addLane(*board, "Other");
    place(plainTask("existing1"), todo);
    place(plainTask("existing2"), todo);
    // The cell already has stored rows, so an insert by index would land elsewhere.
    PersistentTaskPosition stored1, stored2;
    stored1.id = "existing1";
    stored2.id = "existing2";
    stored1.columnId = stored2.columnId = todo;
    stored2.position = 1024;
    stored1.swimLaneId = stored2.swimLaneId = defaultLane;
    ASSERT_TRUE(PersistenceManager::shared().positionService().batchSavePositions({stored1, stored2}));
    auto a = hashtagged("plaintext-a", {}), b = hashtagged("plaintext-b", {}), c = hashtagged("plaintext-c", {});
    EXPECT_EQ(board->importPlainTextTasks({a, b, c}), 3);

    for (const QString id : {"plaintext-a", "plaintext-b", "plaintext-c"}) {
        SCOPED_TRACE(id.toStdString());
        const auto place = board->taskPosition(id);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->columnId, todo);
        EXPECT_EQ(place->swimLaneId, defaultLane);
        const auto row = storedRow(id);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->columnId, todo);
        EXPECT_EQ(row->swimLaneId, std::optional<QUuid>(defaultLane));
        EXPECT_EQ(row->position, place->position);  // the same place in memory and in the store
    }
    // Above the cell's cards, in the order given; the per-column query lists
    // them without an explicit rebuild.
    EXPECT_EQ(ids(board->tasksForColumn(todo)), (QStringList{"plaintext-a", "plaintext-b", "plaintext-c", "existing1", "existing2"}));
    // An explicit column and lane win over both defaults, so this card goes to the pair given and
    // not to the queue column.
    EXPECT_EQ(board->importPlainTextTasks({hashtagged("plaintext-d", {})}, doing, other), 1);
    EXPECT_EQ(board->findTaskLocation("plaintext-d"), std::make_optional(std::make_pair(doing, other)));
    EXPECT_EQ(board->importPlainTextTasks({}), 0);
}

TEST_F(PlainTextImportTest, WithoutAQueueColumnTheFirstColumnAndWithoutColumnsNothing) {
    QList<Column> noQueue = board->columns();
    // This takes away the queue column, which is the first. Of the columns left, "doing" now leads
    // and becomes the fallback.
    noQueue.removeFirst();
    board->columnManager().setColumns(noQueue);
    EXPECT_EQ(board->importPlainTextTasks({hashtagged("plaintext-a", {})}), 1);
    EXPECT_EQ(board->findColumnContainingTask("plaintext-a"), std::optional<QUuid>(doing));

    board->columnManager().setColumns({});
    // Cleared so that the count of 2 below covers exactly the two calls that follow.
    m_log->clear();
    EXPECT_EQ(board->importPlainTextTasks({hashtagged("plaintext-b", {})}), 0);
    // The empty list must log the message too, which shows that the columns are checked even when
    // there is nothing to import.
    EXPECT_EQ(board->importPlainTextTasks({}), 0);
    EXPECT_EQ(m_log->count("No columns available to import tasks"), 2);
    EXPECT_FALSE(board->tasks().contains("plaintext-b"));
}

TEST_F(PlainTextImportTest, TheFirstHashtagBecomesASharedTag) {
    auto reminder = place(reminderTask("reminder_1"), todo);
    // The tag's id has nothing to do with its name, so a match with "Work" can come only from
    // comparing names.
    tag(reminder, "rem-tag-7", "WORK");
    auto first = hashtagged("plaintext-1", {"Work", "home"});
    // The spaces test both halves of a new tag: the id is trimmed and lower-cased to
    // "tag-errands", while the name keeps the hashtag as written, " Errands ".
    auto spaced = hashtagged("plaintext-2", {" Errands "});
    auto second = hashtagged("plaintext-3", {"errands"});
    auto untagged = hashtagged("plaintext-4", {});
    // With no hashtag there is nothing to derive a tag from, and the import must leave the tag
    // already set in place rather than clear it.
    untagged->setTag(std::make_shared<Tag>("keep", "Keep"));
    board->importPlainTextTasks({first, spaced, second, untagged});

    EXPECT_EQ(first->tag(), reminder->tag());  // shared across sources, case ignored
    ASSERT_TRUE(spaced->tag());
    EXPECT_EQ(spaced->tag()->id(), "tag-errands");
    EXPECT_EQ(spaced->tag()->name(), " Errands ");
    EXPECT_EQ(second->tag(), spaced->tag());  // found again within the same import
    EXPECT_EQ(untagged->tag()->id(), "keep");
    EXPECT_TRUE(m_log->contains("Created new tag:  Errands  with ID: tag-errands"));

    auto fresh = hashtagged("plaintext-5", {"Work"});
    // Both cards that share the reminder's tag lose it, so no "Work" is found any more. The next
    // import has to make a tag, and its id is "tag-work" instead of "rem-tag-7".
    board->tasks().value("reminder_1")->setTag(nullptr);
    first->setTag(nullptr);
    board->importPlainTextTasks({fresh});
    EXPECT_EQ(fresh->tag()->id(), "tag-work");
    EXPECT_EQ(fresh->tag()->name(), "Work");
}

TEST_F(PlainTextImportTest, ReimportLeavesOneCardAndKeepsTheStoredBlock) {
    auto task = hashtagged("plaintext-x", {});
    // The first import goes to "doing" and the second to the default column, so the second has to
    // move the card as well as replace its task object.
    board->importPlainTextTasks({task}, doing);
    // The block is written straight to the store. It survives only if the second import updates
    // the place in the row and leaves the block fields as they are.
    ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked("plaintext-x", true, QString("vendor")));

    auto again = hashtagged("plaintext-x", {});
    EXPECT_EQ(board->importPlainTextTasks({again}), 1);
    // Compares pointers: the board must hold the object imported last, not the first one with the
    // same id.
    EXPECT_EQ(board->tasks().value("plaintext-x"), again);
    EXPECT_EQ(board->taskPosition("plaintext-x"), std::make_optional(TaskPosition{"plaintext-x", todo, defaultLane, 0}));
    const QList<PersistentTaskPosition> rows = PersistenceManager::shared().positionService().loadAllPositions();
    // Counts over all rows, because a lookup by id would hide a second row left behind for the old
    // column.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.id == "plaintext-x"; }), 1);
    const auto row = storedRow("plaintext-x");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->columnId, todo);
    EXPECT_EQ(row->position, 0);
    EXPECT_TRUE(row->isBlocked);
    EXPECT_EQ(row->blockReason, std::optional<QString>("vendor"));
    EXPECT_EQ(ids(board->tasksForColumn(todo)), QStringList{"plaintext-x"});
    EXPECT_TRUE(board->tasksForColumn(doing).isEmpty());
}

TEST_F(PlainTextImportTest, ANewTaskLandsInTheFirstQueueColumnAndDefaultLane) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    const QUuid first = addLane(*board, "First");
    board->swimLaneManager().moveSwimLane(1, 0);  // the default lane is no longer first
    auto created = hashtagged("plaintext-new", {});
    // The reload returns two tasks but only one id is posted; the other must stay off the board,
    // as checked below.
    source.tasks = {hashtagged("plaintext-old", {}), created};
    // The source stored a first place elsewhere; the handler puts it in the queue column.
    PersistenceManager::shared().positionService().saveTaskPosition("plaintext-new", doing, 0, first);

    announceNewTask(QString("plaintext-new"));
    EXPECT_EQ(source.reloads, 1);
    EXPECT_EQ(board->taskPosition("plaintext-new"), std::make_optional(TaskPosition{"plaintext-new", todo, defaultLane, 0}));
    EXPECT_EQ(storedRow("plaintext-new")->columnId, todo);
    // The lists are already rebuilt here, before any query by this test could have done it.
    EXPECT_FALSE(board->needsRecalculation());
    EXPECT_TRUE(m_log->contains("🎯 Found task position in persistence manager: plaintext-new"));
    EXPECT_TRUE(m_log->contains("🎯 Successfully added 1 tasks to board state"));
    EXPECT_TRUE(m_log->contains("🎯 Forcing UI update"));
    EXPECT_FALSE(board->tasks().contains("plaintext-old"));

    // A second post of the same id imports it anew: still one card.
    announceNewTask(QString("plaintext-new"));
    EXPECT_EQ(source.reloads, 2);
    EXPECT_EQ(ids(board->tasksForColumn(todo)), QStringList{"plaintext-new"});
}

// Without a queue column or a default lane, the first of each; the stored
// row names the same lane as the card.
TEST_F(PlainTextImportTest, WithoutQueueColumnOrDefaultLaneTheFirstOfEach) {
    MessageCapture::expectInTest(QStringLiteral("Task position not found in persistence manager, will be created"));
    const QUuid first = addLane(*board, "First");
    const QUuid last = addLane(*board, "Last");
    // The lanes are the default, "First" and "Last" in that order, so keeping indexes 1 and 2
    // drops the default lane.
    board->swimLaneManager().setSwimLanes({board->swimLanes().at(1), board->swimLanes().at(2)});
    QList<Column> noQueue = board->columns();
    noQueue.removeFirst();
    board->columnManager().setColumns(noQueue);
    ASSERT_EQ(board->swimLanes().first().id, first);
    ASSERT_EQ(board->swimLanes().last().id, last);

    source.tasks = {hashtagged("plaintext-new", {})};
    announceNewTask(QString("plaintext-new"));
    EXPECT_EQ(board->taskPosition("plaintext-new"), std::make_optional(TaskPosition{"plaintext-new", doing, first, 0}));
    EXPECT_EQ(storedRow("plaintext-new")->swimLaneId, std::optional<QUuid>(first));

    // The notified card already sits at 0 in this cell. The import goes one gap above the top
    // card, 0 - 1024 = -1024, so positions can be negative and the card below keeps its place.
    EXPECT_EQ(board->importPlainTextTasks({hashtagged("plaintext-direct", {})}), 1);
    // Above the card the cell holds.
    EXPECT_EQ(board->taskPosition("plaintext-direct"),
              std::make_optional(TaskPosition{"plaintext-direct", doing, first, -1024}));
    const auto row = storedRow("plaintext-direct");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->columnId, doing);
    EXPECT_EQ(row->swimLaneId, std::optional<QUuid>(first));
    EXPECT_EQ(row->position, -1024);
}

TEST_F(PlainTextImportTest, TaskAddedFailuresLeaveTheBoardAlone) {
    source.tasks = {hashtagged("plaintext-a", {})};
    // A board never given the user's tasks (the settings window's) takes none in.
    auto settingsBoard = makeBoard();

    // An integer is not a task id: the notification is logged, but the handler stops before it
    // asks the source for anything.
    announceNewTask(QVariant(42));
    EXPECT_EQ(source.reloads, 0);
    EXPECT_TRUE(m_log->contains("RECEIVED TASK ADDED TO BOARD STATE NOTIFICATION"));

    // Here the reload succeeds, but the posted id is not in the list it returns.
    announceNewTask(QString("reminder_1"));
    EXPECT_TRUE(m_log->contains("❌ Could not find task reminder_1 in task manager"));

    source.failure = QString("disk gone");
    announceNewTask(QString("plaintext-a"));
    EXPECT_TRUE(m_log->contains("❌ Failed to load tasks from plain text manager: disk gone"));
    source.failure.reset();

    announceNewTask(QString("plaintext-a"));  // no stored row yet: created by the import
    EXPECT_TRUE(m_log->contains("⚠️ Task position not found in persistence manager, will be created during import"));
    EXPECT_TRUE(board->tasks().contains("plaintext-a"));
    // This board existed during all the posts above and must still be empty, even after the one
    // that succeeded on the main board.
    EXPECT_TRUE(settingsBoard->tasks().isEmpty());
    // Taken off again, so that the last check can tell whether one of the next two posts brought
    // it back.
    board->removeTask("plaintext-a");

    // Only the lanes go at first, so the lane message can appear while columns still exist. The
    // columns go next, and their absence is reported even though the lanes are missing too.
    board->swimLaneManager().setSwimLanes({});
    announceNewTask(QString("plaintext-a"));
    EXPECT_TRUE(m_log->contains("❌ No swimlanes available to add task"));
    board->columnManager().setColumns({});
    announceNewTask(QString("plaintext-a"));
    EXPECT_TRUE(m_log->contains("❌ No columns available to add task"));
    EXPECT_FALSE(board->tasks().contains("plaintext-a"));
}

TEST_F(PlainTextImportTest, ATaskCreatedByThePlainTextSourceArrivesOnTheBoard) {
    BoardState::setPlainTextSourceProvider({});  // the real source and its database rows
    QFuture<QString> created = PlainTextTaskManager::shared().createTask(
        "Buy milk", std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringList{"home"});
    // Stored on the database thread; the answer comes back through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.isFinished(); }, 30000));
    const QString id = created.result();
    m_clock->runDue();  // the source posts "TaskAddedToBoardState"
    // The board reloads the source, which reads and builds its tasks on
    // other threads; the new task comes on once that has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->tasks().contains(id); }, 30000));
    m_clock->runDue();

    ASSERT_TRUE(board->tasks().contains(id));
    EXPECT_EQ(board->taskPosition(id), std::make_optional(TaskPosition{id, todo, defaultLane, 0}));
    EXPECT_EQ(storedRow(id)->position, 0);
    EXPECT_EQ(ids(board->tasksForColumn(todo)), QStringList{id});
    EXPECT_TRUE(m_log->contains("🎯 Found task " + id + " in task manager: Buy milk"));
}

TEST_F(PlainTextImportTest, AnImportedListKeepsItsOrderAcrossARestart) {
    // Completed lines go to the completed column, in their order too.
    const QStringList names{"Write report", "Book flights", "Call Anna", "Pay rent", "Plan party", "Filed taxes",
                            "Sent invoice"};
    QList<std::shared_ptr<PlainTextWorkItem>> tasks;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The id is made from the name, for example "Write report" becomes
        // "plaintext-write-report", so the names can be compared instead of ids.
        auto task = hashtagged(QStringLiteral("plaintext-%1").arg(names[i].toLower().replace(' ', '-')), {});
        task->setName(names[i]);
        // Indexes 5 and 6, the last two names, are the completed lines. The split into open and
        // completed below uses the same 5.
        if (i >= 5) task->setIsComplete(true);
        ASSERT_TRUE(PersistenceManager::shared().taskService().saveTask(*task));
        tasks.append(task);
    }
    // Completed tasks count as imported too, so all seven are reported.
    EXPECT_EQ(board->importPlainTextTasks(tasks), int(tasks.size()));
    const auto namesIn = [](BoardState& b, const QUuid& column) {
        QStringList out;
        for (const WorkItemPtr& task : b.tasksForColumn(column)) out.append(task->name());
        return out;
    };
    const QStringList open = names.mid(0, 5);
    const QStringList completed = names.mid(5);
    EXPECT_EQ(namesIn(*board, todo), open);
    EXPECT_EQ(namesIn(*board, done), completed);
    // The order matters: the queued writes finish first, then the board goes, then the database is
    // flushed. Otherwise the second board could read places that are not yet complete.
    board->persistenceQueue().waitUntilIdle();
    board.reset();
    flushDatabase();

    // The next start reads the stored tasks and places them as they were.
    auto restarted = storingBoard();
    QList<WorkItemPtr> reloaded;
    for (const auto& task : tasks) reloaded.append(task);
    // Handed over in reverse, so that the right order can come only from the stored positions and
    // not from the order of the list.
    std::reverse(reloaded.begin(), reloaded.end());
    restarted->updateTasks(reloaded);
    settle(*restarted);
    EXPECT_EQ(namesIn(*restarted, todo), open);
    EXPECT_EQ(namesIn(*restarted, done), completed);
}
