// Keyboard moves in the started application, on a board of 10,000 cards
// with a WIP limit on every column that takes one: "To Do" column-wide,
// "Doing" per lane. A move is the command the shortcut posts (next column,
// then previous column, and so on) until the main loop is idle again, which
// on the offscreen platform includes painting what the move changed: the
// two cells, their headers, the lane headers' counts and the WIP gauge.
//
// BM_KeyboardMoveWipLimits times each move. BM_KeyboardMoveHeap moves a
// flagged card with the keyboard on it round "To Do", "Doing", "Done" and
// back, painted in view after every move, and reports how much the heap grew
// over 1,000 moves after 1,000 not counted ("heap_growth_kb") and over the
// next 1,000 ("heap_growth_next_kb"), read from the allocator once the app
// is idle: a cache still filling to its bound grows the first figure more,
// a leak grows both alike.
#include "BenchApp.h"
#include "BenchMain.h"

#include "core/board/ColumnManager.h"
#include "core/board/SelectionManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformResources.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/BoardNavigator.h"
#include "ui/card/TaskCardDelegate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPaintEvent>
#include <QRegion>
#include <QThread>
#include <QTimer>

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

// The heap once the app is idle as a user leaves it: what the moves set off
// to finish shortly after (the timers of eased looks and of the completion's
// motion among them) has run its course, which a settled loop alone does
// not wait for. The main loop runs as the app's own does, sleeping between
// events, until a quarter second changes the heap by less than 4 KB.
std::size_t quietHeap(KanbanBoard& view) {
    drain(view);
    std::size_t last = heapInUse();
    QTimer tick;
    tick.start(20);
    for (int round = 0; round < 40; ++round) {
        QElapsedTimer quarter;
        quarter.start();
        while (quarter.elapsed() < 250)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        drain(view);
        const std::size_t now = heapInUse();
        const bool steady = (now > last ? now - last : last - now) < 4 * 1024;
        last = now;
        if (steady) break;
    }
    return last;
}

// The regions of the card lists painted since the last clear.
class ListPaints : public QObject {
public:
    QHash<const QObject*, QRegion> painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted[watched] += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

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

    // Selects a flagged card of "To Do" and puts the keyboard on it, as a
    // user who moves a card by keys has it: its card list holds the keyboard
    // and follows the card to each new cell, which scrolls into view. A
    // flagged card is painted lifted and tilted, from a layer of the card
    // drawn once per look, as are its flagged neighbours (every fifth card).
    bool takeFlaggedCardByKeyboard() {
        BoardState& board = *start.board();
        const QUuid queue = board.columns().first().id;
        task.reset();
        for (const WorkItemPtr& candidate : board.tasks()) {
            const auto place = board.taskPosition(candidate->id());
            if (place && place->columnId == queue && !candidate->isComplete() && candidate->isFlagged()) {
                task = candidate;
                break;
            }
        }
        if (!task) return false;
        board.selectionManager().selectTask(task->id(), false);
        view->window()->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
        settle(*view);
        view->navigator().setFocusedTaskId(task->id());
        settle(*view);
        return QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget());
    }

    void move() {
        NotificationCenter::defaultCenter().post(toNext ? NotificationNames::moveTaskToNextColumnRequested
                                                        : NotificationNames::moveTaskToPreviousColumnRequested,
                                                 QVariant());
        toNext = !toNext;
        settle(*view);
    }

    // The round a user's card makes: on to "Doing", on to "Done" (its look
    // changes as it completes, with the completion's spin and glow), back to
    // "Doing" (reopened) and back to "To Do".
    void moveRound(int step) {
        NotificationCenter::defaultCenter().post(step % 4 < 2 ? NotificationNames::moveTaskToNextColumnRequested
                                                              : NotificationNames::moveTaskToPreviousColumnRequested,
                                                 QVariant());
        settle(*view);
    }

    // Whether the moved card was painted where its list shows it since the
    // paints were last cleared.
    bool movedCardPainted(const ListPaints& paints) const {
        const auto place = start.board()->findTaskLocation(task->id());
        BoardColumnCell* cell = place ? view->cell(place->first, place->second) : nullptr;
        const int row = cell ? cell->cellModel()->rowOf(task->id()) : -1;
        if (row < 0) return false;
        BoardCellView* list = cell->cellView();
        const QRect card = list->visualRect(cell->cellModel()->index(row));
        return paints.painted.value(list->viewport()).intersects(card) && list->viewport()->rect().intersects(card);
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
    if (!b.takeFlaggedCardByKeyboard()) {
        state.SkipWithError("no flagged card of \"To Do\" took the keyboard");
        return;
    }
    ListPaints paints;
    for (BoardCellView* list : b.view->findChildren<BoardCellView*>()) list->viewport()->installEventFilter(&paints);
    // Warming up: the caches of painted cards, fonts and statements fill to
    // where a user's session has them after its first moves.
    int step = 0;
    for (int i = 0; i < 1000; ++i) b.moveRound(step++);
    // A heap profiler finds what the moves keep by comparing runs of different
    // lengths that end without freeing anything: BENCH_MOVES sets the number
    // of moves, BENCH_EXIT_AFTER_HEAP ends the program at once after them.
    const int moves = qEnvironmentVariableIsSet("BENCH_MOVES") ? qEnvironmentVariableIntValue("BENCH_MOVES") : 1000;
    int paintedMoves = 0;
    const auto makeMoves = [&] {
        for (int i = 0; i < moves; ++i) {
            paints.painted.clear();
            b.moveRound(step++);
            paintedMoves += int(b.movedCardPainted(paints));
        }
    };
    const auto layerBytes = [&] { return double(b.view->cardDelegate()->cachedLayerBytes()); };
    double growthKb = 0, nextGrowthKb = 0, layersGrowthKb = 0, nextLayersGrowthKb = 0;
    for (auto _ : state) {
        const std::size_t before = quietHeap(*b.view);
        const double layersBefore = layerBytes();
        makeMoves();
        const std::size_t middle = quietHeap(*b.view);
        growthKb = (double(middle) - double(before)) / 1024.0;
        layersGrowthKb = (layerBytes() - layersBefore) / 1024.0;
        if (qEnvironmentVariableIsSet("BENCH_EXIT_AFTER_HEAP")) {
            std::fprintf(stdout, "heap growth %.1f KB over %d moves, %d painted\n", growthKb, moves, paintedMoves);
            std::fflush(stdout);
            _exit(0);
        }
        const double layersMiddle = layerBytes();
        makeMoves();
        nextGrowthKb = (double(quietHeap(*b.view)) - double(middle)) / 1024.0;
        nextLayersGrowthKb = (layerBytes() - layersMiddle) / 1024.0;
    }
    state.counters["heap_growth_kb"] = growthKb;
    state.counters["heap_growth_next_kb"] = nextGrowthKb;
    // Within the heap: the cached layers of lifted, turned or dimmed cards,
    // a cache bounded by its bytes. Their growth over the counted moves and
    // their fill at the end tell layers kept too long (megabytes) from a look
    // or two more of a card in view when the heap was read (about 190 KB
    // each), which is most of what "heap_growth_kb" varies by between runs.
    state.counters["card_layers_growth_kb"] = layersGrowthKb;
    state.counters["card_layers_kb"] = layerBytes() / 1024.0;
    // The growth with that bounded cache left out: what a leak would show.
    state.counters["heap_growth_beyond_layers_kb"] = growthKb - layersGrowthKb;
    state.counters["heap_growth_next_beyond_layers_kb"] = nextGrowthKb - nextLayersGrowthKb;
    // The share of moves after which the moved card was painted in view: a
    // figure of moves nobody saw would miss what painting keeps.
    state.counters["moves_painted"] = double(paintedMoves) / double(2 * moves);
}
BENCHMARK(BM_KeyboardMoveHeap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // One arena for every thread, so the allocator's figures cover them all.
    mallopt(M_ARENA_MAX, 1);
    return runAppBenchmarks(argc, argv);
}
