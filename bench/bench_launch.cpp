// Start-up of the built program, timed from outside as a user meets it: the
// program `brevant` is started as a child process (from its exec) over a
// profile of its own in a temporary folder (home, data, cache and settings),
// and the child tells when its window showed and what it painted through the
// startup timeline file (BREVANT_STARTUP_TIMELINE: lines "<event> <ns>" of
// the monotonic clock, the clock the parent reads too).
//
// The child paints on the X display of the benchmark's environment when it
// has one (run under Xvfb for a display like a user's), else on the
// offscreen platform; the counter "on_display" says which (1: display).
// The program is the one built beside this benchmark, or the one named by
// BREVANT_LAUNCH_BINARY.
//
// Counters:
//   exec_to_cards_ms       exec until the display server holds the first
//                          frame with cards: the child paints it, sends it,
//                          makes a round trip to the X server (which answers
//                          once it has drawn what came before) and only then
//                          tells; the child is kept running until it has
//   exec_to_painted_ms     exec until the first card is painted in memory
//   fixed_pauses_ms        the pauses the board load holds by design before
//                          it shows itself loaded (0.5 s then 0.3 s)
//   beyond_pauses_ms       exec_to_cards_ms less fixed_pauses_ms
//   exec_to_window_ms      exec until the main window is shown
//   window_to_frame_ms     window shown until its first painted frame
//   progress_values        distinct load progress values painted before the cards
//   bare_exec_to_cards_ms  exec_to_cards_ms of BM_LaunchBareList, measured
//                          once in the same run (median of five starts)
//   to_bare                beyond_pauses_ms over bare_exec_to_cards_ms
//
// Each start waits a few seconds before its exec (settleBeforeStartMs), so
// that it meets memory as a user's start does.
//
// With BREVANT_LAUNCH_SHOW_TIMELINE set, every line of each start's timeline
// is printed, in ms from the exec. Besides the moments above, a start tells
// "main", "application" (its QApplication made), "database-open",
// "board-made", and over a load "reminders-read" (the reminder files read, on
// a worker), "reminders-made" (their tasks made), "tasks-fetched" (every
// source's tasks in) and "placed": with "window-shown" they show whether the
// window or the reading holds a start up.
//
// BM_LaunchReminders: a returning user of the reminders source, 2,000
// reminders in five lists (the board database and the reminders' read cache
// of an earlier start of the same program are copied in; "read_cache" 0 says
// that start left no cache). BM_LaunchRemindersWithoutReadCache: the same
// user whose read cache is gone (after an install, or a cache folder
// emptied), the board database alone copied in. BM_LaunchPlainText: a
// returning user with plain-text tasks and their stored places. BM_LaunchPlainTextWithoutPlaces:
// the same user after another program wrote plain-text tasks into the board
// database without places; the start places them all before the cards show
// (goal: under 1 s to cards at 10,000 such tasks). BM_LaunchBareList: the program
// bare_list built beside this benchmark (a window with one QListWidget of
// 10,000 items), started the same way, which tells the same moments: the
// floor any Qt Widgets program starts from on this host.
#include "BenchApp.h"
#include "BenchMain.h"

#include "core/persistence/PersistenceManager.h"
#include "core/services/Preferences.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The display the benchmark was started with, read before the benchmark's
// own application switched itself to the offscreen platform.
const QByteArray& startingDisplay() {
    static const QByteArray display = qgetenv("DISPLAY");
    return display;
}

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString programPath() {
    const QByteArray named = qgetenv("BREVANT_LAUNCH_BINARY");
    if (!named.isEmpty()) return QString::fromLocal8Bit(named);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/brevant");
}

QString bareListPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/bare_list"); }

// What one start of the child showed, in ms from its exec.
struct Launch {
    bool ok = false;
    QString problem;
    double windowShownMs = 0;
    double firstFrameMs = 0;
    double cardsMs = 0;
    double paintedMs = 0;
    int progressValues = 0;
};

// The profile of one start: its folders under `root`, the settings of a
// returning user (update check off, so nothing reaches the network), and
// `prepare` for the rest.
void writeProfile(const QString& root, const std::function<void(UserDefaults&)>& preferences) {
    for (const char* folder : {"home", "data", "cache", "config", "runtime"}) QDir().mkpath(root + "/" + folder);
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AppPaths::overrideRoots(root + "/data", root + "/cache", root + "/config");
    UserDefaults::resetStandard(AppPaths::preferencesFile());
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(Preferences::checkUpdatesOnStartup.name(), false);
    defaults.setBool(QStringLiteral("brevant_first_run_completed"), true);
    if (preferences) preferences(defaults);
    if (!defaults.synchronize()) qFatal("could not write the child's preferences");
}

// What each start waits for first. Memory freed a moment ago (by the start
// before, or by the set-up of the profile) is still backed on a virtual
// machine that hands free memory back to its host a few seconds after it is
// freed; a start that takes it zeroes its pages in half the time that a
// start over memory the host must give again takes, and the latter is a
// user's start, which no other start of the program just preceded. Without
// the wait only the first start of each benchmark met what a user meets,
// 100-250 ms slower than the rest. (On a computer of its own the wait
// changes nothing.) Not in a smoke run.
constexpr unsigned long settleBeforeStartMs = 6000;

// Starts the program over the profile under `root` and waits until the
// display server holds its first frame with cards (or 60 s have gone), then
// ends it.
Launch launch(const QString& root, const QString& programFile = programPath()) {
    if (!benchSmoke()) QThread::msleep(settleBeforeStartMs);
    Launch result;
    const QString timeline = root + QStringLiteral("/timeline.txt");
    QFile::remove(timeline);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + "/home");
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + "/data");
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + "/cache");
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + "/config");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + "/runtime");
    environment.insert(QStringLiteral("TMPDIR"), root + "/runtime");
    environment.insert(QStringLiteral("BREVANT_STARTUP_TIMELINE"), timeline);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       startingDisplay().isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    // Started with posix_spawn, as a launcher starts a program: the time of
    // copying this (larger) process, which a fork would add, is not the
    // program's.
    QList<QByteArray> variables;
    for (const QString& entry : environment.toStringList()) variables.append(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& entry : variables) envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray program = QFile::encodeName(programFile);
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const qint64 execNs = monotonicNs();
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.problem = QStringLiteral("the program did not start: ") + QString::fromLocal8Bit(std::strerror(spawned));
        return result;
    }
    const auto running = [pid] {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == 0;
    };
    std::optional<qint64> shownNs, frameNs, paintedNs, cardsNs;
    QSet<QByteArray> progress;
    qint64 read = 0;
    QByteArray pending;
    while (!cardsNs && monotonicNs() - execNs < 60'000'000'000) {
        if (!running()) {
            pid = 0;
            break;
        }
        QFile file(timeline);
        if (file.open(QIODevice::ReadOnly) && file.size() > read) {
            file.seek(read);
            const QByteArray more = file.readAll();
            read += more.size();
            pending += more;
            qsizetype end = 0;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() != 2) continue;
                const qint64 at = parts[1].toLongLong();
                if (parts[0] == "window-shown") shownNs = at;
                if (parts[0].startsWith("loading-painted:")) {
                    if (!frameNs) frameNs = at;
                    if (!paintedNs) progress.insert(parts[0]);
                }
                if (parts[0] == "cards-painted") {
                    paintedNs = at;
                    if (!frameNs) frameNs = at;
                }
                if (parts[0] == "cards-displayed") cardsNs = at;
            }
        }
        if (!cardsNs) QThread::usleep(500);
    }
    if (pid) {
        ::kill(pid, SIGTERM);
        QElapsedTimer ending;
        ending.start();
        while (running() && ending.elapsed() < 10000) QThread::usleep(1000);
        if (running()) {
            ::kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    if (qEnvironmentVariableIsSet("BREVANT_LAUNCH_SHOW_TIMELINE")) {
        // Every moment the child told, in ms from its exec, for a look at
        // where a start spends its time.
        QFile file(timeline);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 2)
                    std::fprintf(stderr, "%9.1f ms  %s\n", double(parts[1].toLongLong() - execNs) / 1e6,
                                 parts[0].constData());
            }
    }
    if (!cardsNs || !paintedNs || !shownNs) {
        result.problem = QStringLiteral("no card was painted");
        return result;
    }
    result.ok = true;
    result.windowShownMs = double(*shownNs - execNs) / 1e6;
    result.firstFrameMs = double(*frameNs - *shownNs) / 1e6;
    result.cardsMs = double(*cardsNs - execNs) / 1e6;
    result.paintedMs = double(*paintedNs - execNs) / 1e6;
    result.progressValues = int(progress.size());
    return result;
}

// exec to cards of the bare program (the median of five starts, two in a
// smoke run), measured once per run of this program; 0 when it did not show.
double bareListCardsMs() {
    static const double median = [] {
        std::vector<double> starts;
        for (int i = 0; i < benchRepeats(5); ++i) {
            QTemporaryDir root;
            writeProfile(root.path(), {});
            const Launch start = launch(root.path(), bareListPath());
            if (start.ok) starts.push_back(start.cardsMs);
        }
        if (starts.empty()) return 0.0;
        std::sort(starts.begin(), starts.end());
        return starts[starts.size() / 2];
    }();
    return median;
}

// Times starts over fresh profiles made by `prepare` (given the profile's
// root, after its settings are written).
void timeLaunches(benchmark::State& state, const std::function<void(UserDefaults&)>& preferences,
                  const std::function<void(const QString&)>& prepare, const QString& program = programPath(),
                  double pausesMs = double(fixedPausesMs)) {
    double cards = 0, painted = 0, window = 0, frame = 0, worstFrame = 0;
    int progressValues = 0;
    for (auto _ : state) {
        QTemporaryDir root;
        writeProfile(root.path(), preferences);
        prepare(root.path());
        const Launch start = launch(root.path(), program);
        if (!start.ok) {
            state.SkipWithError(start.problem.toStdString().c_str());
            break;
        }
        state.SetIterationTime(start.cardsMs / 1000.0);
        cards += start.cardsMs;
        painted += start.paintedMs;
        window += start.windowShownMs;
        frame += start.firstFrameMs;
        worstFrame = std::max(worstFrame, start.firstFrameMs);
        progressValues = start.progressValues;
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["exec_to_cards_ms"] = cards / n;
    state.counters["exec_to_painted_ms"] = painted / n;
    state.counters["fixed_pauses_ms"] = pausesMs;
    state.counters["beyond_pauses_ms"] = cards / n - pausesMs;
    state.counters["exec_to_window_ms"] = window / n;
    state.counters["window_to_frame_ms"] = frame / n;
    state.counters["window_to_frame_worst_ms"] = worstFrame;
    state.counters["progress_values"] = progressValues;
    state.counters["on_display"] = startingDisplay().isEmpty() ? 0 : 1;
    if (program != bareListPath() && state.iterations() > 0) {
        // The floor beside the figure, from the same run and the same load.
        const double bare = bareListCardsMs();
        state.counters["bare_exec_to_cards_ms"] = bare;
        if (bare > 0) state.counters["to_bare"] = (cards / n - pausesMs) / bare;
    }
}

// What a first start of the program over `count` reminders leaves: the
// reminders folder, the board database a returning user has, and the
// reminders' read cache. Made once per size; empty when that start failed.
struct EarlierStart {
    QString folder, database, readCache;
};
std::optional<EarlierStart> earlierRemindersStart(int count) {
    static QTemporaryDir stored;
    static std::map<int, EarlierStart> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    const QString folder = makeReminders(stored.path() + QStringLiteral("/%1").arg(count), count);
    const QString first = stored.path() + QStringLiteral("/%1/first").arg(count);
    writeProfile(first, remindersUser(folder));
    if (!launch(first).ok) return std::nullopt;
    return made[count] = {folder, first + QStringLiteral("/data/Brevant/taskPositions.sqlite"),
                          first + QStringLiteral("/cache/Brevant/reminders-read.cache")};
}

void BM_LaunchReminders(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::optional<EarlierStart> earlier = earlierRemindersStart(count);
    if (!earlier) {
        state.SkipWithError("the first start did not show the reminders");
        return;
    }
    // The returning user has what the earlier start kept: the board database
    // and the reminders it parsed.
    timeLaunches(state, remindersUser(earlier->folder), [earlier](const QString& root) {
        copyDatabase(earlier->database, root);
        QDir().mkpath(root + QStringLiteral("/cache/Brevant"));
        QFile::copy(earlier->readCache, root + QStringLiteral("/cache/Brevant/reminders-read.cache"));
    });
    state.counters["reminders"] = count;
    state.counters["read_cache"] = QFileInfo::exists(earlier->readCache) ? 1 : 0;
}
BENCHMARK(BM_LaunchReminders)->Apply(sizes<2000>)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(iterations<5>);

// The same returning user after an install over an emptied cache folder, or
// a cache that was lost: the board database is there, the read cache is not,
// so every reminder file is parsed before the cards show.
void BM_LaunchRemindersWithoutReadCache(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::optional<EarlierStart> earlier = earlierRemindersStart(count);
    if (!earlier) {
        state.SkipWithError("the first start did not show the reminders");
        return;
    }
    timeLaunches(state, remindersUser(earlier->folder),
                 [earlier](const QString& root) { copyDatabase(earlier->database, root); });
    state.counters["reminders"] = count;
}
BENCHMARK(BM_LaunchRemindersWithoutReadCache)
    ->Apply(sizes<2000>)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(iterations<5>);

void BM_LaunchPlainText(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString database = storedBoard(count);
    timeLaunches(state, {}, [database](const QString& root) { copyDatabase(database, root); });
    state.counters["tasks"] = count;
}
BENCHMARK(BM_LaunchPlainText)
    ->Apply(sizes<10000, 50000>)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(iterations<5>);

// A board database that a first start made, then `count` plain-text tasks
// written into its task table by another program, with no places. Made once
// per size and copied for every start, as each start stores their places.
QString boardWithTasksWithoutPlaces(int count) {
    static QTemporaryDir templates;
    static std::map<int, QString> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    Start first;
    if (first.run(templates.path() + QStringLiteral("/%1").arg(count)) < 0) qFatal("the first start did not load");
    first.stop();
    PersistenceManager& db = PersistenceManager::shared();
    // A day of tasks a second apart, every fifth flagged, every third tagged.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %1)\n"
        "INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, isFlagged, isComplete,\n"
        "    projectName, projectId, tagName, tagId, hashtags, originalText)\n"
        "SELECT printf('plaintext-%08d', x), 'Task ' || x, NULL, 757411200 + x, 757411200 + x, x % 5 = 0, 0,\n"
        "    NULL, NULL, NULL, NULL, CASE WHEN x % 3 = 0 THEN 'work' ELSE '' END, '- [ ] Task ' || x FROM n;")
                            .arg(count - 1);
    if (!db.onQueue([&] { return db.executeSQL(sql); })) qFatal("could not write the tasks");
    const QString file = db.databasePath();
    PersistenceManager::resetShared();
    made[count] = file;
    return file;
}

void BM_LaunchPlainTextWithoutPlaces(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString database = boardWithTasksWithoutPlaces(count);
    timeLaunches(state, {}, [database](const QString& root) { copyDatabase(database, root); });
    state.counters["tasks"] = count;
}
BENCHMARK(BM_LaunchPlainTextWithoutPlaces)
    ->Apply(sizes<10000>)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(iterations<5>);
void BM_LaunchBareList(benchmark::State& state) {
    timeLaunches(state, {}, [](const QString&) {}, bareListPath(), 0.0);
}
BENCHMARK(BM_LaunchBareList)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(iterations<5>);

}  // namespace

int main(int argc, char** argv) {
    startingDisplay();
    return runAppBenchmarks(argc, argv);
}
