// Start-up to the first painted main window, as a user with a stored board
// waits for it: the application objects are built (database opened and
// migrated, board made, view model), the main window is shown on the
// offscreen platform, the board's first load reads the plain-text tasks and
// their stored places from the board database, the placement ends, and the
// loaded window paints once.
//
// The board load holds two fixed pauses (0.5 s and 0.3 s) before it reports
// itself loaded; the counter "outside_pauses_ms" is the time beyond them.
//
// BM_StartupToCardsShown starts a returning user of the reminders source the
// same way, until the cards of every cell in view are laid out and painted.
#include "BenchApp.h"
#include "BenchMain.h"

#include "core/app/BrevantApp.h"
#include "core/board/BoardState.h"
#include "core/model/Column.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/persistence/TaskService.h"
#include "core/services/FileLogger.h"
#include "core/services/LogManager.h"
#include "core/services/Preferences.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskRepository.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "core/updates/UpdateService.h"
#include "platform/AppPaths.h"
#include "platform/PlatformResources.h"
#include "platform/UserDefaults.h"
#include "ui/app/AppScenes.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/board/BoardCellModels.h"
#include "ui/board/KanbanBoard.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>

namespace {

// Starts the app over a copy of the stored board database again and again,
// timing each start by hand from building the application objects until
// `shown` (run on the started app) answers whether the wanted frame was
// painted; the time beyond the fixed pauses goes in "outside_pauses_ms".
void timeStarts(benchmark::State& state, const QString& stored, int expectedCards,
                const std::function<void(UserDefaults&)>& preferences, const std::function<bool(Start&)>& shown) {
    double outsidePausesMs = 0;
    for (auto _ : state) {
        auto dir = std::make_unique<QTemporaryDir>();
        copyDatabase(stored, dir->path());

        QElapsedTimer phase;
        phase.start();
        Start start;
        start.preferences = preferences;
        const int placed = start.run(dir->path());
        if (placed < 0) {
            state.SkipWithError("the board did not load");
            break;
        }
        const bool painted = shown(start);
        const qint64 elapsedNs = phase.nsecsElapsed();
        if (!painted) state.SkipWithError("the window did not paint");
        if (placed != expectedCards) state.SkipWithError("cards missing");
        state.SetIterationTime(double(elapsedNs) / 1e9);
        outsidePausesMs += double(elapsedNs) / 1e6 - double(fixedPausesMs);

        start.stop();
        dir.reset();
    }
    state.counters["outside_pauses_ms"] = benchmark::Counter(outsidePausesMs / double(state.iterations()));
}

void BM_StartupToFirstPaint(benchmark::State& state) {
    const int count = int(state.range(0));
    timeStarts(state, storedBoard(count), count, {}, [](Start& start) {
        ContentView* content = start.scenes->mainWindow()->contentView();
        PaintWatch watch;
        content->window()->installEventFilter(&watch);
        for (QWidget* child : content->findChildren<QWidget*>()) child->installEventFilter(&watch);
        // The loaded window painted now (offscreen windows are not always
        // re-exposed on their own).
        content->window()->repaint();
        return watch.painted;
    });
    state.counters["tasks"] = count;
}
BENCHMARK(BM_StartupToFirstPaint)
    ->Apply(sizes<1000, 10000>)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(iterations<5>);

// The board database that a first start over the reminders leaves, made
// once and copied for every start; answers its file and the number of cards.
std::pair<QString, int> storedRemindersBoard(const QString& folder) {
    static QTemporaryDir templates;
    static std::optional<std::pair<QString, int>> made;
    if (made) return *made;
    Start first;
    first.preferences = remindersUser(folder);
    const int cards = first.run(templates.path());
    if (cards <= 0) qFatal("the reminders did not load");
    const QString file = PersistenceManager::shared().databasePath();
    first.stop();
    made = std::make_pair(file, cards);
    return *made;
}

void BM_StartupToCardsShown(benchmark::State& state) {
    const int count = int(state.range(0));
    static QTemporaryDir remindersRoot;
    static std::map<int, QString> folders;
    if (!folders.count(count))
        folders[count] = makeReminders(remindersRoot.path() + QStringLiteral("/%1").arg(count), count);
    const QString folder = folders[count];
    const auto [stored, cards] = storedRemindersBoard(folder);
    timeStarts(state, stored, cards, remindersUser(folder), [](Start& start) { return start.showCards(); });
    state.counters["cards"] = cards;
}
BENCHMARK(BM_StartupToCardsShown)
    ->Apply(sizes<2000>)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(iterations<5>);

}  // namespace

int main(int argc, char** argv) {
    return runAppBenchmarks(argc, argv);
}
