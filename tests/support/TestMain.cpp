#include "support/TestMain.h"

#include "support/TestEnvironment.h"

#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

#include <QByteArray>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>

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

}  // namespace

TestEnvironment& TestEnvironment::global() { return *globalEnvironment; }

int runTestMain(int argc, char** argv, const char* platform, TestApplicationFactory makeApplication) {
    // Tests must never see the user's own folders.
    qputenv("QT_QPA_PLATFORM", platform);
    QTemporaryDir xdg;
    qputenv("XDG_DATA_HOME", (xdg.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (xdg.path() + "/cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", (xdg.path() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (xdg.path() + "/runtime").toUtf8());
    // The tests expect the C locale's texts ("Mar 22, 2025", "100,000")
    // whatever the machine's; a test of another locale sets that one itself.
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");

    if (!zoneTookEffect()) return 1;

    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brevant"));
    globalEnvironment = std::make_unique<TestEnvironment>();
    // Never open the user's browser or touch the user's clipboard.
    Workspace::shared().setRecording(true);
    Pasteboard::shared().useTestStore(true);

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    globalEnvironment.reset();
    if (result == 0 && !GTEST_FLAG_GET(list_tests) && ::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "no test ran (none selected, or every one disabled)\n");
        return 1;
    }
    return result;
}
