// Board database benchmarks: the batch save of card places against a plain
// prepared insert of the same rows, one queued move until its commit, and a
// new task entered into a cell that already holds many cards.

#include "BenchMain.h"

#include "core/board/SwimLaneManager.h"
#include "core/model/Column.h"
#include "core/persistence/DatabaseSchema.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "core/persistence/ReferenceDate.h"
#include "core/model/UuidText.h"
#include "core/sources/PlainTextTaskManager.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFuture>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

QTemporaryDir* folder = nullptr;
int databaseCounter = 0;

QString freshDatabasePath() {
    return folder->path() + QStringLiteral("/bench-%1.sqlite").arg(++databaseCounter);
}

QList<PersistentTaskPosition> makeRows(int count) {
    QList<PersistentTaskPosition> rows;
    rows.reserve(count);
    const QUuid column = QUuid::createUuid();
    const QUuid lane = QUuid::createUuid();
    for (int i = 0; i < count; ++i) {
        PersistentTaskPosition p;
        p.id = QStringLiteral("plaintext-%1").arg(i);
        p.columnId = column;
        p.position = qint64(i) * 1024;
        p.swimLaneId = lane;
        p.stableColumnId = QStringLiteral("default_todo");
        p.stableSwimLaneId = QStringLiteral("default");
        rows.append(p);
    }
    return rows;
}

void BM_BatchSavePositions(benchmark::State& state) {
    PersistenceManager manager(freshDatabasePath());
    const QList<PersistentTaskPosition> rows = makeRows(int(state.range(0)));
    for (auto _ : state) {
        const bool saved = manager.positionService().batchSavePositions(rows);
        benchmark::DoNotOptimize(saved);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The save runs on the database thread while this one waits: wall time.
BENCHMARK(BM_BatchSavePositions)->Apply(sizes<10000>)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows, the same upsert, one prepared statement in one transaction,
// on a file with the same settings (WAL, default synchronous).
void BM_RawSqliteInsert(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(freshDatabasePath()).constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // The same table as the app's, index included.
    for (const char* ddl : {DatabaseSchema::taskPositions, DatabaseSchema::addTaskSourceColumn,
                            DatabaseSchema::taskSourceIndex})
        sqlite3_exec(db, ddl, nullptr, nullptr, nullptr);
    const QList<PersistentTaskPosition> rows = makeRows(int(state.range(0)));
    const char* sql =
        "INSERT INTO taskPositions(id, columnId, position, lastUpdated, stableColumnId, swimLaneId, stableSwimLaneId, "
        "isBlocked, blockReason, taskSource) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
        "columnId = excluded.columnId, position = excluded.position, lastUpdated = excluded.lastUpdated, "
        "stableColumnId = excluded.stableColumnId, swimLaneId = excluded.swimLaneId, "
        "stableSwimLaneId = excluded.stableSwimLaneId, isBlocked = excluded.isBlocked, "
        "blockReason = excluded.blockReason, taskSource = excluded.taskSource";
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        for (const PersistentTaskPosition& p : rows) {
            const QByteArray id = p.id.toUtf8();
            const QByteArray column = uuidText(p.columnId).toUtf8();
            const QByteArray lane = uuidText(*p.swimLaneId).toUtf8();
            const QByteArray stableColumn = p.stableColumnId->toUtf8();
            const QByteArray stableLane = p.stableSwimLaneId->toUtf8();
            sqlite3_bind_text(statement, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, column.constData(), int(column.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(statement, 3, p.position);
            sqlite3_bind_double(statement, 4, ReferenceDate::secondsSinceReference(p.lastUpdated));
            sqlite3_bind_text(statement, 5, stableColumn.constData(), int(stableColumn.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 6, lane.constData(), int(lane.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 7, stableLane.constData(), int(stableLane.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(statement, 8, 0);
            sqlite3_bind_null(statement, 9);
            sqlite3_bind_text(statement, 10, "plaintext", -1, SQLITE_STATIC);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Wall time too, to compare with the batch save.
BENCHMARK(BM_RawSqliteInsert)->Apply(sizes<10000>)->Unit(benchmark::kMillisecond)->UseRealTime();

// One queued move of one card, from enqueue until its transaction committed.
void BM_EnqueueToCommit(benchmark::State& state) {
    PersistenceManager manager(freshDatabasePath());
    PersistenceQueue queue(&manager, nullptr);
    const QUuid column = QUuid::createUuid();
    qint64 position = 0;
    for (auto _ : state) {
        queue.enqueue(PersistenceOperation{{TaskPositionUpdate{QStringLiteral("card"), column, position += 1024,
                                                               std::nullopt}}});
        queue.waitUntilIdle();
    }
}
// The write runs on the database thread: wall time.
BENCHMARK(BM_EnqueueToCommit)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One task after another entered as a quick entry enters it, into the cell
// new tasks go to (the first open column, the default lane) while it already
// holds `count` cards: the plain-text source reads the configuration, finds
// the cell's size, places the card behind the last one and stores task and
// place in one transaction. Wall time from the call until the task is taken in.
void BM_QuickEntryIntoFullCell(benchmark::State& state) {
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(freshDatabasePath()));
    PersistenceManager& db = PersistenceManager::shared();
    const QList<Column> columns = Column::defaultColumns();
    const SwimLane lane = SwimLaneManager::makeDefaultLane();
    db.saveBoardConfiguration(columns);
    db.saveSwimLaneConfiguration({lane});
    const Column& open = *std::find_if(columns.cbegin(), columns.cend(),
                                       [](const Column& c) { return c.type != ColumnType::completed; });
    QList<PersistentTaskPosition> rows;
    rows.reserve(state.range(0));
    for (qint64 i = 0; i < state.range(0); ++i) {
        PersistentTaskPosition row;
        row.id = QStringLiteral("plaintext-%1").arg(i);
        row.columnId = open.id;
        row.position = i * PositionService::gap;
        row.stableColumnId = open.stableId;
        row.swimLaneId = lane.id;
        row.stableSwimLaneId = lane.stableId;
        rows.append(row);
    }
    // The other cells hold cards too, which a read of the table steps over.
    for (qint64 i = 0; i < state.range(0) / 4; ++i) {
        PersistentTaskPosition row = rows.at(i);
        row.id = QStringLiteral("plaintext-other-%1").arg(i);
        row.columnId = columns.last().id;
        row.stableColumnId = columns.last().stableId;
        rows.append(row);
    }
    if (!db.positionService().batchSavePositions(rows)) state.SkipWithError("the cell could not be filled");
    {
        PlainTextTaskManager source;
        int n = 0;
        for (auto _ : state) {
            QFuture<QString> created = source.createTask(QStringLiteral("Errand %1").arg(++n), std::nullopt,
                                                         std::nullopt, std::nullopt, std::nullopt, {});
            while (!created.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            try {
                benchmark::DoNotOptimize(created.result());
            } catch (...) {
                state.SkipWithError("a task was not created");
                break;
            }
        }
        // Its last notification goes out before the source is gone.
        QCoreApplication::processEvents();
    }
    PersistenceManager::resetShared();
    state.SetItemsProcessed(state.iterations());
}
// The work runs on the database thread: wall time.
BENCHMARK(BM_QuickEntryIntoFullCell)->Apply(sizes<10000>)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    silenceLog();
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    folder = &temporary;
    QDir().mkpath(temporary.path() + QStringLiteral("/data"));
    AppPaths::overrideRoots(temporary.path() + QStringLiteral("/data"), temporary.path() + QStringLiteral("/cache"),
                            temporary.path() + QStringLiteral("/config"));
    UserDefaults::resetStandard(temporary.path() + QStringLiteral("/config/prefs.json"));
    return runBenchmarks(argc, argv);
}
