#include "core/app/BrevantApp.h"
#include "core/app/SingleInstanceGuard.h"
#include "core/app/SoundManager.h"
#include "core/app/SoundModule.h"
#include "core/omnifocus/AppleScriptManager.h"
#include "core/persistence/PersistenceManager.h"
#include "core/services/FileLogger.h"
#include "core/services/QtMessageLog.h"
#include "core/sources/TaskRepository.h"
#include "core/updates/Bundle.h"
#include "platform/AppPaths.h"
#include "platform/DisplayLoss.h"
#include "platform/HeapGrowth.h"
#include "platform/PlatformResources.h"
#include "platform/SessionEndSignals.h"
#include "platform/StartupTimeline.h"
#include "platform/WorkPool.h"
#include "ui/app/AppScenes.h"
#include "ui/app/MainWindow.h"
#include "ui/app/QuitSaveDialog.h"
#include "ui/app/StartupWindow.h"
#include "ui/app/TextInputShortcutGuard.h"
#include "ui/common/FrameClock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

namespace {

void settleQuitWork() {
    longWorkPool()->waitForDone(5000);
    QThreadPool::globalInstance()->waitForDone(5000);
    // A cache for the next start may still be being written.
    backgroundWorkPool()->waitForDone(5000);
    // Each delivery may queue the next step of a chain; a few rounds end it.
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// The folder's lock names a copy on another computer, which may still run
// there over a shared home folder: only the user can say it does not.
bool askToStartAnyway(SingleInstanceGuard& guard) {
    const SingleInstanceGuard::LockHolder holder = guard.lockHolder();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Brevant"),
                    QStringLiteral("Brevant may be running on the computer \u201c%1\u201d with the same board.")
                        .arg(holder.hostName));
    box.setInformativeText(
        QStringLiteral("Its lock file %1 was written there. If Brevant no longer runs on \u201c%2\u201d, you can "
                       "start anyway; if it does, quit it there first, so the two copies do not change the "
                       "board at the same time.")
            .arg(guard.lockFilePath(), holder.hostName));
    QPushButton* start = box.addButton(QStringLiteral("Start Anyway"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() != start) return false;
    if (guard.takeOver()) return true;
    QMessageBox::critical(nullptr, QStringLiteral("Brevant"),
                          QStringLiteral("The lock file %1 could not be replaced. Check that the folder can be "
                                         "written and start Brevant again.")
                              .arg(guard.lockFilePath()));
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    StartupTimeline::markOnce("main");
    // Before any thread exists: the start's allocations grow the heap in one step.
    HeapGrowth::prepareForStart();
    QApplication app(argc, argv);
    StartupTimeline::markOnce("application");
    PlatformResources::ensureLoaded();
    QApplication::setApplicationName(QStringLiteral("Brevant"));
    QApplication::setOrganizationDomain(QStringLiteral("maelbrook.net"));
    QApplication::setApplicationVersion(QStringLiteral(BREVANT_VERSION));
    // Matches the installed .desktop file so the shell groups windows and shows the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("net.maelbrook.apps.Brevant"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/brevant.svg")));
    // Qt's own warnings (a preference that cannot be used, say) go to the log file too.
    QtMessageLog::install();
    // The display going away ends the process from inside Qt: first the
    // closing a quit makes (nothing waits for a lock, and the places not
    // written yet are kept beside the database), then the running scripts'
    // end as at a quit (none outlives the program), then the log's end.
    DisplayLoss::install([] {
        if (PersistenceManager* persistence = PersistenceManager::existingShared()) persistence->closeAtQuit();
        if (AppleScriptManager* scripts = AppleScriptManager::existingShared()) scripts->terminateRunningScripts();
        FileLogger::finishForQuit();
    });
    // From the first window on: the focused control keeps its keys, and Return presses a focused button.
    app.installEventFilter(new TextInputShortcutGuard(&app));
    // Every animation runs on the program's own frame clock, a steady beat of frame deadlines.
    // It goes before the application does: Qt's animation timer, which it leaves, goes with the
    // application's thread data.
    FrameClock frameClock;

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                 QStringLiteral("Quit after the given number of milliseconds (for smoke tests)."),
                                 QStringLiteral("ms"));
    parser.addOption(quitAfter);
    parser.process(app);

    // One running copy per data folder: a later start brings this one forward and ends.
    SingleInstanceGuard singleInstance(AppPaths::appDataDir());
    switch (singleInstance.claim()) {
    case SingleInstanceGuard::Outcome::handedOver:
        return 0;
    case SingleInstanceGuard::Outcome::unanswered:
        QMessageBox::critical(nullptr, QStringLiteral("Brevant"),
                              QStringLiteral("Brevant is already running but does not respond. "
                                             "Quit the running copy and start Brevant again."));
        return 1;
    case SingleInstanceGuard::Outcome::finishingSave:
        // The running copy is quitting and its window says what it waits for.
        QMessageBox::information(nullptr, QStringLiteral("Brevant"),
                                 QStringLiteral("Brevant is quitting and is still finishing its save: its window says "
                                                "what it waits for. Start Brevant again once it has quit."));
        return 0;
    case SingleInstanceGuard::Outcome::otherHost:
        if (!askToStartAnyway(singleInstance)) return 1;
        break;
    case SingleInstanceGuard::Outcome::primary:
        break;
    }

    // The run's log begins with the start banner, ahead of the database's lines.
    BrevantApp::writeStartBanner(Bundle::main());
    // The reminder files are read while the database opens and the window is made.
    TaskRepository::readFilesAhead();

    // The database opens on its own thread; a start that has to wait for it
    // (another program holding it) shows a window that says so meanwhile.
    if (!StartupWindow::waitForDatabase(PersistenceManager::shared())) {
        // The files read ahead meanwhile report back while the application still exists.
        settleQuitWork();
        PersistenceManager::resetShared();
        FileLogger::finishForQuit();
        return 0;
    }
    StartupTimeline::markOnce("database-open");

    // The sounds themselves, and the module that plays them, load once the
    // board's first screen is up.
    SoundManager::shared().setPlayerFactory(SoundModule::factory());

    BrevantApp brevant(&TaskRepository::shared(), nullptr, BrevantApp::StartBanner::alreadyWritten);
    StartupTimeline::markOnce("board-made");
    AppScenes scenes(brevant, TaskRepository::shared());
    scenes.showMainWindow();
    QObject::connect(&singleInstance, &SingleInstanceGuard::activationRequested, &scenes, [&scenes] {
        MainWindow* window = scenes.mainWindow();
        if (!window) return;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
        if (QDialog* saving = window->quitSaveDialog(); saving && saving->isVisible()) {
            saving->raise();
            saving->activateWindow();
        }
    });
    if (MainWindow* window = scenes.mainWindow())
        QObject::connect(window, &MainWindow::finishingSaveChanged, &singleInstance,
                         &SingleInstanceGuard::setFinishingSave);
    // The session's end (SIGTERM, SIGHUP, SIGINT) is a quit: the places not
    // written yet are kept beside the database before the process ends.
    SessionEndSignals sessionEnd;
    QObject::connect(&sessionEnd, &SessionEndSignals::received, &scenes, [&scenes](int) {
        if (MainWindow* window = scenes.mainWindow())
            window->quitAtSessionEnd();
        else
            QApplication::quit();
    });

    if (parser.isSet(quitAfter)) {
        QTimer::singleShot(parser.value(quitAfter).toInt(), &app, &QApplication::quit);
    }
    const int result = app.exec();
    // Work that the quit itself ended (a hanging script, say) reports back
    // through the main loop; let it land while the board and the windows it
    // reports to still exist, so nothing resolves against a deleted object.
    settleQuitWork();
    // The database closes here, on its own queue behind the work already
    // queued, while the application still exists; then every line handed to
    // the file log reaches the file, unless the file stalls.
    PersistenceManager::resetShared();
    FileLogger::finishForQuit();
    return result;
}
