// The board's column operations: add, remove (cards re-homed), edit (type
// changes into and out of the completed type), reorder, may-remove.

#include "BoardTestSupport.h"

#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/ConfigService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "support/MessageCapture.h"

#include <QSignalSpy>

namespace {
// Adds, removes, edits and moves board columns and checks the outcome twice, on the live board and
// in the stored columns and rows. Each test builds a board with a few cards, makes one kind of
// change and compares what came of it. Tests that read card rows back use a plain BoardState and
// drain its persistence queue before the stored rows serve as a starting point. Tests on makeBoard
// look only at the board, the log and the stored columns. The log is cleared after setup where a
// message could otherwise come from the setup itself.
Column makeColumn(const QString& name, ColumnType type) {
    Column c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.type = type;
    return c;
}

QStringList names(const QList<Column>& columns) {
    QStringList out;
    for (const Column& c : columns) out.append(c.name);
    return out;
}

// Takes the position field of each column, not its index in the list, so a test can tell a
// renumbered list from one that was only rearranged.
QList<qint64> positionsOf(const QList<Column>& columns) {
    QList<qint64> out;
    for (const Column& c : columns) out.append(c.position);
    return out;
}
}  // namespace

class LayoutOperationsTest : public BoardTest {
protected:
    // A card without a row comes back as a default-built row, so a lost row shows up as a failed
    // field comparison instead of an access to an empty optional.
    PersistentTaskPosition stored(const QString& id) {
        return PersistenceManager::shared().positionService().loadPosition(id).value().value_or(PersistentTaskPosition{});
    }
    // Gives an empty list when no configuration is stored. The move test first drops the
    // configuration cached in PersistenceManager, so that the order compared does not come from
    // that copy.
    QList<Column> storedColumns() {
        return PersistenceManager::shared().configService().loadColumns().value().value_or(QList<Column>{});
    }
};

// The cards sit in two cells, a cell being one column within one lane: a, b and c in the first
// lane, w in Work. Both lanes have to gain the new column, though only one of them is the first.
TEST_F(LayoutOperationsTest, AddColumnGivesEveryLaneAnEmptyListAndPlainIndexes) {
    auto board = makeBoard();
    const QUuid doing = board->columns().at(1).id;
    const QUuid lane = board->swimLanes().at(0).id;
    const QUuid work = addLane(*board, QStringLiteral("Work"));
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        board->addTaskToColumn(plainTask(id), doing, lane);
    board->addTaskToColumn(plainTask(QStringLiteral("w")), doing, work);
    m_clock->runAll();
    // Cleared here because the count of the legacy message below is exact and must cover addColumn
    // alone.
    m_log->clear();
    QSignalSpy redraws(board.get(), &BoardState::willChange);

    const Column review = makeColumn(QStringLiteral("Review"), ColumnType::active);
    board->addColumn(review);

    EXPECT_EQ(m_log->count(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly")), 2);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Adding new column: Review of type Active")));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Successfully added new column: Review of type Active")));
    EXPECT_TRUE(names(board->columns()).contains(QStringLiteral("Review")));
    EXPECT_TRUE(names(storedColumns()).contains(QStringLiteral("Review")));
    // Only that observers were told at all is fixed; the number of signals is left open.
    EXPECT_GT(redraws.count(), 0);

    const BoardState::TasksBySwimLane lanes = board->tasksBySwimLane();
    for (const QUuid& l : {lane, work}) {
        // The key is checked before the value because QHash and QMap answer value() for an absent
        // key with a default-built list, which is empty as well. Without this line a lane lacking
        // the column would pass.
        ASSERT_TRUE(lanes.value(l).contains(review.id));
        EXPECT_TRUE(lanes.value(l).value(review.id).isEmpty());
    }
    // Listed cards keep their order with their plain cell index as place.
    EXPECT_EQ(cell(*board, doing, lane), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(board->taskPosition(QStringLiteral("a"))->position, 0);
    EXPECT_EQ(board->taskPosition(QStringLiteral("b"))->position, 1);
    EXPECT_EQ(board->taskPosition(QStringLiteral("c"))->position, 2);
    // Numbering starts again in each cell: w is the first card in Work and gets 0, although three
    // cards stand in the same column in the other lane.
    EXPECT_EQ(board->taskPosition(QStringLiteral("w"))->position, 0);
}

// Cards of a removed column go to the manager's chosen column in their own
// lane; their stored rows keep the block flag and reason.
TEST_F(LayoutOperationsTest, RemoveColumnRehomesCardsInTheirLanesWithBlocksKept) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    // Built directly rather than with makeBoard, since the test sets a block on a stored row and
    // later reads the rows back.
    BoardState board;
    const QUuid doing = board.columns().at(1).id;
    const QUuid lane = board.swimLanes().at(0).id;
    const QUuid work = addLane(board, QStringLiteral("Work"));
    const Column second = makeColumn(QStringLiteral("Doing 2"), ColumnType::active);
    board.addColumn(second);
    board.addTaskToColumn(plainTask(QStringLiteral("d")), doing, lane);
    board.addTaskToColumn(plainTask(QStringLiteral("x")), second.id, lane);
    board.addTaskToColumn(plainTask(QStringLiteral("y")), second.id, work);
    // The row of y has to be in the database before the block is set on it, and no queued write of
    // the setup may land after that.
    board.persistenceQueue().waitUntilIdle();
    ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("y"), true,
                                                                           QStringLiteral("vendor")));
    m_log->clear();

    // Doing and Doing 2 are both active, so removing one leaves a column of the same type for its
    // cards. The removal test depends on this precondition.
    ASSERT_TRUE(board.canRemoveColumn(second));
    board.removeColumn(second.id);
    board.persistenceQueue().waitUntilIdle();

    // The cards of Doing 2 take different cells of Doing: x joins d in the first lane, y goes to
    // the cell in Work that was empty. Neither may change lane on the way.
    EXPECT_EQ(board.taskPosition(QStringLiteral("x"))->columnId, doing);
    EXPECT_EQ(board.taskPosition(QStringLiteral("x"))->swimLaneId, lane);
    EXPECT_EQ(board.taskPosition(QStringLiteral("y"))->columnId, doing);
    EXPECT_EQ(board.taskPosition(QStringLiteral("y"))->swimLaneId, work);
    // Covers all places on the board, so a card left behind in the removed column fails here even
    // if it is not x or y.
    for (const TaskPosition& p : board.taskPositions()) EXPECT_NE(p.columnId, second.id);
    EXPECT_FALSE(names(board.columns()).contains(QStringLiteral("Doing 2")));
    EXPECT_TRUE(m_log->contains(
        QStringLiteral("Successfully removed column: Doing 2 (ID: %1)").arg(uuidText(second.id))));

    // Read after the queue has drained, so this is the row as rewritten by the removal. A rewrite
    // that built the row from the place alone would lose the flag and the reason.
    const PersistentTaskPosition y = stored(QStringLiteral("y"));
    EXPECT_EQ(y.columnId, doing);
    EXPECT_EQ(y.swimLaneId, work);
    EXPECT_TRUE(y.isBlocked);
    EXPECT_EQ(y.blockReason, QStringLiteral("vendor"));
    EXPECT_EQ(stored(QStringLiteral("x")).columnId, doing);
    EXPECT_EQ(stored(QStringLiteral("x")).swimLaneId, lane);
    EXPECT_TRUE(PersistenceManager::shared().positionService().loadPositions(second.id, std::nullopt).value().isEmpty());
}

// With an id that names no column there is no type to match and no column to send cards to. The
// place is dropped instead of re-homed, and the three columns of the board stay.
TEST_F(LayoutOperationsTest, RemovingAnUnknownColumnDropsOnlyThePlacesNamingIt) {
    MessageCapture::expectInTest(QStringLiteral("Cannot remove column - would violate constraints"));
    auto board = makeBoard();
    const QUuid doing = board->columns().at(1).id;
    const QUuid lane = board->swimLanes().at(0).id;
    const QUuid ghost = QUuid::createUuid();
    board->addTaskToColumn(plainTask(QStringLiteral("kept")), doing, lane);
    // The card is inserted without a place and then given one by hand, which makes a place that
    // names a column the board does not have.
    board->insertTask(plainTask(QStringLiteral("orphan")));
    board->setTaskPosition({QStringLiteral("orphan"), ghost, lane, 0});
    m_log->clear();

    board->removeColumn(ghost);

    EXPECT_FALSE(board->taskPosition(QStringLiteral("orphan")).has_value());
    EXPECT_TRUE(board->taskPosition(QStringLiteral("kept")).has_value());
    EXPECT_EQ(board->columns().size(), 3);
    // No Column stands behind the id, so the record has "unknown" where the name would be and only
    // the id tells which one was meant.
    EXPECT_TRUE(m_log->contains(QStringLiteral("Successfully removed column: unknown (ID: %1)").arg(uuidText(ghost))));
}

// Active -> completed completes the cards and writes no rows; back to active
// reopens them and leaves each row with its lane and its index in the cell.
TEST_F(LayoutOperationsTest, TypeChangeIntoAndOutOfTheCompletedType) {
    BoardState board;
    const Column doing = board.columns().at(1);
    const QUuid lane = board.swimLanes().at(0).id;
    const QUuid work = addLane(board, QStringLiteral("Work"));
    board.addTaskToColumn(plainTask(QStringLiteral("a")), doing.id, lane);
    board.addTaskToColumn(plainTask(QStringLiteral("b")), doing.id, lane);
    board.addTaskToColumn(plainTask(QStringLiteral("c")), doing.id, work);
    board.persistenceQueue().waitUntilIdle();
    // Taken once the queue is idle, so a write still pending from the setup cannot show up later
    // as a difference.
    const auto before = PersistenceManager::shared().positionService().loadAllPositions().value();

    Column completed = doing;
    completed.type = ColumnType::completed;
    // Only the type differs from the column on the board; the id is the same, and that is how
    // updateColumn can tell which column is edited.
    board.updateColumn(completed);
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        EXPECT_TRUE(board.task(id)->isComplete()) << id.toStdString();
    board.persistenceQueue().waitUntilIdle();
    // The queue is drained once more before comparing, because a write caused by the type change
    // might otherwise still be waiting and go unseen.
    EXPECT_EQ(PersistenceManager::shared().positionService().loadAllPositions().value(), before);
    EXPECT_EQ(board.columnManager().findColumn(doing.id)->type, ColumnType::completed);

    // Starts from the completed copy, so that this second edit is again a change of type and
    // nothing else.
    Column reopened = completed;
    reopened.type = ColumnType::active;
    board.updateColumn(reopened);
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        EXPECT_FALSE(board.task(id)->isComplete()) << id.toStdString();
    // The place expected in the database for one card after reopening.
    struct Row {
        const char* id;
        QUuid lane;
        qint64 position;
    };
    // b is second in its cell and is stored at 1, the plain index; c is alone in Work and is
    // stored at 0. The rows are read right after updateColumn, with no wait for the queue, so they
    // must be stored when that call returns.
    for (const Row& r : {Row{"a", lane, 0}, Row{"b", lane, 1}, Row{"c", work, 0}}) {
        const PersistentTaskPosition row = stored(QString::fromLatin1(r.id));
        EXPECT_EQ(row.columnId, doing.id) << r.id;
        EXPECT_EQ(row.swimLaneId, r.lane) << r.id;
        EXPECT_EQ(row.position, r.position) << r.id;
    }
    EXPECT_TRUE(m_log->contains(QStringLiteral("Successfully updated column: ") + reopened.debugDescription()));
}

// Neither type is the completed one, so the edit changes the column but has no reason to complete
// or reopen a card or to write its row.
TEST_F(LayoutOperationsTest, TypeChangeBetweenQueueAndActiveTouchesNoTask) {
    BoardState board;
    const Column todo = board.columns().at(0);
    const QUuid lane = board.swimLanes().at(0).id;
    board.addTaskToColumn(plainTask(QStringLiteral("a")), todo.id, lane);
    board.persistenceQueue().waitUntilIdle();
    const auto before = PersistenceManager::shared().positionService().loadAllPositions().value();

    Column active = todo;
    active.type = ColumnType::active;
    board.updateColumn(active);

    EXPECT_FALSE(board.task(QStringLiteral("a"))->isComplete());
    EXPECT_EQ(PersistenceManager::shared().positionService().loadAllPositions().value(), before);
    EXPECT_EQ(board.columnManager().findColumn(todo.id)->type, ColumnType::active);
}

TEST_F(LayoutOperationsTest, MoveColumnStoresTheNewOrder) {
    MessageCapture::expectInTest(QStringLiteral("Cannot move column - would violate type ordering constraints"));
    MessageCapture::expectInTest(QStringLiteral("Column move validation failed"));
    MessageCapture::expectInTest(QStringLiteral("Invalid source or destination index"));
    QList<Column> start;
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        start.append(makeColumn(name, ColumnType::queue));
    start.append(makeColumn(QStringLiteral("D"), ColumnType::completed));
    // Positions are numbered before saving because the board is made from this stored
    // configuration and the next check relies on the order A, B, C, D.
    for (qsizetype i = 0; i < start.size(); ++i) start[i].position = i;
    ASSERT_TRUE(PersistenceManager::shared().saveBoardConfiguration(start));
    auto board = makeBoard();
    ASSERT_EQ(names(board->columns()), (QStringList{"A", "B", "C", "D"}));

    // The column is taken out at 2 and put in at 0, so A and B each shift by one, and the
    // positions are numbered again from 0 to 3.
    EXPECT_TRUE(board->moveColumn(2, 0));
    EXPECT_EQ(names(board->columns()), (QStringList{"C", "A", "B", "D"}));
    EXPECT_EQ(positionsOf(board->columns()), (QList<qint64>{0, 1, 2, 3}));
    PersistenceManager::shared().setCachedBoardConfiguration(std::nullopt);
    EXPECT_EQ(names(storedColumns()), (QStringList{"C", "A", "B", "D"}));
    EXPECT_EQ(positionsOf(storedColumns()), (QList<qint64>{0, 1, 2, 3}));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Successfully moved column from position 2 to 0")));

    struct Refusal {
        int from, to;
        QStringList logged;  // in this order
    };
    // The order is now C, A, B, D. Moving 0 to 3 would put a queue column behind the completed D,
    // 4 lies past the last index 3, and -1 is no index. Each refusal must leave the board and the
    // stored order as they were.
    for (const Refusal& r : {Refusal{0, 3, {"Column move validation failed"}},
                             Refusal{0, 4, {"Invalid source or destination index", "Column move validation failed"}},
                             Refusal{-1, 0, {"Column move validation failed"}}}) {
        m_log->clear();
        EXPECT_FALSE(board->moveColumn(r.from, r.to)) << r.from << "->" << r.to;
        EXPECT_EQ(names(board->columns()), (QStringList{"C", "A", "B", "D"}));
        EXPECT_EQ(names(storedColumns()), (QStringList{"C", "A", "B", "D"}));
        const QStringList lines = m_log->lines();
        qsizetype at = 0;
        for (const QString& text : r.logged) {
            // Each search begins after the line matched before, so the texts must appear in the
            // listed order. For 0 to 4 the index message has to come first and the validation
            // message after it.
            const auto it = std::find_if(lines.begin() + at, lines.end(), [&](const QString& l) { return l.contains(text); });
            ASSERT_NE(it, lines.end()) << text.toStdString();
            // One past the match, so a single line cannot stand for two expected texts.
            at = it - lines.begin() + 1;
        }
    }
}

TEST_F(LayoutOperationsTest, CanRemoveColumnNeedsAnotherOfTheSameType) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    auto board = makeBoard();
    const Column todo = board->columns().at(0);
    const Column done = board->columns().at(2);
    // A new board has one column of each type, so neither the completed nor the queue column can
    // go. Adding the queue column Later gives To Do a partner and makes it removable.
    EXPECT_FALSE(board->canRemoveColumn(done));
    EXPECT_FALSE(board->canRemoveColumn(todo));
    board->addColumn(makeColumn(QStringLiteral("Later"), ColumnType::queue));
    EXPECT_TRUE(board->canRemoveColumn(todo));
}
