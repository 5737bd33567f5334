#include "BenchMain.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/BaseWorkItem.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "platform/AppPaths.h"
#include "support/FakeClock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A board of 5 columns x 4 lanes on its own database in a temporary folder,
// with a stored place for each of `count` tasks, one in ten of them completed.
struct PlacementBoard {
    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<BoardState> board;
    QList<WorkItemPtr> tasks;

    explicit PlacementBoard(int count) {
        const QString data = dir.path() + QStringLiteral("/data");
        QDir().mkpath(data);
        AppPaths::overrideRoots(data, dir.path() + QStringLiteral("/cache"), dir.path() + QStringLiteral("/config"));
        UserDefaults::resetStandard(AppPaths::preferencesFile());
        clock.install();
        PersistenceManager::setShared(std::make_unique<PersistenceManager>(data + QStringLiteral("/board.sqlite")));

        board = std::make_unique<BoardState>();
        const QList<std::pair<QString, ColumnType>> extra = {{QStringLiteral("Backlog"), ColumnType::queue},
                                                            {QStringLiteral("Review"), ColumnType::active}};
        for (const auto& [name, type] : extra) {
            Column column;
            column.id = QUuid::createUuid();
            column.name = name;
            column.type = type;
            board->columnManager().addColumn(column, {});
            board->columnManager().refreshColumns();
        }
        for (const QString& name : {QStringLiteral("Work"), QStringLiteral("Home"), QStringLiteral("Errands")}) {
            SwimLane lane = SwimLaneManager::makeDefaultLane();
            lane.id = QUuid::createUuid();
            lane.name = name;
            lane.stableId = name.toLower();
            board->swimLaneManager().addSwimLane(lane);
        }
        clock.runAll();

        QList<Column> open;
        Column completed;
        for (const Column& c : board->columns()) {
            if (c.type == ColumnType::completed)
                completed = c;
            else
                open.append(c);
        }
        const QList<SwimLane>& lanes = board->swimLanes();

        QList<PersistentTaskPosition> rows;
        rows.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("task-%1").arg(i);
            const bool done = i % 10 == 9;
            tasks.append(makeTask(id, i));
            const SwimLane& lane = lanes.at(i % lanes.size());
            const Column& column = done ? completed : open.at((i / lanes.size()) % open.size());
            PersistentTaskPosition row;
            row.id = id;
            row.columnId = column.id;
            row.position = qint64(i / (lanes.size() * open.size())) * 1024;
            row.stableColumnId = column.stableId;
            row.swimLaneId = lane.id;
            row.stableSwimLaneId = lane.stableId;
            rows.append(row);
        }
        PersistenceManager::shared().positionService().batchSavePositions(rows);
    }

    // Task `i` as a source would hand it over, one in ten completed.
    static WorkItemPtr makeTask(const QString& id, int i) {
        static const QDateTime created = QDateTime::fromString(QStringLiteral("2025-01-01T09:00:00Z"), Qt::ISODate);
        return std::make_shared<BaseWorkItem>(id, QStringLiteral("Task %1").arg(i),
                                              std::nullopt, std::nullopt, std::nullopt, created, std::nullopt, false,
                                              nullptr, nullptr, i % 10 == 9, false, std::nullopt, std::nullopt,
                                              std::nullopt, QStringList{}, std::nullopt);
    }

    // New objects for the same tasks, as a reload from the sources gives.
    void renewTasks() {
        QList<WorkItemPtr> renewed;
        renewed.reserve(tasks.size());
        for (qsizetype i = 0; i < tasks.size(); ++i) renewed.append(makeTask(QStringLiteral("task-%1").arg(i), int(i)));
        tasks = std::move(renewed);
    }

    ~PlacementBoard() {
        board.reset();
        PersistenceManager::resetShared();
    }

    // One reload to its end; answers the run's main-thread time in seconds.
    double reload() {
        board->updateTasks(tasks);
        while (board->isOrganizing()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.advance(50);
        }
        // The background save and deletions catch up before the next run.
        PersistenceManager::shared().dbQueue().sync([] {});
        clock.runAll();
        return board->lastOrganizeMainThreadMs() / 1000.0;
    }
};

// Main-thread time of one reload through updateTasks: the hand-over, the
// analysis, every placement step, the ordering within cells, building the
// save and the closing work. The database reads, the save and the
// deletions run on the database queue and are not counted.
void BM_UpdateTasks(benchmark::State& state) {
    PlacementBoard setup(int(state.range(0)));
    setup.reload();  // the first run stores the board as it will stay
    for (auto _ : state) state.SetIterationTime(setup.reload());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateTasks)->Apply(sizes<1000, 10000, 50000>)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same with new task objects (same ids and fields) for every reload, as
// the sources hand them over; making them is not counted.
void BM_UpdateTasksNewObjects(benchmark::State& state) {
    PlacementBoard setup(int(state.range(0)));
    setup.reload();
    for (auto _ : state) {
        setup.renewTasks();
        state.SetIterationTime(setup.reload());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateTasksNewObjects)->Apply(sizes<10000, 50000>)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    TemporaryXdgFolders folders;
    QCoreApplication app(argc, argv);
    silenceLog();
    return runBenchmarks(argc, argv);
}
