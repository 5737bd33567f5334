#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>

namespace {

struct AppRun {
    bool finished = false;
    int exitCode = -1;
    qint64 afterQuitMs = 0;  // from the requested quit to the end of the process
    QString errors;
};

// Preferences of a new user, except that the automatic update check is off:
// a test never reaches the real update host.
void writeOfflinePreferences(const TestEnvironment& env) {
    const QString folder = env.configHome() + QStringLiteral("/Brevant");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/Brevant.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"brevant_check_updates_on_startup": {"t": "bool", "v": false},
                        "brevant.fileLogLevel": {"t": "int", "v": "4"}})");
}

// Starts the real executable on the offscreen platform with its own XDG
// folders and home folder and lets it quit by itself after `quitAfterMs`.
AppRun runApp(const TestEnvironment& env, int quitAfterMs) {
    const QString binary = qEnvironmentVariable("BREVANT_BINARY", QStringLiteral(BREVANT_BINARY_DIR "/src/brevant"));
    writeOfflinePreferences(env);
    QDir().mkpath(env.root() + QStringLiteral("/home"));
    QProcess process;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    pe.insert("HOME", env.root() + QStringLiteral("/home"));
    pe.insert("XDG_DATA_HOME", env.dataHome());
    pe.insert("XDG_CACHE_HOME", env.cacheHome());
    pe.insert("XDG_CONFIG_HOME", env.configHome());
    process.setProcessEnvironment(pe);
    QElapsedTimer timer;
    timer.start();
    process.start(binary, {QStringLiteral("--quit-after"), QString::number(quitAfterMs)});
    AppRun run;
    if (!process.waitForStarted(10000)) {
        run.errors = process.errorString();
        return run;
    }
    run.finished = process.waitForFinished(60000);
    run.afterQuitMs = timer.elapsed() - quitAfterMs;
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace

TEST(AppSmoke, StartsShowsWindowAndQuitsCleanly) {
    TestEnvironment env;
    const AppRun run = runApp(env, 300);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Everything went to the XDG folders: the home folder stays empty.
    EXPECT_TRUE(QDir(env.root() + QStringLiteral("/home"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_TRUE(QFileInfo::exists(env.dataHome() + QStringLiteral("/Brevant/taskPositions.sqlite")));
    // The file log, at debug level, shows the automatic check skipped.
    QFile log(env.dataHome() + QStringLiteral("/net.maelbrook.apps.Brevant/logs/brevant.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_TRUE(lines.contains("Skipping automatic update check")) << lines.toStdString();
    EXPECT_FALSE(lines.contains("Performing automatic update check"));
    // The run's record begins with the start banner, before the database's
    // lines and everything else of the start.
    const QList<QByteArray> first = lines.split('\n').mid(0, 3);
    ASSERT_EQ(first.size(), 3) << lines.toStdString();
    EXPECT_TRUE(first[0].endsWith("### ---------------")) << lines.toStdString();
    EXPECT_TRUE(first[1].contains("### Brevant v") && first[1].endsWith(" started")) << lines.toStdString();
    EXPECT_TRUE(first[2].endsWith("### ---------------")) << lines.toStdString();
    EXPECT_EQ(lines.count("### Brevant v"), 1);
}

// A log file that never takes its lines (a FIFO nobody reads) must not keep
// the app from quitting: the lines are given up after a bounded wait.
TEST(AppSmoke, QuitsWhenTheLogFileStalls) {
    TestEnvironment env;
    const QString logs = env.dataHome() + QStringLiteral("/net.maelbrook.apps.Brevant/logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_EQ(::mkfifo(QFile::encodeName(logs + QStringLiteral("/brevant.log")).constData(), 0600), 0);
    const AppRun run = runApp(env, 300);
    std::cout << "Quit with a stalled log took " << run.afterQuitMs << " ms after the quit request\n";
    ASSERT_TRUE(run.finished) << "the app did not quit within 60 s";
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Generous: start-up is part of the figure; the bounded wait is 1.5 s.
    EXPECT_LT(run.afterQuitMs, 30000);
    EXPECT_TRUE(run.errors.contains("pending writes given up")) << run.errors.toStdString();
}
