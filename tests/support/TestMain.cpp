#include "support/TestMain.h"

#include "support/MessageCapture.h"
#include "support/TestEnvironment.h"

#include "core/updates/NetworkModule.h"
#include "platform/Pasteboard.h"
#include "platform/StringTables.h"
#include "platform/Workspace.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TestEnvironment> globalEnvironment;

// CI names the zone its tests must run in (BREVANT_EXPECT_TZ): a zone this
// machine lacks, or a TZ lost on the way, would leave them in UTC without a
// word, where a mix-up of local time and UTC cannot fail.
bool zoneTookEffect() {
    const QByteArray expected = qgetenv("BREVANT_EXPECT_TZ");
    if (expected.isEmpty()) return true;
    const QByteArray zone = qgetenv("TZ");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int qtOffset = QDateTime::currentDateTime().offsetFromUtc();
    if (zone == expected && QTimeZone::isTimeZoneIdAvailable(zone) && qtOffset == local.tm_gmtoff) return true;
    std::fprintf(stderr, "the zone did not take effect: TZ=%s, expected %s; Qt's offset %d s, the C library's %ld s\n",
                 zone.constData(), expected.constData(), qtOffset, long(local.tm_gmtoff));
    return false;
}

std::optional<QByteArray> currentZone() {
    if (!qEnvironmentVariableIsSet("TZ")) return std::nullopt;
    return qgetenv("TZ");
}

// A test that moves the process to another zone must move it back: the tests
// after it in the binary would run in that zone, not in the one CI chose,
// where a mix-up of local time and UTC can pass unseen. GoogleTest lets no
// listener fail a test that has ended, so the binary's run fails instead,
// naming the test; the zone is put back for the tests after it.
class ZoneKeeper : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_zone = currentZone(); }

    void OnTestEnd(const ::testing::TestInfo& test) override {
        const std::optional<QByteArray> zone = currentZone();
        if (zone == m_zone) return;
        std::fprintf(stderr, "%s.%s left the zone changed: TZ=%s, it was %s when the test started\n",
                     test.test_suite_name(), test.name(), zone ? zone->constData() : "(unset)",
                     m_zone ? m_zone->constData() : "(unset)");
        m_leavers.push_back(std::string(test.test_suite_name()) + "." + test.name());
        if (m_zone)
            qputenv("TZ", *m_zone);
        else
            qunsetenv("TZ");
        tzset();
    }

    const std::vector<std::string>& leavers() const { return m_leavers; }

private:
    std::optional<QByteArray> m_zone;
    std::vector<std::string> m_leavers;
};

// Every text the interface shows comes from the string tables; one whose key
// the tables lack is shown as its key and logged. A test that made the
// interface show such a text fails the binary's run, naming the test and
// the keys, whatever screen it drove.
class MissingTextKeeper : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_before = StringTables::shared().missingKeys(); }

    void OnTestEnd(const ::testing::TestInfo& test) override {
        QStringList found;
        for (const QString& key : StringTables::shared().missingKeys())
            if (!m_before.contains(key)) found.append(key);
        if (found.isEmpty()) return;
        std::fprintf(stderr, "%s.%s showed texts the string tables have no key for:\n  %s\n",
                     test.test_suite_name(), test.name(), qPrintable(found.join(QStringLiteral("\n  "))));
        m_showers.push_back(std::string(test.test_suite_name()) + "." + test.name());
    }

    const std::vector<std::string>& showers() const { return m_showers; }

private:
    QStringList m_before;
    std::vector<std::string> m_showers;
};

// QtTest's checks (QVERIFY, QCOMPARE, QTRY_*) report to a log a GoogleTest
// binary never opens: a failing one returns from the test silently and the
// test passes. scripts/check-test-macros keeps them out of the sources; this
// fails the test in which one failed anyway. QtTest keeps its "failed" state
// for the rest of the process and offers no way to clear it, so the first
// such test is named and fails, and any after it in the same binary go
// unnamed (the binary fails already).
class QtTestCheckWatcher : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_failedBefore = QTest::currentTestFailed(); }

    // Listeners hear a test's end in reverse order, so this one, appended
    // after GoogleTest's printer, adds its failure before the test's verdict
    // is printed and written.
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (m_failedBefore || !QTest::currentTestFailed()) return;
        ADD_FAILURE() << "a QtTest check (QVERIFY, QCOMPARE, QTRY_...) failed in this test; QtTest's checks "
                         "cannot stop a GoogleTest test: use EXPECT_/ASSERT_ and ASSERT_TRUE(QTest::qWaitFor(...))";
        m_failedBefore = true;
    }

private:
    bool m_failedBefore = false;
};

// The messages a test named for its whole run (MessageCapture::expectInTest)
// are named for that test only.
class TestNamesEnder : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override { MessageCapture::endTest(); }
};

// A warning or critical message that no capture takes (see
// failsUnlessNamed) is a fault of the code under test as much as a failed
// check: a negative size, a layout on a widget that has one, an object used
// from the wrong thread, a save or a query of the program's that failed. It
// fails the test it comes in (or the run, when it comes between tests or
// after them, while the application and the shared folders are torn down).
// A test that provokes one on purpose names it (MessageCapture).
QtMessageHandler handlerBeforeTests = nullptr;
std::atomic<bool> testsEnded{false};
std::atomic<int> faultsAfterTests{0};

void failOnFaultMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (handlerBeforeTests) handlerBeforeTests(type, context, message);
    const CapturedMessage captured{type, QString::fromUtf8(context.category ? context.category : ""), message};
    if (!failsUnlessNamed(captured) || MessageCapture::namedInTest(captured)) return;
    const std::string where =
        context.file ? " [" + std::string(context.file) + ":" + std::to_string(context.line) + "]" : std::string();
    if (testsEnded.load()) {
        std::fprintf(stderr, "after the tests: %s%s\n", qPrintable(describeMessage(captured)), where.c_str());
        ++faultsAfterTests;
        return;
    }
    ADD_FAILURE() << "a message no test named: " << describeMessage(captured).toStdString() << where;
}

// A message that comes while the process exits, after main has returned
// (a static's destructor), fails the run as well.
void failExitOnLateFaults() {
    if (faultsAfterTests.load() > 0) std::_Exit(1);
}

}  // namespace

TestEnvironment& TestEnvironment::global() { return *globalEnvironment; }

int runTestMain(int argc, char** argv, const char* platform, TestApplicationFactory makeApplication) {
    // Every temporary folder of the run, and of the test processes it starts,
    // goes in one of the run's own, removed at its end: a child killed on
    // purpose or ended by a death test never removes its folders, and each
    // run would leave more of them in the machine's temporary folder.
    const QByteArray runFolderVariable = QByteArrayLiteral("BREVANT_TEST_RUN_FOLDER");
    std::optional<QTemporaryDir> runFolder;
    if (!qEnvironmentVariableIsSet(runFolderVariable.constData())) {
        runFolder.emplace(QDir::tempPath() + QStringLiteral("/brevant-tests-XXXXXX"));
        if (runFolder->isValid()) {
            qputenv("TMPDIR", QFile::encodeName(runFolder->path()));
            qputenv(runFolderVariable.constData(), QFile::encodeName(runFolder->path()));
        }
    }
    // Tests must never see the user's own folders.
    qputenv("QT_QPA_PLATFORM", platform);
    QTemporaryDir xdg;
    qputenv("XDG_DATA_HOME", (xdg.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (xdg.path() + "/cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", (xdg.path() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (xdg.path() + "/runtime").toUtf8());
    // Nor the machine's desktop settings (kdeglobals, the desktop's name).
    qputenv("XDG_CONFIG_DIRS", (xdg.path() + "/etc").toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    // The tests expect the C locale's texts ("Mar 22, 2025", "100,000")
    // whatever the machine's; a test of another locale sets that one itself.
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");

    if (!zoneTookEffect()) return 1;

    std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brevant"));
    globalEnvironment = std::make_unique<TestEnvironment>();
    // Never open the user's browser or touch the user's clipboard.
    Workspace::shared().setRecording(true);
    Pasteboard::shared().useTestStore(true);
    // The update check's transport is the module the build put beside the program.
    NetworkModule::setSearchPaths(
        {QStringLiteral(BREVANT_BINARY_DIR "/src/") + QLatin1String(NetworkModule::fileName)});

    ::testing::InitGoogleTest(&argc, argv);
    auto* zoneKeeper = new ZoneKeeper;  // the listener list owns it
    ::testing::UnitTest::GetInstance()->listeners().Append(zoneKeeper);
    auto* textKeeper = new MissingTextKeeper;
    ::testing::UnitTest::GetInstance()->listeners().Append(textKeeper);
    ::testing::UnitTest::GetInstance()->listeners().Append(new QtTestCheckWatcher);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestNamesEnder);
    handlerBeforeTests = qInstallMessageHandler(&failOnFaultMessage);
    std::atexit(&failExitOnLateFaults);
    const int result = RUN_ALL_TESTS();
    // The handler stays: what the shared folders and the application say
    // while they go is checked as well.
    testsEnded = true;
    globalEnvironment.reset();
    app.reset();
    if (faultsAfterTests.load() > 0) {
        std::fprintf(stderr, "%d message(s) came after the tests (listed above)\n", faultsAfterTests.load());
        return 1;
    }
    if (!zoneKeeper->leavers().empty()) {
        std::fprintf(stderr, "%zu test(s) changed the zone and did not restore it (listed above)\n",
                     zoneKeeper->leavers().size());
        return 1;
    }
    if (!textKeeper->showers().empty()) {
        std::fprintf(stderr, "%zu test(s) showed texts without a key in the string tables (listed above)\n",
                     textKeeper->showers().size());
        return 1;
    }
    if (result == 0 && !GTEST_FLAG_GET(list_tests) && ::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "no test ran (none selected, or every one disabled)\n");
        return 1;
    }
    return result;
}
