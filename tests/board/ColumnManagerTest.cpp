/*
 * Checks how a ColumnManager obtains, edits and reports on the board's column list. Most tests
 * work through the shared PersistenceManager: rows or columns are stored, a new manager is built
 * on the same store, and its list shows what was kept. An empty store gives saved defaults, while
 * a store holding only task positions gives a list rebuilt from the column ids in those rows,
 * which is not saved. Where a test must see the tables themselves, it first drops the cached board
 * configuration. The last test needs no store: it runs DragDropManager with ColumnManager's static
 * type-order rule as the validator.
 */
#include "BoardTestSupport.h"

#include "core/board/ColumnManager.h"
#include "core/board/DragDropManager.h"
#include "core/model/UuidText.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PositionService.h"
#include "support/MessageCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <limits>

namespace {
// Builds a stored position with just the fields given here; everything else, such as the block
// state, keeps the default of PersistentTaskPosition. The lane comes last so that most callers can
// leave it out.
PersistentTaskPosition row(const QString& id, const QUuid& column, qint64 position,
                           const std::optional<QString>& stableColumnId, const std::optional<QUuid>& lane = {}) {
    PersistentTaskPosition p;
    p.id = id;
    p.columnId = column;
    p.position = position;
    p.stableColumnId = stableColumnId;
    p.swimLaneId = lane;
    return p;
}

// Each call makes a new id, so two columns built with the same name are still different columns to
// code that looks them up by id. Position and WIP limit stay at their defaults.
Column column(const QString& name, ColumnType type, const std::optional<QString>& stable = {}) {
    Column c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.type = type;
    c.stableId = stable;
    return c;
}

QStringList names(const QList<Column>& columns) {
    QStringList out;
    for (const Column& c : columns) out << c.name;
    return out;
}

QList<ColumnType> types(const QList<Column>& columns) {
    QList<ColumnType> out;
    for (const Column& c : columns) out << c.type;
    return out;
}
}  // namespace

class ColumnManagerTest : public BoardTest {
protected:
    PersistenceManager& store() { return PersistenceManager::shared(); }
    // The assertion returns from this helper only. A failed save marks the test as failed, but the
    // calling test still runs on.
    void storeRows(const QList<PersistentTaskPosition>& rows) {
        ASSERT_TRUE(store().positionService().batchSavePositions(rows));
    }
    // Runs the check of the stored places to the lines it writes.
    static void checked(ColumnManager& manager) {
        // The check hands back a future instead of blocking, so its log lines can be relied on
        // only after it has finished. Tests that look for those lines call this helper first.
        const QFuture<void> check = manager.checkStoredPlaces();
        // The loop keeps processing events while it waits, so work queued to this thread can run;
        // a plain blocking wait would hold it up. Each pass handles events for at most about 5 ms,
        // and after 30 seconds the loop gives up, so a check that hangs fails the assertion below
        // and does not stall the run.
        QDeadlineTimer deadline(30000);
        while (!check.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(check.isFinished());
    }
};

TEST_F(ColumnManagerTest, FirstRunStoresTheDefaultsAndTheNextLoadFindsThemSaved) {
    {
        ColumnManager manager(store());
        EXPECT_EQ(names(manager.columns()), (QStringList{"To Do", "Doing", "Done"}));
        EXPECT_EQ(manager.columns().at(1).wipLimit, 5);
        EXPECT_EQ(manager.columns().at(0).stableId, QStringLiteral("default_todo"));
        EXPECT_EQ(manager.columns().at(2).stableId, QStringLiteral("default_done"));
        EXPECT_TRUE(m_log->contains(QStringLiteral("Using default columns - first run")));
    }
    // Without this the second manager could be served from the cached configuration, and the test
    // would not show that the defaults reached the database.
    store().setCachedBoardConfiguration(std::nullopt);
    m_log->clear();
    ColumnManager again(store());
    EXPECT_EQ(names(again.columns()), (QStringList{"To Do", "Doing", "Done"}));
    checked(again);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Loaded 3 columns from persistence - all column references valid")));
}

// With positions stored but no columns saved, the manager has to rebuild its list from the rows.
// Each case stores one row per column id and states the whole list that must come out, including
// the columns added for types that no row supplied.
TEST_F(ColumnManagerTest, ReconstructionTable) {
    MessageCapture::expectInTest(QStringLiteral("No active column found - adding default"));
    MessageCapture::expectInTest(QStringLiteral("No completed column found - adding default"));
    struct Case {
        const char* label;
        QList<std::optional<QString>> stableIds;  // one column id per entry, in row order
        QStringList expectedNames;
        QList<ColumnType> expectedTypes;
        int keptIds;  // how many of the stored ids appear in the list
    };
    const QList<Case> cases{
        {"defaults in any order", {"default_done", "default_todo", "default_doing"}, {"To Do", "Doing", "Done"},
         {ColumnType::queue, ColumnType::active, ColumnType::completed}, 3},
        {"unknown id", {std::nullopt}, {"Unknown Column", "Doing", "Done"},
         {ColumnType::queue, ColumnType::active, ColumnType::completed}, 1},
        {"generated names", {"queue_0", "active_col_1", "completed_2"}, {"Queue", "Active 2", "Completed"},
         {ColumnType::queue, ColumnType::active, ColumnType::completed}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Rows left by the previous case would add their columns to this one, so each case starts
        // from a reset database.
        resetDatabase();
        QList<PersistentTaskPosition> rows;
        QList<QUuid> ids;
        for (int i = 0; i < c.stableIds.size(); ++i) {
            ids << QUuid::createUuid();
            rows << row(QStringLiteral("t%1").arg(i), ids.last(), 0, c.stableIds.at(i));
        }
        storeRows(rows);
        ColumnManager manager(store());
        EXPECT_EQ(names(manager.columns()), c.expectedNames);
        EXPECT_EQ(types(manager.columns()), c.expectedTypes);
        int kept = 0;
        for (const Column& col : manager.columns()) {
            if (ids.contains(col.id)) ++kept;
            EXPECT_EQ(col.position, manager.columns().indexOf(col));
            // Only active columns carry a limit, and it is 5 whether the column was rebuilt from a
            // row or added as a default.
            EXPECT_EQ(col.wipLimit, col.type == ColumnType::active ? std::optional<qint64>(5) : std::nullopt);
        }
        EXPECT_EQ(kept, c.keptIds);
        // Rebuilt lists live in memory only.
        store().setCachedBoardConfiguration(std::nullopt);
        // There are two layers here: the outer value says that the read succeeded, the inner
        // optional says whether a configuration was found. The read must succeed and find nothing.
        EXPECT_FALSE(store().loadBoardConfiguration().value().has_value());
    }
}

// The queue column takes its id from the stored row, so both managers agree on it. The other two
// are added afresh by each manager, and only their stable ids stay the same from load to load.
TEST_F(ColumnManagerTest, ReconstructedDefaultsGetNewIdsAtEveryLoad) {
    MessageCapture::expectInTest(QStringLiteral("No active column found - adding default"));
    MessageCapture::expectInTest(QStringLiteral("No completed column found - adding default"));
    storeRows({row(QStringLiteral("t"), QUuid::createUuid(), 0, std::nullopt)});
    ColumnManager first(store());
    ColumnManager second(store());
    EXPECT_EQ(first.columns().at(0).id, second.columns().at(0).id);
    EXPECT_NE(first.columns().at(1).id, second.columns().at(1).id);
    EXPECT_EQ(first.columns().at(1).stableId, QStringLiteral("default_active"));
    EXPECT_EQ(first.columns().at(2).stableId, QStringLiteral("default_completed"));
}

TEST_F(ColumnManagerTest, OrphanedPositionsAreReportedAndTheSavedListKept) {
    MessageCapture::expectInTest(QStringLiteral("Task positions reference"));
    MessageCapture::expectInTest(QStringLiteral("Orphaned column IDs (in taskPositions but not in columns table)"));
    MessageCapture::expectInTest(QStringLiteral("Using columns from database table (source of truth)"));
    MessageCapture::expectInTest(QStringLiteral("Note: Tasks in orphaned columns will need to be repositioned"));
    // This manager must come before the rows: on the empty store it saves the default columns. Had
    // the rows been there first, the list would have been rebuilt from them and the id would not
    // be an orphan.
    ColumnManager manager(store());
    const QUuid orphan = QUuid::createUuid();
    QList<PersistentTaskPosition> rows;
    // All four rows, at positions 0, 1024, 2048 and 3072, name the same unknown column, so the
    // report groups them into one line ending in "(4 tasks)".
    for (int i = 0; i < 4; ++i) rows << row(QStringLiteral("o%1").arg(i), orphan, i * 1024, std::nullopt);
    storeRows(rows);
    m_log->clear();
    ColumnManager again(store());
    // The loaded list is the saved one: the orphan id neither adds a column nor replaces one.
    EXPECT_EQ(again.columns(), manager.columns());
    checked(again);
    EXPECT_TRUE(m_log->contains(QStringLiteral("⚠️ Found orphaned task positions referencing unknown columns!")));
    EXPECT_TRUE(m_log->contains(QStringLiteral("   Columns table has: 3 columns")));
    EXPECT_TRUE(m_log->contains(QStringLiteral("     - %1 (4 tasks)").arg(uuidText(orphan))));
}

TEST_F(ColumnManagerTest, ExtractPositionAndTypeAndNameFromStableIds) {
    // The expected values fit one reading: split at underscores, skip empty pieces, and accept the
    // last piece only if all of it is a number. "board__col_3_" therefore gives 3 despite its
    // trailing underscore, "x_-1" gives -1, and "q_1x" gives nothing.
    const QList<std::pair<std::optional<QString>, std::optional<qint64>>> positions{
        {QStringLiteral("queue_2"), 2}, {QStringLiteral("board__col_3_"), 3}, {QStringLiteral("7"), 7},
        {QStringLiteral("x_-1"), -1},   {QStringLiteral("default_todo"), {}}, {QStringLiteral(""), {}},
        {QStringLiteral("_"), {}},      {std::nullopt, {}},                   {QStringLiteral("q_1x"), {}},
    };
    for (const auto& [text, expected] : positions)
        EXPECT_EQ(ColumnManager::extractPosition(text), expected) << text.value_or(QStringLiteral("<none>")).toStdString();

    // The type follows the first piece without regard to case, and an unrecognised one such as
    // "done" gives a queue column called "Column". The number appears in the name only for ids of
    // three pieces: "active_col_2" gives "Active 3" but "queue_1" gives plain "Queue". The last
    // entry holds the largest qint64, so adding one must not wrap to a negative number.
    const QList<std::tuple<std::optional<QString>, ColumnType, QString>> named{
        {std::nullopt, ColumnType::queue, "Unknown Column"},
        {QStringLiteral("default_doing"), ColumnType::active, "Doing"},
        {QStringLiteral("_"), ColumnType::queue, "Unknown Column"},
        {QStringLiteral("active_col_2"), ColumnType::active, "Active 3"},
        {QStringLiteral("Queue_x_0"), ColumnType::queue, "Queue 1"},
        {QStringLiteral("queue_1"), ColumnType::queue, "Queue"},
        {QStringLiteral("done_a_b"), ColumnType::queue, "Column"},
        {QStringLiteral("completed_x_9223372036854775807"), ColumnType::completed, "Completed 9223372036854775808"},
    };
    for (const auto& [text, type, name] : named) {
        const auto [t, n] = ColumnManager::determineColumnTypeAndName(text);
        EXPECT_EQ(t, type);
        EXPECT_EQ(n, name);
    }
}

TEST_F(ColumnManagerTest, AddUpdateAndRemoveRules) {
    ColumnManager manager(store());
    // Add: an active column after the last active one; a completed one last.
    auto [added, map] = manager.addColumn(column(QStringLiteral("Review"), ColumnType::active), {});
    EXPECT_EQ(names(added), (QStringList{"To Do", "Doing", "Review", "Done"}));
    EXPECT_EQ(added.at(3).position, 3);
    EXPECT_EQ(manager.columns().size(), 3);  // unchanged until refreshed
    // addColumn returns the new list but leaves the manager's own one alone; the refresh is what
    // brings the added column in.
    manager.refreshColumns();
    EXPECT_EQ(names(manager.columns()), (QStringList{"To Do", "Doing", "Review", "Done"}));

    // Placement on a board without queue and active columns.
    QList<Column> onlyDone{column(QStringLiteral("Done"), ColumnType::completed)};
    // There is no queue or active column to follow, so the new one must still land ahead of the
    // completed column.
    ColumnManager::insertByType(onlyDone, column(QStringLiteral("A"), ColumnType::active));
    EXPECT_EQ(names(onlyDone), (QStringList{"A", "Done"}));

    // Update: a type change re-places the column; a rename keeps the index.
    Column doing = manager.columns().at(1);
    doing.type = ColumnType::completed;
    // Unlike addColumn, updateColumn changes the manager's own list at once. The next lines depend
    // on this: index 1 is "Review" only because "Doing" has already moved behind "Done".
    EXPECT_EQ(names(manager.updateColumn(doing)), (QStringList{"To Do", "Review", "Done", "Doing"}));
    Column review = manager.columns().at(1);
    review.name = QStringLiteral("Check");
    EXPECT_EQ(names(manager.updateColumn(review)), (QStringList{"To Do", "Check", "Done", "Doing"}));
    // The ghost has a new id that no column on the board has, so the list comes back unchanged and
    // the miss is logged.
    EXPECT_EQ(manager.updateColumn(column(QStringLiteral("ghost"), ColumnType::queue)), manager.columns());
    EXPECT_TRUE(m_log->contains(QStringLiteral("Cannot update column - not found: ")));

    // Remove: the last column of a type and unknown ids are refused.
    int calls = 0;
    auto handler = [&](const WorkItemPtr&, const QUuid&, std::optional<qint64>) { ++calls; };
    const Column todo = manager.columns().at(0);
    // "To Do" is the only queue column, so removing it would leave that type empty. A refusal
    // returns the current list, logs one line and never calls the handler.
    EXPECT_EQ(manager.removeColumn(todo.id, {}, handler).first, manager.columns());
    EXPECT_EQ(manager.removeColumn(QUuid::createUuid(), {}, handler).first, manager.columns());
    EXPECT_EQ(m_log->count(QStringLiteral("Cannot remove column - would violate constraints")), 2);
    EXPECT_EQ(calls, 0);
}

TEST_F(ColumnManagerTest, RemovalRehomesCardsInOrderAndKeepsStoredBlocksAndLanes) {
    ColumnManager manager(store());
    // A second active column is needed: it makes "Doing" removable and gives its cards a column of
    // the same type to go to.
    auto [withB, unused] = manager.addColumn(column(QStringLiteral("B"), ColumnType::active), {});
    manager.refreshColumns();
    const Column a = manager.columns().at(1);  // "Doing"
    const Column b = manager.columns().at(2);
    const QUuid lane = QUuid::createUuid();
    storeRows({row(QStringLiteral("x"), a.id, 0, std::nullopt, lane), row(QStringLiteral("y"), a.id, 1024, std::nullopt, lane)});
    ASSERT_TRUE(store().blockService().setTaskBlocked(QStringLiteral("y"), true, QStringLiteral("waiting")));

    QList<std::pair<QString, qint64>> calls;
    // The handler only records what it is told and stores nothing. The new column ids found in the
    // database further down are therefore the work of removeColumn itself.
    auto handler = [&](const WorkItemPtr& task, const QUuid& target, std::optional<qint64> index) {
        EXPECT_EQ(target, b.id);
        calls.append({task->id(), index.value_or(-1)});
    };
    ColumnManager::TasksByColumn tasks{{a.id, {plainTask(QStringLiteral("x")), plainTask(QStringLiteral("y"))}}};
    const auto [list, map] = manager.removeColumn(a.id, tasks, handler);
    EXPECT_EQ(calls, (QList<std::pair<QString, qint64>>{{QStringLiteral("x"), 0}, {QStringLiteral("y"), 1}}));
    EXPECT_EQ(names(list), (QStringList{"To Do", "B", "Done"}));
    EXPECT_FALSE(map.contains(a.id));

    // Only the column may change in the stored row. Writing a fresh row for the move would lose
    // the lane, the blocked flag and the reason, so all of them are read back.
    const auto y = store().positionService().loadPosition(QStringLiteral("y")).value();
    ASSERT_TRUE(y.has_value());
    EXPECT_EQ(y->columnId, b.id);
    EXPECT_EQ(y->swimLaneId, lane);
    EXPECT_TRUE(y->isBlocked);
    EXPECT_EQ(y->blockReason, QStringLiteral("waiting"));
    EXPECT_TRUE(store().positionService().loadPositions(a.id, std::nullopt).value().isEmpty());
}

// The id is on no column of the board, so the first lookup finds nothing. Once a stored row links
// that id to "default_doing", the lookup goes through the row to the column with that stable id.
TEST_F(ColumnManagerTest, FindColumnFallsBackToStableIdsOfStoredRows) {
    ColumnManager manager(store());
    const QUuid old = QUuid::createUuid();
    EXPECT_FALSE(manager.findColumn(old).has_value());
    storeRows({row(QStringLiteral("t"), old, 0, QStringLiteral("default_doing"))});
    const auto found = manager.findColumn(old);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, QStringLiteral("Doing"));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Found column match using stable ID default_doing for UUID ") + uuidText(old)));
}

TEST_F(ColumnManagerTest, UnreadableColumnsTableStoresNoDefaults) {
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    MessageCapture::expectInTest(QStringLiteral("The board's columns could not be read; stored task positions are"));
    ColumnManager first(store());
    const QList<Column> stored = first.columns();
    store().setCachedBoardConfiguration(std::nullopt);
    // Renaming the table makes reading fail while its contents stay intact. The blind manager
    // still offers three columns, but must not save them, because a failed read does not mean that
    // the board is empty.
    ASSERT_TRUE(store().executeSQL(QStringLiteral("ALTER TABLE columns RENAME TO columnsAside")));
    ColumnManager blind(store());
    EXPECT_EQ(blind.columns().size(), 3);
    EXPECT_TRUE(m_log->contains(QStringLiteral("Board configuration could not be read - default columns not stored")));
    ASSERT_TRUE(store().executeSQL(QStringLiteral("ALTER TABLE columnsAside RENAME TO columns")));
    // The cache is dropped again so that the last manager reads the restored table. Equal lists,
    // ids included, prove that the saved columns were not overwritten.
    store().setCachedBoardConfiguration(std::nullopt);
    ColumnManager again(store());
    EXPECT_EQ(again.columns(), stored);
}

TEST(ColumnOrder, ValidateTypeOrderAndMoveColumnTable) {
    MessageCapture::expectInTest(QStringLiteral("Invalid source or destination index"));
    MessageCapture::expectInTest(QStringLiteral("Cannot move column - would violate type ordering constraints"));
    using T = ColumnType;
    // Queue and active columns may stand in either order, but an active column may not follow a
    // completed one. Several completed columns in a row are fine, and so is an empty list.
    EXPECT_FALSE(ColumnManager::validateColumnTypeOrder({T::queue, T::completed, T::active}));
    EXPECT_TRUE(ColumnManager::validateColumnTypeOrder({T::active, T::queue, T::completed, T::completed}));
    EXPECT_TRUE(ColumnManager::validateColumnTypeOrder({}));

    DragDropManager drag;
    const QList<Column> abc{column("A", T::queue), column("B", T::active), column("C", T::active),
                            column("D", T::completed)};
    QList<QList<ColumnType>> seen;
    // Recording each order passed in lets the loop below tell a move refused for its index, where
    // the validator is never asked, from one refused by the rule.
    auto validator = [&](const QList<ColumnType>& order) {
        seen << order;
        return ColumnManager::validateColumnTypeOrder(order);
    };
    struct Case {
        int from, to;
        bool success;
        QStringList order;
    };
    // The target is the index the column ends up at. Moving 2 to 0 puts C first, and active,
    // queue, active, completed is accepted. With four columns, target 4 is out of range. Target 3
    // is in range but would leave queue A behind completed D, so the validator refuses it.
    const QList<Case> cases{
        {2, 0, true, {"C", "A", "B", "D"}}, {1, 1, true, {"A", "B", "C", "D"}}, {0, 4, false, {}},
        {-1, 0, false, {}},                 {0, 3, false, {}},
    };
    for (const Case& c : cases) {
        seen.clear();
        const auto result = drag.moveColumn(c.from, c.to, abc, validator);
        EXPECT_EQ(result.success, c.success) << c.from << "->" << c.to;
        EXPECT_EQ(result.updatedColumns.has_value(), c.success);
        if (c.success) { EXPECT_EQ(names(*result.updatedColumns), c.order); }
        if (c.from < 0 || c.to >= abc.size()) { EXPECT_TRUE(seen.isEmpty()); }
    }
    const auto moved = drag.moveColumn(2, 0, abc, validator);
    EXPECT_EQ(moved.updatedColumns->at(0).position, abc.at(2).position);  // not renumbered
    // In an empty list even index 0 is out of range, so this fails although source and target are
    // equal.
    EXPECT_FALSE(drag.moveColumn(0, 0, {}, validator).success);
}
