// One frame of each of the board's moves, on a board of 10,000 cards: Qt's
// animation clock moves one frame (16 ms) and the part of the window the
// move made dirty is painted, layout and posted events included. The clock
// is stepped, so every frame measured is one of a move; when a move has
// ended it is started again the other way, and that first frame is timed
// from the command that starts it, as a key press gives it.
//
// Counters: key_to_first_frame_ms, the worst first frame of a move from its
// command; worst_later_ms, the worst frame after it (the largest gap between
// two frames while the move runs); worst_ms, the worse of the two.

#include "BenchBoard.h"
#include "BenchMain.h"
#include "BenchView.h"

#include "core/board/FilterManager.h"
#include "core/board/SelectionManager.h"
#include "support/SteppedAnimationClock.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellModels.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/BoardLaneRow.h"
#include "ui/board/KanbanBoard.h"
#include "ui/board/SwimLaneResizer.h"
#include "ui/card/CardPart.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/Motion.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

const QSize kWindow(1600, 1000);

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

// What one run does: start the move one way or the other, and say which
// part of the window (board coordinates) a frame of it repaints.
struct Move {
    std::function<void(KanbanBoard&, BenchBoard&, bool)> start;
    std::function<QRect(KanbanBoard&, BenchBoard&)> dirty;
    // Before the screen is built.
    std::function<void(BenchBoard&)> prepare = {};
};

QRect wholeBoard(KanbanBoard& view, BenchBoard&) { return view.rect(); }

QRect firstCell(KanbanBoard& view, BenchBoard& b) {
    QWidget* viewport = firstCard(view, b).cell->cellView()->viewport();
    return QRect(viewport->mapTo(&view, QPoint(0, 0)), viewport->size());
}

void frames(benchmark::State& state, const Move& move) {
    BenchBoard b(int(state.range(0)));
    if (move.prepare)
        move.prepare(b);
    auto view = std::make_unique<KanbanBoard>(*b.board);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kWindow);
    view->show();
    settleBoardView(*view);
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&frame);
        view->render(&painter);
    }
    SteppedAnimationClock clock;
    bool on = false;
    double worst = 0.0;
    // The worst first frame of a move, timed from the command that starts
    // it (the key) with all the work the command leaves for the loop.
    double worstFirst = 0.0;
    // The worst frame but the first of each move (the one that also shows
    // a panel or re-reads the filters).
    double worstLater = 0.0;
    int moving = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool first = false;
        if (Motion::isSettled()) {
            on = !on;
            move.start(*view, b, on);
            settleBoardView(*view);
            first = true;
        }
        clock.step(16);
        const QRect dirty = move.dirty(*view, b);
        {
            QPainter painter(&frame);
            view->render(&painter, dirty.topLeft(), QRegion(dirty));
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!Motion::isSettled())
            ++moving;
        worst = std::max(worst, ms);
        if (first)
            worstFirst = std::max(worstFirst, ms);
        else
            worstLater = std::max(worstLater, ms);
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["worst_ms"] = worst;
    state.counters["key_to_first_frame_ms"] = worstFirst;
    state.counters["worst_later_ms"] = worstLater;
    state.counters["frames_moving"] = moving;
}

void BM_SearchPanelFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard&, BenchBoard& b, bool on) { b.board->setIsBoardSearchVisible(on); }, wholeBoard});
}
BENCHMARK(BM_SearchPanelFrame)
    ->Apply(sizes<10000>)
    ->UseManualTime()
    ->Apply(iterations<60>)
    ->Unit(benchmark::kMillisecond);

void BM_SidebarFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard&, BenchBoard& b, bool on) { b.board->setTagSidebarVisible(on); }, wholeBoard});
}
BENCHMARK(BM_SidebarFrame)->Apply(sizes<10000>)->UseManualTime()->Apply(iterations<60>)->Unit(benchmark::kMillisecond);

void BM_FilterBarFrame(benchmark::State& state) {
    // One card in ten is flagged, so the filtered board still shows cards.
    frames(state, {[](KanbanBoard&, BenchBoard& b, bool) { b.board->filterManager().toggleFlaggedFilter(); },
                   wholeBoard, [](BenchBoard& b) {
                       int i = 0;
                       for (const WorkItemPtr& task : b.board->getAllTasks())
                           if (i++ % 10 == 0)
                               b.board->updateTaskFlagStatus(task->id(), true);
                   }});
}
BENCHMARK(BM_FilterBarFrame)
    ->Apply(sizes<10000>)
    ->UseManualTime()
    ->Apply(iterations<60>)
    ->Unit(benchmark::kMillisecond);

void BM_LaneHeightFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard& view, BenchBoard& b, bool on) {
                       view.laneRow(b.lanes.at(0))->resizer()->setHeight(on ? 500.0 : 300.0);
                   },
                   wholeBoard});
}
BENCHMARK(BM_LaneHeightFrame)
    ->Apply(sizes<10000>)
    ->UseManualTime()
    ->Apply(iterations<60>)
    ->Unit(benchmark::kMillisecond);

void BM_IsolationFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard&, BenchBoard& b, bool on) {
                       if (on)
                           b.board->isolateSwimLane(b.lanes.at(1));
                       else
                           b.board->clearSwimLaneIsolation();
                   },
                   wholeBoard});
}
BENCHMARK(BM_IsolationFrame)
    ->Apply(sizes<10000>)
    ->UseManualTime()
    ->Apply(iterations<60>)
    ->Unit(benchmark::kMillisecond);

void BM_CardSelectionFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard& view, BenchBoard& b, bool on) {
                       const QString id = firstCard(view, b).id;
                       if (on)
                           b.board->selectionManager().selectTask(id, false);
                       else
                           b.board->selectionManager().deselectAllTasks();
                   },
                   firstCell});
}
BENCHMARK(BM_CardSelectionFrame)
    ->Apply(sizes<10000>)
    ->UseManualTime()
    ->Apply(iterations<60>)
    ->Unit(benchmark::kMillisecond);

void BM_CardFlagFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard& view, BenchBoard& b, bool on) {
                       b.board->updateTaskFlagStatus(firstCard(view, b).id, on);
                   },
                   firstCell});
}
BENCHMARK(BM_CardFlagFrame)->Apply(sizes<10000>)->UseManualTime()->Apply(iterations<60>)->Unit(benchmark::kMillisecond);

void BM_SourceDotHoverFrame(benchmark::State& state) {
    frames(state, {[](KanbanBoard& view, BenchBoard& b, bool on) {
                       const FirstCard card = firstCard(view, b);
                       view.cardDelegate()->setHoveredPart(card.index,
                                                           on ? std::optional(CardPart::sourceDot) : std::nullopt);
                       BoardCellView* list = card.cell->cellView();
                       list->viewport()->update(list->visualRect(card.index));
                   },
                   firstCell});
}
BENCHMARK(BM_SourceDotHoverFrame)
    ->Apply(sizes<10000>)
    ->UseManualTime()
    ->Apply(iterations<60>)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
