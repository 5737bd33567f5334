#include "support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// Starts the real executable on the offscreen platform and lets it quit by itself.
TEST(AppSmoke, StartsShowsWindowAndQuitsCleanly) {
    const QString binary = qEnvironmentVariable("BREVANT_BINARY", QStringLiteral(BREVANT_BINARY_DIR "/src/brevant"));
    TestEnvironment env;
    QProcess process;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    pe.insert("XDG_DATA_HOME", env.dataHome());
    pe.insert("XDG_CACHE_HOME", env.cacheHome());
    pe.insert("XDG_CONFIG_HOME", env.configHome());
    process.setProcessEnvironment(pe);
    process.start(binary, {QStringLiteral("--quit-after"), QStringLiteral("300")});
    ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}
