/*
 * Runs the permission handler against two sets of layers: the vdir reminders folder with a script
 * runner process, and in-memory fakes whose answers the test controls. Results arrive through
 * callbacks, so a test stores them in an optional, lets queued work run, and then compares; an
 * empty optional means no answer has come yet. The handler's layers, the runner preference and the
 * recorded workspace URLs are reached through static calls, so they are shared state that the
 * fixtures and tests set before using the handler.
 */
#include "core/services/Preferences.h"
#include "onboarding/OnboardingTestSupport.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "core/sources/reminders/ReminderStore.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "support/MessageCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {
// Takes a plain int so the table below can also pass values the store does not name.
PermissionStatus statusNow(int storeStatus) { return permissionStatusForReminderAccess(storeStatus); }

// The real layers: the vdir store under the test's data folder and the script runner.
class RealLayersTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // OnboardingTest puts fakes into the same static slots, so clearing them here keeps these
        // tests independent of which fixture ran before.
        OnboardingPermissionHandler::setRemindersAccess(nullptr);
        OnboardingPermissionHandler::setAutomationAccess(nullptr);
    }
    void TearDown() override {
        // The variable belongs to the whole process, while its folder is deleted with runnerDir,
        // so it must not outlive the test.
        qunsetenv("FAKE_RUNNER_DIR");
        ShellTest::TearDown();
    }
    // Points the runner preference at the fake runner, answering as the files say.
    void useFakeRunner(const QString& stdoutText, int exitCode, const QString& stderrText = {}) {
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // carries on.
        ASSERT_TRUE(runnerDir.isValid());
        qputenv("FAKE_RUNNER_DIR", runnerDir.path().toUtf8());
        auto write = [this](const QString& name, const QString& text) {
            QFile file(runnerDir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
        };
        // Opening with WriteOnly truncates, so a second call in one test fully replaces the
        // earlier answer, including a stderr text that is now empty. The count file is not reset
        // here.
        write(QStringLiteral("stdout"), stdoutText);
        write(QStringLiteral("stderr"), stderrText);
        write(QStringLiteral("exit"), QString::number(exitCode));
        UserDefaults::standard().setString(Preferences::omniFocusScriptRunnerPath.name(),
                                           fixturePath(QStringLiteral("omnifocus/fake-runner.sh")));
    }
    // A missing count file reads as 0, the same as no run at all.
    int runnerCalls() const {
        QFile file(runnerDir.filePath(QStringLiteral("count")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }
    // Waits (on the real event loop) for a status delivered later.
    std::optional<PermissionStatus> checkStatus() {
        std::optional<PermissionStatus> answer;
        OnboardingPermissionHandler::checkOmniFocusPermissionStatus([&](PermissionStatus s) { answer = s; });
        // At most 200 rounds of 20 ms, about four seconds of real time, which a separate runner
        // process needs to finish. The loop stops at the first answer; if none comes the result is
        // empty and equals no status, so the caller's comparison fails.
        for (int i = 0; i < 200 && !answer; ++i) {
            settle();
            QTest::qWait(20);
        }
        return answer;
    }
    QTemporaryDir runnerDir;
};
}  // namespace

TEST(PermissionStatusText, LogTextsAndReminderStoreMapping) {
    EXPECT_EQ(permissionStatusLogText(PermissionStatus::notDetermined), "Permission not yet requested");
    EXPECT_EQ(permissionStatusLogText(PermissionStatus::authorized), "Permission granted");
    EXPECT_EQ(permissionStatusLogText(PermissionStatus::denied), "Permission denied");
    EXPECT_EQ(permissionStatusLogText(PermissionStatus::restricted), "Permission restricted");
    EXPECT_EQ(permissionStatusLogText(PermissionStatus::notAvailable), "Not available on this device");

    // Write-only access counts as denied, not as a partial grant, and values outside the store's
    // own, here 99 and -1, fall back to notDetermined.
    const std::pair<int, PermissionStatus> rows[] = {
        {ReminderStore::notDetermined, PermissionStatus::notDetermined},
        {ReminderStore::restricted, PermissionStatus::restricted},
        {ReminderStore::denied, PermissionStatus::denied},
        {ReminderStore::fullAccess, PermissionStatus::authorized},
        {ReminderStore::writeOnly, PermissionStatus::denied},
        {99, PermissionStatus::notDetermined},
        {-1, PermissionStatus::notDetermined},
    };
    for (const auto& [store, expected] : rows) EXPECT_EQ(statusNow(store), expected) << store;
}

// The steps build on each other: with no folder the status is notDetermined, the request creates
// the folder with one list, and taking away the read right then turns the status to denied.
TEST_F(RealLayersTest, RemindersStoreStatesAndTheRequestThatCreatesTheStore) {
    // Root reads any folder, so the refused folder below would prove nothing:
    // as root the whole test runs again in a child as the unprivileged user
    // nobody, and must pass there without skipping.
    if (::geteuid() == 0) {
        // Must match this test's suite and name exactly. After a rename the filter would select
        // nothing, and the check for one passed test below would fail.
        const QString self = QStringLiteral("RealLayersTest.RemindersStoreStatesAndTheRequestThatCreatesTheStore");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("GTEST_OUTPUT"));  // the parent's results folder is not nobody's to write
        env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setWorkingDirectory(QStringLiteral("/tmp"));
        // The build folder may sit where nobody cannot enter (under /root, say):
        // the child runs from a copy of this binary in a folder open to all.
        QTemporaryDir copyDir(QStringLiteral("/tmp/brevant-nobody-XXXXXX"));
        ASSERT_TRUE(copyDir.isValid());
        const QString copy = copyDir.filePath(QStringLiteral("test_onboarding"));
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        // A temporary folder is created for its owner alone, so the folder and the binary both
        // need opening. The execute bit lets others enter the folder and run the copy.
        const auto openToAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                               QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                               QFileDevice::ExeOther;
        ASSERT_TRUE(QFile::setPermissions(copyDir.path(), openToAll));
        ASSERT_TRUE(QFile::setPermissions(copy, openToAll));
        // Switches to user and group 65534 and drops root's extra groups before running the copy.
        // In the child geteuid() is no longer 0, so it skips this branch and does not start
        // another child. The bare "--" ends setpriv's own options.
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QStringLiteral("--"), copy,
                     QStringLiteral("--gtest_filter=") + self});
        // False both when setpriv cannot be started and when the child runs longer than two
        // minutes.
        ASSERT_TRUE(child.waitForFinished(120000)) << "setpriv: " << child.errorString().toStdString();
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // An exit code of 0 is not enough: a skipped test gives it too, so the output must name
        // one passed test and no skipped one.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test")) && !output.contains(QStringLiteral("SKIPPED")))
            << output.toStdString();
        return;
    }
    const QString root = VdirReminderStore::defaultRootPath();
    // The first status below depends on the folder being absent, so a leftover store stops the
    // test here.
    ASSERT_FALSE(QFileInfo::exists(root));
    std::optional<PermissionStatus> status;
    // Read on a worker; the answer comes on the main thread, at once if the
    // read was done before the answer was asked for.
    QThread* answeredOn = nullptr;
    OnboardingPermissionHandler::readRemindersPermissionStatus([&](PermissionStatus s) {
        status = s;
        answeredOn = QThread::currentThread();
    });
    runAll();
    EXPECT_EQ(status, PermissionStatus::notDetermined);
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());

    std::optional<bool> granted;
    OnboardingPermissionHandler::requestRemindersPermission([&](bool g) { granted = g; });
    runAll();
    // Compares the optional itself, so a missing answer fails just as a refusal does.
    ASSERT_EQ(granted, true);
    EXPECT_TRUE(QFileInfo(root).isDir());
    const QList<ReminderList> lists = VdirReminderStore().calendars();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.first().title, "Reminders");

    // A folder the user cannot read is refused, and asking again does not change it.
    QFile::setPermissions(root, QFileDevice::WriteOwner);
    ASSERT_FALSE(QFileInfo(root).isReadable()) << "running with rights that read any folder";
    OnboardingPermissionHandler::readRemindersPermissionStatus([&](PermissionStatus s) { status = s; });
    runAll();
    EXPECT_EQ(status, PermissionStatus::denied);
    // The variable still holds true from the first request, so reading false afterwards proves
    // that a new answer arrived.
    OnboardingPermissionHandler::requestRemindersPermission([&](bool g) { granted = g; });
    runAll();
    EXPECT_EQ(granted, false);
    // Gives the owner full rights again, so the folder can be listed and removed.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(RealLayersTest, NoRunnerMeansNotInstalledAnsweredAtOnceWithoutARun) {
    MessageCapture::expectInTest(QStringLiteral("OmniFocus not installed"));
    // Nothing has been written to runnerDir, so this path names no file.
    UserDefaults::standard().setString(Preferences::omniFocusScriptRunnerPath.name(),
                                       runnerDir.filePath(QStringLiteral("missing-runner")));
    std::optional<PermissionStatus> status;
    OnboardingPermissionHandler::checkOmniFocusPermissionStatus([&](PermissionStatus s) { status = s; });
    EXPECT_EQ(status, PermissionStatus::notAvailable) << "delivered before the call returned";

    std::optional<bool> granted;
    OnboardingPermissionHandler::requestOmniFocusPermission([&](bool g) { granted = g; });
    // Tests whether the optional is empty, not whether the answer is false. The comparison after
    // runAll() checks the answer itself.
    EXPECT_FALSE(granted) << "answered on a later turn";
    runAll();
    EXPECT_EQ(granted, false);

    // The automation place is the runner's folder; without a runner there is only the message.
    Workspace::shared().clearRecorded();
    EXPECT_FALSE(OnboardingPermissionHandler::openAutomationSettings());
    EXPECT_TRUE(Workspace::shared().recordedUrls().isEmpty());
    EXPECT_TRUE(OnboardingPermissionHandler::noRunnerMessage().contains("missing-runner"));
}

TEST_F(RealLayersTest, FakeRunnerAnswersGrantOrNotDeterminedNeverDenied) {
    MessageCapture::expectInTest(QStringLiteral("Permission error code"));
    useFakeRunner(QStringLiteral("PermissionCheckOK"), 0);
    EXPECT_EQ(checkStatus(), PermissionStatus::authorized);
    EXPECT_EQ(runnerCalls(), 1);

    // Exit code 1 with a refusal on stderr still reads as notDetermined for a check, while the
    // request below turns the same answer into a plain false.
    useFakeRunner({}, 1, QStringLiteral("execution error: Not authorized to send Apple events to OmniFocus. (-1743)"));
    EXPECT_EQ(checkStatus(), PermissionStatus::notDetermined);

    std::optional<bool> granted;
    OnboardingPermissionHandler::requestOmniFocusPermission([&](bool g) { granted = g; });
    for (int i = 0; i < 200 && !granted; ++i) {
        settle();
        QTest::qWait(20);
    }
    EXPECT_EQ(granted, false);

    Workspace::shared().clearRecorded();
    EXPECT_TRUE(OnboardingPermissionHandler::openAutomationSettings());
    ASSERT_EQ(Workspace::shared().recordedUrls().size(), 1);
    // absolutePath() gives the folder that holds the script, without the script's name.
    EXPECT_EQ(Workspace::shared().recordedUrls().first(),
              QUrl::fromLocalFile(QFileInfo(fixturePath(QStringLiteral("omnifocus/fake-runner.sh"))).absolutePath()));
}

TEST_F(OnboardingTest, AProbeWithoutAnAnswerGivesUpAfterFiveSeconds) {
    MessageCapture::expectInTest(QStringLiteral("OmniFocus permission check gave up after"));
    std::optional<PermissionStatus> status;
    std::optional<bool> granted;
    OnboardingPermissionHandler::checkOmniFocusPermissionStatus([&](PermissionStatus s) { status = s; });
    OnboardingPermissionHandler::requestOmniFocusPermission([&](bool g) { granted = g; });
    EXPECT_EQ(automation->pending.size(), 2u) << "both probes run at once, off the caller";
    // One millisecond short of the limit: 4999 leaves both callbacks unanswered, and the single
    // step to 5000 below answers both. No settle() follows that step, so the answers must arrive
    // while the clock advances.
    m_clock->advance(4999);
    settle();
    EXPECT_FALSE(status);
    EXPECT_FALSE(granted);
    m_clock->advance(1);
    EXPECT_EQ(status, PermissionStatus::notDetermined);
    EXPECT_EQ(granted, false);
    // A late answer changes nothing.
    automation->answer(true);
    // The fake still holds both promises after the timeout and answers the oldest first, so the
    // two calls finish the check's probe and then the request's. Both say true, so a late answer
    // getting through would show as authorized or granted.
    automation->answer(true);
    settle();
    EXPECT_EQ(status, PermissionStatus::notDetermined);
    EXPECT_EQ(granted, false);
}

TEST_F(OnboardingTest, ReminderRequestFailureIsFalseWithALogLine) {
    MessageCapture capture;
    // The fake's grant stays true, so the false below can only come from the failed future, whose
    // message must appear in the log line.
    reminders->fail = true;
    std::optional<bool> granted;
    OnboardingPermissionHandler::requestRemindersPermission([&](bool g) { granted = g; });
    settle();
    EXPECT_EQ(granted, false);
    EXPECT_TRUE(capture.contains("Error requesting Reminders permission: folder not writable"));
}

TEST_F(OnboardingTest, SettingsPlacesAreTheStoreFolderAndTheProductPage) {
    QTemporaryDir dir;
    // Neither not-yet nor the folder under it exists, so the place to open is found two levels up,
    // at dir itself.
    reminders->folder = dir.filePath(QStringLiteral("not-yet/Reminders"));
    EXPECT_TRUE(OnboardingPermissionHandler::openRemindersSettings());
    OnboardingPermissionHandler::openOmniFocusAppStore();
    const QList<QUrl> urls = Workspace::shared().recordedUrls();
    // Stops here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(dir.path())) << "the nearest folder that exists";
    EXPECT_EQ(urls[1].scheme(), "https");
}
