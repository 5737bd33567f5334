// How long the window stays silent on paths where a user waits in the
// started application: the longest stretch the main thread is away from its
// event loop (StretchProbe) from the command to the result on screen, and
// how long that took. A key pressed in such a stretch waits as long, and no
// frame is drawn in it.
//
// BM_ExportSheet: Export Tasks as Text on a board of 10,000 cards, from the
// command to the first paint of the sheet, and on until its preview holds
// the whole text.
// BM_LogViewerOpen: the log viewer opened from the logging settings over a
// log of about 4.9 MB, from the click to the first paint of the log's text,
// and on until the view holds the whole log.
// BM_LaneIsolation: isolating the lane that holds a board of 50,000 cards
// (a second, empty lane beside it folds away), from the command until the
// motion has ended.
//
// Counters: longest_stretch_ms (goal: under 50), until_shown_ms.
#include "BenchApp.h"
#include "BenchMain.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/SwimLane.h"
#include "core/services/FileLogger.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/common/Motion.h"
#include "ui/importexport/TaskExportView.h"
#include "ui/settings/LogViewer.h"
#include "ui/settings/LoggingSettingsPane.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Notes the first paint of a widget that `matches` says is the result.
class ResultPainted : public QObject {
public:
    explicit ResultPainted(std::function<bool(QWidget*)> matches) : m_matches(std::move(matches)) {}
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted && watched->isWidgetType() &&
            m_matches(static_cast<QWidget*>(watched)))
            painted = true;
        return false;
    }

private:
    std::function<bool(QWidget*)> m_matches;
};

// Whether `view` holds all of `text` (written with plain line breaks): the
// document counts one character more, its closing block's end.
bool holdsAll(const QPlainTextEdit* view, const QString& text) {
    return !text.isEmpty() && view->document()->characterCount() > text.size();
}

// Runs the loop as the app's own loop does (sleeping between events) until
// `done`, or 20 s have gone; answers whether it got there.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    // Wakes the loop now and then, so the guard is checked.
    QTimer tick;
    tick.start(20);
    while (!done() && guard.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

// The measured part of one path: `command` given with the probe running,
// the loop run until `shown`. Answers the time until then in ms (negative
// when it did not show) and sets `longest` to the longest silent stretch.
double silentStretch(const std::function<void()>& command, const std::function<bool()>& shown, double& longest) {
    StretchProbe probe;
    QElapsedTimer clock;
    probe.start();
    clock.start();
    command();
    const bool ok = runUntil(shown);
    const double ms = clock.nsecsElapsed() / 1e6;
    longest = probe.stop();
    return ok ? ms : -1;
}

// A started application over the stored board of `count` cards with its
// cards on screen; null (and the state told) when it did not get there.
std::unique_ptr<Start> startWithCards(benchmark::State& state, const QTemporaryDir& dir, int count) {
    copyDatabase(storedBoard(count), dir.path());
    auto start = std::make_unique<Start>();
    if (start->run(dir.path()) != count || !start->showCards()) {
        state.SkipWithError("the board did not load");
        start->stop();
        return nullptr;
    }
    return start;
}

void report(benchmark::State& state, double longest, double shownMs, int count) {
    state.counters["longest_stretch_ms"] = longest;
    state.counters["until_shown_ms"] = shownMs;
    state.counters["cards"] = count;
}

void BM_ExportSheet(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir dir;
    std::unique_ptr<Start> start = startWithCards(state, dir, count);
    if (!start) return;
    ContentView* content = start->scenes->mainWindow()->contentView();
    double worst = 0, shownMs = 0;
    for (auto _ : state) {
        ResultPainted watch([](QWidget* widget) { return qobject_cast<TaskExportView*>(widget->window()) != nullptr; });
        qApp->installEventFilter(&watch);
        double longest = 0;
        const double ms = silentStretch(
            [] { NotificationCenter::defaultCenter().post(NotificationNames::showTaskExportView, QVariant()); },
            [&] {
                auto* shown = qobject_cast<TaskExportView*>(content->sheet(ContentView::Sheet::taskExport));
                return watch.painted && shown && holdsAll(shown->preview(), shown->exportText());
            },
            longest);
        qApp->removeEventFilter(&watch);
        auto* sheet = qobject_cast<TaskExportView*>(content->sheet(ContentView::Sheet::taskExport));
        if (ms < 0 || !sheet || sheet->exportText().isEmpty()) {
            state.SkipWithError("the export sheet did not show its preview");
            break;
        }
        state.SetIterationTime(longest / 1e3);
        worst = std::max(worst, longest);
        shownMs = std::max(shownMs, ms);
        sheet->close();
        settleBoard(*start->board());
    }
    start->stop();
    report(state, worst, shownMs, count);
}
BENCHMARK(BM_ExportSheet)->Apply(sizes<10000>)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(iterations<5>);

// Lines as the app's log holds them, appended to its log file until it is
// about `bytes` long.
void fillLog(qint64 bytes) {
    const QString path = FileLogger::fileURL().value_or(QString());
    if (path.isEmpty()) qFatal("no log file");
    FileLogger::waitUntilIdle();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::Append)) qFatal("could not write the log");
    for (int i = 0; file.size() < bytes; ++i)
        file.write(QStringLiteral("2026-12-16 09:%1:%2.%3 [INFO] [BoardState] Moved task plaintext-%4 to column "
                                  "Doing at position %5\n")
                       .arg(i / 60000 % 60, 2, 10, QLatin1Char('0'))
                       .arg(i / 1000 % 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 1000, 3, 10, QLatin1Char('0'))
                       .arg(i, 8, 10, QLatin1Char('0'))
                       .arg(qint64(i) * 1024)
                       .toUtf8());
}

void BM_LogViewerOpen(benchmark::State& state) {
    // A smoke run reads a log of a few hundred kB.
    const qint64 bytes = benchSmoke() ? 300 * 1024 : 4900 * 1024;
    QTemporaryDir dir;
    const int count = benchSize(1000);
    std::unique_ptr<Start> start = startWithCards(state, dir, count);
    if (!start) return;
    fillLog(bytes);
    double worst = 0, shownMs = 0;
    for (auto _ : state) {
        // The logging settings, as the settings window shows them.
        LoggingSettingsPane pane;
        pane.show();
        settleBoard(*start->board());
        ResultPainted watch([&pane](QWidget* widget) {
            LogViewer* viewer = pane.logViewer();
            return viewer && !viewer->isLoading() && widget == viewer->textView()->viewport();
        });
        qApp->installEventFilter(&watch);
        double longest = 0;
        const double ms =
            silentStretch([&pane] { pane.openLogViewerButton()->click(); },
                          [&] {
                              LogViewer* viewer = pane.logViewer();
                              return watch.painted && holdsAll(viewer->textView(), viewer->logContent());
                          },
                          longest);
        qApp->removeEventFilter(&watch);
        LogViewer* viewer = pane.logViewer();
        if (ms < 0 || !viewer || viewer->logContent().size() < bytes / 2) {
            state.SkipWithError("the log viewer did not show the log");
            break;
        }
        state.SetIterationTime(longest / 1e3);
        worst = std::max(worst, longest);
        shownMs = std::max(shownMs, ms);
        viewer->close();
        settleBoard(*start->board());
    }
    start->stop();
    report(state, worst, shownMs, count);
    state.counters["log_bytes"] = double(bytes);
}
BENCHMARK(BM_LogViewerOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(iterations<5>);

void BM_LaneIsolation(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir dir;
    std::unique_ptr<Start> start = startWithCards(state, dir, count);
    if (!start) return;
    BoardState& board = *start->board();
    SwimLane lane;
    lane.id = QUuid::createUuid();
    lane.name = QStringLiteral("Errands");
    lane.stableId = QStringLiteral("errands");
    lane.height = 300;
    board.swimLaneManager().addSwimLane(lane);
    settleBoard(board);
    if (board.swimLanes().size() < 2) {
        state.SkipWithError("the board has no second lane");
        start->stop();
        return;
    }
    const QUuid full = board.swimLanes().first().id;
    // The motion may begin a turn of the loop after the command: done once
    // it has run and ended (or, should none begin, after half a second).
    bool moved = false;
    QElapsedTimer since;
    const auto settled = [&] {
        moved = moved || !Motion::isSettled();
        return (moved || since.elapsed() > 500) && Motion::isSettled() && !board.isOrganizing();
    };
    double worst = 0, shownMs = 0;
    for (auto _ : state) {
        double longest = 0;
        moved = false;
        since.start();
        const double ms = silentStretch([&] { board.isolateSwimLane(full); }, settled, longest);
        if (ms < 0 || !board.isolatedSwimLaneId()) {
            state.SkipWithError("the lane was not isolated");
            break;
        }
        state.SetIterationTime(longest / 1e3);
        worst = std::max(worst, longest);
        shownMs = std::max(shownMs, ms);
        moved = false;
        since.start();
        board.clearSwimLaneIsolation();
        runUntil(settled);
        settleBoard(board);
    }
    start->stop();
    report(state, worst, shownMs, count);
}
BENCHMARK(BM_LaneIsolation)->Apply(sizes<50000>)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(iterations<5>);

}  // namespace

int main(int argc, char** argv) { return runAppBenchmarks(argc, argv); }
