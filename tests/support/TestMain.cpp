#include "support/TestMain.h"

#include "support/TestEnvironment.h"

#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {
std::unique_ptr<TestEnvironment> globalEnvironment;
}

TestEnvironment& TestEnvironment::global() { return *globalEnvironment; }

int runTestMain(int argc, char** argv, const char* platform) {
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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevant"));
    globalEnvironment = std::make_unique<TestEnvironment>();
    // Never open the user's browser or touch the user's clipboard.
    Workspace::shared().setRecording(true);
    Pasteboard::shared().useTestStore(true);

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    globalEnvironment.reset();
    return result;
}
