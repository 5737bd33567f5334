// Opening Prioritize in the started application on a board of 10,000
// cards, a fifth of them with a priority, as soon as the board's cards are
// on screen: from the view-mode key (Alt+2), pressed on the window as a user
// presses it, to the first frame that paints the screen's cards (the main
// loop paints the offscreen window as the window system asks it to).
// Back to the board between two openings (not timed), as a user switches.
#include "BenchApp.h"
#include "BenchMain.h"

#include "core/board/BoardState.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformResources.h"
#include "ui/matrix/PrioritizeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

const int kCards = benchSize(10000);


// Whether the shown Prioritize screen has cards laid out in its lists.
bool showsCards(QWidget* window) {
    for (PrioritizeView* view : window->findChildren<PrioritizeView*>()) {
        if (!view->isVisible()) continue;
        for (QListView* list : view->findChildren<QListView*>())
            if (list->isVisible() && list->model() && list->model()->rowCount() > 0 &&
                list->visualRect(list->model()->index(0, 0)).isValid())
                return true;
    }
    return false;
}

// Notes when the cards of a shown Prioritize screen are painted: a paint of
// a list's viewport inside it.
class CardsPainted : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || painted) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* list = widget ? qobject_cast<QListView*>(widget->parentWidget()) : nullptr;
        if (!list || list->viewport() != widget || !list->model() || list->model()->rowCount() == 0) return false;
        for (QWidget* up = list; up; up = up->parentWidget())
            if (qobject_cast<PrioritizeView*>(up)) {
                painted = true;
                break;
            }
        return false;
    }
};

// Alt+2 pressed and released on the window, which is the active one: the
// key goes through the window's shortcuts from the widget with the focus,
// as a key from the window system does.
void pressViewKey(QWidget* window) {
    if (QApplication::activeWindow() != window) qFatal("the main window is not the active one: the key would miss it");
    QTest::keyClick(window, Qt::Key_2, Qt::AltModifier);
}

// One opening: from the key to the frame that shows the cards, as the
// window system asks for it, in ms (negative when no cards showed); then
// back to the board, not timed.
double openOnce(BoardState& board, QWidget* window) {
    CardsPainted watch;
    qApp->installEventFilter(&watch);
    QElapsedTimer clock;
    clock.start();
    pressViewKey(window);
    while (!watch.painted && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double ms = clock.nsecsElapsed() / 1e6;
    qApp->removeEventFilter(&watch);
    settleBoard(board);
    const bool shown = watch.painted && showsCards(window);
    NotificationCenter::defaultCenter().post(NotificationNames::switchToVisualizeView, QVariant());
    settleBoard(board);
    return shown ? ms : -1;
}

// The stored board of `kCards` tasks where an earlier start gave a fifth of
// them a priority. Made once.
QString boardWithPriorities() {
    static QTemporaryDir dir;
    static const QString made = [] {
        copyDatabase(storedBoard(kCards), dir.path());
        Start earlier;
        if (earlier.run(dir.path()) != kCards) qFatal("the stored board did not load");
        BoardState& board = *earlier.board();
        int i = 0;
        for (const WorkItemPtr& task : board.tasks())
            if (i++ % 5 == 0) board.assignEisenhowerPriority(task->id(), EisenhowerPriority((i / 5) % 4));
        settleBoard(board);
        earlier.stop();
        return dir.path() + QStringLiteral("/data/Brevant/taskPositions.sqlite");
    }();
    return made;
}

// The figure is the first opening after the start, the one that builds the
// screen, taken as soon as the board's cards are on screen (a user may press
// the key then): a user meets it once per run, and the process meets it
// once, so a run of this program gives one (take the median of several
// runs). The openings after it, which keep the screen, are the counter
// later_open_ms.
void BM_PrioritizeOpen(benchmark::State& state) {
    QTemporaryDir dir;
    copyDatabase(boardWithPriorities(), dir.path());
    Start start;
    if (start.run(dir.path()) != kCards || !start.showCards()) {
        state.SkipWithError("the board did not load");
        return;
    }
    BoardState& board = *start.board();
    QWidget* window = start.scenes->mainWindow();
    bool shown = true;
    double firstMs = 0;
    for (auto _ : state) {
        firstMs = openOnce(board, window);
        shown = firstMs >= 0;
        state.SetIterationTime(std::max(firstMs, 0.0) / 1000.0);
    }
    constexpr int kLater = 10;
    double laterMs = 0;
    for (int n = 0; shown && n < kLater; ++n) {
        const double ms = openOnce(board, window);
        shown = ms >= 0;
        laterMs += ms / kLater;
    }
    if (!shown) state.SkipWithError("Prioritize showed no cards");
    start.stop();
    state.counters["cards"] = kCards;
    state.counters["first_open_ms"] = firstMs;
    state.counters["later_open_ms"] = laterMs;
}
BENCHMARK(BM_PrioritizeOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(iterations<1>);

}  // namespace

int main(int argc, char** argv) {
    return runAppBenchmarks(argc, argv);
}
