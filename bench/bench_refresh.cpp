// A refresh (the "Refresh Tasks" command, Ctrl+R) in the started application
// on a board of 10,000 cards: from the command until the board has its tasks
// again, every cell's list has taken its changes and the window has painted.
// The figure that matters is beside the time: the longest stretch the main
// thread spent away from its loop meanwhile, as long as a key pressed then
// waits.
#include "BenchApp.h"
#include "BenchMain.h"
#include "BenchView.h"

#include "core/app/TaskListViewModel.h"
#include "core/board/BoardState.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

const int kCards = benchSize(10000);

// No organizing is under way and every cell's list has taken its changes.
bool settled(BoardState& board, KanbanBoard& view) {
    return !board.isOrganizing() && !view.cellModels().hasPendingChanges();
}

void BM_Refresh(benchmark::State& state) {
    QTemporaryDir dir;
    copyDatabase(storedBoard(kCards), dir.path());
    Start start;
    if (start.run(dir.path()) != kCards || !start.showCards()) {
        state.SkipWithError("the board did not load");
        return;
    }
    BoardState& board = *start.board();
    auto* view = start.scenes->mainWindow()->contentView()->findChild<KanbanBoard*>();
    settleBoardView(*view);
    TaskListViewModel& model = start.app->taskListViewModel();
    double longestStretchMs = 0;
    bool refreshed = true;
    StretchProbe probe;
    QElapsedTimer clock;
    for (auto _ : state) {
        bool finished = false;
        QObject context;
        QObject::connect(&model, &TaskListViewModel::loadFinished, &context, [&] { finished = true; });
        probe.start();
        clock.start();
        // Delivered from the loop, as a shortcut's key press is.
        QTimer::singleShot(0, [] {
            NotificationCenter::defaultCenter().post(NotificationNames::refreshTasksRequested, QVariant());
        });
        while (!(finished && settled(board, *view)) && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // The frame that shows the refreshed board.
        view->window()->repaint();
        state.PauseTiming();
        longestStretchMs = std::max(longestStretchMs, probe.stop());
        refreshed = refreshed && finished && int(board.tasks().size()) == kCards;
        settleBoardView(*view);
        state.ResumeTiming();
    }
    if (!refreshed) state.SkipWithError("the refresh did not end with every task");
    start.stop();
    state.counters["cards"] = kCards;
    state.counters["longest_stretch_ms"] = longestStretchMs;
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Apply(iterations<5>);

}  // namespace

int main(int argc, char** argv) {
    return runAppBenchmarks(argc, argv);
}
