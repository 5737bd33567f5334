// One running copy per data folder: the real executable started twice, and
// the guard itself in one process.

#include "core/app/SingleInstanceGuard.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace {

// The real app on the offscreen platform, over one set of temporary folders.
class AppProcess {
public:
    explicit AppProcess(const TestEnvironment& env) {
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert("QT_QPA_PLATFORM", "offscreen");
        pe.insert("XDG_DATA_HOME", env.dataHome());
        pe.insert("XDG_CACHE_HOME", env.cacheHome());
        pe.insert("XDG_CONFIG_HOME", env.configHome());
        process.setProcessEnvironment(pe);
        process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~AppProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    void start(int quitAfterMs) {
        const QString binary = qEnvironmentVariable("BREVANT_BINARY", QStringLiteral(BREVANT_BINARY_DIR "/src/brevant"));
        process.start(binary, {QStringLiteral("--quit-after"), QString::number(quitAfterMs)});
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }
    // Reads what the process wrote so far; answers whether `text` is in it.
    bool saidSoFar(const QString& text) {
        err += QString::fromUtf8(process.readAllStandardError());
        return err.contains(text);
    }
    bool waitToSay(const QString& text, int timeoutMs = 30000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!saidSoFar(text)) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return saidSoFar(text);
            process.waitForReadyRead(200);
        }
        return true;
    }
    QProcess process;
    QString err;
};

const QString listening = QStringLiteral("Database opened at ");
const QString handedOverToMe = QStringLiteral("A later start handed over to this copy");
const QString handedOver = QStringLiteral("handed over to it");

}  // namespace

TEST(SingleInstance, ASecondStartHandsOverToTheFirstAndExitsZero) {
    TestEnvironment env;
    AppProcess first(env);
    first.start(120000);
    // The lock is taken before the database opens.
    ASSERT_TRUE(first.waitToSay(listening)) << first.err.toStdString();

    AppProcess second(env);
    second.start(120000);
    ASSERT_TRUE(second.process.waitForFinished(30000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.saidSoFar(handedOver)) << second.err.toStdString();
    // The second never opened the board database.
    EXPECT_FALSE(second.saidSoFar(listening));

    EXPECT_TRUE(first.waitToSay(handedOverToMe)) << first.err.toStdString();
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST(SingleInstance, ALockLeftByACrashedCopyDoesNotBlockAStart) {
    TestEnvironment env;
    {
        AppProcess crashed(env);
        crashed.start(120000);
        ASSERT_TRUE(crashed.waitToSay(listening)) << crashed.err.toStdString();
        crashed.process.kill();
        ASSERT_TRUE(crashed.process.waitForFinished(10000));
    }
    const QString folder = env.dataHome() + QStringLiteral("/Brevant");
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/brevant.lock")));

    AppProcess next(env);
    next.start(300);
    ASSERT_TRUE(next.process.waitForFinished(30000));
    EXPECT_EQ(next.process.exitCode(), 0) << next.err.toStdString();
    EXPECT_TRUE(next.saidSoFar(listening)) << next.err.toStdString();
    EXPECT_FALSE(next.saidSoFar(handedOver));
    // A clean quit leaves neither lock nor socket behind.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/brevant.lock")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/brevant.socket")));
}

TEST(SingleInstanceGuard, AGuardInAnotherThreadHandsOverAndTheHolderIsAsked) {
    QTemporaryDir folder;
    SingleInstanceGuard holder(folder.path());
    ASSERT_EQ(holder.claim(), SingleInstanceGuard::Outcome::primary);
    QSignalSpy asked(&holder, &SingleInstanceGuard::activationRequested);

    auto later = std::async(std::launch::async, [&] { return SingleInstanceGuard(folder.path()).claim(); });
    QDeadlineTimer deadline(30000);
    while (later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(later.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    EXPECT_EQ(later.get(), SingleInstanceGuard::Outcome::handedOver);
    EXPECT_EQ(asked.count(), 1);
}

TEST(SingleInstanceGuard, AHolderThatDoesNotAnswerIsReportedAndAFreedFolderIsTaken) {
    QTemporaryDir folder;
    SingleInstanceGuard guard(folder.path());
    {
        // Held by a live process that listens for nothing.
        QLockFile silent(guard.lockFilePath());
        ASSERT_TRUE(silent.tryLock(0));
        EXPECT_EQ(SingleInstanceGuard(folder.path()).claim(300), SingleInstanceGuard::Outcome::unanswered);
    }
    EXPECT_EQ(guard.claim(300), SingleInstanceGuard::Outcome::primary);
}

TEST(SingleInstanceGuard, TheSocketIsNamedFromTheFolder) {
    QTemporaryDir a;
    QTemporaryDir b;
    EXPECT_EQ(SingleInstanceGuard(a.path()).serverName(), QDir(a.path()).canonicalPath() + "/brevant.socket");
    // A folder too deep for a socket address gets a name of its own outside it.
    const QString deep = a.path() + "/" + QString(120, QLatin1Char('x'));
    const QString deepName = SingleInstanceGuard(deep).serverName();
    EXPECT_TRUE(deepName.startsWith("brevant-")) << deepName.toStdString();
    EXPECT_NE(deepName, SingleInstanceGuard(b.path() + "/" + QString(120, QLatin1Char('x'))).serverName());
    EXPECT_EQ(deepName, SingleInstanceGuard(deep).serverName());
}
