// The placement steps of one organisation run over plain values: stored
// rows, columns and lanes in, places out.

#include "PlacementTestSupport.h"

#include "core/board/TaskPlacement.h"
#include "core/model/BaseWorkItem.h"
#include "support/MessageCapture.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

const QUuid todo = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000a1}"));
const QUuid doing = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000a2}"));
const QUuid done = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000a3}"));
const QUuid archive = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000a4}"));
const QUuid defaultLane = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000b1}"));
const QUuid workLane = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000b2}"));
// This lane and the column below are left out of lanes() and board(), so a row that names either
// one points at something the board lacks.
const QUuid goneLane = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000bf}"));
const QUuid goneColumn = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-0000000000af}"));

Column column(const QUuid& id, const QString& name, ColumnType type) {
    Column c;
    c.id = id;
    c.name = name;
    c.type = type;
    return c;
}

SwimLane lane(const QUuid& id, const QString& name, const QString& stableId) {
    SwimLane l;
    l.id = id;
    l.name = name;
    l.stableId = stableId;
    return l;
}

// Two completed columns are deliberate: Done comes before Archive, so a test can tell "moved to
// the first completed column" from "left in the completed column where it was stored". The order
// of this list therefore matters to the expectations below.
QList<Column> board() {
    return {column(todo, QStringLiteral("To Do"), ColumnType::queue),
            column(doing, QStringLiteral("Doing"), ColumnType::active),
            column(done, QStringLiteral("Done"), ColumnType::completed),
            column(archive, QStringLiteral("Archive"), ColumnType::completed)};
}

// The first lane carries the stable id that marks it as the default. Tests that expect the
// fallback lane to be defaultLane rely on this entry.
QList<SwimLane> lanes() {
    return {lane(defaultLane, QStringLiteral("Default"), QStringLiteral("default_swimlane")),
            lane(workLane, QStringLiteral("Work"), QStringLiteral("work"))};
}

// Only the id and the completion state vary between tasks, so any difference in where two of them
// land comes from their stored rows, their order in the list or the routing function.
WorkItemPtr task(const QString& id, bool complete = false) {
    return std::make_shared<BaseWorkItem>(id, id, std::nullopt, std::nullopt, std::nullopt,
                                          QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false,
                                          ProjectPtr(), TagPtr(), complete, false, std::nullopt, std::nullopt,
                                          std::nullopt, QStringList(), std::nullopt);
}

// Leaving out the lane makes a row that knows its column but not its lane. The saved-place step
// does not use such a row, as the no-lane and lane-less cases show.
PersistentTaskPosition row(const QString& id, const QUuid& columnId, qint64 position,
                           std::optional<QUuid> laneId = std::nullopt) {
    return storedRow(id, columnId, position, laneId);
}

// Every task to the lane it names by id suffix, else the default.
QUuid routeByName(const WorkItem& t, const QUuid& fallback) {
    return t.id().endsWith(QLatin1String("@work")) ? workLane : fallback;
}

// Returns nullopt for a task without a place, which keeps "not placed" distinct from a real place
// at position 0. Tests that dereference the result directly require the task to have been placed.
std::optional<TaskPosition> placeOf(const TaskPlacement& placement, const QString& id) {
    const auto it = placement.positions().constFind(id);
    if (it == placement.positions().cend()) return std::nullopt;
    return *it;
}

}  // namespace

// Keeps the step lines out of the test output.
class TaskPlacementTest : public ::testing::Test {
protected:
    BoardLogCapture m_log;
};

TEST_F(TaskPlacementTest, LookupMapsKeepTheLaterOfTwoRowsOfOneTask) {
    const LookupMaps maps = TaskPlacement::prepareLookupMaps(
        {row(QStringLiteral("a"), todo, 0, defaultLane), row(QStringLiteral("a"), doing, 7, workLane)}, board());
    // The lookup by id keeps one row per task, here the later one in Doing.
    ASSERT_TRUE(maps.positionFor(QStringLiteral("a")));
    EXPECT_EQ(maps.positionFor(QStringLiteral("a"))->columnId, doing);
    EXPECT_FALSE(maps.positionFor(QStringLiteral("b")));
    // The lists per column drop nothing: the earlier row of a is still under To Do. The second
    // placement pass needs such earlier rows when the later one turns out to be unusable.
    EXPECT_EQ(maps.rowsByColumnId.value(todo).size(), 1);
    EXPECT_EQ(maps.rowsByColumnId.value(doing).size(), 1);
    EXPECT_EQ(maps.columnTypeById.value(done), ColumnType::completed);
    EXPECT_EQ(maps.columnTypeById.size(), 4);
}

TEST_F(TaskPlacementTest, SavedPlacesAreHonouredAsTheStepRules) {
    const QList<WorkItemPtr> tasks = {
        task(QStringLiteral("open-doing")),           // stays where stored
        task(QStringLiteral("done-in-doing"), true),  // to the first completed column, stored lane and number
        task(QStringLiteral("open-in-done")),         // an open task in a completed column stays there
        task(QStringLiteral("no-lane")),              // left for routing
        task(QStringLiteral("gone-column")),          // left for the later steps
        task(QStringLiteral("gone-lane")),            // a lane not on the board counts as absent
        task(QStringLiteral("no-row")),
    };
    const LookupMaps maps = TaskPlacement::prepareLookupMaps(
        {row(QStringLiteral("open-doing"), doing, 3072, workLane),
         row(QStringLiteral("done-in-doing"), doing, 512, workLane),
         row(QStringLiteral("open-in-done"), archive, 9, defaultLane), row(QStringLiteral("no-lane"), doing, 0),
         row(QStringLiteral("gone-column"), goneColumn, 0, defaultLane),
         row(QStringLiteral("gone-lane"), doing, 0, goneLane)},
        board());
    // The placement gets the same columns as the lookup maps, so both agree on which column ids
    // exist and which of them are completed.
    TaskPlacement placement(board(), lanes());
    const QSet<QString> placed = placement.placeSavedTasks(tasks, maps).placedTaskIds;

    // Four tasks stay out: no-lane has no stored lane, gone-column and gone-lane name something
    // off the board, and no-row has nothing stored. Their absence from the set is what leaves them
    // open to later steps.
    EXPECT_EQ(placed, (QSet<QString>{QStringLiteral("open-doing"), QStringLiteral("done-in-doing"),
                                     QStringLiteral("open-in-done")}));
    EXPECT_EQ(*placeOf(placement, QStringLiteral("open-doing")),
              (TaskPosition{QStringLiteral("open-doing"), doing, workLane, 3072}));
    // Only the column changes. The row says Doing, work lane, 512; the completed task goes to Done
    // but keeps the work lane and 512, and is not given a fresh number at the end of the cell.
    EXPECT_EQ(*placeOf(placement, QStringLiteral("done-in-doing")),
              (TaskPosition{QStringLiteral("done-in-doing"), done, workLane, 512}));
    // The rule is one-sided: completion pulls a task into a completed column, but being open does
    // not push one out. It also stays in Archive instead of moving to Done, the first completed
    // column.
    EXPECT_EQ(placeOf(placement, QStringLiteral("open-in-done"))->columnId, archive);
    EXPECT_FALSE(placeOf(placement, QStringLiteral("gone-lane")));
}

TEST_F(TaskPlacementTest, CompletedTaskStaysInItsColumnOnABoardWithoutCompletedColumn) {
    const QList<Column> noDone = {column(todo, QStringLiteral("To Do"), ColumnType::queue),
                                  column(doing, QStringLiteral("Doing"), ColumnType::active)};
    const LookupMaps maps =
        TaskPlacement::prepareLookupMaps({row(QStringLiteral("x"), doing, 5, defaultLane)}, noDone);
    TaskPlacement placement(noDone, lanes());
    placement.placeSavedTasks({task(QStringLiteral("x"), true)}, maps);
    // With no completed column to move to, the stored column is used as it stands, so the task is
    // still placed and does not drop off the board.
    EXPECT_EQ(placeOf(placement, QStringLiteral("x"))->columnId, doing);
}

TEST_F(TaskPlacementTest, SecondPassPlacesOnlyFromAnEarlierUsableRow) {
    // The later row (used first) names a vanished column; the earlier one still counts.
    const QList<WorkItemPtr> tasks = {task(QStringLiteral("dup")), task(QStringLiteral("lane-less")),
                                      task(QStringLiteral("closed"), true)};
    // dup has two rows and the later one wins the lookup, so the first pass sees only goneColumn.
    // The lane-less and closed tasks have a single row each, one without a lane and one with a
    // vanished column, so neither has an earlier row to fall back on.
    const LookupMaps maps = TaskPlacement::prepareLookupMaps(
        {row(QStringLiteral("dup"), doing, 2048, workLane), row(QStringLiteral("dup"), goneColumn, 0, workLane),
         row(QStringLiteral("lane-less"), todo, 0), row(QStringLiteral("closed"), goneColumn, 0, workLane)},
        board());
    TaskPlacement placement(board(), lanes());
    QSet<QString> placed = placement.placeSavedTasks(tasks, maps).placedTaskIds;
    EXPECT_TRUE(placed.isEmpty());
    // The set is both input and output: ids already in it count as placed, and the pass adds those
    // it places. Here it starts empty and ends with dup alone, which takes the lane and number
    // 2048 from its earlier row.
    placement.placeRemainingTasksWithSavedPositions(tasks, placed, maps);
    EXPECT_EQ(placed, QSet<QString>{QStringLiteral("dup")});
    EXPECT_EQ(*placeOf(placement, QStringLiteral("dup")), (TaskPosition{QStringLiteral("dup"), doing, workLane, 2048}));
}

TEST_F(TaskPlacementTest, NewAndCompletedTasksGoToTheEndOfTheirCell) {
    // The queue cell of the default lane already holds 0 and 3072; the work lane's cells are empty.
    const QList<WorkItemPtr> tasks = {task(QStringLiteral("p0")),        task(QStringLiteral("p1")),
                                      task(QStringLiteral("new-a")),     task(QStringLiteral("new-b@work")),
                                      task(QStringLiteral("new-c")),     task(QStringLiteral("fin-a"), true),
                                      task(QStringLiteral("fin-b"), true), task(QStringLiteral("in-work"))};
    // Row in-work puts 99 into the To Do cell of the work lane, while p1 makes 3072 the highest
    // number in the default lane's cell. These two maxima are the bases for the new numbers
    // expected below.
    const LookupMaps maps = TaskPlacement::prepareLookupMaps(
        {row(QStringLiteral("p0"), todo, 0, defaultLane), row(QStringLiteral("p1"), todo, 3072, defaultLane),
         row(QStringLiteral("in-work"), todo, 99, workLane)},
        board());
    TaskPlacement placement(board(), lanes());
    // All four passes get the full task list and share this set, so an id placed by one pass is
    // left alone by the next. Without it, p0 and p1 would be taken for new tasks and would use up
    // the numbers 4096 and 5120.
    QSet<QString> placed = placement.placeSavedTasks(tasks, maps).placedTaskIds;
    placement.placeUnplacedCompletedTasks(tasks, placed, routeByName);
    placement.placeRemainingTasksWithSavedPositions(tasks, placed, maps);
    placement.placeNewTasksInQueue(tasks, placed, routeByName);

    // The end of a cell is its highest number plus 1024: 3072 + 1024 = 4096 for new-a, then 4096 +
    // 1024 = 5120 for new-c. new-b@work sits between them in the task list but goes to another
    // lane, so it does not advance this count.
    EXPECT_EQ(*placeOf(placement, QStringLiteral("new-a")), (TaskPosition{QStringLiteral("new-a"), todo, defaultLane, 4096}));
    EXPECT_EQ(*placeOf(placement, QStringLiteral("new-c")), (TaskPosition{QStringLiteral("new-c"), todo, defaultLane, 5120}));
    // Other lanes of the column play no part: 99 + 1024.
    EXPECT_EQ(*placeOf(placement, QStringLiteral("new-b@work")),
              (TaskPosition{QStringLiteral("new-b@work"), todo, workLane, 1123}));
    // Completed tasks: the first completed column, 0 then 1024 in task order.
    EXPECT_EQ(*placeOf(placement, QStringLiteral("fin-a")), (TaskPosition{QStringLiteral("fin-a"), done, defaultLane, 0}));
    EXPECT_EQ(*placeOf(placement, QStringLiteral("fin-b")), (TaskPosition{QStringLiteral("fin-b"), done, defaultLane, 1024}));
    // No task may be lost between the passes: three come from stored rows, two from the completed
    // step and three from the queue step, which makes eight.
    EXPECT_EQ(placed.size(), tasks.size());
}

TEST_F(TaskPlacementTest, WithoutTheDefaultLaneNewTasksUseTheFirstLane) {
    // The lane with the default's UUID is present, but its name and stable id are different, so it
    // does not count as the default. The fallback must then be the work lane because it is listed
    // first.
    const QList<SwimLane> noDefault = {lane(workLane, QStringLiteral("Work"), QStringLiteral("work")),
                                       lane(defaultLane, QStringLiteral("Other"), QStringLiteral("other"))};
    TaskPlacement placement(board(), noDefault);
    QSet<QString> placed;
    const QList<WorkItemPtr> tasks = {task(QStringLiteral("n")), task(QStringLiteral("c"), true)};
    // Returning the fallback unchanged exposes the lane that the placement itself proposes, which
    // is the value under test.
    const auto toDefault = [](const WorkItem&, const QUuid& fallback) { return fallback; };
    placement.placeUnplacedCompletedTasks(tasks, placed, toDefault);
    placement.placeNewTasksInQueue(tasks, placed, toDefault);
    EXPECT_EQ(placeOf(placement, QStringLiteral("n"))->swimLaneId, workLane);
    EXPECT_EQ(placeOf(placement, QStringLiteral("c"))->swimLaneId, workLane);
}

TEST_F(TaskPlacementTest, TasksRoutedToALaneOffTheBoardGetNoCard) {
    // The expected message is registered before the placement runs, because the queue step logs it
    // while handling the unknown lane.
    MessageCapture::expectInTest(QStringLiteral("Target swimlane not found"));
    TaskPlacement placement(board(), lanes());
    QSet<QString> placed;
    placement.placeNewTasksInQueue({task(QStringLiteral("n"))}, placed,
                                   [](const WorkItem&, const QUuid&) { return goneLane; });
    // The id must not be reported as placed when it has no position; the set and the position map
    // have to agree.
    EXPECT_TRUE(placed.isEmpty());
    EXPECT_FALSE(placeOf(placement, QStringLiteral("n")));
}

TEST_F(TaskPlacementTest, GapRuleTable) {
    struct Case {
        QList<qint64> numbers;
        bool gapped;
    };
    // Together the cases fix the rule: each number must exceed the one before it by at least 2 and
    // at most 2048. Thus 0,2 and 0,2048 pass, while 0,1 and 0,2049 fail, as do equal numbers. One
    // bad step spoils the list, as in 0,1024,1025. Negative starts and single numbers pass. In the
    // last case the true distance is 2^64 - 1, which does not fit in qint64, so a plain signed
    // subtraction would overflow.
    const QList<Case> cases = {
        {{0, 1024, 2048}, true}, {{1024, 2048}, true},   {{-1024, 0}, true},    {{0, 2}, true},
        {{0, 2048}, true},       {{5000}, true},         {{0, 1}, false},       {{0, 2049}, false},
        {{0, 3072}, false},      {{7, 7}, false},        {{0, 1024, 1025}, false},
        {{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}, false},
    };
    for (const Case& c : cases) {
        QStringList text;
        for (qint64 n : c.numbers) text.append(QString::number(n));
        // The numbers are joined into the failure message because the loop would otherwise not
        // show which case failed.
        EXPECT_EQ(TaskPlacement::isProperlyGapped(c.numbers), c.gapped) << text.join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(TaskPlacementTest, SortingRenumbersOnlyBadCellsOfQueueAndActiveColumns) {
    const QList<WorkItemPtr> tasks = {task(QStringLiteral("a")), task(QStringLiteral("b")), task(QStringLiteral("c")),
                                      task(QStringLiteral("x")), task(QStringLiteral("y")),
                                      task(QStringLiteral("d1"), true), task(QStringLiteral("d2"), true),
                                      task(QStringLiteral("off"))};
    // Each cell tests one outcome: To Do in the default lane has a gap of 1 and must be
    // renumbered, Doing in the work lane has a gap of 1024 and must stay, and Done holds two equal
    // numbers that must survive. The row for off names a missing lane, so it never enters the
    // Doing cell.
    const LookupMaps maps = TaskPlacement::prepareLookupMaps(
        {row(QStringLiteral("a"), todo, 1025, defaultLane), row(QStringLiteral("b"), todo, 0, defaultLane),
         row(QStringLiteral("c"), todo, 1024, defaultLane), row(QStringLiteral("x"), doing, -1024, workLane),
         row(QStringLiteral("y"), doing, 0, workLane), row(QStringLiteral("d1"), done, 1, defaultLane),
         row(QStringLiteral("d2"), done, 1, defaultLane), row(QStringLiteral("off"), doing, 0, goneLane)},
        board());
    TaskPlacement placement(board(), lanes());
    placement.placeSavedTasks(tasks, maps);
    // Sorting works on the places already held by the placement, so the saved tasks have to be
    // placed first.
    placement.sortTasksWithinColumns();

    // b, c, a were 0, 1024, 1025: renumbered in that order.
    EXPECT_EQ(placeOf(placement, QStringLiteral("b"))->position, 0);
    // Renumbering restarts the whole cell at 0 in steps of 1024, so c comes out as 1024 again only
    // because it is second; a moves from 1025 to 2048.
    EXPECT_EQ(placeOf(placement, QStringLiteral("c"))->position, 1024);
    EXPECT_EQ(placeOf(placement, QStringLiteral("a"))->position, 2048);
    // A cell need not start at 0.
    EXPECT_EQ(placeOf(placement, QStringLiteral("x"))->position, -1024);
    // Completed cells are never examined.
    EXPECT_EQ(placeOf(placement, QStringLiteral("d1"))->position, 1);
    EXPECT_EQ(placeOf(placement, QStringLiteral("d2"))->position, 1);
}

TEST_F(TaskPlacementTest, StaleRowsSpareWhatAFailedSourceClaims) {
    const QList<PersistentTaskPosition> rows = {
        row(QStringLiteral("here"), todo, 0), row(QStringLiteral("gone-done"), done, 0),
        row(QStringLiteral("gone-todo"), todo, 0), row(QStringLiteral("gone-nowhere"), goneColumn, 0),
        row(QStringLiteral("reminder_1"), todo, 0)};
    const auto types = TaskPlacement::prepareLookupMaps(rows, board()).columnTypeById;
    // A row is stale when its task is not among the present ids and the predicate does not claim
    // it. reminder_1 is absent too, but the predicate spares it, so its stored place survives a
    // source that could not be read.
    const StaleTaskIds stale = TaskPlacement::findStaleTaskIds(
        rows, {QStringLiteral("here")}, types,
        [](const QString& id) { return id.startsWith(QLatin1String("reminder_")); });
    // The ids come out in row order.
    EXPECT_EQ(stale.ids, (QStringList{QStringLiteral("gone-done"), QStringLiteral("gone-todo"),
                                      QStringLiteral("gone-nowhere")}));
    EXPECT_EQ(stale.completed, 1);
    EXPECT_EQ(stale.other, 2);
}

TEST_F(TaskPlacementTest, StoredBlocksAreAppliedAndNeverCleared) {
    const WorkItemPtr stored = task(QStringLiteral("stored"));
    const WorkItemPtr withoutReason = task(QStringLiteral("no-reason"));
    withoutReason->setBlockReason(QStringLiteral("own"));
    const WorkItemPtr own = task(QStringLiteral("own"));
    own->setIsBlocked(true);
    own->setBlockReason(QStringLiteral("kept"));
    // The second argument holds the blocked ids and the third their reasons. no-reason is blocked
    // without a stored reason and must keep its own text, while own is in neither and must stay
    // blocked. ghost matches no task and has no effect.
    TaskPlacement::applyTaskProperties({stored, withoutReason, own},
                                       {QStringLiteral("stored"), QStringLiteral("no-reason"), QStringLiteral("ghost")},
                                       {{QStringLiteral("stored"), QStringLiteral("waiting")}});
    EXPECT_TRUE(stored->isBlocked());
    EXPECT_EQ(stored->blockReason(), QStringLiteral("waiting"));
    EXPECT_TRUE(withoutReason->isBlocked());
    EXPECT_EQ(withoutReason->blockReason(), QStringLiteral("own"));
    EXPECT_TRUE(own->isBlocked());
    EXPECT_EQ(own->blockReason(), QStringLiteral("kept"));
}
