#pragma once

// The whole application started in this process, as a benchmark of a user's
// path needs it: the application objects, the main window shown on the
// offscreen platform, the board's first load from a board database copied
// from a template made once per size.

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
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

inline constexpr qint64 fixedPausesMs = 500 + 300;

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
    // What the user set beside the defaults, written before the app starts.
    std::function<void(UserDefaults&)> preferences;
    std::unique_ptr<RemindersTaskManager> reminders;
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<BrevantApp> app;
    std::unique_ptr<AppScenes> scenes;

    BoardState* board() const { return &app->board(); }

    int run(const QString& root) {
        AppPaths::overrideRoots(root + "/data", root + "/cache", root + "/config");
        UserDefaults::resetStandard(AppPaths::preferencesFile());
        // A returning user who turned the automatic update check off: a
        // benchmark never reaches the real update host, and no first-run
        // guide, a modal sheet that takes the keys, stands over the board.
        UserDefaults::standard().setBool(Preferences::checkUpdatesOnStartup.name(), false);
        UserDefaults::standard().setBool(Preferences::firstRunCompleted.name(), true);
        if (preferences) preferences(UserDefaults::standard());
        PersistenceManager::resetShared();
        LogManager::resetShared();
        TaskManagerFactory::resetForTesting();
        // A reminders source of this start alone, as a new process has: it
        // has read no file yet.
        reminders = std::make_unique<RemindersTaskManager>(std::make_shared<VdirReminderStore>());
        TaskManagerFactory::setManagerProvider(TaskManagerType::reminders, [this] {
            return static_cast<TaskManagerProtocol*>(reminders.get());
        });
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
        reminders.reset();
    }

    // Lets the board screen lay out every cell in view and paints the window:
    // the cards are on screen. Answers whether the window painted.
    bool showCards() {
        ContentView* content = scenes->mainWindow()->contentView();
        auto* boardView = content->findChild<KanbanBoard*>();
        if (!boardView) return false;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        for (int turn = 0; turn < 100000; ++turn) {
            boardView->cellModels().flush();
            if (!dispatcher->processEvents(QEventLoop::AllEvents) && !boardView->cellModels().hasPendingChanges())
                break;
        }
        // The window painted whole, as the window system asks for it.
        PaintWatch watch;
        for (QWidget* child : boardView->findChildren<QWidget*>()) child->installEventFilter(&watch);
        QWidget* window = content->window();
        QImage frame(window->size() * window->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(window->devicePixelRatio());
        QPainter painter(&frame);
        window->render(&painter);
        return watch.painted;
    }
};

// The longest stretch the main thread stayed away from its event loop while
// the probe ran: a precise 1 ms timer notes the widest gap between two of its
// turns (a key pressed meanwhile waits as long).
class StretchProbe : public QObject {
public:
    StretchProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastNs);
            m_lastNs = m_clock.nsecsElapsed();
        });
    }
    void start() {
        m_longestNs = 0;
        m_clock.start();
        m_lastNs = 0;
        m_timer.start();
    }
    // In milliseconds, including the stretch running when it is asked.
    double stop() {
        m_timer.stop();
        m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastNs);
        return double(m_longestNs) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

// Until the loop is idle and no organizing of the board's tasks (whose reads
// run on another thread) is under way.
inline void settleBoard(const BoardState& board) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer guard;
    guard.start();
    for (int turn = 0; turn < 100000; ++turn) {
        // Screens let go with deleteLater() go as they would in the app's loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (dispatcher->processEvents(QEventLoop::AllEvents)) continue;
        if (!board.isOrganizing() || guard.elapsed() > 10000) return;
        QThread::msleep(2);
    }
}

// A board database of a returning user: the board a first start makes, then
// `count` plain-text tasks, each with its stored place in one of the board's
// columns and lanes, saved by a start as the app saves them. Made once per
// size and copied for every start. All tasks are open and created on one day
// long ago; with `history`, they were created over the last 60 days and a
// fifth of them completed over the last 25 (for the analysis screens).
inline QString storedBoard(int count, bool history = false) {
    static QTemporaryDir templates;
    static std::map<std::pair<int, bool>, QString> made;
    if (auto it = made.find({count, history}); it != made.end()) return it->second;

    const QString root = templates.path() + QStringLiteral("/%1%2").arg(QString::number(count), history ? QStringLiteral("h") : QString());
    Start first;
    first.run(root);
    first.stop();

    PersistenceManager& db = PersistenceManager::shared();
    const QList<Column> columns = db.loadBoardConfiguration().value().value_or(Column::defaultColumns());
    const QList<SwimLane> lanes = db.loadSwimLaneConfiguration().value().value_or(QList<SwimLane>());
    const QDateTime created(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<PersistentTaskPosition> positions;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("plaintext-%1").arg(i, 8, 10, QLatin1Char('0'));
        const QStringList tags = i % 3 == 0 ? QStringList{QStringLiteral("work")} : QStringList();
        const QString name = QStringLiteral("Task %1").arg(i);
        const QDateTime creation = history ? now.addSecs(-qint64(i % 60) * 86400 - (i % 24) * 3600) : created.addSecs(i);
        const bool complete = history && i % 5 == 1;
        const OptionalDate completion =
            complete ? OptionalDate(std::max(creation, now.addSecs(-qint64(i % 25) * 86400 - 600))) : std::nullopt;
        PlainTextWorkItem task(id, name, std::nullopt, std::nullopt, completion, creation, creation, i % 5 == 0,
                               ProjectPtr(), TagPtr(), complete, false, std::nullopt, std::nullopt, std::nullopt, tags,
                               (complete ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + name);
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
    made[{count, history}] = file;
    return file;
}

// A reminders folder of `count` reminders in five lists, as a CalDAV
// server leaves it: a third due at a time of their own zone (with its
// VTIMEZONE), some due on a day or in UTC, one in six repeating, one in ten
// completed within the retrieval days and one in ten completed long ago.
inline QString makeReminders(const QString& root, int count) {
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
        QFile file(folder + QStringLiteral("/list-%1/%2.ics").arg(QString::number(i % 5), QString::fromLatin1(uid)));
        if (!file.open(QIODevice::WriteOnly)) qFatal("could not write a reminder");
        file.write(todo);
    }
    return folder;
}

// A returning user of the reminders source (plain text stays on, as it is
// by default, and holds no task): the guide is done and the reminders folder
// is the one above.
inline std::function<void(UserDefaults&)> remindersUser(const QString& folder) {
    return [folder](UserDefaults& defaults) {
        defaults.setBool(QStringLiteral("isRemindersEnabled"), true);
        defaults.setString(QStringLiteral("remindersStorePath"), folder);
        defaults.setBool(QStringLiteral("brevant_first_run_completed"), true);
    };
}

// The stored board database as the board database of a start under `root`.
inline void copyDatabase(const QString& stored, const QString& root) {
    const QString target = root + QStringLiteral("/data/Brevant/taskPositions.sqlite");
    QDir().mkpath(QFileInfo(target).absolutePath());
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(stored + suffix)) QFile::copy(stored + suffix, target + suffix);
}

// The main of a benchmark that starts the application: temporary profile
// folders, the offscreen platform, the app's resources, the log silenced.
inline int runAppBenchmarks(int argc, char** argv) {
    TemporaryXdgFolders folders;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevant"));
    PlatformResources::ensureLoaded();
    silenceLog();
    return runBenchmarks(argc, argv);
}
