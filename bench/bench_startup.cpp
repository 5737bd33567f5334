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
BENCHMARK(BM_StartupToFirstPaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A reminders folder of `count` reminders in five lists, as a CalDAV
// server leaves it: a third due at a time of their own zone (with its
// VTIMEZONE), some due on a day or in UTC, one in six repeating, one in ten
// completed within the retrieval days and one in ten completed long ago.
QString makeReminders(const QString& root, int count) {
    const QString folder = root + QStringLiteral("/reminders");
    for (int list = 0; list < 5; ++list) {
        QDir().mkpath(folder + QStringLiteral("/list-%1").arg(list));
        QFile name(folder + QStringLiteral("/list-%1/displayname").arg(list));
        if (!name.open(QIODevice::WriteOnly)) qFatal("could not write a list name");
        name.write(QStringLiteral("List %1\n").arg(list).toUtf8());
    }
    const QByteArray berlin =
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "TZNAME:CEST\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
        "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime& moment) {
        return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    };
    for (int i = 0; i < count; ++i) {
        const QByteArray uid = "startup-" + QByteArray::number(i) + "@bench.example";
        QByteArray todo = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Reminders//EN\r\n";
        if (i % 3 == 0) todo += berlin;
        todo += "BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:" + stamp(now.addDays(-40)) +
                "\r\nCREATED:" + stamp(now.addDays(-60 + i % 50)) + "\r\nLAST-MODIFIED:" + stamp(now.addDays(-30)) +
                "\r\nSUMMARY:Reminder " + QByteArray::number(i) + " about the garden\r\n";
        if (i % 4 == 0) todo += "DESCRIPTION:Some notes\\nover two lines\r\n";
        todo += "PRIORITY:" + QByteArray::number(i % 10) + "\r\n";
        if (i % 3 == 0)
            todo += "DUE;TZID=Europe/Berlin:" + now.addDays(i % 20 - 5).toString(QStringLiteral("yyyyMMdd")).toLatin1() +
                    "T170000\r\n";
        else if (i % 3 == 1)
            todo += "DUE;VALUE=DATE:" + now.addDays(i % 30).toString(QStringLiteral("yyyyMMdd")).toLatin1() + "\r\n";
        else if (i % 9 == 2)
            todo += "DUE:" + stamp(now.addDays(i % 12)) + "\r\n";
        if (i % 6 == 1) todo += "RRULE:FREQ=WEEKLY;INTERVAL=2\r\n";
        if (i % 10 == 3)
            todo += "STATUS:COMPLETED\r\nPERCENT-COMPLETE:100\r\nCOMPLETED:" + stamp(now.addSecs(-3600 * (1 + i % 40))) +
                    "\r\n";
        else if (i % 10 == 7)
            todo += "STATUS:COMPLETED\r\nPERCENT-COMPLETE:100\r\nCOMPLETED:" + stamp(now.addDays(-30)) + "\r\n";
        else
            todo += "STATUS:NEEDS-ACTION\r\n";
        todo += "END:VTODO\r\nEND:VCALENDAR\r\n";
        QFile file(folder + QStringLiteral("/list-%1/%2.ics").arg(i % 5).arg(QString::fromLatin1(uid)));
        if (!file.open(QIODevice::WriteOnly)) qFatal("could not write a reminder");
        file.write(todo);
    }
    return folder;
}

// A returning user of the reminders source (plain text stays on, as it is
// by default, and holds no task): the guide is done and the reminders folder
// is the one above.
std::function<void(UserDefaults&)> remindersUser(const QString& folder) {
    return [folder](UserDefaults& defaults) {
        defaults.setBool(QStringLiteral("isRemindersEnabled"), true);
        defaults.setString(QStringLiteral("remindersStorePath"), folder);
        defaults.setBool(QStringLiteral("brevant_first_run_completed"), true);
    };
}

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
BENCHMARK(BM_StartupToCardsShown)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return runAppBenchmarks(argc, argv);
}
