/*
 * Runs manual and automatic update checks from end to end: the application asks a real update
 * service, which fetches a manifest from a loopback server, and the outcome reaches the dialogs or
 * a toast. Holding requests open lets a test look at the progress window, cancel, or start another
 * check before it answers. Other tests call the dialogs directly to check buttons, keys and calls
 * from another thread. A dialog is hidden as soon as it is closed but freed later, so the tests
 * filter by visibility, flush deferred deletes and hold windows in QPointer. The recorded state is
 * separate from the window and can outlast it.
 */
#include "app/ShellTestSupport.h"
#include "support/LocalHttpServer.h"

#include "core/app/BrevantApp.h"
#include "core/services/ToastManager.h"
#include "core/updates/UpdateConfig.h"
#include "core/updates/UpdateService.h"
#include "ui/updates/UpdateDialogWindow.h"
#include "ui/updates/UpdateDialogs.h"
#include "support/MessageCapture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;

namespace {

// Puts a manifest together as text. The build is written without quotes and so becomes a JSON
// number: manifest("1.4.1", "60") yields "version": "1.4.1" and "build": 60. Arguments are
// inserted unescaped, so they must already be valid inside JSON.
QByteArray manifest(const QByteArray& version, const QByteArray& build, const QByteArray& notes = {}) {
    QByteArray extra;
    // Tests for null rather than empty: the default argument is a null array and leaves the field
    // out, while any non-null array writes it.
    if (!notes.isNull()) extra = R"(, "notesUrl": ")" + notes + R"(")";
    return R"({"latest": {"version": ")" + version + R"(", "build": )" + build +
           R"(, "filename": "Brevant.dmg", "publishedAt": "2025-01-02")" + extra + "}}";
}

// Visibility has to be checked because a closed dialog stays among the top-level widgets until its
// deferred deletion is carried out.
QList<UpdateDialogWindow*> visibleDialogs() {
    QList<UpdateDialogWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<UpdateDialogWindow*>(w); dialog && dialog->isVisible()) out.append(dialog);
    return out;
}

// Takes texts in object tree order, so the comparisons below also fix the order of the lines.
QStringList dialogLabelTexts(QWidget* window) {
    QStringList out;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (!label->text().isEmpty()) out << label->text();
    return out;
}

QStringList buttonTexts(QWidget* window) {
    QStringList out;
    for (QPushButton* button : window->findChildren<QPushButton*>()) out << button->text();
    return out;
}

// Returns null when no button has this text, which the tests also use to show that a button is
// absent.
QPushButton* button(QWidget* window, const QString& text) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Frees the windows closed so far. Until this runs, a QPointer to a closed window may still be
// set.
void flushDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A real update service against a loopback server, the real dialogs, and the
// application object that runs the manual and the automatic check.
class UpdateDialogsTest : public ShellTest {
protected:
    // Each object is ready before the next one needs it: the server's address before the service,
    // the service before it becomes the shared one, and the dialogs before the application is told
    // to present through them.
    void SetUp() override {
        ShellTest::SetUp();
        // A port of 0 means the server is not listening; the fatal check then ends the test before
        // a request could be made.
        ASSERT_NE(server.port(), 0);
        UpdateConfig::overrideWebsiteAddress(server.baseAddress());
        // Preferences go to a file in the temporary directory, so the time of the last check is
        // not shared with other tests.
        defaults = std::make_unique<UserDefaults>(dir.path() + "/prefs.json");
        service = std::make_unique<UpdateService>(defaults.get());
        // The running version for the whole fixture is 1.4.0 (build 57). The manifests below are
        // newer or equal measured against it.
        service->setBundle(Bundle(QVariantMap{{"CFBundleShortVersionString", QString("1.4.0")},
                                              {"CFBundleVersion", QString("57")}}));
        service->setTimeouts(10s, 20s);
        UpdateService::setShared(service.get());
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return &plainText; });
        app = std::make_unique<BrevantApp>();
        dialogs = std::make_unique<UpdateDialogs>();
        app->setUpdatePresenter(dialogs.get());
    }
    void TearDown() override {
        // The application goes before the dialogs, because it was given a plain pointer to them as
        // its presenter.
        app.reset();
        dialogs.reset();
        // Closes windows a test left open and frees them at once, so that the next test's count of
        // visible dialogs starts at zero.
        for (UpdateDialogWindow* w : visibleDialogs()) w->close();
        flushDeletions();
        UpdateService::setShared(nullptr);
        UpdateConfig::overrideWebsiteAddress({});
        ShellTest::TearDown();
    }

    // Holds every request until the test answers it.
    void holdRequests() {
        // A handler that sends nothing leaves the client waiting; the sockets are then answered
        // one by one from the server's pending list.
        server.setHandler([](QTcpSocket*, const QByteArray&) {});
    }
    // The count is a running total for the test, not the number still unanswered: later checks
    // wait for 2, 3 and so on.
    bool waitForRequest(int count = 1) {
        // qWaitFor() keeps the event loop running while it waits, which the network traffic and
        // queued calls depend on. It gives up after 10 seconds.
        return QTest::qWaitFor([&] { return server.pending.size() >= count; }, 10000);
    }
    bool waitForState(UpdateDialogState::Kind kind) {
        // Polls the state instead of waiting for a signal, so it also succeeds when the state was
        // reached before the call.
        return QTest::qWaitFor([&] { return dialogs->state().kind() == kind; }, 10000);
    }
    // Shows an update through the dialogs directly.
    UpdateDialogWindow* showUpdate(std::optional<QUrl> notes = QUrl("https://brevant.example/notes/1.5.0")) {
        dialogs->showUpdateAvailableAlert(SemVerVersion(1, 4, 0, 57), SemVerVersion(1, 5, 0, 60), notes);
        return dialogs->currentWindow();
    }

    // Declared first and so removed last, after the preferences object whose file lies in it. The
    // preferences in turn outlive the service, which holds a plain pointer to them.
    QTemporaryDir dir;
    LocalHttpServer server;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<UpdateService> service;
    // The factory's provider returns the address of this member, so it must not be used after the
    // fixture is gone.
    MockTaskManager plainText;
    std::unique_ptr<BrevantApp> app;
    std::unique_ptr<UpdateDialogs> dialogs;
};

}  // namespace

// Runs one manual check per row and looks at it twice: while the request is held, and after the
// answer.
TEST_F(UpdateDialogsTest, AManualCheckShowsProgressThenTheResultsWindowOrTheToast) {
    // Announces the log messages that the two failing rows are bound to cause. The second text
    // stops after "at", so the position in the input is not fixed here.
    MessageCapture::expectInTest(QStringLiteral("Invalid response checking for updates"));
    MessageCapture::expectInTest(QStringLiteral("Error parsing update manifest: not valid JSON (illegal value at"));
    using K = UpdateDialogState::Kind;
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        K state;
        QStringList texts;
        QStringList buttons;
        QString reason = {};  // of a failure: in the log, never in the toast
    };
    const QStringList available = {"Update Available", "Brevant 1.4.1 (build 60) is now available.",
                                   "You are currently running 1.4.0 (build 57)",
                                   "You can download the new version from the Brevant website."};
    // Rows two and three must look the same: a notes address that is not on the web is treated
    // like none at all, leaving out the button. Failures have no texts or buttons because they
    // open no window.
    const Case cases[] = {
        {"newer, with notes", 200, manifest("1.4.1", "60", "https://brevant.example/notes/1.4.1"),
         K::updateAvailable, available, {"View Release Notes", "Not Now", "Open Website"}},
        {"newer, notes not on the web", 200, manifest("1.4.1", "60", "file:///etc/passwd"), K::updateAvailable,
         available, {"Not Now", "Open Website"}},
        {"newer, no notes", 200, manifest("1.4.1", "60"), K::updateAvailable, available, {"Not Now", "Open Website"}},
        {"same version", 200, manifest("1.4.0", "57"), K::upToDate,
         {"Brevant is Up to Date!", "You're running the latest version of Brevant."}, {"OK"}},
        {"server error", 404, "", K::error, {}, {}, "Invalid server response"},
        {"not a manifest", 200, "<html>", K::error, {}, {}, "Couldn't read update information"},
    };
    holdRequests();
    // Lowered so that the toast's log line, checked below, is not filtered out by its level.
    LogManager::shared().setMinimumLogLevel(LogLevel::debug);
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The toast manager and the announcer are shared, so without a reset one row could pass on
        // what the row before it showed or said.
        ToastManager::shared().resetForTesting();
        Announcer::shared().clearRecent();
        QSignalSpy states(dialogs.get(), &UpdateDialogs::stateChanged);
        MessageCapture log;

        app->checkForUpdates();
        // Waits for one request more than the previous row, so that the answer below goes to this
        // check and not to an earlier socket.
        ASSERT_TRUE(waitForRequest(++requests));
        // While the manifest is on its way: the progress window alone.
        EXPECT_EQ(dialogs->state().kind(), K::checking);
        // Fatal, because first() on an empty list is not allowed.
        ASSERT_EQ(visibleDialogs().size(), 1);
        QPointer<UpdateDialogWindow> progress = visibleDialogs().first();
        EXPECT_EQ(progress, dialogs->currentWindow());
        EXPECT_EQ(progress->kind(), UpdateDialogWindow::Kind::progress);
        EXPECT_EQ(dialogLabelTexts(progress), (QStringList{"Checking for Updates...", "Brevant is checking for new versions"}));
        EXPECT_EQ(buttonTexts(progress), QStringList{"Cancel"});
        EXPECT_EQ(progress->width(), 400);
        // Only a lower bound for the height, which may grow with the text, while the width is
        // fixed.
        EXPECT_GE(progress->height(), 240);
        // Every update window is named in the window list.
        EXPECT_EQ(progress->windowTitle(), "Checking for Updates");
        EXPECT_FALSE(progress->isModal());

        // last() is this row's request; those of earlier rows come before it in the list.
        LocalHttpServer::respond(server.pending.last(), c.status, c.body);
        ASSERT_TRUE(waitForState(c.state));
        flushDeletions();
        // The progress window is closed and freed before the result shows.
        EXPECT_TRUE(progress.isNull());
        // A failure leaves no window at all, just a toast; any other result leaves exactly one
        // window and no toast.
        const QList<UpdateDialogWindow*> shown = visibleDialogs();
        if (c.state == K::error) {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(dialogs->currentWindow(), nullptr);
            EXPECT_TRUE(ToastManager::shared().isShowing());
            EXPECT_EQ(ToastManager::shared().message(), "Sorry, couldn't check for updates - please try later");
            EXPECT_EQ(ToastManager::shared().style(), ToastManager::ToastStyle::warning);
            EXPECT_TRUE(log.contains("Showing error toast: " + c.reason));
            // The error's message may go on after the reason, so just its beginning is compared.
            EXPECT_EQ(dialogs->state().answer()->error()->message().left(c.reason.size()), c.reason);
            // Time moves only by hand on this clock. The spoken warning is due within the first
            // 200, and the toast must be gone after 3000 more.
            m_clock->advance(200);
            EXPECT_TRUE(spoken().contains("Warning: Sorry, couldn't check for updates - please try later"));
            EXPECT_EQ(priorityOf("Warning: Sorry, couldn't check for updates - please try later"),
                      Announcer::Priority::High);
            m_clock->advance(3000);
            EXPECT_FALSE(ToastManager::shared().isShowing());
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.first(), dialogs->currentWindow());
            EXPECT_EQ(dialogLabelTexts(shown.first()), c.texts);
            EXPECT_EQ(shown.first()->windowTitle(),
                      c.state == K::upToDate ? "Brevant is Up to Date" : "Update Available");
            EXPECT_EQ(buttonTexts(shown.first()), c.buttons);
            EXPECT_EQ(shown.first()->width(), 400);
            EXPECT_FALSE(ToastManager::shared().isShowing());
            // Closed here so that the next row again finds its progress window alone.
            shown.first()->close();
        }
        // checking, then the result (the old window's closing moves nothing else).
        ASSERT_GE(states.size(), 2);
        // Just the first and the last change are pinned, each read from the signal's first
        // argument, so a further change in between would not fail the test.
        EXPECT_EQ(states.first().first().value<UpdateDialogState>().kind(), K::checking);
        EXPECT_EQ(states.last().first().value<UpdateDialogState>().kind(), c.state);
        flushDeletions();
    }
}

TEST_F(UpdateDialogsTest, TheUpdateWindowsButtonsAndKeys) {
    // Read after the fixture has overridden the address, so this is the loopback server's address
    // and not the real site.
    const QUrl website = UpdateConfig::websiteURL();
    const QUrl notes("https://brevant.example/notes/1.5.0");
    struct Case {
        const char* name;
        std::function<void(UpdateDialogWindow*)> act;
        QList<QUrl> opened;
    };
    // Each row acts on a window of its own and lists the addresses it must open; an empty list
    // means it just closes the window.
    const Case cases[] = {
        {"Open Website", [](UpdateDialogWindow* w) { button(w, "Open Website")->click(); }, {website}},
        {"View Release Notes", [](UpdateDialogWindow* w) { button(w, "View Release Notes")->click(); }, {notes}},
        {"Not Now", [](UpdateDialogWindow* w) { button(w, "Not Now")->click(); }, {}},
        {"Return", [](UpdateDialogWindow* w) { QTest::keyClick(w, Qt::Key_Return); }, {website}},
        {"Return with Not Now focused",
         [](UpdateDialogWindow* w) {
             // A focused button in a QDialog would normally take Return for itself. Here Return
             // must still open the website, while "Not Now" answers to its own click.
             button(w, "Not Now")->setFocus();
             QTest::keyClick(button(w, "Not Now"), Qt::Key_Return);
         },
         {website}},
        {"Escape", [](UpdateDialogWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace::shared().clearRecorded();
        QPointer<UpdateDialogWindow> window = showUpdate(notes);
        ASSERT_TRUE(window);
        c.act(window);
        EXPECT_EQ(Workspace::shared().recordedUrls(), c.opened);
        // Accepts a window that is already freed as well as one that is merely hidden, since the
        // deletion has not been flushed yet.
        EXPECT_FALSE(window && window->isVisible());
        // The dialogs must forget the window as soon as it closes, not when it is finally deleted.
        EXPECT_EQ(dialogs->currentWindow(), nullptr);
        // The result stays on record after its window is gone.
        EXPECT_EQ(dialogs->state().kind(), UpdateDialogState::Kind::updateAvailable);
        EXPECT_EQ(dialogs->state().answer()->latest(), SemVerVersion(1, 5, 0, 60));
        flushDeletions();
        EXPECT_TRUE(window.isNull());
    }

    // A notes address that is not on the web never reaches the browser or the state.
    Workspace::shared().clearRecorded();
    // One address each for a local file, a script, a network share and a path without a scheme.
    // All must lead to a window without the notes button.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "/relative"}) {
        UpdateDialogWindow* window = showUpdate(QUrl(address));
        EXPECT_EQ(button(window, "View Release Notes"), nullptr) << address;
        EXPECT_FALSE(dialogs->state().answer()->notesUrl().has_value());
    }
    EXPECT_TRUE(Workspace::shared().recordedUrls().isEmpty());

    // Up to date: Return is OK; Escape does nothing there.
    dialogs->showUpToDateAlert();
    QPointer<UpdateDialogWindow> upToDate = dialogs->currentWindow();
    // This window has no way to decline, so Escape must leave it open, unlike the update window,
    // which it closes.
    QTest::keyClick(upToDate, Qt::Key_Escape);
    EXPECT_TRUE(upToDate->isVisible());
    QTest::keyClick(upToDate, Qt::Key_Return);
    EXPECT_FALSE(upToDate && upToDate->isVisible());
    EXPECT_EQ(dialogs->state().kind(), UpdateDialogState::Kind::upToDate);

    // Progress: Escape is Cancel.
    dialogs->showCheckingProgress();
    QPointer<UpdateDialogWindow> progress = dialogs->currentWindow();
    QTest::keyClick(progress, Qt::Key_Escape);
    EXPECT_FALSE(progress && progress->isVisible());
    // Cancelling returns the state to idle because there is no result to keep, whereas closing a
    // result window leaves its result on record.
    EXPECT_EQ(dialogs->state().kind(), UpdateDialogState::Kind::idle);
}

TEST_F(UpdateDialogsTest, CancelStopsTheCheckAndDropsItsLateResult) {
    holdRequests();
    app->checkForUpdates();
    ASSERT_TRUE(waitForRequest());
    // Held in a QPointer because the socket may be deleted once the client hangs up; a null
    // pointer then counts as dropped in the wait below.
    QPointer<QTcpSocket> request = server.pending.first();
    QPointer<UpdateDialogWindow> progress = dialogs->currentWindow();
    ASSERT_TRUE(progress);

    button(progress, "Cancel")->click();
    EXPECT_EQ(dialogs->state().kind(), UpdateDialogState::Kind::idle);
    EXPECT_FALSE(progress && progress->isVisible());
    EXPECT_EQ(dialogs->currentWindow(), nullptr);
    // The request is dropped on the client's side.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !request || request->state() == QAbstractSocket::UnconnectedState; }, 10000));
    // The late answer offers 9.0.0, far above the running 1.4.0, so if it got through it would
    // show as an update window instead of the result expected below.
    LocalHttpServer::respond(request, 200, manifest("9.0.0", "1"));

    // A check run after it shows its own result, and only that.
    server.serve(200, manifest("1.4.0", "57"));
    app->checkForUpdates();
    ASSERT_TRUE(waitForState(UpdateDialogState::Kind::upToDate));
    // Gives anything still queued from the cancelled check a chance to show itself before the
    // windows are counted.
    QCoreApplication::processEvents();
    flushDeletions();
    ASSERT_EQ(visibleDialogs().size(), 1);
    EXPECT_EQ(visibleDialogs().first()->kind(), UpdateDialogWindow::Kind::upToDate);
    EXPECT_FALSE(ToastManager::shared().isShowing());
    EXPECT_EQ(dialogs->state().kind(), UpdateDialogState::Kind::upToDate);
}

// Starts a second check while the first still waits. The first must lose both its window and its
// request, and just the second may report a result.
TEST_F(UpdateDialogsTest, ASecondManualCheckTakesOverFromTheFirst) {
    holdRequests();
    app->checkForUpdates();
    ASSERT_TRUE(waitForRequest(1));
    // Kept before the second check starts, while the pending list holds this request alone.
    QPointer<QTcpSocket> firstRequest = server.pending.first();
    QPointer<UpdateDialogWindow> firstProgress = dialogs->currentWindow();

    app->checkForUpdates();
    ASSERT_TRUE(waitForRequest(2));
    EXPECT_FALSE(firstProgress && firstProgress->isVisible());
    EXPECT_EQ(dialogs->state().kind(), UpdateDialogState::Kind::checking);
    // The first check, whose window is gone, is given up.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !firstRequest || firstRequest->state() == QAbstractSocket::UnconnectedState; }, 10000));

    // Answers the second request. Build 1 is lower than the running build 57, yet 1.5.0 is still
    // newer: the version numbers decide before the build does.
    LocalHttpServer::respond(server.pending.last(), 200, manifest("1.5.0", "1"));
    ASSERT_TRUE(waitForState(UpdateDialogState::Kind::updateAvailable));
    QCoreApplication::processEvents();
    flushDeletions();
    ASSERT_EQ(visibleDialogs().size(), 1);
    EXPECT_EQ(visibleDialogs().first()->kind(), UpdateDialogWindow::Kind::updateAvailable);
}

TEST_F(UpdateDialogsTest, ANewCheckClosesTheOpenDialogAndAnOlderWindowsButtonClosesOnlyItself) {
    dialogs->showUpToDateAlert();
    // Replaced dialogs live on until their deletion is flushed, which is what lets the test press
    // a button of one that is already hidden.
    QPointer<UpdateDialogWindow> older = dialogs->currentWindow();
    QPushButton* olderOk = button(older, "OK");
    ASSERT_TRUE(olderOk);

    dialogs->showCheckingProgress();
    QPointer<UpdateDialogWindow> newer = dialogs->currentWindow();
    EXPECT_NE(newer, older);
    EXPECT_FALSE(older->isVisible());
    // Compares the whole list, so the older window must be hidden at once and not just covered by
    // the newer one.
    EXPECT_EQ(visibleDialogs(), QList<UpdateDialogWindow*>{newer.data()});

    // The older window's button, pressed before it is gone, leaves the newer one alone.
    olderOk->click();
    EXPECT_TRUE(newer->isVisible());
    EXPECT_EQ(dialogs->currentWindow(), newer);
    EXPECT_EQ(dialogs->state().kind(), UpdateDialogState::Kind::checking);
    flushDeletions();
    EXPECT_TRUE(older.isNull());

    // Closed with its title-bar button, a window is freed; the state stays
    // until the next step, which then has nothing left to close.
    newer->close();
    flushDeletions();
    EXPECT_TRUE(newer.isNull());
    EXPECT_EQ(dialogs->currentWindow(), nullptr);
    EXPECT_EQ(dialogs->state().kind(), UpdateDialogState::Kind::checking);
    dialogs->showUpToDateAlert();
    EXPECT_EQ(visibleDialogs().size(), 1);
    EXPECT_EQ(dialogs->state().kind(), UpdateDialogState::Kind::upToDate);
}

TEST_F(UpdateDialogsTest, ResultsFromAnotherThreadOpenInCallOrderOnTheMainThread) {
    // Widgets may only be created on the main thread, so both calls have to be passed over to it.
    // They must also return without waiting for it: the main thread is blocked in join(), and a
    // waiting call would never finish.
    std::thread worker([&] {
        dialogs->showCheckingProgress();
        dialogs->showUpdateAvailableAlert(SemVerVersion(1, 4, 0, 57), SemVerVersion(2, 0, 0, 1), std::nullopt);
    });
    worker.join();
    // Waiting runs the event loop, which is what delivers the two calls. In the wrong order the
    // progress window would come last and the state would end at checking.
    ASSERT_TRUE(waitForState(UpdateDialogState::Kind::updateAvailable));
    flushDeletions();
    ASSERT_EQ(visibleDialogs().size(), 1);
    EXPECT_EQ(visibleDialogs().first()->kind(), UpdateDialogWindow::Kind::updateAvailable);
    EXPECT_EQ(visibleDialogs().first()->thread(), QCoreApplication::instance()->thread());
}

// Runs three startup checks in a row: same version, server error, newer version. The first two
// must leave no trace on screen, not even a toast for the failure.
TEST_F(UpdateDialogsTest, TheAutomaticCheckShowsOnlyANewVersion) {
    MessageCapture::expectInTest(QStringLiteral("Invalid response checking for updates"));
    // Spans all three rows, unlike the spy in the manual test, so the count at the end covers
    // every check made here.
    QSignalSpy states(dialogs.get(), &UpdateDialogs::stateChanged);
    struct Case {
        int status;
        QByteArray body;
        bool window;
    };
    // The last row also shows that a version of two parts, "1.5", is read and found newer than
    // 1.4.0.
    const Case cases[] = {{200, manifest("1.4.0", "57"), false}, {500, "", false}, {200, manifest("1.5", "1"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Cleared for each row, because the wait below takes the return of a time as the sign that
        // this check has finished. An old time would end the wait at once.
        service->resetLastCheckTimestamp();
        server.serve(c.status, c.body);
        app->checkForUpdatesOnStartupIfEnabled();
        // The time is recorded just before the outcome is handed over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service->getLastCheckTimestamp().has_value(); }, 10000));
        // Lets the outcome, handed over after the time was recorded, reach the dialogs before the
        // windows are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(visibleDialogs().size(), c.window ? 1 : 0);
        EXPECT_FALSE(ToastManager::shared().isShowing());
    }
    EXPECT_EQ(visibleDialogs().first()->kind(), UpdateDialogWindow::Kind::updateAvailable);
    // No progress window at any point.
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.first().first().value<UpdateDialogState>().kind(), UpdateDialogState::Kind::updateAvailable);
}
