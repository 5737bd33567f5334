// Start-up to the first painted main window: the application objects are
// built (database opened and migrated, board made, view model), the main
// window is shown on the offscreen platform, the board's first load brings
// in the plain-text tasks, and the loaded window paints once.
#include "BenchMain.h"

#include "core/app/BrevantApp.h"
#include "core/app/BoardStateShellBoard.h"
#include "core/model/BaseWorkItem.h"
#include "core/persistence/PersistenceManager.h"
#include "core/services/FileLogger.h"
#include "core/services/LogManager.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskManagerProtocol.h"
#include "core/sources/TaskRepository.h"
#include "platform/AppPaths.h"
#include "platform/PlatformResources.h"
#include "platform/UserDefaults.h"
#include "ui/app/AppScenes.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// The plain-text source's answer: a fixed list of tasks.
class PlainTextTasks : public TaskManagerProtocol {
public:
    explicit PlainTextTasks(int count) {
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("plaintext-%1").arg(i);
            m_tasks.append(std::make_shared<BaseWorkItem>(
                id, QStringLiteral("Task %1").arg(i), std::nullopt, std::nullopt, std::nullopt,
                QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false, ProjectPtr(), TagPtr(), false,
                false, std::nullopt, std::nullopt, std::nullopt, QStringList(), std::nullopt));
        }
    }
    QFuture<WorkItemList> fetchTasks() override { return readyFuture(m_tasks); }
    QFuture<WorkItemList> fetchCompletedTasks(int) override { return readyFuture(WorkItemList{}); }
    QFuture<void> fetchDueSoonSettings() override { return readyFuture(); }
    QFuture<bool> setTaskName(const QString&, const QString&) override { return readyFuture(false); }
    QFuture<bool> flagTask(const QString&, bool) override { return readyFuture(false); }
    QFuture<bool> markTaskComplete(const QString&) override { return readyFuture(false); }
    QFuture<bool> markTaskIncomplete(const QString&) override { return readyFuture(false); }
    QFuture<QString> createTask(const QString&, const std::optional<QString>&, const std::optional<QDateTime>&,
                                const std::optional<QDateTime>&, const std::optional<QString>&,
                                const QStringList&) override {
        return readyFuture(QString());
    }
    bool canHandle(const QString& id) const override { return id.startsWith(QStringLiteral("plaintext-")); }
    QString taskManagerName() const override { return QStringLiteral("Plain Text"); }
    bool checkPermissions() override { return true; }
    QString getPermissionsGuidance() const override { return {}; }

private:
    WorkItemList m_tasks;
};

// Counts paints of the loaded content.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void BM_StartupToFirstPaint(benchmark::State& state) {
    PlainTextTasks source(int(state.range(0)));
    TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [&source] { return &source; });
    for (auto _ : state) {
        auto dir = std::make_unique<QTemporaryDir>();
        AppPaths::overrideRoots(dir->path() + "/data", dir->path() + "/cache", dir->path() + "/config");
        UserDefaults::resetStandard(AppPaths::preferencesFile());
        PersistenceManager::resetShared();
        LogManager::resetShared();
        auto repositoryOwner = std::make_unique<TaskRepository>();
        TaskRepository& repository = *repositoryOwner;

        // Timed by hand: from building the application objects to the first paint.
        QElapsedTimer phase;
        phase.start();
        auto app = std::make_unique<BrevantApp>([&repository](QObject* parent) {
            return new BoardStateShellBoard(&repository, parent);
        });
        auto scenes = std::make_unique<AppScenes>(*app, repository);
        scenes->showMainWindow();
        ContentView* content = scenes->mainWindow()->contentView();
        PaintWatch watch;
        QElapsedTimer guard;
        guard.start();
        while (!content->isLoaded() && guard.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!content->isLoaded()) {
            state.SkipWithError("the board did not load");
            break;
        }
        content->window()->installEventFilter(&watch);
        for (QWidget* child : content->findChildren<QWidget*>()) child->installEventFilter(&watch);
        // The loaded window painted now (offscreen windows are not always
        // re-exposed on their own).
        content->window()->repaint();
        if (!watch.painted) state.SkipWithError("the window did not paint");
        state.SetIterationTime(double(phase.nsecsElapsed()) / 1e9);
        if (qEnvironmentVariableIsSet("BENCH_TRACE")) fprintf(stderr, "iteration %lld ms\n", (long long)phase.elapsed());
        if (int(app->boardState()->taskList().size()) != state.range(0)) state.SkipWithError("tasks missing");
        scenes.reset();
        app.reset();
        PersistenceManager::resetShared();
        FileLogger::waitUntilIdle();
        repositoryOwner.reset();
        dir.reset();
    }
    TaskManagerFactory::resetForTesting();
}
BENCHMARK(BM_StartupToFirstPaint)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevant"));
    PlatformResources::ensureLoaded();
    return runBenchmarks(argc, argv);
}
