// Keyboard moves in the started application, on a board of 10,000 cards
// with a WIP limit on every column that takes one: "To Do" column-wide,
// "Doing" per lane. A move is the command the shortcut posts (next column,
// then previous column, and so on) until the main loop is idle again, which
// on the offscreen platform includes painting what the move changed: the
// two cells, their headers, the lane headers' counts and the WIP gauge.
//
// BM_KeyboardMoveWipLimits times each move. BM_KeyboardMoveHeap moves a
// flagged card with the keyboard on it round "To Do", "Doing", "Done" and
// back, painted in view after every move, and reads the heap from the
// allocator once the app is idle after 1,000 moves not counted and after
// each of five blocks of 1,000 more. It reports the growth per 1,000 moves
// ("heap_growth_per_1000_kb", the middle of the blocks' growths of each
// owner: a leak grows every block alike, a bounded owner stepping once
// moves one block), the growth over the first and second blocks as read
// ("heap_growth_kb", "heap_growth_next_kb") and the bounded owners inside
// the heap apart.
#include "BenchApp.h"
#include "BenchMain.h"

#include "core/board/ColumnManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/TaskMoveStatus.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/services/NotificationNames.h"
#include "core/services/ToastManager.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformResources.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/BoardNavigator.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/Motion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPaintEvent>
#include <QRegion>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

const int kCards = benchSize(10000);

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

// Whether what the moves set off to finish shortly after has run its
// course, as it has for a user who stops: nothing moves (eased looks, the
// completion's motion), no move's status waits to be cleared, and the
// toast of a crossed WIP limit has gone after its seconds.
bool movesSettled(const BoardState& board) {
    if (!MotionTracker::shared().isSettled() || ToastManager::shared().isShowing()) return false;
    for (const TaskMoveStatus& status : board.taskOperationStatus())
        if (status.kind() == TaskMoveStatus::Case::doing || status.kind() == TaskMoveStatus::Case::success)
            return false;
    return true;
}

// The heap once the app is idle as a user leaves it: the moves' transients
// above have ended (up to 30 s), then the main loop runs as the app's own
// does, sleeping between events, until a quarter second changes the heap by
// less than 4 KB.
std::size_t quietHeap(KanbanBoard& view, const BoardState& board) {
    drain(view);
    QTimer tick;
    tick.start(20);
    QElapsedTimer guard;
    guard.start();
    while (!movesSettled(board) && guard.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        drain(view);
    }
    std::size_t last = heapInUse();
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

// A reading of the quiet heap with the owners inside it whose size moves
// can change within their bounds, to tell their share from a leak.
struct HeapReading {
    double heapKb = 0;
    double sqliteKb = 0;  // SQLite: page caches and statements of every connection
    double layersKb = 0;  // the card delegate's layers of lifted, turned or dimmed cards
    double layouts = 0;   // its layouts kept per card
    double heights = 0;   // its heights kept per card
};

HeapReading readHeap(KanbanBoard& view, const BoardState& board) {
    HeapReading r;
    r.heapKb = double(quietHeap(view, board)) / 1024.0;
    r.sqliteKb = double(sqlite3_memory_used()) / 1024.0;
    r.layersKb = double(view.cardDelegate()->cachedLayerBytes()) / 1024.0;
    r.layouts = double(view.cardDelegate()->cachedLayoutCount());
    r.heights = double(view.cardDelegate()->cachedHeightCount());
    return r;
}

// The growth per 1,000 moves that fits the readings best (least squares), a
// reading taken every `movesPerBlock` moves.
double growthPer1000(const QList<double>& readings, int movesPerBlock) {
    const int n = int(readings.size());
    if (n < 2) return 0;
    double meanX = 0, meanY = 0;
    for (int i = 0; i < n; ++i) {
        meanX += i;
        meanY += readings[i];
    }
    meanX /= n;
    meanY /= n;
    double sxy = 0, sxx = 0;
    for (int i = 0; i < n; ++i) {
        sxy += (i - meanX) * (readings[i] - meanY);
        sxx += (i - meanX) * (i - meanX);
    }
    return sxy / sxx * 1000.0 / movesPerBlock;
}

// The middle of the growths from one reading to the next, per 1,000 moves.
// A leak grows every block alike; a bounded owner that steps once (a
// container taking a larger capacity, a cache refilled) moves one block's
// growth, which the middle leaves out.
double medianGrowthPer1000(const QList<double>& readings, int movesPerBlock) {
    QList<double> growths;
    for (qsizetype i = 1; i < readings.size(); ++i)
        growths.append(readings[i] - readings[i - 1]);
    if (growths.isEmpty()) return 0;
    std::sort(growths.begin(), growths.end());
    const qsizetype n = growths.size();
    const double middle = n % 2 ? growths[n / 2] : (growths[n / 2 - 1] + growths[n / 2]) / 2;
    return middle * 1000.0 / movesPerBlock;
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
        // Each update replaces the board's list of columns, so the loop
        // walks a copy of it: the board's own list is freed under it.
        const QList<Column> columns = board.columns();
        for (Column column : columns) {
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
BENCHMARK(BM_KeyboardMoveWipLimits)->Unit(benchmark::kMillisecond)->Apply(iterations<200>);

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
    for (BoardCellView* list : b.view->findChildren<BoardCellView*>())
        list->viewport()->installEventFilter(&paints);
    int step = 0;
    int paintedMoves = 0;
    // The paints are taken per move, so what the benchmark itself keeps of
    // them stays one move's regions.
    const auto makeMoves = [&](int count) {
        for (int i = 0; i < count; ++i) {
            paints.painted.clear();
            b.moveRound(step++);
            paintedMoves += int(b.movedCardPainted(paints));
        }
    };
    // Warming up: the caches of painted cards, fonts and statements fill to
    // where a user's session has them after its first moves.
    makeMoves(benchRepeats(1000));
    paintedMoves = 0;
    // A heap profiler finds what the moves keep by comparing runs of different
    // lengths that end without freeing anything: BENCH_MOVES sets the number
    // of moves per block, BENCH_EXIT_AFTER_HEAP ends the program at once
    // after the first block. BENCH_HEAP_OWNERS prints every reading.
    const int moves =
        qEnvironmentVariableIsSet("BENCH_MOVES") ? qEnvironmentVariableIntValue("BENCH_MOVES") : benchRepeats(1000);
    const bool printReadings = qEnvironmentVariableIsSet("BENCH_HEAP_OWNERS");
    BoardState& board = *b.start.board();
    // Readings after the warm-up and after each of five blocks of moves: a
    // leak grows every block alike, so the growth per block shows it
    // whatever a single reading varies by.
    constexpr int blocks = 5;
    QList<HeapReading> readings;
    const auto read = [&] {
        readings.append(readHeap(*b.view, board));
        if (printReadings) {
            const HeapReading& r = readings.last();
            std::fprintf(stderr,
                         "after %lld blocks: heap %.1f KB, sqlite %.1f KB, layers %.1f KB, %g layouts, "
                         "%g heights\n",
                         static_cast<long long>(readings.size() - 1), r.heapKb, r.sqliteKb, r.layersKb, r.layouts,
                         r.heights);
        }
    };
    for (auto _ : state) {
        read();
        for (int block = 0; block < blocks; ++block) {
            makeMoves(moves);
            read();
            if (block == 0 && qEnvironmentVariableIsSet("BENCH_EXIT_AFTER_HEAP")) {
                std::fprintf(stdout, "heap growth %.1f KB over %d moves, %d painted\n",
                             readings[1].heapKb - readings[0].heapKb, moves, paintedMoves);
                std::fflush(stdout);
                _exit(0);
            }
        }
    }
    const auto series = [&](double HeapReading::*field) {
        QList<double> values;
        for (const HeapReading& r : readings)
            values.append(r.*field);
        return values;
    };
    const auto growth = [&](double HeapReading::*field, int block) {
        return readings[block + 1].*field - readings[block].*field;
    };
    // The heap's growth over the first block of counted moves and over the
    // next, as read: a cache still filling to its bound grows the first
    // more, a leak grows both alike.
    state.counters["heap_growth_kb"] = growth(&HeapReading::heapKb, 0);
    state.counters["heap_growth_next_kb"] = growth(&HeapReading::heapKb, 1);
    // The growth per 1,000 moves: the middle of the blocks' growths, taken
    // apart for the heap's bounded caches (the card layers, SQLite) and the
    // rest, and summed. A leak grows every block of its owner alike; a
    // cache holding a look of a card more or less when read, or a container
    // taking a larger capacity once, moves one or two blocks of its owner,
    // which the middle leaves out. The figure to judge.
    QList<double> beyondCaches;
    for (const HeapReading& r : readings)
        beyondCaches.append(r.heapKb - r.layersKb - r.sqliteKb);
    const double beyondCachesGrowth = medianGrowthPer1000(beyondCaches, moves);
    const double layersGrowth = medianGrowthPer1000(series(&HeapReading::layersKb), moves);
    const double sqliteGrowth = medianGrowthPer1000(series(&HeapReading::sqliteKb), moves);
    state.counters["heap_growth_per_1000_kb"] = beyondCachesGrowth + layersGrowth + sqliteGrowth;
    state.counters["heap_growth_per_1000_beyond_caches_kb"] = beyondCachesGrowth;
    state.counters["card_layers_growth_per_1000_kb"] = layersGrowth;
    // The slope that fits all the readings of the heap as read, which one
    // step of a bounded owner moves by up to a third of the step.
    state.counters["heap_growth_slope_per_1000_kb"] = growthPer1000(series(&HeapReading::heapKb), moves);
    // The cached layers of lifted, turned or dimmed cards, a cache bounded by
    // its bytes: their growth over the first block and their fill tell
    // layers kept too long (megabytes) from a look or two more of a card in
    // view when the heap was read (about 190 KB each).
    state.counters["card_layers_growth_kb"] = growth(&HeapReading::layersKb, 0);
    state.counters["card_layers_kb"] = readings.last().layersKb;
    // SQLite's memory: page caches and prepared statements, bounded.
    state.counters["sqlite_kb"] = readings.last().sqliteKb;
    // The first two blocks' growth with the layers left out.
    state.counters["heap_growth_beyond_layers_kb"] =
        growth(&HeapReading::heapKb, 0) - growth(&HeapReading::layersKb, 0);
    state.counters["heap_growth_next_beyond_layers_kb"] =
        growth(&HeapReading::heapKb, 1) - growth(&HeapReading::layersKb, 1);
    // The card delegate's entries kept per card once the moves are done:
    // bounded by the cards of the board, whatever the number of moves.
    state.counters["card_layouts"] = readings.last().layouts;
    state.counters["card_heights"] = readings.last().heights;
    // The share of moves after which the moved card was painted in view: a
    // figure of moves nobody saw would miss what painting keeps.
    state.counters["moves_painted"] = double(paintedMoves) / double(blocks * moves);
}
BENCHMARK(BM_KeyboardMoveHeap)->Unit(benchmark::kMillisecond)->Apply(iterations<1>);

}  // namespace

int main(int argc, char** argv) {
    // One arena for every thread, so the allocator's figures cover them all.
    mallopt(M_ARENA_MAX, 1);
    return runAppBenchmarks(argc, argv);
}
