#include "BenchMain.h"

#include "core/model/Column.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/persistence/TaskService.h"
#include "core/services/FileLogger.h"
#include "core/services/LogManager.h"
#include "core/services/QtMessageLog.h"
#include "core/sources/PlainTextTaskManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QTemporaryDir>

#include <cstdio>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A board database with `count` plain-text tasks, each with its place.
void seed(qint64 count) {
    PersistenceManager& db = PersistenceManager::shared();
    const QList<Column> columns = Column::defaultColumns();
    db.saveBoardConfiguration(columns);
    const QDateTime created(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
    QList<PersistentTaskPosition> positions;
    // One transaction for all the rows: a commit per row makes the seeding,
    // which is not timed, take minutes on a busy disk.
    db.onQueue([&] { db.beginTransaction(); });
    for (qint64 i = 0; i < count; ++i) {
        const QString id = QStringLiteral("plaintext-%1").arg(i, 8, 10, QLatin1Char('0'));
        const QStringList tags = i % 3 == 0 ? QStringList{QStringLiteral("work")} : QStringList();
        PlainTextWorkItem task(id, QStringLiteral("Task %1").arg(i), QStringLiteral("note"), std::nullopt, std::nullopt,
                               created.addSecs(i), created.addSecs(i), i % 5 == 0, ProjectPtr(), TagPtr(), i % 4 == 0,
                               false, std::nullopt, std::nullopt, std::nullopt, tags, std::nullopt);
        db.taskService().saveTask(task);
        PersistentTaskPosition position;
        position.id = id;
        position.columnId = columns[int(i % 3)].id;
        position.position = i * 1024;
        positions.append(position);
    }
    db.onQueue([&] { db.commitTransaction(); });
    db.positionService().batchSavePositions(positions);
}

// A shared board database in a temporary folder, seeded, for the life of a benchmark.
class SeededBoard {
public:
    explicit SeededBoard(qint64 count) {
        PersistenceManager::setShared(
            std::make_unique<PersistenceManager>(m_dir.path() + QStringLiteral("/board.sqlite")));
        seed(count);
    }
    ~SeededBoard() { PersistenceManager::resetShared(); }
    SeededBoard(const SeededBoard&) = delete;
    SeededBoard& operator=(const SeededBoard&) = delete;

private:
    QTemporaryDir m_dir;
};

// The tasks a load hands back, the main loop turning meanwhile: a reload
// reads its tables on the database threads and goes on in this thread's loop.
WorkItemList resultOf(QFuture<WorkItemList> loading) {
    while (!loading.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return loading.result();
}

// A plain load of the plain-text source from the database, again and again:
// the tasks that have not changed are handed back as they are.
void BM_PlainTextFetch(benchmark::State& state) {
    const SeededBoard board(state.range(0));
    PlainTextTaskManager source;
    for (auto _ : state) {
        const WorkItemList tasks = resultOf(source.fetchTasks());
        if (tasks.size() != state.range(0)) state.SkipWithError("wrong number of tasks");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainTextFetch)->Apply(sizes<1000, 10000>)->Unit(benchmark::kMillisecond);

// The first load after start-up: no previous task to keep, so every task is
// built from its row. Making and freeing the source is not timed.
void BM_PlainTextFirstLoad(benchmark::State& state) {
    const SeededBoard board(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto source = std::make_unique<PlainTextTaskManager>();
        state.ResumeTiming();
        WorkItemList tasks = resultOf(source->fetchTasks());
        state.PauseTiming();
        if (tasks.size() != state.range(0)) state.SkipWithError("wrong number of tasks");
        tasks.clear();
        source.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainTextFirstLoad)->Apply(sizes<1000, 10000>)->Unit(benchmark::kMillisecond);

// The load the app asks for at start-up and on every refresh: every task
// built anew from its row.
void BM_PlainTextForceReload(benchmark::State& state) {
    const SeededBoard board(state.range(0));
    PlainTextTaskManager source;
    // As on the board, which holds the tasks of one load until the next
    // load's tasks replace them: the load itself frees none of them.
    WorkItemList shown = resultOf(source.forceReloadTasks());
    for (auto _ : state) {
        WorkItemList tasks = resultOf(source.forceReloadTasks());
        state.PauseTiming();
        if (tasks.size() != state.range(0)) state.SkipWithError("wrong number of tasks");
        shown = std::move(tasks);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainTextForceReload)->Apply(sizes<1000, 10000>)->Unit(benchmark::kMillisecond);

// Standard error pointed at a file for the life of the object, as when the
// app's output is kept by whoever started it, so that what the app writes
// there costs what it costs without filling the terminal.
class StderrToFile {
public:
    explicit StderrToFile(const QString& path) {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int fd = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
    }
    ~StderrToFile() {
        std::fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;

private:
    int m_saved = -1;
};

// The app's read at start-up (every task built anew) with logging as the
// app ships it: the default levels, the file log, and Qt's own message
// handler behind the one the app installs, with whatever that writes to
// standard error. Compare with BM_PlainTextFetch, which silences the log.
void BM_PlainTextReadAsShipped(benchmark::State& state) {
    const SeededBoard board(state.range(0));
    LogManager::resetShared();
    QTemporaryDir errDir;
    const StderrToFile err(errDir.path() + QStringLiteral("/stderr.txt"));
    qInstallMessageHandler(nullptr);
    QtMessageLog::install();
    {
        PlainTextTaskManager source;
        WorkItemList shown = resultOf(source.forceReloadTasks());
        FileLogger::waitUntilIdle();
        for (auto _ : state) {
            WorkItemList tasks = resultOf(source.forceReloadTasks());
            state.PauseTiming();
            if (tasks.size() != state.range(0)) state.SkipWithError("wrong number of tasks");
            shown = std::move(tasks);
            // The file log's worker catches up outside the timed part, as
            // it would between two reads of the app.
            FileLogger::waitUntilIdle();
            state.ResumeTiming();
        }
    }
    QtMessageLog::uninstall();
    silenceLog();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainTextReadAsShipped)->Apply(sizes<10000>)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    TemporaryXdgFolders folders;
    QCoreApplication app(argc, argv);
    silenceLog();
    return runBenchmarks(argc, argv);
}
