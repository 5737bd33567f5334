// Start-up to the first painted main window, as a user with a stored board
// waits for it: the application objects are built (database opened and
// migrated, board made, view model), the main window is shown on the
// offscreen platform, the board's first load reads the plain-text tasks and
// their stored places from the board database, the placement ends, and the
// loaded window paints once.
//
// The board load holds two fixed pauses (0.5 s and 0.3 s) before it reports
// itself loaded; the counter "outside_pauses_ms" is the time beyond them.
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
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskRepository.h"
#include "core/updates/UpdateService.h"
#include "platform/AppPaths.h"
#include "platform/PlatformResources.h"
#include "platform/UserDefaults.h"
#include "ui/app/AppScenes.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr qint64 fixedPausesMs = 500 + 300;

// Counts paints of the loaded content.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// One start of the app over the XDG folders under `root`, until the board is
// loaded and placed (or 60 s have gone). Answers the board's task count, or
// -1 when it did not load.
struct Start {
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<BrevantApp> app;
    std::unique_ptr<AppScenes> scenes;

    BoardState* board() const { return &app->board(); }

    int run(const QString& root) {
        AppPaths::overrideRoots(root + "/data", root + "/cache", root + "/config");
        UserDefaults::resetStandard(AppPaths::preferencesFile());
        // A returning user who turned the automatic update check off: a
        // benchmark never reaches the real update host.
        UserDefaults::standard().setBool(QString::fromLatin1(UpdateService::checkOnStartupKey), false);
        PersistenceManager::resetShared();
        LogManager::resetShared();
        TaskManagerFactory::resetForTesting();
        repository = std::make_unique<TaskRepository>();
        app = std::make_unique<BrevantApp>(repository.get());
        scenes = std::make_unique<AppScenes>(*app, *repository);
        scenes->showMainWindow();
        ContentView* content = scenes->mainWindow()->contentView();
        QElapsedTimer guard;
        guard.start();
        const auto ready = [&] { return content->isLoaded() && !board()->isOrganizing(); };
        // The loop sleeps between events as the app's own loop does, rather
        // than spinning a core that the database and log threads need; the
        // tick wakes it now and then so the guard is checked.
        QTimer tick;
        tick.start(20);
        while (!ready() && guard.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return ready() ? int(board()->tasks().size()) : -1;
    }

    void stop() {
        scenes.reset();
        app.reset();
        PersistenceManager::resetShared();
        FileLogger::waitUntilIdle();
        repository.reset();
        TaskManagerFactory::resetForTesting();
    }
};

// A board database of a returning user: the board a first start makes, then
// `count` plain-text tasks, each with its stored place in one of the board's
// columns and lanes, saved by a start as the app saves them. Made once per
// size and copied for every start.
QString storedBoard(int count) {
    static QTemporaryDir templates;
    static std::map<int, QString> made;
    if (auto it = made.find(count); it != made.end()) return it->second;

    const QString root = templates.path() + QStringLiteral("/%1").arg(count);
    Start first;
    first.run(root);
    first.stop();

    PersistenceManager& db = PersistenceManager::shared();
    const QList<Column> columns = db.loadBoardConfiguration().value().value_or(Column::defaultColumns());
    const QList<SwimLane> lanes = db.loadSwimLaneConfiguration().value().value_or(QList<SwimLane>());
    const QDateTime created(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
    QList<PersistentTaskPosition> positions;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("plaintext-%1").arg(i, 8, 10, QLatin1Char('0'));
        const QStringList tags = i % 3 == 0 ? QStringList{QStringLiteral("work")} : QStringList();
        const QString name = QStringLiteral("Task %1").arg(i);
        PlainTextWorkItem task(id, name, std::nullopt, std::nullopt, std::nullopt, created.addSecs(i), created.addSecs(i),
                               i % 5 == 0, ProjectPtr(), TagPtr(), false, false, std::nullopt, std::nullopt,
                               std::nullopt, tags, QStringLiteral("- [ ] ") + name);
        db.taskService().saveTask(task);
        PersistentTaskPosition position;
        position.id = id;
        position.columnId = columns[i % columns.size()].id;
        if (!lanes.isEmpty()) position.swimLaneId = lanes[(i / columns.size()) % lanes.size()].id;
        position.position = qint64(i) * 1024;
        positions.append(position);
    }
    db.positionService().batchSavePositions(positions);
    const QString file = db.databasePath();
    PersistenceManager::resetShared();
    // One start over them, so every place is stored as the app itself leaves
    // it at quit (its stable ids, its numbering within each cell).
    Start placing;
    if (placing.run(root) != count) qFatal("the stored board did not load");
    placing.stop();
    made[count] = file;
    return file;
}

void BM_StartupToFirstPaint(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString stored = storedBoard(count);
    double outsidePausesMs = 0;
    for (auto _ : state) {
        auto dir = std::make_unique<QTemporaryDir>();
        const QString target = dir->path() + QStringLiteral("/data/Brevant/taskPositions.sqlite");
        QDir().mkpath(QFileInfo(target).absolutePath());
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (QFileInfo::exists(stored + suffix)) QFile::copy(stored + suffix, target + suffix);

        // Timed by hand: from building the application objects to the first paint.
        QElapsedTimer phase;
        phase.start();
        Start start;
        const int placed = start.run(dir->path());
        if (placed < 0) {
            state.SkipWithError("the board did not load");
            break;
        }
        ContentView* content = start.scenes->mainWindow()->contentView();
        PaintWatch watch;
        content->window()->installEventFilter(&watch);
        for (QWidget* child : content->findChildren<QWidget*>()) child->installEventFilter(&watch);
        // The loaded window painted now (offscreen windows are not always
        // re-exposed on their own).
        content->window()->repaint();
        const qint64 elapsedNs = phase.nsecsElapsed();
        if (!watch.painted) state.SkipWithError("the window did not paint");
        if (placed != count) state.SkipWithError("tasks missing");
        state.SetIterationTime(double(elapsedNs) / 1e9);
        outsidePausesMs += double(elapsedNs) / 1e6 - double(fixedPausesMs);

        start.stop();
        dir.reset();
    }
    state.counters["outside_pauses_ms"] = benchmark::Counter(outsidePausesMs / double(state.iterations()));
    state.counters["tasks"] = count;
}
BENCHMARK(BM_StartupToFirstPaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    TemporaryXdgFolders folders;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevant"));
    PlatformResources::ensureLoaded();
    silenceLog();
    return runBenchmarks(argc, argv);
}
