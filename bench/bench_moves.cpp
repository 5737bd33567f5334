// Keyboard moves in the started application, on a board of 10,000 cards
// with a WIP limit on every column that takes one: "To Do" column-wide,
// "Doing" per lane. A move is the command the shortcut posts (next column,
// then previous column, and so on) until the main loop is idle again, which
// on the offscreen platform includes painting what the move changed: the
// two cells, their headers, the lane headers' counts and the WIP gauge.
//
// BM_KeyboardMoveWipLimits times each move; BM_KeyboardMoveHeap makes 1,000
// moves and reports how much the heap grew ("heap_growth_kb"), read from the
// allocator once the moves' work has settled.
#include "BenchApp.h"
#include "BenchMain.h"

#include "core/board/ColumnManager.h"
#include "core/board/SelectionManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformResources.h"

#include <QApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kCards = 10000;

// Runs the main loop until it has nothing left to do now (timers that are
// due later stay for later, as in the running app).
void settle(KanbanBoard& view) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < 100000; ++turn) {
        view.cellModels().flush();
        if (!dispatcher->processEvents(QEventLoop::AllEvents) && !view.cellModels().hasPendingChanges()) return;
    }
}

// The bytes the allocator has handed out and not had back: the chunks of
// its arena and the blocks too large for it that it maps on their own (card
// images are such blocks). The benchmark program keeps one arena (main()),
// so this covers every thread.
std::size_t heapInUse() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Settles the main loop, the database thread and the log file's worker
// until no place waits to be written.
void drain(KanbanBoard& view) {
    PersistenceManager& db = PersistenceManager::shared();
    for (int round = 0; round < 1000; ++round) {
        settle(view);
        db.onQueue([] {});
        FileLogger::waitUntilIdle(5000);
        settle(view);
        if (PersistenceQueue::unwrittenPlaces(db).isEmpty()) return;
        QThread::msleep(5);
    }
}

// The started application with limits set and one card of "To Do" selected.
struct MovingBoard {
    QTemporaryDir dir;
    Start start;
    KanbanBoard* view = nullptr;
    WorkItemPtr task;
    bool toNext = true;

    bool open() {
        copyDatabase(storedBoard(kCards), dir.path());
        if (start.run(dir.path()) != kCards) return false;
        view = start.scenes->mainWindow()->contentView()->findChild<KanbanBoard*>();
        if (!view) return false;
        BoardState& board = *start.board();
        for (Column column : board.columns()) {
            if (column.type == ColumnType::completed) continue;
            const bool queue = column.type == ColumnType::queue;
            column.wipLimit = queue ? 50 : 5;
            column.wipLimitType = queue ? WIPLimitType::column : WIPLimitType::swimlane;
            board.columnManager().updateColumn(column);
        }
        settle(*view);
        const QUuid queue = board.columns().first().id;
        for (const WorkItemPtr& candidate : board.tasks()) {
            const auto place = board.taskPosition(candidate->id());
            if (place && place->columnId == queue && !candidate->isComplete()) {
                task = candidate;
                break;
            }
        }
        if (!task) return false;
        board.selectionManager().selectTask(task->id(), false);
        settle(*view);
        return true;
    }

    void move() {
        NotificationCenter::defaultCenter().post(toNext ? NotificationNames::moveTaskToNextColumnRequested
                                                        : NotificationNames::moveTaskToPreviousColumnRequested,
                                                 QVariant());
        toNext = !toNext;
        settle(*view);
    }

    ~MovingBoard() { start.stop(); }
};

void BM_KeyboardMoveWipLimits(benchmark::State& state) {
    MovingBoard b;
    if (!b.open()) {
        state.SkipWithError("the board did not load");
        return;
    }
    // A few moves first, so every cache a move fills exists.
    for (int i = 0; i < 4; ++i) b.move();
    for (auto _ : state) b.move();
    state.counters["cards"] = kCards;
}
BENCHMARK(BM_KeyboardMoveWipLimits)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_KeyboardMoveHeap(benchmark::State& state) {
    MovingBoard b;
    if (!b.open()) {
        state.SkipWithError("the board did not load");
        return;
    }
    for (int i = 0; i < 20; ++i) b.move();
    drain(*b.view);
    double growthKb = 0;
    // A heap profiler finds what the moves keep by comparing runs of different
    // lengths that end without freeing anything: BENCH_MOVES sets the number
    // of moves, BENCH_EXIT_AFTER_HEAP ends the program at once after them.
    const int moves = qEnvironmentVariableIsSet("BENCH_MOVES") ? qEnvironmentVariableIntValue("BENCH_MOVES") : 1000;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        for (int i = 0; i < moves; ++i) b.move();
        // What the moves left behind for later (the places on their way to
        // the database, the log file's worker) is given its turn before the
        // heap is read: a queue still full is no growth.
        drain(*b.view);
        const std::size_t after = heapInUse();
        growthKb = (double(after) - double(before)) / 1024.0;
    }
    if (qEnvironmentVariableIsSet("BENCH_EXIT_AFTER_HEAP")) {
        std::fprintf(stdout, "heap growth %.1f KB over %d moves\n", growthKb, moves);
        std::fflush(stdout);
        _exit(0);
    }
    state.counters["heap_growth_kb"] = growthKb;
}
BENCHMARK(BM_KeyboardMoveHeap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // One arena for every thread, so the allocator's figures cover them all.
    mallopt(M_ARENA_MAX, 1);
    return runAppBenchmarks(argc, argv);
}
