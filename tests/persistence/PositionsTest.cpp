#include "PersistenceTestSupport.h"

#include "core/model/UuidText.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/PositionService.h"
#include "support/MessageCapture.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

PersistentTaskPosition row(const QString& id, const QUuid& column, qint64 position,
                           const std::optional<QUuid>& lane = std::nullopt) {
    PersistentTaskPosition p;
    p.id = id;
    p.columnId = column;
    p.position = position;
    p.swimLaneId = lane;
    return p;
}

// Where the cell, read whole, puts a card entering at `index`; none where
// its neighbours there leave no room, so that the cell is renumbered first.
std::optional<qint64> placeInWholeCell(const QList<qint64>& cell, qint64 index) {
    constexpr qint64 gap = PositionService::gap;
    if (cell.isEmpty()) return 0;
    if (index <= 0) return cell.first() - gap;
    if (index >= cell.size()) return cell.last() + gap;
    if (cell.at(index) - cell.at(index - 1) < 2) return std::nullopt;
    return (cell.at(index - 1) + cell.at(index)) / 2;
}

}  // namespace

class PositionsTest : public PersistenceTest {
protected:
    void SetUp() override {
        PersistenceTest::SetUp();
        open();
    }
    PositionService& positions() { return manager().positionService(); }
    QList<qint64> cellPositions(const QUuid& column, const std::optional<QUuid>& lane = std::nullopt) {
        QList<qint64> out;
        for (const auto& p : positions().loadPositions(column, lane).value()) out << p.position;
        return out;
    }
    QStringList cellIds(const QUuid& column, const std::optional<QUuid>& lane = std::nullopt) {
        QStringList out;
        for (const auto& p : positions().loadPositions(column, lane).value()) out << p.id;
        return out;
    }
    // The stored configuration knows the fixture's column and lane by these stable ids.
    void knowColumnAndLane(const QString& columnStableId, const QString& laneStableId) {
        Column known;
        known.id = column;
        known.name = "Known";
        known.stableId = columnStableId;
        SwimLane knownLane;
        knownLane.id = lane;
        knownLane.name = "Lane";
        knownLane.stableId = laneStableId;
        ASSERT_TRUE(manager().saveBoardConfiguration({known}));
        ASSERT_TRUE(manager().saveSwimLaneConfiguration({knownLane}));
    }
    const QUuid column = QUuid::createUuid();
    const QUuid lane = QUuid::createUuid();
};

TEST_F(PositionsTest, NewCardGetsAGappedPositionOfItsOwn) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    struct Case {
        const char* name;
        QList<qint64> cell;
        qint64 index;
        qint64 expected;
        QList<qint64> cellAfter;  // the cell's positions afterwards, new card included
    } cases[] = {
        {"empty cell", {}, 0, 0, {0}},
        {"in front", {0, 1024}, 0, -1024, {-1024, 0, 1024}},
        {"negative index", {0}, -3, -1024, {-1024, 0}},
        {"at the end", {0, 2048}, 2, 3072, {0, 2048, 3072}},
        {"beyond the end", {0, 2048}, 9, 3072, {0, 2048, 3072}},
        {"between", {1024, 2048}, 1, 1536, {1024, 1536, 2048}},
        {"odd gap truncates", {-3, 0}, 1, -1, {-3, -1, 0}},
        // Neighbours 5 and 6 leave no room: the cell is renumbered and the new
        // card goes between the renumbered neighbours, not onto one of them.
        {"crowded cell", {5, 6, 9}, 1, 512, {0, 512, 1024, 2048}},
        {"equal neighbours", {7, 7}, 1, 512, {0, 512, 1024}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QUuid cellColumn = QUuid::createUuid();
        QList<PersistentTaskPosition> existing;
        for (qint64 p : c.cell) existing << row(QStringLiteral("old-%1").arg(n++), cellColumn, p, lane);
        ASSERT_TRUE(positions().batchSavePositions(existing)) << c.name;
        const QString id = QStringLiteral("new-%1").arg(n++);
        ASSERT_TRUE(positions().saveTaskPosition(id, cellColumn, c.index, lane)) << c.name;
        EXPECT_EQ(positions().loadPosition(id).value()->position, c.expected) << c.name;
        EXPECT_EQ(cellPositions(cellColumn, lane), c.cellAfter) << c.name;
    }
}

TEST_F(PositionsTest, PositionsBeyond32BitsRoundTrip) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task after, creating new"));
    const qint64 big = qint64(1) << 40;
    ASSERT_TRUE(positions().batchSavePositions({row("far", column, big), row("neg", column, -big)}));
    EXPECT_EQ(cellPositions(column), (QList<qint64>{-big, big}));
    ASSERT_TRUE(positions().saveTaskPosition("far", column, 3'000'000'000LL, std::nullopt));
    EXPECT_EQ(positions().loadPosition("far").value()->position, 3'000'000'000LL);
    // Appending after a card past 2^31 stays in order.
    ASSERT_TRUE(positions().saveTaskPosition("after", column, 5, std::nullopt));
    EXPECT_EQ(cellIds(column), (QStringList{"neg", "far", "after"}));
}

TEST_F(PositionsTest, SavingAnExistingCardKeepsItsBlockAndRefreshesStableIds) {
    knowColumnAndLane("known-stable", "lane-stable");
    if (HasFatalFailure()) return;

    ASSERT_TRUE(positions().batchSavePositions({row("t", QUuid::createUuid(), 0)}));
    ASSERT_TRUE(manager().saveTaskAsBlocked("t", QStringLiteral("waiting on Sam")));
    ASSERT_TRUE(positions().saveTaskPosition("t", column, 3, lane));
    auto stored = positions().loadPosition("t").value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->position, 3);  // stored as given: it is the order key now
    EXPECT_EQ(stored->stableColumnId, QString("known-stable"));
    EXPECT_EQ(stored->stableSwimLaneId, QString("lane-stable"));
    EXPECT_TRUE(stored->isBlocked);
    EXPECT_EQ(stored->blockReason, QString("waiting on Sam"));

    // A column missing from the stored configuration clears the stable ids.
    ASSERT_TRUE(positions().saveTaskPosition("t", QUuid::createUuid(), 4, std::nullopt));
    stored = positions().loadPosition("t").value();
    EXPECT_FALSE(stored->stableColumnId.has_value());
    EXPECT_FALSE(stored->stableSwimLaneId.has_value());
    EXPECT_FALSE(stored->swimLaneId.has_value());
    EXPECT_TRUE(stored->isBlocked);
}

TEST_F(PositionsTest, CellsAreFoundByStableIdsWhenTheConfigurationKnowsThem) {
    Column renamed;
    renamed.id = column;
    renamed.name = "Todo";
    renamed.stableId = "todo";
    ASSERT_TRUE(manager().saveBoardConfiguration({renamed}));
    // A row written when the column had another id, and one of another lane.
    PersistentTaskPosition old = row("old", QUuid::createUuid(), 0);
    old.stableColumnId = "todo";
    PersistentTaskPosition otherLane = row("other", column, 1024, QUuid::createUuid());
    otherLane.stableColumnId = "todo";
    ASSERT_TRUE(positions().batchSavePositions({old, otherLane, row("plain", column, 2048)}));
    // By stable column id (no lane given): both stable rows, not the one without a stable id.
    EXPECT_EQ(cellIds(column), (QStringList{"old", "other"}));
    // A lane without a stable id sends the read to the UUID form, filtered to the lane.
    EXPECT_EQ(cellIds(column, otherLane.swimLaneId), QStringList{"other"});
    // An unknown column reads by its UUID.
    const QUuid unknown = QUuid::createUuid();
    ASSERT_TRUE(positions().batchSavePositions({row("u", unknown, 0)}));
    EXPECT_EQ(cellIds(unknown), QStringList{"u"});
}

// A new card's place, read from the few cards it goes beside, is the one
// the cell read whole gives, at every index of every form that finds a cell:
// the rows that read leaves out (no id, a column id that is no UUID, another
// lane) stay out, a lane id in lower case or stored as bytes is the lane's,
// and cards of equal place count one each. Their count is the read's too.
TEST_F(PositionsTest, ANewCardsPlaceIsTheOneTheWholeCellGives) {
    MessageCapture::expectInTest(QStringLiteral("Invalid column UUID in database: not-a-uuid"));
    knowColumnAndLane("todo", "lane");
    if (HasFatalFailure()) return;
    const QUuid unknownColumn = QUuid::createUuid();
    const QUuid unknownLane = QUuid::createUuid();
    const auto text = [](const QUuid& id) { return QLatin1Char('\'') + uuidText(id) + QLatin1Char('\''); };
    const auto lower = [](const QUuid& id) { return QLatin1Char('\'') + uuidText(id).toLower() + QLatin1Char('\''); };
    // Stored as SQL values, as another version or program may have left them.
    struct Stored {
        QString id, columnId;
        qint64 position;
        QString stableColumnId, swimLaneId, stableSwimLaneId;
    };
    const QList<Stored> stored = {
        {"'a'", text(column), 2048, "'todo'", text(lane), "'lane'"},
        {"'b'", lower(QUuid::createUuid()), 0, "'todo'", lower(lane), "'lane'"},  // the column's earlier id
        {"'c'", text(column), 2048, "'todo'", text(lane), "'lane'"},
        {"'d'", text(column), 6144, "'todo'", text(lane), "'lane'"},
        {"'e'", text(column), 4096, "'todo'", "CAST(" + text(lane) + " AS BLOB)", "'lane'"},
        {"NULL", text(column), 3000, "'todo'", text(lane), "'lane'"},
        {"'f'", "'not-a-uuid'", 5000, "'todo'", text(lane), "'lane'"},
        {"'g'", text(column), -4096, "'todo'", text(QUuid::createUuid()), "'lane'"},
        {"'h'", text(column), 9000, "'todo'", "NULL", "'lane'"},
        {"'i'", text(column), 100, "'todo'", "'lane-x'", "'lane'"},
        {"'v1'", text(column), 700, "'todo'", text(unknownLane), "NULL"},
        {"'v2'", text(column), 700, "'todo'", text(unknownLane), "NULL"},
        {"'u1'", text(unknownColumn), 1024, "NULL", text(unknownLane), "NULL"},
        {"'u2'", text(unknownColumn), 1025, "NULL", lower(unknownLane), "NULL"},
        {"'u3'", text(unknownColumn), 512, "NULL", "NULL", "NULL"},
        {"NULL", text(unknownColumn), -50, "NULL", "NULL", "NULL"},
    };
    struct Cell {
        const char* name;
        QUuid column;
        std::optional<QUuid> lane;
        QList<qint64> positions;  // as the whole read gives them
    } cells[] = {
        {"stable column and lane", column, lane, {0, 2048, 2048, 4096, 6144}},
        {"stable column, no lane", column, std::nullopt, {-4096, 0, 100, 700, 700, 2048, 2048, 4096, 6144, 9000}},
        {"lane unknown to the board", column, unknownLane, {700, 700}},
        {"column and lane unknown", unknownColumn, unknownLane, {1024}},
        {"column unknown, no lane", unknownColumn, std::nullopt, {512, 1024, 1025}},
        {"empty cell", QUuid::createUuid(), lane, {}},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        {
            RawDb raw(dbPath());
            ASSERT_TRUE(raw.exec("DELETE FROM taskPositions"));
            for (const Stored& r : stored)
                ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO taskPositions (id, columnId, position, lastUpdated, "
                                                    "stableColumnId, swimLaneId, stableSwimLaneId) "
                                                    "VALUES (%1, %2, %3, 0, %4, %5, %6)")
                                         .arg(r.id, r.columnId, QString::number(r.position), r.stableColumnId,
                                              r.swimLaneId, r.stableSwimLaneId)))
                    << raw.lastError().toStdString();
        }
        ASSERT_EQ(cellPositions(c.column, c.lane), c.positions);
        for (qint64 index = -1; index <= c.positions.size() + 1; ++index) {
            const QList<qint64> cell = cellPositions(c.column, c.lane);
            EXPECT_EQ(positions().countPositions(c.column, c.lane).value(), cell.size()) << index;
            const auto placed =
                manager().onQueue([&] { return positions().insertionPosition(c.column, c.lane, index); });
            if (const auto whole = placeInWholeCell(cell, index)) {
                EXPECT_EQ(placed, whole) << index;
                continue;
            }
            // No room between the neighbours: the cell is renumbered and the card goes between them.
            EXPECT_EQ(placed, (index - 1) * PositionService::gap + PositionService::gap / 2) << index;
            QList<qint64> renumbered;
            for (qsizetype i = 0; i < cell.size(); ++i) renumbered << i * PositionService::gap;
            EXPECT_EQ(cellPositions(c.column, c.lane), renumbered) << index;
        }
    }
}

TEST_F(PositionsTest, BatchIsAllOrNothing) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    manager().executeSQL(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON taskPositions WHEN NEW.id = 'bad' "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    LogCapture log;
    EXPECT_FALSE(positions().batchSavePositions({row("a", column, 0), row("b", column, 1024), row("bad", column, 2048),
                                                 row("c", column, 3072)}));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to upsert position for task bad")));
    EXPECT_TRUE(log.contains(QStringLiteral("Batch save failed, rolled back transaction")));
    EXPECT_TRUE(positions().loadAllPositions().value().isEmpty());
    EXPECT_TRUE(positions().batchSavePositions({}));
    // A later batch works: the failed one left no transaction open.
    EXPECT_TRUE(positions().batchSavePositions({row("a", column, 0)}));
    EXPECT_EQ(positions().loadAllPositions().value().size(), 1);
}

TEST_F(PositionsTest, RowsCarryTheirSourceAndBadRowsStayInvisible) {
    MessageCapture::expectInTest(QStringLiteral("Invalid column UUID in database: not-a-uuid"));
    const QStringList ids{"plaintext-1", "reminder_2", "abc", "task-3", "Plaintext-4", "reminderX5"};
    QList<PersistentTaskPosition> rows;
    for (const QString& id : ids) rows << row(id, column, rows.size() * 1024);
    ASSERT_TRUE(positions().batchSavePositions(rows));
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, taskSource FROM taskPositions ORDER BY position")),
              (QStringList{"plaintext-1|plaintext", "reminder_2|reminders", "abc|omnifocus", "task-3|omnifocus",
                           "Plaintext-4|omnifocus", "reminderX5|omnifocus"}));

    raw.exec(QStringLiteral("INSERT INTO taskPositions (id, columnId, position, lastUpdated) VALUES ('x', 'not-a-uuid', 0, 0)"));
    LogCapture log;
    EXPECT_EQ(positions().loadAllPositions().value().size(), ids.size());
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid column UUID in database: not-a-uuid")));
    EXPECT_FALSE(positions().loadPosition("x").value().has_value());
}

// A whole read gives the rows in place order (column id text, then
// position), and the next whole read after any change, of this connection or
// of another program, holds it, whichever kind of read came before.
TEST_F(PositionsTest, WholeReadsComeInPlaceOrderAndHoldEveryChange) {
    const QUuid other = QUuid::createUuid();
    // Stored out of order: positions falling, the columns taking turns.
    QList<PersistentTaskPosition> rows;
    for (int i = 0; i < 6; ++i) rows << row(QStringLiteral("t%1").arg(i), i % 2 ? column : other, (6 - i) * 1024);
    ASSERT_TRUE(positions().batchSavePositions(rows));
    RawDb raw(dbPath());
    const auto stored = [&raw] {
        return raw.column(QStringLiteral("SELECT id || ':' || position FROM taskPositions ORDER BY columnId, position"));
    };
    const auto listed = [](const DbResult<QList<PersistentTaskPosition>>& read) {
        QStringList out;
        for (const PersistentTaskPosition& p : read.value()) out << p.id + QLatin1Char(':') + QString::number(p.position);
        return out;
    };
    const auto read = [&] { return listed(positions().loadAllPositions()); };
    const auto readAlongside = [&] { return listed(positions().loadAllPositionsAlongside().result()); };
    ASSERT_EQ(stored().size(), 6);
    EXPECT_EQ(read(), stored());
    EXPECT_EQ(readAlongside(), stored());

    int n = 0;
    int removed = 2;
    const QString columnText = uuidText(column);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"another program moves a card",
         [&] { raw.exec(QStringLiteral("UPDATE taskPositions SET position = %1 WHERE id = 't0'").arg(++n)); }},
        {"this connection moves a card", [&] { ASSERT_TRUE(positions().batchSavePositions({row("t1", other, ++n)})); }},
        {"another program adds a card",
         [&] {
             raw.exec(QStringLiteral("INSERT INTO taskPositions (id, columnId, position, lastUpdated) "
                                     "VALUES ('new%1', '%2', %1, 0)")
                          .arg(QString::number(++n), columnText));
         }},
        {"this connection removes a card", [&] { ASSERT_TRUE(positions().deletePosition(QStringLiteral("t%1").arg(removed++))); }},
    };
    for (const bool alongsideFirst : {false, true}) {
        for (const auto& [name, change] : changes) {
            EXPECT_EQ(alongsideFirst ? readAlongside() : read(), stored()) << name;
            change();
            EXPECT_EQ(read(), stored()) << name << (alongsideFirst ? " after a read alongside" : "");
        }
    }
}

// The per-column counts a start reads in place of the rows agree with the
// rows: what a read of the rows leaves out is not counted, and named in the
// log just as often.
TEST_F(PositionsTest, ColumnCountsLeaveOutWhatTheRowsLeaveOut) {
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    const QUuid other = QUuid::createUuid();
    ASSERT_TRUE(positions().batchSavePositions({row("a", column, 0), row("b", column, 1024), row("c", other, 0)}));
    RawDb raw(dbPath());
    for (const char* id : {"x", "y"})
        raw.exec(QStringLiteral("INSERT INTO taskPositions (id, columnId, position, lastUpdated) "
                                "VALUES ('%1', 'not-a-uuid', 0, 0)").arg(QLatin1String(id)));
    LogCapture log;
    const DbResult<QHash<QUuid, qint64>> counts = positions().countPositionsByColumn();
    ASSERT_FALSE(counts.failed());
    EXPECT_EQ(counts.value(), (QHash<QUuid, qint64>{{column, 2}, {other, 1}}));
    EXPECT_EQ(log.count(QStringLiteral("Invalid column UUID in database: not-a-uuid")), 2);

    // A table that cannot be read is a failed read, not an empty board.
    raw.exec(QStringLiteral("DROP TABLE taskPositions"));
    EXPECT_TRUE(positions().countPositionsByColumn().failed());
}

TEST_F(PositionsTest, DeletesAnswerWhetherARowWent) {
    ASSERT_TRUE(positions().batchSavePositions({row("a", column, 0)}));
    EXPECT_TRUE(positions().deletePosition("a"));
    EXPECT_FALSE(positions().deletePosition("a"));
    EXPECT_FALSE(positions().deleteColumnPositions(column));
    ASSERT_TRUE(positions().batchSavePositions({row("b", column, 0), row("c", column, 1)}));
    EXPECT_TRUE(positions().deleteColumnPositions(column));
    EXPECT_FALSE(manager().hasAnyTaskPositions());
}

// When the board configuration or a cell cannot be read, nothing is written
// from what a failed read answered: stored stable ids stay, a new card is not
// placed at a guessed spot, and the write answers false.
class FailedReadTest : public PositionsTest {
protected:
    void SetUp() override {
        PositionsTest::SetUp();
        Column known;
        known.id = column;
        known.name = "Doing";
        known.stableId = "doing";
        SwimLane knownLane;
        knownLane.id = lane;
        knownLane.name = "Lane";
        knownLane.stableId = "lane";
        ASSERT_TRUE(manager().saveBoardConfiguration({known}));
        ASSERT_TRUE(manager().saveSwimLaneConfiguration({knownLane}));
        ASSERT_TRUE(positions().saveTaskPosition("t", column, 0, lane));
    }
    // The next read of the given table fails (and the cached configuration is gone).
    void breakTable(const QString& table) {
        manager().setCachedBoardConfiguration(std::nullopt);
        manager().setCachedSwimLaneConfiguration(std::nullopt);
        RawDb raw(dbPath());
        ASSERT_TRUE(raw.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_away").arg(table)));
    }
    QStringList storedRows() {
        RawDb raw(dbPath());
        return raw.rows("SELECT id, position, stableColumnId, stableSwimLaneId FROM taskPositions ORDER BY id");
    }
};

TEST_F(FailedReadTest, UnreadableConfigurationStopsEveryWriteThatNeedsIt) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task t, creating new"));
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    MessageCapture::expectInTest(QStringLiteral("Could not read the columns to find the stable id of column"));
    MessageCapture::expectInTest(QStringLiteral("Position of task t not saved"));
    MessageCapture::expectInTest(QStringLiteral("Could not read the swimlanes to find the stable id of swimlane"));
    for (const QString table : {"columns", "swimLanes"}) {
        SCOPED_TRACE(table.toStdString());
        const QStringList before = storedRows();
        breakTable(table);
        LogCapture log;
        // A queued batch, a direct save and a new plain-text card.
        EXPECT_FALSE(manager().batchSaveTaskPositions(QList<TaskPositionUpdate>{{"t", column, 4096, lane}}));
        EXPECT_FALSE(positions().saveTaskPosition("t", column, 8192, lane));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto task = std::make_shared<PlainTextWorkItem>("plaintext-1", "New", std::nullopt, std::nullopt, std::nullopt,
                                                        now, OptionalDate(now), false, nullptr, nullptr, false, false,
                                                        std::nullopt, std::nullopt, std::nullopt, QStringList(),
                                                        std::nullopt);
        EXPECT_FALSE(manager().savePlainTextTaskWithPosition(*task, column, 0, lane));
        EXPECT_EQ(storedRows(), before);
        EXPECT_TRUE(manager().loadPlainTextTasks().value().isEmpty());
        EXPECT_TRUE(log.contains("could not be read"));
        RawDb raw(dbPath());
        ASSERT_TRUE(raw.exec(QStringLiteral("ALTER TABLE %1_away RENAME TO %1").arg(table)));
    }
}

TEST_F(FailedReadTest, AnUnreadableCellPlacesNoNewCard) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task t, creating new"));
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    MessageCapture::expectInTest(QStringLiteral("Failed to prepare query: no such table: taskPositions"));
    MessageCapture::expectInTest(QStringLiteral("Could not read column"));
    // Asked on the database queue, as the saves that use it do.
    const auto entryAt = [&](qint64 index) {
        return manager().onQueue([&] { return positions().insertionPosition(column, lane, index); });
    };
    breakTable("taskPositions");
    // In front of the cell, behind its last card, beyond its end: no place is guessed.
    for (const qint64 index : {0, 1, 5}) EXPECT_FALSE(entryAt(index).has_value()) << index;
    EXPECT_TRUE(positions().countPositions(column, lane).failed());
    EXPECT_FALSE(positions().reindexColumn(column, lane));
    RawDb raw(dbPath());
    ASSERT_TRUE(raw.exec("ALTER TABLE taskPositions_away RENAME TO taskPositions"));
    // Readable again: the new card goes before or behind the stored one.
    EXPECT_EQ(entryAt(0), -PositionService::gap);
    EXPECT_EQ(entryAt(5), PositionService::gap);
    EXPECT_EQ(positions().countPositions(column, lane).value(), 1);
}
