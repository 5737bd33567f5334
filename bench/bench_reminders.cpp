/*
 * Times how long the Reminders source takes to load a folder of generated iCalendar files, once
 * with a store that has already read them and once with a new store for each load. Both benchmarks
 * write their folder first, untimed, then load through the same blocking helper and report an
 * error if the number of tasks differs from the number of files written.
 */
#include "BenchMain.h"

#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/VdirReminderStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A reminders folder with `count` reminders over four lists; one in five is
// completed within the last day, one in seven repeats.
QString makeVdir(const QTemporaryDir& dir, qint64 count) {
    const QString root = dir.path() + QStringLiteral("/Reminders");
    const QDateTime completed = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int list = 0; list < 4; ++list) {
        const QString folder = root + QStringLiteral("/list-%1").arg(list);
        QDir().mkpath(folder);
        QFile name(folder + QStringLiteral("/displayname"));
        name.open(QIODevice::WriteOnly);
        name.write(QStringLiteral("List %1\n").arg(list).toUtf8());
    }
    // The remainders overlap, so one reminder can have several traits: number 35 goes to list-3
    // with priority 5, is completed (35 % 5 is 0) and repeats every two weeks (35 % 7 is 0).
    for (qint64 i = 0; i < count; ++i) {
        QByteArray todo = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VTODO\r\nUID:bench-" +
                          QByteArray::number(i) + "\r\nSUMMARY:Reminder number " + QByteArray::number(i) +
                          "\r\nDESCRIPTION:Some notes for this reminder\r\nPRIORITY:" + QByteArray::number(i % 10) +
                          "\r\nCREATED:20240101T090000Z\r\nDUE:20250301T170000Z\r\n";
        if (i % 5 == 0)
            todo += "STATUS:COMPLETED\r\nCOMPLETED:" + completed.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1() + "\r\n";
        if (i % 7 == 0) todo += "RRULE:FREQ=WEEKLY;INTERVAL=2\r\n";
        todo += "END:VTODO\r\nEND:VCALENDAR\r\n";
        // QFile does not create folders, so the loop above must have made list-0 to list-3
        // already.
        QFile file(root + QStringLiteral("/list-%1/bench-%2.ics").arg(i % 4).arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(todo);
    }
    return root;
}

// Turns the asynchronous load into a blocking call by running a local event loop until the watcher
// reports the end.
WorkItemList fetch(RemindersTaskManager& manager) {
    QFuture<WorkItemList> future = manager.fetchTasks();
    QEventLoop loop;
    QFutureWatcher<WorkItemList> watcher;
    QObject::connect(&watcher, &QFutureWatcher<WorkItemList>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // A load that is already finished skips the loop. One that ends just after this check still
    // quits it, because the watcher's signal arrives through this thread's events.
    if (!future.isFinished()) loop.exec();
    return future.result();
}

// One board load of the Reminders source as the app does it: the store keeps
// what it parsed while the files stay unchanged.
void BM_VdirFetch(benchmark::State& state) {
    QTemporaryDir dir;
    const QString root = makeVdir(dir, state.range(0));
    RemindersTaskManager manager(std::make_shared<VdirReminderStore>(root));
    // Untimed first load, so the timed ones find the store already filled.
    fetch(manager);
    for (auto _ : state) {
        const WorkItemList tasks = fetch(manager);
        if (tasks.size() != state.range(0)) state.SkipWithError("wrong number of reminders");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VdirFetch)->Apply(sizes<5000>)->Unit(benchmark::kMillisecond);

// The first load of a run: every file read and parsed.
void BM_VdirFetchCold(benchmark::State& state) {
    QTemporaryDir dir;
    const QString root = makeVdir(dir, state.range(0));
    for (auto _ : state) {
        // Built inside the timed loop, so no parsed reminders carry over from the previous
        // iteration.
        RemindersTaskManager manager(std::make_shared<VdirReminderStore>(root));
        const WorkItemList tasks = fetch(manager);
        if (tasks.size() != state.range(0)) state.SkipWithError("wrong number of reminders");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VdirFetchCold)->Apply(sizes<5000>)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    TemporaryXdgFolders folders;
    // Must exist before the benchmarks run, since the event loop in fetch needs it.
    QCoreApplication app(argc, argv);
    silenceLog();
    return runBenchmarks(argc, argv);
}
