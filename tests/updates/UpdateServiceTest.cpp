/*
 * Runs the update service against a local HTTP server and checks what replies, failures, delays
 * and cancellations deliver, and whether the time of the check is recorded. The fixture points the
 * website address at that server and gives the service a running version of 1.4.0 build 57 and a
 * clock the test controls. A typical test sets the server's reply first, then calls check(), which
 * turns the callback into a returned result. The address override and the module search paths
 * outlive a test's objects, so they are put back at the end. Other tests cover the automatic
 * schedule, opening the website and the error texts.
 */
#include "core/services/Preferences.h"
#include "support/LocalHttpServer.h"
#include "UpdatePrinters.h"

#include "core/updates/NetworkModule.h"
#include "core/updates/UpdateConfig.h"
#include "core/updates/UpdateService.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "support/MessageCapture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The version is put in quotes but the build goes in raw, so a caller can pass 57.5 or a quoted
// "57" to get a build of the wrong JSON type. Text in extra lands inside "latest" after the last
// key, so it must start with a comma.
QByteArray manifest(const QByteArray& version, const QByteArray& build, const QByteArray& extra = {}) {
    return R"({"latest": {"version": ")" + version + R"(", "build": )" + build +
           R"(, "filename": "Brevant.dmg", "publishedAt": "2025-01-02")" + extra + "}}";
}

class UpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a port there is no address to point the service at. A fatal failure in SetUp
        // also keeps the test body from running.
        ASSERT_TRUE(server.port() != 0);
        UpdateConfig::overrideWebsiteAddress(server.baseAddress());
        defaults = std::make_unique<UserDefaults>(dir.path() + "/prefs.json");
        service = std::make_unique<UpdateService>(defaults.get());
        service->setBundle(Bundle(QVariantMap{{"CFBundleShortVersionString", QString("1.4.0")},
                                              {"CFBundleVersion", QString("57")}}));
        // The clock reads the member at every call, so a test moves time by assigning clockNow.
        // Time stands still otherwise, which lets the tests compare timestamps exactly.
        service->setClock([this] { return clockNow; });
    }
    void TearDown() override { UpdateConfig::overrideWebsiteAddress({}); }

    // Runs one check and waits for its outcome, which comes by the total
    // timeout at the latest. The tests that are not about timeouts keep the
    // service's own, which a slow machine does not reach.
    std::optional<UpdateCheckResult> check() {
        // Five seconds beyond the service's own limit, so that its timeout is reported before this
        // wait gives up. It is read at each call because some tests shorten the timeouts first.
        const int waitMs = int(service->totalTimeout().count()) + 5000;
        // Stays empty when nothing is delivered in time, so callers test it before reading the
        // result.
        std::optional<UpdateCheckResult> result;
        int calls = 0;
        service->checkForUpdates([&](const UpdateCheckResult& r) {
            result = r;
            ++calls;
        });
        (void)QTest::qWaitFor([&] { return calls > 0; }, waitMs);
        // A second delivery would show up here.
        QCoreApplication::processEvents();
        // No delivery at all passes here and shows up as the empty result instead.
        EXPECT_LE(calls, 1);
        return result;
    }

    QTemporaryDir dir;
    LocalHttpServer server;
    std::unique_ptr<UserDefaults> defaults;
    // Declared after defaults, whose raw pointer it was given, so that it is destroyed first.
    std::unique_ptr<UpdateService> service;
    QDateTime clockNow = QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
};

// Gives -1, which is none of the kinds the tests expect, when there is no result or the result
// carries no error. A comparison then fails normally instead of reading through nothing.
UpdateError::Kind errorKind(const std::optional<UpdateCheckResult>& r) {
    return r && r->error() ? r->error()->kind() : UpdateError::Kind(-1);
}

}  // namespace

TEST_F(UpdateServiceTest, ComparesManifestWithRunningVersion) {
    using K = UpdateCheckResult::Kind;
    struct Case {
        QByteArray version;
        QByteArray build;
        K expected;
    };
    // Measured against 1.4.0 build 57. A suffix makes the last piece read as 0, so "1.4.1-beta"
    // counts as 1.4.0 and its build decides: 1 is older than 57, 58 is newer. Version "2" wins
    // even with build 0, because the version is compared first.
    const Case cases[] = {
        {"1.4.0", "57", K::upToDate},        {"1.4.0", "58", K::updateAvailable},
        {"1.3.9", "99", K::upToDate},        {"1.4.1", "1", K::updateAvailable},
        {"2", "0", K::updateAvailable},      {"1.4.0-beta", "57", K::upToDate},
        {"1.4.1-beta", "1", K::upToDate},  // reads as 1.4.0 build 1
        {"1.4.1-beta", "58", K::updateAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.version + " build " + c.build).toStdString());
        server.serve(200, manifest(c.version, c.build));
        const auto result = check();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->kind(), c.expected);
        if (c.expected == K::updateAvailable) {
            EXPECT_EQ(result->current(), SemVerVersion(1, 4, 0, 57));
            // The expected value goes through the same reader as the manifest, so "1.4.1-beta"
            // with build 58 is expected as 1.4.0 build 58.
            EXPECT_EQ(result->latest(), SemVerVersion::fromString(c.version, c.build.toLongLong()));
        }
    }
    // The request is a plain GET of the manifest path.
    ASSERT_FALSE(server.requestHeads().isEmpty());
    EXPECT_TRUE(server.requestHeads().first().startsWith("GET /assets/dmg/latest.json HTTP/1.1"));
}

TEST_F(UpdateServiceTest, RunningVersionNewerPatchIsUpToDateAgainstPrerelease) {
    service->setBundle(Bundle(QVariantMap{{"CFBundleShortVersionString", QString("1.5.1")},
                                          {"CFBundleVersion", QString("3")}}));
    // "1.5.2-beta" reads as 1.5.0, which is below the running 1.5.1. The higher build, 4 against
    // 3, does not matter because the versions already differ.
    server.serve(200, manifest("1.5.2-beta", "4"));
    const auto result = check();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind(), UpdateCheckResult::Kind::upToDate);
}

TEST_F(UpdateServiceTest, ReleaseNotesOfferedOnlyForHttpAddresses) {
    struct Case {
        QByteArray extra;
        std::optional<QUrl> expected;
    };
    // An address that is not a full http or https one costs only the notes: the update itself is
    // still offered. The javascript row needs the R"x( delimiter because its text contains a
    // parenthesis followed by a quote, which would end a plain raw string.
    const Case cases[] = {
        {R"(, "notesUrl": "https://brevant.example/notes/1.5")", QUrl("https://brevant.example/notes/1.5")},
        {R"(, "notesUrl": "http://brevant.example/n")", QUrl("http://brevant.example/n")},
        {R"(, "notesUrl": null)", std::nullopt},
        {"", std::nullopt},
        {R"(, "notesUrl": "")", std::nullopt},
        {R"(, "notesUrl": "not a url at all")", std::nullopt},
        {R"(, "notesUrl": "file:///etc/passwd")", std::nullopt},
        {R"x(, "notesUrl": "javascript:alert(1)")x", std::nullopt},
        {R"(, "notesUrl": "smb://host/share")", std::nullopt},
        {R"(, "notesUrl": "/relative/notes")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.toStdString());
        server.serve(200, manifest("1.5.0", "60", c.extra));
        const auto result = check();
        ASSERT_TRUE(result);
        ASSERT_EQ(result->kind(), UpdateCheckResult::Kind::updateAvailable);
        EXPECT_EQ(result->notesUrl(), c.expected);
    }
}

TEST_F(UpdateServiceTest, BadRepliesFailAndStillRecordTheCheck) {
    // Ten messages serve thirteen cases, because three pairs fail alike: the two bad statuses, the
    // two bad builds, and the two manifests without a key spelled exactly "latest".
    MessageCapture::expectInTest(QStringLiteral("Invalid response checking for updates"));
    MessageCapture::expectInTest(QStringLiteral("Error parsing update manifest: the data is empty"));
    MessageCapture::expectInTest(QStringLiteral("Error parsing update manifest: not valid JSON (illegal value at"));
    MessageCapture::expectInTest(QStringLiteral("Error parsing update manifest: the document is not a JSON object"));
    MessageCapture::expectInTest(QStringLiteral("Error parsing update manifest: key \"build\" is not an integer"));
    MessageCapture::expectInTest(QStringLiteral("Error parsing update manifest: missing key \"filename"));
    MessageCapture::expectInTest(QStringLiteral("Error parsing update manifest: missing key \"publishedAt"));
    MessageCapture::expectInTest(QStringLiteral("Error parsing update manifest: missing key \"latest"));
    MessageCapture::expectInTest(QStringLiteral("Error parsing update manifest: key \"notesUrl\" is not a string or"));
    MessageCapture::expectInTest(QStringLiteral("Could not parse latest version from manifest"));
    using E = UpdateError::Kind;
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        E expected;
    };
    // The 404 row carries a valid, newer manifest, so it shows that the status rules out the reply
    // whatever its body says. The last row is a well-formed manifest whose version cannot be read,
    // hence a different error kind from the malformed ones.
    const Case cases[] = {
        {"404", 404, manifest("9.0.0", "1"), E::invalidResponse},
        {"500", 500, "oops", E::invalidResponse},
        {"empty body", 200, "", E::invalidManifestData},
        {"not JSON", 200, "<html>hello</html>", E::invalidManifestData},
        {"top-level array", 200, "[1, 2]", E::invalidManifestData},
        {"build as string", 200, manifest("1.5.0", "\"57\""), E::invalidManifestData},
        {"build not integral", 200, manifest("1.5.0", "57.5"), E::invalidManifestData},
        {"missing filename", 200, R"({"latest": {"version": "1.5.0", "build": 1, "publishedAt": "x"}})",
         E::invalidManifestData},
        {"missing publishedAt", 200, R"({"latest": {"version": "1.5.0", "build": 1, "filename": "x"}})",
         E::invalidManifestData},
        {"missing latest", 200, R"({"newest": {}})", E::invalidManifestData},
        {"key case differs", 200, R"({"Latest": {"version": "1.5.0", "build": 1, "filename": "x", "publishedAt": "y"}})",
         E::invalidManifestData},
        {"notesUrl a number", 200, manifest("1.5.0", "60", R"(, "notesUrl": 12)"), E::invalidManifestData},
        {"version not readable", 200, manifest("v1.5.0", "60"), E::invalidVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock does not move between cases, so a stamp left by the previous case would
        // satisfy the last check of this loop even if this case recorded nothing.
        defaults->removeObject(Preferences::lastUpdateCheck.name());
        server.serve(c.status, c.body);
        const auto result = check();
        ASSERT_TRUE(result);
        ASSERT_EQ(result->kind(), UpdateCheckResult::Kind::failure);
        EXPECT_EQ(errorKind(result), c.expected);
        EXPECT_EQ(result->error()->recoverySuggestion(),
                  "Please check your internet connection and try again later.");
        // A server that answered badly still counts as checked, so the time is recorded along with
        // the failure.
        EXPECT_EQ(service->getLastCheckTimestamp(), clockNow);
    }
}

TEST_F(UpdateServiceTest, ExtraKeysAreIgnored) {
    // Unknown keys are placed both beside "latest" and inside it, and neither place may make the
    // manifest invalid.
    server.serve(200, R"({"schema": 2, "latest": {"version": "1.5.0", "build": 60, "filename": "a",
                          "publishedAt": "b", "sha256": "abc", "size": 10}})");
    const auto result = check();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind(), UpdateCheckResult::Kind::updateAvailable);
}

TEST_F(UpdateServiceTest, UnreadableRunningVersionFails) {
    MessageCapture::expectInTest(QStringLiteral("Could not determine current app version"));
    // A build of "57a" is no integer, so the bundle yields no version at all. The manifest served
    // below is valid, which leaves the running version as the cause of the failure.
    service->setBundle(Bundle(QVariantMap{{"CFBundleShortVersionString", QString("1.4.0")},
                                          {"CFBundleVersion", QString("57a")}}));
    server.serve(200, manifest("1.5.0", "60"));
    const auto result = check();
    EXPECT_EQ(errorKind(result), UpdateError::Kind::invalidVersion);
    EXPECT_EQ(result->error()->message(), "Couldn't parse version information");
}

TEST_F(UpdateServiceTest, OversizeReplyIsRefused) {
    MessageCapture::expectInTest(QStringLiteral("Error parsing update manifest: the reply is larger than"));
    service->setMaximumManifestSize(64 * 1024);
    // A valid manifest padded past the cap: refused unread.
    QByteArray body = manifest("1.5.0", "60");
    // The spaces go right after the opening brace, where JSON allows them. The body stays a valid
    // manifest, so its size is the one reason to refuse it.
    body.insert(1, QByteArray(200 * 1024, ' '));
    server.serve(200, body);
    const auto result = check();
    EXPECT_EQ(errorKind(result), UpdateError::Kind::invalidManifestData);

    // Just under the cap is still read.
    QByteArray fits = manifest("1.5.0", "60");
    // Fills the body up to exactly 65536 bytes, the same number as the cap, which shows that the
    // cap itself is still accepted.
    fits.insert(1, QByteArray(64 * 1024 - fits.size(), ' '));
    ASSERT_EQ(fits.size(), 64 * 1024);
    server.serve(200, fits);
    const auto ok = check();
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->kind(), UpdateCheckResult::Kind::updateAvailable);
}

TEST_F(UpdateServiceTest, SilentServerTimesOutAtTheIdleTimeout) {
    MessageCapture::expectInTest(QStringLiteral("Network error checking for updates: The request timed out."));
    // The limits are set far enough apart that the elapsed time tells which one ended the check.
    service->setTimeouts(400ms, 1500ms);
    server.setHandler([](QTcpSocket*, const QByteArray&) {});  // accepts, never answers
    QElapsedTimer timer;
    timer.start();
    const auto result = check();
    const qint64 elapsed = timer.elapsed();
    ASSERT_TRUE(result);
    EXPECT_EQ(errorKind(result), UpdateError::Kind::networkError);
    EXPECT_TRUE(result->error()->message().startsWith("Network error: "));
    // The lower bound leaves 50 ms of slack below the 400 ms limit, since timers may fire slightly
    // early.
    EXPECT_GE(elapsed, 350);
    EXPECT_LT(elapsed, 1400);  // the idle limit, well before the total one
    EXPECT_EQ(service->getLastCheckTimestamp(), clockNow);
}

TEST_F(UpdateServiceTest, TricklingServerIsCutAtTheTotalTimeout) {
    MessageCapture::expectInTest(QStringLiteral("Network error checking for updates: The request timed out."));
    // A byte every 50 ms keeps well inside the 700 ms idle limit, and the promised 5000 bytes
    // would take about 250 seconds. That leaves the 1200 ms total limit to end the check.
    service->setTimeouts(700ms, 1200ms);
    // Headers, then one byte of body every 50 ms: never idle, never done.
    server.setHandler([](QTcpSocket* socket, const QByteArray&) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 5000\r\n\r\n");
        // The socket owns the timer, so the trickle ends when the socket is destroyed.
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        timer->start(50);
    });
    QElapsedTimer timer;
    timer.start();
    const auto result = check();
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(errorKind(result), UpdateError::Kind::networkError);
    EXPECT_GE(elapsed, 1000);  // well past the idle limit: the total one cut it
    EXPECT_LT(elapsed, 4000);
}

TEST_F(UpdateServiceTest, RefusedConnectionIsANetworkError) {
    MessageCapture::expectInTest(QStringLiteral("Network error checking for updates: Connection refused"));
    quint16 closedPort = 0;
    {
        // Port 0 lets the system choose a free port. The probe closes at the end of this block,
        // which leaves a port number that was just free and now has no listener, so connecting to
        // it is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    UpdateConfig::overrideWebsiteAddress(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    const auto result = check();
    EXPECT_EQ(errorKind(result), UpdateError::Kind::networkError);
    EXPECT_TRUE(result->error()->message().startsWith("Network error: "));
    // A failed connection counts as a check too, unlike an address that cannot be formed, which
    // records nothing.
    EXPECT_EQ(service->getLastCheckTimestamp(), clockNow);
}

TEST_F(UpdateServiceTest, UnformableAddressFailsAtOnceAndRecordsNothing) {
    MessageCapture::expectInTest(QStringLiteral("Invalid manifest URL"));
    // The space in the host and the port that is no number keep this from being a valid URL, so no
    // request can be made.
    UpdateConfig::overrideWebsiteAddress("http://exa mple:bad");
    std::optional<UpdateCheckResult> result;
    // This failure arrives inside the call itself, so there is no event loop wait before the
    // result is read, and the returned handle is already finished.
    const UpdateCheck handle = service->checkForUpdates([&](const UpdateCheckResult& r) { result = r; });
    ASSERT_TRUE(result);  // given before checkForUpdates returned
    EXPECT_EQ(errorKind(result), UpdateError::Kind::invalidURL);
    EXPECT_EQ(result->error()->message(), "Invalid update URL");
    EXPECT_TRUE(handle.isFinished());
    EXPECT_FALSE(service->getLastCheckTimestamp().has_value());
}

TEST_F(UpdateServiceTest, CancelDropsALateResult) {
    server.setHandler([](QTcpSocket*, const QByteArray&) {});  // answer later, by hand
    // Long limits, so that no timeout can end the check while the test waits and be mistaken for
    // the effect of cancelling.
    service->setTimeouts(5000ms, 10000ms);
    int calls = 0;
    UpdateCheck handle = service->checkForUpdates([&](const UpdateCheckResult&) { ++calls; });
    // Cancelling only makes sense here once the request has reached the server. Before that there
    // would be no late answer to drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.pending.isEmpty(); }, 5000));
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    LocalHttpServer::respond(server.pending.first(), 200, manifest("9.0.0", "1"));
    // Runs the event loop long enough for the late answer to arrive. Without this wait the count
    // would be 0 whether or not the result was dropped.
    QTest::qWait(200);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(handle.isFinished());
    // A cancelled check leaves no timestamp, even though the server did answer.
    EXPECT_FALSE(service->getLastCheckTimestamp().has_value());
}

TEST_F(UpdateServiceTest, OverlappingChecksEachCompleteOnceAndLaterReplyStamps) {
    server.setHandler([](QTcpSocket*, const QByteArray&) {});
    int firstCalls = 0, secondCalls = 0;
    // The returned handles are thrown away, and both checks must still complete: dropping a handle
    // does not cancel its check.
    service->checkForUpdates([&](const UpdateCheckResult&) { ++firstCalls; });
    service->checkForUpdates([&](const UpdateCheckResult&) { ++secondCalls; });
    // Both requests must be waiting before either is answered, otherwise the checks would run one
    // after the other and not overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.pending.size() == 2; }, 5000));

    LocalHttpServer::respond(server.pending[0], 200, manifest("1.4.0", "57"));
    // Counts the sum because the requests may reach the server in either order, so the first
    // answer need not belong to the first check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstCalls + secondCalls == 1; }, 5000));
    // Moves the clock from 12:00:00 to 12:00:30 between the answers. The final stamp then shows
    // that the later reply set it, not the start of the checks or the first reply.
    clockNow = clockNow.addSecs(30);
    LocalHttpServer::respond(server.pending[1], 200, manifest("1.4.0", "57"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstCalls + secondCalls == 2; }, 5000));
    // Leaves time for a second delivery, which would push one of the counts above 1.
    QTest::qWait(50);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(service->getLastCheckTimestamp(), clockNow);
}

TEST_F(UpdateServiceTest, CheckStartedOffTheMainThreadDeliversOnTheMainThread) {
    server.serve(200, manifest("1.5.0", "60"));
    std::optional<UpdateCheckResult> result;
    QThread* deliveredOn = nullptr;
    // The worker's function returns right after starting the check, and the thread ends with it,
    // so the outcome cannot be delivered there.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        service->checkForUpdates([&](const UpdateCheckResult& r) {
            result = r;
            deliveredOn = QThread::currentThread();
        });
    }));
    worker->start();
    // The main thread is blocked until the worker is done and runs its event loop only in the wait
    // below. The callback therefore writes these locals on the same thread that reads them, and
    // they need no lock.
    worker->wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(result->kind(), UpdateCheckResult::Kind::updateAvailable);
}

TEST_F(UpdateServiceTest, DestroyingTheServiceMidCheckCallsNothing) {
    server.setHandler([](QTcpSocket*, const QByteArray&) {});
    int calls = 0;
    service->checkForUpdates([&](const UpdateCheckResult&) { ++calls; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.pending.isEmpty(); }, 5000));
    // Destroys the service while its request is still open on the server. The answer sent next
    // must find no callback to run.
    service.reset();
    LocalHttpServer::respond(server.pending.first(), 200, manifest("9.0.0", "1"));
    QTest::qWait(100);
    EXPECT_EQ(calls, 0);
}

TEST_F(UpdateServiceTest, AutomaticCheckSchedule) {
    // Stored values of the wrong type are reported and then treated as absent: a plain number as
    // the stamp, and the text "false" as the switch.
    MessageCapture::expectInTest(QStringLiteral("Preference \"brevant_last_update_check_timestamp\" holds"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"brevant_check_updates_on_startup\" holds \"false\" (a"));
    const QString switchKey = Preferences::checkUpdatesOnStartup.name();
    const QString stampKey = Preferences::lastUpdateCheck.name();
    struct Case {
        const char* name;
        QVariant switchValue;  // invalid → absent
        QVariant stamp;        // invalid → absent
        bool due;
    };
    // A check is due when the switch is not off and at least 86400 seconds have passed since the
    // stamp. An absent switch counts as on and an absent stamp as due. At 86399.999 seconds it is
    // not yet due, so the difference must not be rounded up, and a stamp in the future is not due
    // either.
    const Case cases[] = {
        {"switch absent, no stamp", {}, {}, true},
        {"switch off, no stamp", false, {}, false},
        {"switch off, old stamp", false, clockNow.addDays(-30), false},
        {"switch on, no stamp", true, {}, true},
        {"stamp not a date", true, 1700000000.0, true},
        {"exactly 86400 s", {}, clockNow.addSecs(-86400), true},
        {"86399 s", {}, clockNow.addSecs(-86399), false},
        {"86399.999 s", {}, clockNow.addMSecs(-86399999), false},
        {"a week ago", {}, clockNow.addDays(-7), true},
        {"in the future", {}, clockNow.addSecs(3600), false},
        {"switch stored as text", QString("false"), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are written in every round, with an invalid value standing for absent, so
        // nothing carries over from the case before.
        defaults->setValue(switchKey, c.switchValue);
        defaults->setValue(stampKey, c.stamp);
        EXPECT_EQ(service->shouldCheckAutomatically(), c.due);
    }
    EXPECT_TRUE(service->resetLastCheckTimestamp());
    EXPECT_FALSE(defaults->contains(stampKey));
}

TEST_F(UpdateServiceTest, TimestampIsStoredAsADate) {
    service->updateLastCheckTimestamp();
    // The type matters because a stamp stored as a plain number is not accepted when it is read
    // back.
    EXPECT_EQ(defaults->typeForKey(Preferences::lastUpdateCheck.name()), UserDefaults::Type::Date);
    EXPECT_EQ(service->getLastCheckTimestamp(), clockNow);
}

TEST_F(UpdateServiceTest, OpensTheHomePage) {
    MessageCapture::expectInTest(QStringLiteral("Failed to open update website"));
    // Removes the fixture's override, so that the product's own address is what gets opened.
    UpdateConfig::overrideWebsiteAddress({});
    QList<QUrl> opened;
    // Replaces the opener, so no browser starts and the address can be inspected. Its return value
    // decides what openUpdateWebsite() reports, as the second opener shows by returning false.
    service->setUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    EXPECT_TRUE(service->openUpdateWebsite());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl("https://brevant.example"));

    service->setUrlOpener([](const QUrl&) { return false; });
    EXPECT_FALSE(service->openUpdateWebsite());
}

TEST(UpdateError, DescriptionsAndSharedRecovery) {
    // The network error adds the given description to its text, but not the code 1. The other
    // kinds have fixed texts.
    EXPECT_EQ(UpdateError::networkError(1, "Connection refused").message(), "Network error: Connection refused");
    EXPECT_EQ(UpdateError::invalidResponse().message(), "Invalid server response");
    EXPECT_EQ(UpdateError::invalidManifestData().message(), "Couldn't read update information");
    EXPECT_EQ(UpdateError::invalidVersion().message(), "Couldn't parse version information");
    EXPECT_EQ(UpdateError::invalidURL().message(), "Invalid update URL");
}

TEST(UpdateError, IsAnAppErrorThatKeepsItsType) {
    // Takes the error through an exception pointer, as when a caught exception of unknown type is
    // turned into an application error.
    const auto shared = AppError::fromException(std::make_exception_ptr(UpdateError::networkError(1, "down")));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->domain(), "UpdateError");
    EXPECT_EQ(shared->typeName(), "UpdateError");
    // The code stands for the kind of error, not for the network code passed in when it was made.
    EXPECT_EQ(shared->code(), int(UpdateError::Kind::networkError));
    EXPECT_EQ(shared->message(), "Network error: down");
    // This cast succeeds only if the conversion kept the derived object. Copying it as a plain
    // AppError would lose networkDescription().
    const auto* update = dynamic_cast<const UpdateError*>(shared.get());
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->networkDescription(), "down");
}

TEST_F(UpdateServiceTest, OpensThroughTheSharedWorkspace) {
    UpdateConfig::overrideWebsiteAddress({});
    // No opener is set in this test, so the service uses the shared workspace. Recording makes the
    // address available for comparison, and clearing first drops what earlier tests may have left
    // there.
    Workspace::shared().setRecording(true);
    Workspace::shared().clearRecorded();
    EXPECT_TRUE(service->openUpdateWebsite());
    EXPECT_EQ(Workspace::shared().recordedUrls(), QList<QUrl>{QUrl("https://brevant.example")});
    Workspace::shared().clearRecorded();
}

// The manifest address is a preference: absent or empty, the product's
// site; set, the feed it names, when that is a web address.
TEST_F(UpdateServiceTest, TheManifestAddressPreferenceNamesTheFeed) {
    MessageCapture::expectInTest(QStringLiteral("Invalid manifest URL"));
    // A second server beside the fixture's. They serve different versions, 1.5.0 here and the
    // running 1.4.0 there, so the outcome alone tells which one was asked.
    LocalHttpServer feed;
    ASSERT_TRUE(feed.port() != 0);
    feed.serve(200, manifest("1.5.0", "1"));
    server.serve(200, manifest("1.4.0", "57"));
    const QString key = Preferences::updateManifestAddress.name();
    using K = UpdateCheckResult::Kind;
    struct Case {
        const char* name;
        std::optional<QString> stored;
        K expected;
        QByteArray requestLine;  // what the server that answered was asked; empty: neither
    };
    const QString feedAddress = feed.baseAddress() + QStringLiteral("/channel/stable.json");
    // The request lines end in a space, so the path has to match to its end. Blanks around a
    // stored address are trimmed, while a file, another scheme or a relative address fails rather
    // than falling back to the product's site.
    const Case cases[] = {
        {"absent", std::nullopt, K::upToDate, "GET /assets/dmg/latest.json "},
        {"empty", QString(), K::upToDate, "GET /assets/dmg/latest.json "},
        {"a feed", feedAddress, K::updateAvailable, "GET /channel/stable.json "},
        {"a feed, padded", QStringLiteral("  ") + feedAddress + QStringLiteral("\n"), K::updateAvailable,
         "GET /channel/stable.json "},
        {"a file", QStringLiteral("file:///etc/passwd"), K::failure, {}},
        {"another scheme", QStringLiteral("ftp://127.0.0.1/latest.json"), K::failure, {}},
        {"relative", QStringLiteral("latest.json"), K::failure, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An absent key and a stored empty text are set up differently on purpose, as both must
        // lead to the default address.
        if (c.stored) defaults->setString(key, *c.stored);
        else defaults->removeObject(key);
        // Taken before the check, so that a refused address can be shown to have sent no request
        // to either server.
        const qsizetype before = server.requestHeads().size() + feed.requestHeads().size();
        const auto result = check();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->kind(), c.expected);
        if (c.expected == K::failure) {
            EXPECT_EQ(errorKind(result), UpdateError::Kind::invalidURL);
            EXPECT_EQ(server.requestHeads().size() + feed.requestHeads().size(), before);
        } else {
            // An available update can only have come from the feed, so the expected outcome also
            // picks the server whose last request is compared.
            const LocalHttpServer& asked = c.expected == K::updateAvailable ? feed : server;
            ASSERT_FALSE(asked.requestHeads().isEmpty());
            EXPECT_TRUE(asked.requestHeads().last().startsWith(c.requestLine)) << asked.requestHeads().last().toStdString();
        }
    }
}

// The transport is a module loaded at the first check. Without a usable one
// a check fails as a network error that says why, asks no server and is
// not counted as a check; once the module is there again, checks work.
TEST_F(UpdateServiceTest, WithoutAUsableNetworkModuleACheckFailsAndSaysWhy) {
    MessageCapture::expectInTest(QStringLiteral("Cannot check for updates: brevant-network.so was not found in"));
    MessageCapture::expectInTest(QStringLiteral("Cannot check for updates: Cannot load library"));
    MessageCapture::expectInTest(QStringLiteral("is not a network module of this version of Brevant"));
    // The search paths are shared by the whole process. The Restore object puts them back when the
    // test is left, also when a failed assertion returns early, so later tests find the real
    // module again.
    const QStringList usual = NetworkModule::searchPaths();
    struct Restore {
        QStringList paths;
        ~Restore() { NetworkModule::setSearchPaths(paths); }
    } restore{usual};
    // The last step uses this single path as the working module, so it has to exist before the
    // paths are replaced.
    ASSERT_EQ(usual.size(), 1);
    ASSERT_TRUE(QFileInfo::exists(usual.first()));

    // Carries the module's real file name, so the file is turned down for its content and not for
    // its name.
    const QString notALibrary = dir.filePath(QLatin1String(NetworkModule::fileName));
    QFile junk(notALibrary);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a shared library");
    junk.close();
    // A shared library that is no network module.
    const QString otherLibrary = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    ASSERT_TRUE(QFileInfo::exists(otherLibrary));
    const struct Case {
        const char* what;
        QStringList paths;
        QString says;
    } cases[] = {
        {"missing", {dir.filePath(QStringLiteral("none.so"))}, QStringLiteral("was not found in")},
        {"not a library", {notALibrary}, QStringLiteral("Cannot load library")},
        {"another library", {otherLibrary}, QStringLiteral("is not a network module of this version")},
    };
    server.serve(200, manifest("1.5.0", "60"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkModule::setSearchPaths(c.paths);
        const auto result = check();
        ASSERT_TRUE(result);
        EXPECT_EQ(errorKind(result), UpdateError::Kind::networkError);
        EXPECT_TRUE(result->error()->message().startsWith("Network error: ")) << result->error()->message().toStdString();
        EXPECT_TRUE(result->error()->networkDescription().contains(c.says))
            << result->error()->networkDescription().toStdString();
        EXPECT_TRUE(server.requestHeads().isEmpty());
        EXPECT_FALSE(service->getLastCheckTimestamp().has_value());
    }

    // A check cancelled before its failure comes hears nothing of it.
    int calls = 0;
    UpdateCheck cancelled = service->checkForUpdates([&](const UpdateCheckResult&) { ++calls; });
    EXPECT_EQ(calls, 0);  // never before checkForUpdates returns
    cancelled.cancel();
    QTest::qWait(50);
    EXPECT_EQ(calls, 0);

    NetworkModule::setSearchPaths({dir.filePath(QStringLiteral("none.so")), usual.first()});
    const auto result = check();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind(), UpdateCheckResult::Kind::updateAvailable);
}
