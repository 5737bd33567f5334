/*
 * Moves cards within a cell (one column in one lane) and between cells, and checks the order on
 * the board, the places, the queued write batches, the status and the feedback. The fixture builds
 * a four-column, two-lane board, gathers feedback from a signal and supplies place() to fill a
 * cell with chosen positions. Places in memory and stored places differ: a move gives the card a
 * position between its neighbours, while a batch holds index times 1024 for the rows that changed.
 * Tests that reuse card ids run the fake clock out between cases so that an old status does not
 * reach the next one.
 */
#include "BoardTestSupport.h"

#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"
#include "support/MessageCapture.h"

#include <QSignalSpy>

// Keeps the ids of the columns and lanes by role, so that the tables can name locations, and holds
// one board per test.
class MovesTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        board = makeBoard();
        // To Do (queue), Doing (active), Done (completed), Archive (completed).
        Column archive;
        archive.id = QUuid::createUuid();
        archive.name = QStringLiteral("Archive");
        archive.type = ColumnType::completed;
        board->columnManager().addColumn(archive, {});
        // The column list is read by index just below, so it is refreshed after the manager has
        // taken the new column.
        board->columnManager().refreshColumns();
        todo = board->columns().at(0).id;
        doing = board->columns().at(1).id;
        done = board->columns().at(2).id;
        archiveId = archive.id;
        lane = board->swimLanes().at(0).id;
        other = addLane(*board, QStringLiteral("Work"));
        m_clock->runAll();
        // The board is also the context object, so the connection ends with it.
        QObject::connect(board.get(), &BoardState::moveFeedbackGiven, board.get(),
                         [this](BoardState::MoveSound s, const QString& text) { feedback.append({s, text}); });
    }
    void TearDown() override {
        board.reset();
        BoardTest::TearDown();
    }
    // Fills a cell with cards c0, c1 and so on, in the order of the given positions, then forgets
    // the batches and records this caused. What a test sees afterwards comes from its own move.
    void place(const QUuid& column, const QUuid& cellLane, const QList<qint64>& positions) {
        for (int i = 0; i < positions.size(); ++i)
            board->addTaskToColumn(plainTask(QStringLiteral("c%1").arg(i)), column, cellLane, positions.at(i));
        batches.clear();
        m_log->clear();
    }
    // Every id must have a place, as the optional is read without a check.
    QList<qint64> positionsOf(const QStringList& ids) {
        QList<qint64> out;
        for (const QString& id : ids) out << board->taskPosition(id)->position;
        return out;
    }
    WorkItemPtr t(const QString& id) { return board->task(id); }

    std::unique_ptr<BoardState> board;
    QUuid todo, doing, done, archiveId, lane, other;
    QList<std::pair<BoardState::MoveSound, QString>> feedback;
};

// Covers moves inside one cell. A slot counts in the list as it stands before the move; without a
// slot the card goes up by one, or down by one if it is on top.
TEST_F(MovesTest, ReorderTable) {
    struct Case {
        const char* label;
        QList<qint64> start;
        int moved;
        std::optional<qint64> slot;
        QStringList order;
        std::optional<qint64> newPosition;  // absent: nothing changes
    };
    // With positions 0, 1024, 2048, 3072, moving c0 to slot 2 puts it before c2, halfway between
    // 1024 and 2048 at 1536. The last slot and anything beyond mean the end, 3072 + 1024 = 4096; a
    // negative slot means the top, 0 - 1024 = -1024. The last of three cards moved up without a
    // slot lands between 0 and 1024 at 512.
    const QList<Case> cases{
        {"last to slot 0", {0, 1024, 2048}, 2, 0, {"c2", "c0", "c1"}, -1024},
        {"first to slot 2", {0, 1024, 2048, 3072}, 0, 2, {"c1", "c0", "c2", "c3"}, 1536},
        {"first to last slot", {0, 1024, 2048, 3072}, 0, 3, {"c1", "c2", "c3", "c0"}, 4096},
        {"slot beyond the end", {0, 1024, 2048, 3072}, 0, 10, {"c1", "c2", "c3", "c0"}, 4096},
        {"negative slot", {0, 1024, 2048, 3072}, 3, -2, {"c3", "c0", "c1", "c2"}, -1024},
        {"same slot", {0, 1024, 2048}, 1, 1, {"c0", "c1", "c2"}, std::nullopt},
        {"single card", {0}, 0, 0, {"c0"}, std::nullopt},
        {"no slot, middle moves up", {0, 1024, 2048}, 1, std::nullopt, {"c1", "c0", "c2"}, -1024},
        {"no slot, last moves up", {0, 1024, 2048}, 2, std::nullopt, {"c0", "c2", "c1"}, 512},
        {"no slot, top moves down", {0, 1024, 2048}, 0, std::nullopt, {"c1", "c0", "c2"}, 1536},
        {"no slot, two cards swap", {0, 1024}, 0, std::nullopt, {"c1", "c0"}, 2048},
        {"no slot, two cards swap upward", {0, 1024}, 1, std::nullopt, {"c1", "c0"}, -1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cards and places are both emptied, because each case uses the ids c0, c1 and so on
        // again.
        board->setTasks({});
        board->setTaskPositions({});
        place(doing, lane, c.start);
        const QString id = QStringLiteral("c%1").arg(c.moved);
        const qint64 before = board->taskPosition(id)->position;
        // No lane is named, so the card has to stay in its own.
        board->moveTask(t(id), doing, std::nullopt, c.slot);
        EXPECT_EQ(cell(*board, doing, lane), c.order);
        if (c.newPosition) {
            EXPECT_EQ(board->taskPosition(id)->position, *c.newPosition);
            // The cell was stored as placed: the rows whose index changed are written.
            ASSERT_EQ(batches.size(), 1);
            QStringList expected;
            // Card ci was stored at index i, so only cards now found at another index are
            // expected. For c0 moved to slot 2 that gives c1@0 and c0@1024, although c0 has
            // position 1536 on the board.
            for (int i = 0; i < c.order.size(); ++i)
                if (c.order.at(i) != QStringLiteral("c%1").arg(i))
                    expected << c.order.at(i) + "@" + QString::number(i * 1024);
            EXPECT_EQ(batchText(batches.first()), expected);
            EXPECT_EQ(board->taskOperationStatus(id), TaskMoveStatus::success());
        } else {
            // A move to the card's own slot or in a cell of one must leave no trace: no new
            // position, no write, and a status that never left idle.
            EXPECT_EQ(board->taskPosition(id)->position, before);
            EXPECT_TRUE(batches.isEmpty());
            EXPECT_EQ(board->taskOperationStatus(id), TaskMoveStatus::idle());
        }
        EXPECT_TRUE(feedback.isEmpty());  // a reorder plays nothing
        // Lets the success status run out; a later case that expects idle may use the same card
        // id.
        m_clock->runAll();
    }
}

TEST_F(MovesTest, ExhaustedGapIsStoredFirstAndTheCardStillLandsBetween) {
    // Between 5 and 6 there is no whole number, and 7 and 7 are equal, so neither start has a free
    // position for c3.
    for (const QList<qint64>& start : {QList<qint64>{0, 5, 6, 100}, QList<qint64>{0, 7, 7, 100}}) {
        board->setTasks({});
        board->setTaskPositions({});
        place(doing, lane, start);
        // c3 moved to slot 2: between c1 and c2, whose positions leave no room.
        board->moveTask(t("c3"), doing, std::nullopt, 2);
        EXPECT_TRUE(m_log->contains(QStringLiteral("Gap exhausted, reindexing column/swimlane")));
        EXPECT_EQ(cell(*board, doing, lane), (QStringList{"c0", "c1", "c3", "c2"}));
        QList<qint64> p = positionsOf({"c0", "c1", "c3", "c2"});
        // The exact numbers after the renumbering are left open. Sorting alone would accept equal
        // neighbours, so the set of four distinct values is checked as well.
        EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
        EXPECT_EQ(QSet<qint64>(p.begin(), p.end()).size(), 4);
        // The cell was stored as placed (index * 1024), so its renumbering
        // writes nothing new: only the two rows whose index changed.
        ASSERT_EQ(batches.size(), 1);
        EXPECT_EQ(batchText(batches.last()), (QStringList{"c3@2048", "c2@3072"}));
    }
}

// Each row moves m to the end of another cell and follows everything the move sets off. A lane
// change decides sound and text even when the column changes too, and a completed target announces
// completion even if the card was already complete.
TEST_F(MovesTest, MoveBetweenLocationsTable) {
    // The two rows that cross the border of the completed type ask Plain Text to follow, and its
    // failure to do so is expected here.
    MessageCapture::expectInTest(QStringLiteral("Failed to update Plain Text for task m: Plain Text did not"));
    MessageCapture::expectInTest(QStringLiteral("Failed to update Plain Text for task m: Plain Text did not reopen"));
    struct Case {
        const char* label;
        QUuid* fromColumn;
        QUuid* fromLane;
        QUuid* toColumn;
        QUuid* toLane;
        BoardState::MoveSound sound;
        QString announcement;
        int storedCells;  // batches queued: source (when stored: "stay" moves up) and target
        bool writeBack;
    };
    const QList<Case> cases{
        {"queue to active", &todo, &lane, &doing, &lane, BoardState::MoveSound::columnMove, "Task moved to Doing column",
         2, false},
        {"lane change in one column", &doing, &lane, &doing, &other, BoardState::MoveSound::swimlaneMove,
         "Task moved to Work swimlane", 1, false},
        {"column and lane into active", &todo, &lane, &doing, &other, BoardState::MoveSound::swimlaneMove,
         "Task moved to Work swimlane", 2, false},
        {"active to completed", &doing, &lane, &done, &lane, BoardState::MoveSound::completion, "Task marked complete",
         2, true},
        {"completed to completed", &done, &lane, &archiveId, &lane, BoardState::MoveSound::completion,
         "Task marked complete", 1, false},
        {"completed to queue", &done, &lane, &todo, &lane, BoardState::MoveSound::columnMove,
         "Task moved to To Do column", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        board->setTasks({});
        board->setTaskPositions({});
        // m goes in before "stay", so its leaving shifts "stay" from index 1 to 0, which shows
        // whether the source cell is stored. "there" holds index 0 of the target, so m must arrive
        // at 0 + 1024.
        board->addTaskToColumn(plainTask("m"), *c.fromColumn, *c.fromLane);
        board->addTaskToColumn(plainTask("stay"), *c.fromColumn, *c.fromLane);
        board->addTaskToColumn(plainTask("there"), *c.toColumn, *c.toLane);
        batches.clear();
        feedback.clear();
        // Created after the cards are placed, so it records only what the move posts.
        NotificationRecorder posts({NotificationNames::taskMoved, BoardState::swimLaneWIPCountsChanged()});

        board->moveTask(t("m"), *c.toColumn, *c.toLane);
        EXPECT_EQ(cell(*board, *c.toColumn, *c.toLane), (QStringList{"there", "m"}));
        EXPECT_EQ(board->taskPosition("m")->position, 1024);
        ASSERT_EQ(feedback.size(), 1);
        EXPECT_EQ(feedback.first().first, c.sound);
        EXPECT_EQ(feedback.first().second, c.announcement);
        EXPECT_EQ(batches.size(), c.storedCells);
        if (c.storedCells == 2) {
            EXPECT_EQ(batchText(batches.first()), QStringList{"stay@0"});
        }
        // "there" is stored at its index already, unless its cell is of the
        // completed type, where placing a card stores nothing.
        const bool thereStored = *c.toColumn != done && *c.toColumn != archiveId;
        EXPECT_EQ(batchText(batches.last()),
                  thereStored ? QStringList{"m@1024"} : (QStringList{"there@0", "m@1024"}));
        // The order is part of the check: the card's move is posted first, with its id as the
        // object, then the changed lane counts, with the board as the object.
        ASSERT_EQ(posts.names(), (QStringList{"TaskMoved", "swimLaneWIPCountsChanged"}));
        EXPECT_EQ(posts.posts.at(0).object.toString(), QStringLiteral("m"));
        EXPECT_EQ(posts.posts.at(1).object.value<QObject*>(), board.get());
        // When completion changes, the status stays at doing after moveTask returns, as the source
        // has yet to answer. Completed to completed changes nothing for the source and succeeds at
        // once.
        if (c.writeBack) {
            EXPECT_EQ(board->taskOperationStatus("m"), TaskMoveStatus::doing());
        } else {
            EXPECT_EQ(board->taskOperationStatus("m"), TaskMoveStatus::success());
            // Success is shown for 1500 ms: it still stands at 1499 and is gone one millisecond
            // later.
            m_clock->advance(1499);
            EXPECT_EQ(board->taskOperationStatus("m"), TaskMoveStatus::success());
            m_clock->advance(1);
            EXPECT_EQ(board->taskOperationStatus("m"), TaskMoveStatus::idle());
        }
        m_clock->runAll();
    }
}

// The move succeeds at 0 ms and its reset to idle falls due at 1500. At 1000 the status is set to
// doing again, and the clock then runs to 2000. The reset must find that the status is no longer
// its own and leave it; otherwise "idle" would be seen as a fourth entry.
TEST_F(MovesTest, StatusDoingSuccessIdleAndALaterDoingSurvivesTheTimer) {
    board->addTaskToColumn(plainTask("m"), todo, lane);
    QStringList seen;
    QObject::connect(board.get(), &BoardState::taskOperationStatusChanged, board.get(), [&](const QString& id) {
        switch (board->taskOperationStatus(id).kind()) {
        case TaskMoveStatus::Case::idle: seen << "idle"; break;
        case TaskMoveStatus::Case::doing: seen << "doing"; break;
        case TaskMoveStatus::Case::success: seen << "success"; break;
        case TaskMoveStatus::Case::failure: seen << "failure"; break;
        }
    });
    board->moveTask(t("m"), doing);
    m_clock->advance(1000);
    board->setTaskOperationStatus("m", TaskMoveStatus::doing());
    m_clock->advance(1000);
    EXPECT_EQ(seen, (QStringList{"doing", "success", "doing"}));
    EXPECT_EQ(board->taskOperationStatus("m"), TaskMoveStatus::doing());
}

// In a cell the card is not yet part of, a slot is simply the index it will have. Among three
// cards 99 is cut to 3 and -4 to 0, and no slot means the end, index 3.
TEST_F(MovesTest, SlotsInAnotherLocation) {
    place(doing, other, {0, 1024, 2048});
    board->addTaskToColumn(plainTask("m"), todo, other);
    struct Case {
        std::optional<qint64> slot;
        int index;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{99, 3}, Case{-4, 0}, Case{std::nullopt, 3}}) {
        board->moveTask(t("m"), doing, other, c.slot);
        EXPECT_EQ(cell(*board, doing, other).indexOf("m"), c.index) << c.slot.value_or(-100);
        // Sends the card back so that the next case again arrives from another column.
        board->moveTask(t("m"), todo, other);
    }
    // No room between two neighbours: the cell is renumbered and the card still lands there.
    board->setTaskPosition({"c1", doing, other, 1});
    board->setTaskPosition({"c2", doing, other, 2});
    // c1 is at 1 and c2 at 2, so slot 2 has no whole number left between its neighbours.
    board->moveTask(t("m"), doing, other, 2);
    EXPECT_EQ(cell(*board, doing, other), (QStringList{"c0", "c1", "m", "c2"}));
    const QList<qint64> p = positionsOf({"c0", "c1", "m", "c2"});
    EXPECT_EQ(QSet<qint64>(p.begin(), p.end()).size(), 4);
}

TEST_F(MovesTest, FailuresAndTheNoPlacePath) {
    MessageCapture::expectInTest(QStringLiteral("Task not found in task positions: c - treating as new task"));
    MessageCapture::expectInTest(QStringLiteral("Specified swimlane"));
    NotificationRecorder posts({NotificationNames::taskMoved});
    const QUuid ghost = QUuid::createUuid();
    // The target column is checked before the card is taken in: x is unknown to the board and must
    // stay so.
    board->moveTask(plainTask("x"), ghost);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Target column not found: ") + uuidText(ghost)));
    EXPECT_TRUE(board->tasks().isEmpty());

    // A card without a place: placed last, silently.
    board->addTaskToColumn(plainTask("a"), doing, lane);
    // The card was never added to the board, yet moveTask accepts it and puts it after a, at 0 +
    // 1024. As it comes from nowhere, there is no sound, no post and no status.
    board->moveTask(plainTask("new"), doing);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Task not found in task positions: new - treating as new task")));
    EXPECT_EQ(cell(*board, doing, lane), (QStringList{"a", "new"}));
    EXPECT_EQ(board->taskPosition("new")->position, 1024);
    EXPECT_TRUE(feedback.isEmpty());
    EXPECT_TRUE(posts.posts.isEmpty());
    EXPECT_EQ(board->taskOperationStatus("new"), TaskMoveStatus::idle());

    // A lane id that names no lane keeps the card in a lane the board shows.
    const QUuid nowhere = QUuid::createUuid();
    board->addTaskToColumn(plainTask("b"), todo, other);
    // Only the lane is wrong, so the move to Doing goes ahead and b keeps the lane it had.
    board->moveTask(t("b"), doing, nowhere);
    EXPECT_EQ(board->taskPosition("b")->swimLaneId, other);
    EXPECT_EQ(board->taskPosition("b")->columnId, doing);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Specified swimlane %1 not found").arg(uuidText(nowhere))));
    // c has no lane to keep, so it falls back to the first lane of the board.
    board->moveTask(plainTask("c"), doing, nowhere);
    EXPECT_EQ(board->taskPosition("c")->swimLaneId, lane);

    // The card's place names a column that no longer exists.
    board->setTaskPosition({"a", ghost, lane, 0});
    // An unknown source column stops the move although the target exists, and the place still
    // names the missing column afterwards.
    board->moveTask(t("a"), doing);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Source column not found: ") + uuidText(ghost)));
    EXPECT_EQ(board->taskPosition("a")->columnId, ghost);
}
