/*
 * Checks how the board places cards in a cell (a column and a lane), derives its task lists from
 * those places and queues rows for the store. The position in memory and the one stored can
 * differ: memory keeps the number it was given, while the store gets the card's index in its cell
 * times a gap of 1024. The queued operations collect in the base fixture's batches, which tests
 * clear before a step so that what follows belongs to that step alone. The last test applies them
 * to a small model of the database.
 */
#include "BoardTestSupport.h"

#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"

#include <QHash>
#include <QSignalSpy>

#include <functional>
#include <optional>

// Starts each test with one board, its first three columns, its first lane and an added second
// lane named "Work".
class PositionsTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        board = makeBoard();
        todo = board->columns().at(0).id;
        doing = board->columns().at(1).id;
        done = board->columns().at(2).id;
        lane = board->swimLanes().at(0).id;
        other = addLane(*board, QStringLiteral("Work"));
        // Runs what the setup left on the clock, then drops the batches it queued, so that a test
        // sees only its own.
        m_clock->runAll();
        batches.clear();
    }
    void TearDown() override {
        board.reset();
        BoardTest::TearDown();
    }
    // Places cards a, b, c, ... in one cell at the given positions.
    void place(const QUuid& column, const QUuid& cellLane, const QList<qint64>& positions, const QString& prefix = "c") {
        // The ids are the prefix and the index, so three positions give c0, c1 and c2 by default.
        for (int i = 0; i < positions.size(); ++i)
            board->addTaskToColumn(plainTask(prefix + QString::number(i)), column, cellLane, positions.at(i));
        // Only the test's record is emptied. The board still knows that these rows were queued,
        // and later batches leave them out unless they change.
        batches.clear();
    }

    std::unique_ptr<BoardState> board;
    QUuid todo, doing, done, lane, other;
};

TEST_F(PositionsTest, AddTaskToColumnChoosesTheLane) {
    board->addTaskToColumn(plainTask(QStringLiteral("a")), todo);
    EXPECT_EQ(board->taskPosition(QStringLiteral("a"))->swimLaneId, lane);
    // Has to be checked before the next step, which logs this very message: no lane given falls
    // back quietly, an unknown lane does not.
    EXPECT_FALSE(m_log->contains(QStringLiteral("not found, using default")));

    const QUuid unknown = QUuid::createUuid();
    board->addTaskToColumn(plainTask(QStringLiteral("b")), todo, unknown);
    EXPECT_EQ(board->taskPosition(QStringLiteral("b"))->swimLaneId, lane);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Specified swimlane %1 not found, using default").arg(uuidText(unknown))));

    board->addTaskToColumn(plainTask(QStringLiteral("c")), todo, other);
    EXPECT_EQ(board->taskPosition(QStringLiteral("c"))->swimLaneId, other);
}

TEST_F(PositionsTest, AddTaskToColumnWithoutDefaultLaneChangesNothing) {
    QList<SwimLane> lanes = board->swimLanes();
    // The first lane is the default one. "Work" is still there, but an add that names no lane does
    // not fall back to it.
    lanes.removeFirst();
    board->swimLaneManager().setSwimLanes(lanes);
    board->addTaskToColumn(plainTask(QStringLiteral("a")), todo);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Default swimlane not found")));
    // Nothing may be half done: no task object, no place and no batch.
    EXPECT_TRUE(board->tasks().isEmpty());
    EXPECT_TRUE(board->taskPositions().isEmpty());
    EXPECT_TRUE(batches.isEmpty());
}

TEST_F(PositionsTest, AddTaskToColumnPositionsAndStoresTheCell) {
    board->addTaskToColumn(plainTask(QStringLiteral("a")), todo, lane);
    EXPECT_EQ(board->taskPosition(QStringLiteral("a"))->position, 0);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batchText(batches.last()), QStringList{"a@0"});

    place(doing, lane, {0, 1024, 2048});
    board->addTaskToColumn(plainTask(QStringLiteral("new")), doing, lane);
    // One gap below the last card: 2048 + 1024 = 3072.
    EXPECT_EQ(board->taskPosition(QStringLiteral("new"))->position, 3072);
    // The placed cards are stored at their indexes already.
    EXPECT_EQ(batchText(batches.last()), QStringList{"new@3072"});
    EXPECT_EQ(batches.last().taskPositionUpdates.first().columnId, doing);
    EXPECT_EQ(batches.last().taskPositionUpdates.first().swimLaneId, lane);

    board->addTaskToColumn(plainTask(QStringLiteral("far")), doing, lane, 5000);
    // Memory keeps the 5000 asked for. The card is at index 4 of its cell, so the row gets 4 *
    // 1024 = 4096.
    EXPECT_EQ(board->taskPosition(QStringLiteral("far"))->position, 5000);
    // The cards before it are stored at their places already.
    EXPECT_EQ(batchText(batches.last()), QStringList{"far@4096"});

    // A completed column changes the place but queues nothing.
    batches.clear();
    board->addTaskToColumn(plainTask(QStringLiteral("fin")), done, lane);
    EXPECT_EQ(board->taskPosition(QStringLiteral("fin"))->columnId, done);
    EXPECT_TRUE(batches.isEmpty());

    // Re-placing a card moves its single place; the old cell is not stored.
    board->addTaskToColumn(board->task(QStringLiteral("c0")), todo, other);
    // The seven are a, c0, c1, c2, new, far and fin; a second place for c0 would make eight.
    EXPECT_EQ(board->taskPositions().size(), 7);
    EXPECT_EQ(cell(*board, doing, lane), (QStringList{"c1", "c2", "new", "far"}));
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batchText(batches.last()), QStringList{"c0@0"});
}

TEST_F(PositionsTest, DerivedListsFollowTasksAndPlaces) {
    place(todo, lane, {0, 1024});
    place(todo, other, {0}, "o");
    // Two ids that match nothing on the board, used for places that point nowhere.
    const QUuid ghostColumn = QUuid::createUuid();
    const QUuid ghostLane = QUuid::createUuid();
    board->setTaskPosition({QStringLiteral("orphan"), todo, lane, 5});          // no task object
    board->insertTask(plainTask(QStringLiteral("lost")));
    board->setTaskPosition({QStringLiteral("lost"), todo, ghostLane, 0});       // lane not on the board
    board->insertTask(plainTask(QStringLiteral("odd")));
    board->setTaskPosition({QStringLiteral("odd"), ghostColumn, lane, 0});      // column not on the board

    auto ids = [](const QList<WorkItemPtr>& tasks) {
        QStringList out;
        for (const auto& t : tasks) out << t->id();
        return out;
    };
    const auto byColumn = board->tasksByColumn();
    // The default lane's cards come first, then those of "Work", and the card with the unknown
    // lane last. The orphan is left out since there is no task to list.
    EXPECT_EQ(ids(byColumn.value(todo)), (QStringList{"c0", "c1", "o0", "lost"}));
    // A column without cards still has an entry, so callers can tell an empty column from an
    // unknown one.
    EXPECT_TRUE(byColumn.contains(doing));
    EXPECT_TRUE(byColumn.value(doing).isEmpty());
    EXPECT_EQ(ids(byColumn.value(ghostColumn)), QStringList{"odd"});

    const auto byLane = board->tasksBySwimLane();
    // The unknown lane gets no entry of its own, so "lost" shows up by column but not by lane. An
    // unknown column, in contrast, is kept as a key in both.
    EXPECT_EQ(byLane.size(), 2);
    EXPECT_EQ(ids(byLane.value(lane).value(todo)), (QStringList{"c0", "c1"}));
    EXPECT_EQ(ids(byLane.value(lane).value(ghostColumn)), QStringList{"odd"});
    EXPECT_TRUE(byLane.value(other).contains(done));
    // Reading the lists has brought them up to date.
    EXPECT_FALSE(board->needsRecalculation());

    // Removing a place keeps the task object but lists it nowhere.
    board->removeTaskFromColumn(QStringLiteral("c0"), doing);  // wrong column: nothing removed
    // Even a removal that finds nothing marks the lists as stale; this costs a rebuild but changes
    // no place.
    EXPECT_TRUE(board->needsRecalculation());
    EXPECT_TRUE(board->taskPosition(QStringLiteral("c0")).has_value());
    board->removeTaskFromColumn(QStringLiteral("c0"), todo);
    EXPECT_FALSE(board->taskPosition(QStringLiteral("c0")).has_value());
    EXPECT_TRUE(board->tasks().contains(QStringLiteral("c0")));
    EXPECT_EQ(ids(board->tasksByColumn().value(todo)), (QStringList{"c1", "o0", "lost"}));
}

TEST_F(PositionsTest, IncrementalAndFullRebuildsAgree) {
    for (int i = 0; i < 40; ++i)
        board->addTaskToColumn(plainTask(QStringLiteral("t%1").arg(i)), i % 2 ? todo : doing, i % 3 ? lane : other,
                               (i * 7919) % 5000);
    // Starts from a complete set of lists, so that each rebuild in the loop has only a few changes
    // to work in.
    board->rebuildDerivedCollections();
    for (int i = 0; i < 40; i += 3) {
        board->setTaskPosition({QStringLiteral("t%1").arg(i), i % 4 ? todo : done, lane, (i * 104729) % 3000});
        // Removes t1, t10, t19, t28 and t37. The loop moves only multiples of 3, so a removed card
        // is never given a place again.
        if (i % 9 == 0) board->removeTask(QStringLiteral("t%1").arg(i + 1));
        board->rebuildDerivedCollections();  // a few changes at a time: re-filed in place
    }
    const auto incremental = board->tasksBySwimLane();
    board->setNeedsRecalculation(true);  // forces the full rebuild
    const auto full = board->tasksBySwimLane();
    // Compares whole lists, so a card filed in the right cell but in the wrong order fails too.
    EXPECT_EQ(incremental, full);
}

TEST_F(PositionsTest, UpdateTaskPositionsAcrossLanesIsOneBatch) {
    place(doing, lane, {0, 1024}, "a");
    place(doing, other, {500, 9000, 20000}, "b");
    // As after a load: what was queued before is not known to be stored.
    board->setTaskPositions(BoardState::PositionMap(board->taskPositions()));
    board->updateTaskPositions(doing);
    ASSERT_EQ(batches.size(), 1);
    // Each lane is numbered from 0 on its own. The order is kept but the uneven distances go: 500,
    // 9000 and 20000 become 0, 1024 and 2048.
    EXPECT_EQ(batchText(batches.first()), (QStringList{"a0@0", "a1@1024", "b0@0", "b1@1024", "b2@2048"}));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Batch updating 5 task positions with gaps across all swimlanes")));
    batches.clear();
    board->updateTaskPositions(done);
    // This column holds no cards here, so there is nothing to queue.
    EXPECT_TRUE(batches.isEmpty());
    board->updateTaskPositions(QUuid::createUuid(), lane);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Cannot reindex positions - column or swimlane not found")));
    EXPECT_TRUE(batches.isEmpty());
}

TEST_F(PositionsTest, LegacyWriteUsesPlainIndexes) {
    place(todo, lane, {0, 1024, 2048});
    const QUuid added = QUuid::createUuid();
    board->initializeSwimLaneTaskMap(added);
    EXPECT_TRUE(m_log->contains(
        QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using updated mechanism")));
    // This path numbers by plain index without the gap: 0, 1024, 2048 become 0, 1, 2. The change
    // stays in memory, as the empty batches below show.
    EXPECT_EQ(board->taskPosition(QStringLiteral("c2"))->position, 2);
    const auto byLane = board->tasksBySwimLane();
    EXPECT_TRUE(byLane.contains(lane));
    EXPECT_TRUE(batches.isEmpty());
}

TEST_F(PositionsTest, PlaceChangesArePublishedOneByOne) {
    QList<TaskPlaceChange> changes;
    QObject::connect(board.get(), &BoardState::taskPlaceChanged, board.get(),
                     [&](const TaskPlaceChange& c) { changes.append(c); });
    // Counts the signal for a wholesale replacement, which single changes must not send.
    QSignalSpy resets(board.get(), &BoardState::taskPositionsReset);
    board->addTaskToColumn(plainTask(QStringLiteral("a")), todo, lane);
    board->moveTask(board->task(QStringLiteral("a")), doing, other);
    board->removeTaskFromColumn(QStringLiteral("a"), doing);
    // One change for each call: the add has no "from", the move has both ends and the removal has
    // no "to".
    ASSERT_EQ(changes.size(), 3);
    EXPECT_FALSE(changes.at(0).from.has_value());
    EXPECT_EQ(changes.at(0).to->columnId, todo);
    EXPECT_EQ(changes.at(1).from->columnId, todo);
    EXPECT_EQ(changes.at(1).to->columnId, doing);
    EXPECT_EQ(changes.at(1).to->swimLaneId, other);
    EXPECT_FALSE(changes.at(2).to.has_value());
    EXPECT_EQ(resets.size(), 0);
    // Replacing the whole map is announced once as a reset, so a listener that follows only single
    // changes would miss it.
    board->setTaskPositions({});
    EXPECT_EQ(resets.size(), 1);
}

// A cell stored again skips the cards whose rows are known to stand; every
// row the store then holds is still the card's index in its cell. The table
// leads a card out of a cell that is not stored again (the completed
// column) and back to the same index, takes a task off the board, and gives
// the places again as a load does.
TEST_F(PositionsTest, CellsStoredAgainKeepEveryRowAtItsIndex) {
    struct Row {
        QUuid column, lane;
        qint64 position;
    };
    QHash<QString, Row> store;  // every batch applied in order, as the database does
    const auto apply = [&] {
        for (const PersistenceOperation& op : std::as_const(batches))
            for (const auto& u : op.taskPositionUpdates)
                store.insert(u.taskId, {u.columnId, u.swimLaneId.value_or(QUuid()), u.position});
        // Without this the next call would apply old batches again.
        batches.clear();
    };
    const auto expectStored = [&](const QUuid& column, const QUuid& cellLane) {
        const QStringList ids = cell(*board, column, cellLane);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // A missing row is read as position -1, which no index yields, so a card that was
            // never stored fails the check instead of passing by chance.
            const Row row = store.value(ids.at(i), {QUuid(), QUuid(), -1});
            EXPECT_EQ(row.column, column) << ids.at(i).toStdString();
            EXPECT_EQ(row.lane, cellLane) << ids.at(i).toStdString();
            EXPECT_EQ(row.position, i * BoardState::positionGap) << ids.at(i).toStdString();
        }
    };
    for (int i = 0; i < 5; ++i) board->addTaskToColumn(plainTask(QStringLiteral("c%1").arg(i)), todo, lane);
    for (int i = 0; i < 3; ++i) board->addTaskToColumn(plainTask(QStringLiteral("d%1").arg(i)), doing, lane);
    apply();
    const auto move = [&](const QString& id, const QUuid& column, std::optional<qint64> index = std::nullopt) {
        board->moveTask(board->task(id), column, lane, index);
        // Applied right after each move, so that the model keeps up with what the board believes
        // is stored.
        apply();
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        // Each step names its own cells; one that it leaves out is not checked at that point.
        QList<QUuid> stored;  // the cells that hold every card at its index now
    };
    // The steps build on one another and must run in this order. The third is the trap: c2 was
    // stored at index 0 of the completed column, then at index 1 of "doing", that is 1024. When it
    // returns to index 0, a board that trusted its first write would skip the row and leave the
    // store naming "doing".
    const QList<Step> steps{
        {"c2 into the completed column", [&] { move(QStringLiteral("c2"), done); }, {todo, done}},
        {"c2 out of it, into the middle of another cell", [&] { move(QStringLiteral("c2"), doing, 1); }, {todo, doing}},
        {"c2 back to the index it had there", [&] { move(QStringLiteral("c2"), done); }, {todo, doing, done}},
        {"d1 to the top of the first cell", [&] { move(QStringLiteral("d1"), todo, 0); }, {todo, doing, done}},
        {"c0 off the board, c1 moved on",
         [&] {
             // This call is not followed by an apply of its own; whatever it queues is applied
             // with the move of c1 on the next line.
             board->removeTask(QStringLiteral("c0"));
             move(QStringLiteral("c1"), doing, 0);
         },
         {todo, doing, done}},
        {"the places given again as a load does, c3 moved",
         [&] {
             // Setting the places drops what the board knew about stored rows, so the move that
             // follows cannot rely on skipping any.
             board->setTaskPositions(BoardState::PositionMap(board->taskPositions()));
             move(QStringLiteral("c3"), doing);
         },
         {todo, doing}},
        {"c3 reordered to the top", [&] { move(QStringLiteral("c3"), doing, 0); }, {todo, doing}},
    };
    for (const Step& step : steps) {
        // Adds the step's name to each failure, since all steps share the same checks.
        SCOPED_TRACE(step.name);
        step.change();
        for (const QUuid& column : step.stored) expectStored(column, lane);
    }
}
