#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

// The real executable with OmniFocus switched on and a script runner whose
// scripts hang and ignore the termination request: quitting ends them (SIGTERM,
// then SIGKILL) and the application still quits.
TEST(AppQuit, QuittingWhileScriptsHangEndsThemAndTheApplication) {
    const QString binary = qEnvironmentVariable("BREVANT_BINARY", QStringLiteral(BREVANT_BINARY_DIR "/src/brevant"));
    TestEnvironment env;
    QTemporaryDir runnerDir;
    {
        UserDefaults prefs(env.configHome() + QStringLiteral("/Brevant/Brevant.json"));
        prefs.setBool(QStringLiteral("isOmniFocusEnabled"), true);
        prefs.setString(QStringLiteral("omniFocusScriptRunnerPath"), fixturePath(QStringLiteral("omnifocus/fake-runner.sh")));
    }
    // The permission probe (the first run) answers yes; every later script hangs.
    const auto control = [&](const QString& name, const QByteArray& bytes) {
        QFile file(runnerDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    control(QStringLiteral("mode.1"), "answer");
    control(QStringLiteral("stdout.1"), "PermissionCheckOK\n");
    control(QStringLiteral("mode"), "ignore-term");

    QProcess process;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    pe.insert("XDG_DATA_HOME", env.dataHome());
    pe.insert("XDG_CACHE_HOME", env.cacheHome());
    pe.insert("XDG_CONFIG_HOME", env.configHome());
    // The records this test waits for are info records, which the app prints
    // only when asked to.
    pe.insert("BREVANT_LOG_STDERR", "1");
    pe.insert("FAKE_RUNNER_DIR", runnerDir.path());
    process.setProcessEnvironment(pe);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Long enough for the load to reach its scripts on a busy machine.
    const int quitAfterMs = 5000;
    QElapsedTimer sinceStart;
    sinceStart.start();
    process.start(binary, {QStringLiteral("--quit-after"), QString::number(quitAfterMs)});
    ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    ASSERT_TRUE(process.waitForFinished(60000)) << "the application did not quit";
    const qint64 quitMs = sinceStart.elapsed() - quitAfterMs;
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();

    // Scripts were hanging at the quit, and none of them outlived the application.
    const QStringList hanging = QDir(runnerDir.path()).entryList({QStringLiteral("pid.*")});
    ASSERT_FALSE(hanging.isEmpty()) << "no script was running when the application quit";
    for (const QString& name : hanging) {
        QFile file(runnerDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_NE(::kill(pid_t(file.readAll().trimmed().toLongLong()), 0), 0) << name.toStdString() << " still runs";
    }
    EXPECT_TRUE(output.contains(QStringLiteral("Ending the running scripts: the application is quitting")));
    EXPECT_TRUE(output.contains(QStringLiteral("ignored the termination request; killing it")));
    std::cout << "[ measured ] the application ended about " << quitMs << " ms after its quit began, with "
              << hanging.size() << " hanging script(s)\n";
}
