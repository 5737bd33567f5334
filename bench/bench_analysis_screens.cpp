// Opening Optimize and Analyze in the started application on a board of
// 10,000 cards created over the last 60 days, a fifth of them completed over
// the last 25: from the command the view-mode shortcut posts to the first
// frame that paints the screen's content (the age grid's cards, the
// throughput chart), as the main loop paints the offscreen window when the
// window system asks. Both screens are built afresh at each opening; back to
// the board between two openings (not timed). Beside the time, the longest
// stretch the main thread spent away from its loop during an opening: keys
// and the spinner wait that long.
#include "BenchApp.h"
#include "BenchMain.h"

#include "core/board/BoardState.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "ui/analytics/AnalyzeView.h"
#include "ui/app/ChartModuleEntry.h"
#include "ui/common/ChartPlotView.h"
#include "ui/optimize/AgeCardGridView.h"
#include "ui/optimize/OptimizeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

const int kCards = benchSize(10000);


// Notes the first paint of a widget the test accepts.
class ContentPainted : public QObject {
public:
    explicit ContentPainted(std::function<bool(QWidget*)> isContent) : m_isContent(std::move(isContent)) {}
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || painted || !watched->isWidgetType()) return false;
        if (m_isContent(static_cast<QWidget*>(watched))) painted = true;
        return false;
    }

private:
    std::function<bool(QWidget*)> m_isContent;
};

template <typename Screen>
bool inside(QWidget* widget) {
    for (QWidget* up = widget; up; up = up->parentWidget())
        if (qobject_cast<Screen*>(up)) return true;
    return false;
}

// The age grid's viewport, with cards in it.
bool ageCards(QWidget* widget) {
    auto* grid = qobject_cast<AgeCardGridView*>(widget->parentWidget());
    return grid && grid->viewport() == widget && grid->model() && grid->model()->rowCount() > 0;
}

// The throughput chart's plot, inside the Analyze screen.
bool throughputChart(QWidget* widget) {
    auto* plot = qobject_cast<ChartPlotView*>(widget->parentWidget());
    return plot && plot->viewport() == widget && inside<AnalyzeView>(plot);
}

void openScreen(benchmark::State& state, QLatin1String command, const std::function<bool(QWidget*)>& isContent) {
    QTemporaryDir dir;
    copyDatabase(storedBoard(kCards, true), dir.path());
    Start start;
    if (start.run(dir.path()) != kCards) {
        state.SkipWithError("the board did not load");
        return;
    }
    BoardState& board = *start.board();
    settleBoard(board);
    bool shown = true;
    QElapsedTimer clock;
    double firstOpenMs = -1;
    double longestStretchMs = 0;
    StretchProbe probe;
    for (auto _ : state) {
        ContentPainted watch(isContent);
        qApp->installEventFilter(&watch);
        probe.start();
        clock.start();
        // Delivered from the loop, as a shortcut's key press is.
        QTimer::singleShot(0, [command] { NotificationCenter::defaultCenter().post(command, QVariant()); });
        while (!watch.painted && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double openMs = clock.nsecsElapsed() / 1e6;
        state.PauseTiming();
        longestStretchMs = std::max(longestStretchMs, probe.stop());
        if (firstOpenMs < 0) firstOpenMs = openMs;
        qApp->removeEventFilter(&watch);
        shown = shown && watch.painted;
        settleBoard(board);
        NotificationCenter::defaultCenter().post(NotificationNames::switchToVisualizeView, QVariant());
        settleBoard(board);
        state.ResumeTiming();
    }
    if (!shown) state.SkipWithError("the screen showed no content");
    start.stop();
    state.counters["cards"] = kCards;
    state.counters["first_open_ms"] = firstOpenMs;
    state.counters["longest_stretch_ms"] = longestStretchMs;
}

void BM_OptimizeOpen(benchmark::State& state) {
    openScreen(state, NotificationNames::switchToOptimizeView, ageCards);
}
BENCHMARK(BM_OptimizeOpen)->Unit(benchmark::kMillisecond)->Apply(iterations<5>);

void BM_AnalyzeOpen(benchmark::State& state) {
    openScreen(state, NotificationNames::switchToAnalyzeView, throughputChart);
}
BENCHMARK(BM_AnalyzeOpen)->Unit(benchmark::kMillisecond)->Apply(iterations<5>);

}  // namespace

int main(int argc, char** argv) {
    ChartModule::use(brevant_chart_factories());
    return runAppBenchmarks(argc, argv);
}
