// The board's moves on a board of 10,000 cards, timed as a user meets them:
// the board sits in a real top-level window on the offscreen platform,
// whose backing store the window's own repaints fill and flush; each move
// is started by the call its key or click makes, the program's animation
// clock runs in real time, and every flush of the window is noted as it
// ends. A frame is a flush that changed the window's picture.
//
// Each iteration is one move (the next one goes the other way), from the
// first opening after the window came up on: the event loop runs from the
// command until the move has settled and its last frame is flushed, so all
// the work the command leaves for the loop is in it, once.
//
// Counters: key_to_first_frame_ms, the worst time from the command to the
// first frame that shows the move (the animation timer's first tick, one
// frame after the command, included); first_open_ms, that time for the
// first move after the start; median_first_ms, its median over the moves;
// worst_later_ms, the largest gap between two flushes from the first frame
// to the last of a move; worst_tick_gap_ms, the largest time between two
// ticks of the animation clock while a move runs (a frame whose work did not
// fit in its tick delays the next tick; a gap between flushes with regular
// ticks under it is a move that held still in whole pixels, as a spring does
// where it turns); worst_tick_late_ms, the latest a tick came after its
// frame's deadline (the wake-up's delay, or the work of the frame before
// that overran); p99_later_ms and p99_tick_gap_ms, the gap that 99 in a
// hundred of those gaps over all the moves do not exceed, so that one late
// wake-up of a busy machine does not alone make the figure;
// later_over_16_5_pct, the share of gaps between flushes longer than 16.5 ms
// (half a millisecond over a frame); moves.
// BREVANT_BENCH_SHOW_FRAMES=1 prints every move's flushes.

#include "BenchBoard.h"
#include "BenchMain.h"
#include "BenchView.h"

#include "core/board/SelectionManager.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellModels.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/BoardLaneRow.h"
#include "ui/board/KanbanBoard.h"
#include "ui/board/SwimLaneResizer.h"
#include "ui/card/CardPart.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/FrameClock.h"
#include "ui/common/Motion.h"

#include <QApplication>
#include <QBackingStore>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QSize kWindow(1600, 1000);

// The program's animation clock, with the moment each of its ticks came,
// on the benchmark's clock, and how long after its frame's deadline (the
// deadlines counted from the moment the clock started).
class RecordedFrameClock : public FrameClock {
public:
    explicit RecordedFrameClock(QElapsedTimer& clock) {
        connect(this, &QAnimationDriver::started, this, [this, &clock] { m_startNs = clock.nsecsElapsed(); });
        connect(this, &FrameClock::ticked, this, [this, &clock] {
            ticks.push_back(clock.nsecsElapsed());
            late.push_back(double(ticks.back() - m_startNs) / 1e6 - double(elapsed()));
        });
    }
    std::vector<qint64> ticks;
    std::vector<double> late;

private:
    qint64 m_startNs = 0;
};

// The top-level window the board sits in. Notes the end of every flush of
// its backing store, and whether the picture changed (every third row of
// the window compared with the frame before).
class FrameWindow : public QWidget {
public:
    struct Flush {
        qint64 ns;
        bool changed;
    };

    explicit FrameWindow(QElapsedTimer& clock) : m_clock(clock) {}
    std::vector<Flush> flushes;

protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::UpdateRequest) {
            const qint64 ns = m_clock.nsecsElapsed();
            flushes.push_back({ns, pictureChanged()});
        }
        return handled;
    }

private:
    bool pictureChanged() {
        QBackingStore* store = backingStore();
        if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image)
            return true;
        const auto* image = static_cast<const QImage*>(store->paintDevice());
        const qsizetype row = image->bytesPerLine();
        const int rows = (image->height() + kRowStep - 1) / kRowStep;
        bool changed = m_last.size() != row * rows;
        if (changed)
            m_last.resize(row * rows);
        for (int i = 0; i < rows; ++i) {
            const uchar* line = image->constScanLine(i * kRowStep);
            char* kept = m_last.data() + row * i;
            if (std::memcmp(kept, line, size_t(row)) != 0) {
                std::memcpy(kept, line, size_t(row));
                changed = true;
            }
        }
        return changed;
    }

    // Every third row: a move shifts many.
    static constexpr int kRowStep = 3;
    QElapsedTimer& m_clock;
    QByteArray m_last;
};

// BREVANT_BENCH_SHOW_FRAMES=1 prints each move's flushes, in ms after its
// command ("=" after one that changed nothing).
bool showFrames() {
    static const bool show = qEnvironmentVariableIntValue("BREVANT_BENCH_SHOW_FRAMES") == 1;
    return show;
}

// The smallest gap that `share` of `gaps` do not exceed (0 for none): 1.0
// for the largest.
double percentile(std::vector<double> gaps, double share) {
    if (gaps.empty())
        return 0.0;
    std::sort(gaps.begin(), gaps.end());
    const auto rank = std::size_t(std::ceil(share * double(gaps.size())));
    return gaps[std::clamp<std::size_t>(rank, 1, gaps.size()) - 1];
}

double shareOver(const std::vector<double>& gaps, double ms) {
    if (gaps.empty())
        return 0.0;
    return double(std::count_if(gaps.begin(), gaps.end(), [ms](double gap) { return gap > ms; })) /
           double(gaps.size());
}

// Runs the event loop for `ms`, waiting for events as the program does.
void runLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The first card of the first cell, and that cell.
struct FirstCard {
    BoardColumnCell* cell = nullptr;
    QString id;
    QModelIndex index;
};
FirstCard firstCard(KanbanBoard& view, BenchBoard& b) {
    FirstCard card;
    card.cell = view.cell(b.columns.at(0), b.lanes.at(0));
    card.index = card.cell->cellModel()->index(0);
    card.id = card.cell->cellModel()->taskIds().value(0);
    return card;
}

// What one run does: start the move one way or the other, as its key or
// click does.
struct Move {
    std::function<void(KanbanBoard&, BenchBoard&, bool)> start;
    // Before the screen is built.
    std::function<void(BenchBoard&)> prepare = {};
};

void post(QLatin1String name) { NotificationCenter::defaultCenter().post(name); }

void frames(benchmark::State& state, const Move& move) {
    BenchBoard b(int(state.range(0)));
    if (move.prepare)
        move.prepare(b);
    QElapsedTimer clock;
    clock.start();
    RecordedFrameClock animationClock(clock);
    auto window = std::make_unique<FrameWindow>(clock);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new KanbanBoard(*b.board, window.get());
    layout->addWidget(view);
    window->resize(kWindow);
    window->show();
    window->activateWindow();
    settleBoardView(*view);
    runLoopFor(200);
    // What the program builds out of sight once the loaded board has painted.
    view->prepareSearchPanel();
    view->prepareFlaggedCards();
    settleBoardView(*view);

    bool on = false;
    std::vector<double> firsts;
    std::vector<double> laterGaps;
    std::vector<double> tickGaps;
    double worstLate = 0.0;
    for (auto _ : state) {
        on = !on;
        window->flushes.clear();
        animationClock.ticks.clear();
        animationClock.late.clear();
        const qint64 key = clock.nsecsElapsed();
        move.start(*view, b, on);
        // The move runs; then the loop runs on a little, for its last frame
        // and whatever its end leaves for the loop.
        QElapsedTimer deadline;
        deadline.start();
        while (!Motion::isSettled() && !deadline.hasExpired(3000))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        runLoopFor(60);
        settleBoardView(*view);

        const std::vector<FrameWindow::Flush>& flushes = window->flushes;
        const auto firstChange = std::find_if(flushes.begin(), flushes.end(),
                                              [](const FrameWindow::Flush& f) { return f.changed; });
        if (firstChange == flushes.end()) {
            state.SkipWithError("a move changed nothing on screen");
            break;
        }
        const auto lastChange = std::find_if(flushes.rbegin(), flushes.rend(),
                                             [](const FrameWindow::Flush& f) { return f.changed; });
        const double first = double(firstChange->ns - key) / 1e6;
        if (showFrames()) {
            std::fprintf(stderr, "move %d:", int(firsts.size()) + 1);
            for (const FrameWindow::Flush& f : flushes)
                std::fprintf(stderr, " %.1f%s", double(f.ns - key) / 1e6, f.changed ? "" : "=");
            std::fprintf(stderr, "\n");
        }
        for (auto it = firstChange; it + 1 != flushes.end() && it != lastChange.base() - 1; ++it)
            laterGaps.push_back(double((it + 1)->ns - it->ns) / 1e6);
        // Ticks up to the move's last frame; the clock stops soon after.
        const std::vector<qint64>& ticks = animationClock.ticks;
        for (std::size_t i = 1; i < ticks.size() && ticks[i - 1] < lastChange->ns; ++i)
            tickGaps.push_back(double(ticks[i] - ticks[i - 1]) / 1e6);
        for (std::size_t i = 0; i < ticks.size() && ticks[i] < lastChange->ns; ++i)
            worstLate = std::max(worstLate, animationClock.late[i]);
        firsts.push_back(first);
        state.SetIterationTime(first / 1e3);
        // A pause between keys, as a user leaves one.
        runLoopFor(40);
    }
    if (firsts.empty())
        return;
    std::vector<double> sorted = firsts;
    std::sort(sorted.begin(), sorted.end());
    state.counters["key_to_first_frame_ms"] = sorted.back();
    state.counters["first_open_ms"] = firsts.front();
    state.counters["median_first_ms"] = sorted.at(sorted.size() / 2);
    state.counters["worst_later_ms"] = percentile(laterGaps, 1.0);
    state.counters["p99_later_ms"] = percentile(laterGaps, 0.99);
    state.counters["later_over_16_5_pct"] = shareOver(laterGaps, 16.5) * 100.0;
    state.counters["worst_tick_gap_ms"] = percentile(tickGaps, 1.0);
    state.counters["p99_tick_gap_ms"] = percentile(tickGaps, 0.99);
    state.counters["worst_tick_late_ms"] = worstLate;
    state.counters["moves"] = double(firsts.size());
}

// Each move twenty times (ten each way), from the first opening on.
void moves(benchmark::internal::Benchmark* b) {
    b->Apply(sizes<10000>)->UseManualTime()->Apply(iterations<20>)->Unit(benchmark::kMillisecond);
}

// Ctrl+F opens the search panel through the board; Escape in it closes it.
void BM_SearchPanelFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard&, BenchBoard& b, bool on) {
        if (on)
            b.board->presentBoardSearchOverlay();
        else
            b.board->setIsBoardSearchVisible(false);
    }});
}
BENCHMARK(BM_SearchPanelFrame)->Apply(moves);

// The toolbar's button, the menu item and its key post the same request.
void BM_SidebarFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard&, BenchBoard&, bool) { post(NotificationNames::toggleTagSidebarRequested); }});
}
BENCHMARK(BM_SidebarFrame)->Apply(moves);

// The same on a board whose lanes fit without a scroll bar: one isolated, the
// others collapsed.
void BM_SidebarFrameLanesFit(benchmark::State& state) {
    frames(state, {[&state](KanbanBoard& view, BenchBoard&, bool) {
                       if (view.lanesScrollArea()->verticalScrollBar()->isVisible())
                           state.SkipWithError("the lanes scroll");
                       post(NotificationNames::toggleTagSidebarRequested);
                   },
                   [](BenchBoard& b) { b.board->isolateSwimLane(b.lanes.at(0)); }});
}
BENCHMARK(BM_SidebarFrameLanesFit)->Apply(moves);

void BM_FilterBarFrame(benchmark::State& state) {
    // One card in ten is flagged, so the filtered board still shows cards.
    frames(state, {[](KanbanBoard&, BenchBoard&, bool) { post(NotificationNames::toggleFlaggedFilterRequested); },
                   [](BenchBoard& b) {
                       int i = 0;
                       for (const WorkItemPtr& task : b.board->getAllTasks())
                           if (i++ % 10 == 0)
                               b.board->updateTaskFlagStatus(task->id(), true);
                   }});
}
BENCHMARK(BM_FilterBarFrame)->Apply(moves);

// The resizer's drag and keys set the height as this does.
void BM_LaneHeightFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard& view, BenchBoard& b, bool on) {
        view.laneRow(b.lanes.at(0))->resizer()->setHeight(on ? 500.0 : 300.0);
    }});
}
BENCHMARK(BM_LaneHeightFrame)->Apply(moves);

// Ctrl+click on a lane's header isolates it, and again shows all lanes.
void BM_IsolationFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard&, BenchBoard& b, bool) { b.board->isolateSwimLane(b.lanes.at(1)); }});
}
BENCHMARK(BM_IsolationFrame)->Apply(moves);

void BM_CardSelectionFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard& view, BenchBoard& b, bool on) {
        const QString id = firstCard(view, b).id;
        if (on)
            b.board->selectionManager().selectTask(id, false);
        else
            b.board->selectionManager().deselectAllTasks();
    }});
}
BENCHMARK(BM_CardSelectionFrame)->Apply(moves);

void BM_CardFlagFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard& view, BenchBoard& b, bool on) {
        b.board->updateTaskFlagStatus(firstCard(view, b).id, on);
    }});
}
BENCHMARK(BM_CardFlagFrame)->Apply(moves);

void BM_SourceDotHoverFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard& view, BenchBoard& b, bool on) {
        const FirstCard card = firstCard(view, b);
        view.cardDelegate()->setHoveredPart(card.index, on ? std::optional(CardPart::sourceDot) : std::nullopt);
        BoardCellView* list = card.cell->cellView();
        list->viewport()->update(list->visualRect(card.index));
    }});
}
BENCHMARK(BM_SourceDotHoverFrame)->Apply(moves);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
