#include "BenchBoard.h"
#include "BenchMain.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/FilterManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/Tag.h"
#include "core/persistence/PersistenceManager.h"
#include "platform/AppPaths.h"
#include "support/FakeClock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Main-thread time of one move between two cells of 500 cards (To Do / Default
// to Backlog / Work, at a slot in the middle), moving back and forth.
void BM_MoveTask(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    const WorkItemPtr task = b.board->task(QStringLiteral("plaintext-0"));
    const QUuid fromColumn = b.board->taskPosition(task->id())->columnId;
    const QUuid fromLane = b.board->taskPosition(task->id())->swimLaneId;
    const QUuid toColumn = b.columns.at(1) == fromColumn ? b.columns.at(2) : b.columns.at(1);
    const QUuid toLane = b.lanes.at(1);
    bool forth = true;
    for (auto _ : state) {
        if (forth)
            b.board->moveTask(task, toColumn, toLane, 250);
        else
            b.board->moveTask(task, fromColumn, fromLane, 250);
        forth = !forth;
        b.clock.advance(1600);  // the status returns to idle
    }
    state.counters["batches"] = double(b.batches);
}
BENCHMARK(BM_MoveTask)->Apply(sizes<10000>)->Unit(benchmark::kMicrosecond);

// One search over the board: the query's folding and one pass over the cache.
void BM_Search(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    const QStringList queries{QStringLiteral("cafe report"), QStringLiteral("task 12 alpha")};
    int n = 0;
    for (auto _ : state) {
        b.board->handleSearchQueryChange(queries.at(n++ % 2));
        b.clock.runDue();
        benchmark::DoNotOptimize(b.board->searchResultTaskIds().size());
    }
}
BENCHMARK(BM_Search)->Apply(sizes<10000>)->Unit(benchmark::kMicrosecond);

// Every per-column and per-lane query of one redraw while a tag filter and a
// search narrow the board (every seventh card untagged, the rest one of five tags).
void BM_FilteredColumnQueries(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    QList<TagPtr> tags;
    for (const char* name : {"urgent", "home", "work", "errand", "later"})
        tags.append(std::make_shared<Tag>(QStringLiteral("tag-") + QLatin1String(name), QString::fromLatin1(name)));
    for (const WorkItemPtr& task : b.board->tasks()) {
        const int i = task->id().section(QLatin1Char('-'), 1).toInt();
        task->setTag(i % 7 == 0 ? nullptr : tags.at(i % 5));
    }
    b.board->filterManager().toggleTagFilter(QStringLiteral("tag-work"));
    b.board->filterManager().toggleTagFilter(FilterManager::untaggedTagID());
    b.board->handleSearchQueryChange(QStringLiteral("report"));
    b.clock.runAll();

    qsizetype shown = 0;
    for (auto _ : state) {
        shown = 0;
        for (const QUuid& column : b.columns) {
            shown += b.board->tasksForColumn(column).size();
            for (const QUuid& lane : b.lanes) shown += b.board->tasksForColumnAndSwimLane(column, lane).size();
        }
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_FilteredColumnQueries)->Apply(sizes<10000>)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    TemporaryXdgFolders folders;
    QCoreApplication app(argc, argv);
    silenceLog();
    return runBenchmarks(argc, argv);
}
