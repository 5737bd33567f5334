// One running copy per data folder: the real executable started twice, and
// the guard itself in one process.

#include "core/app/SingleInstanceGuard.h"
#include "support/TestEnvironment.h"
#include "support/MessageCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include <sys/stat.h>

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
        // The records this test waits for are info records, which the app prints
        // only when asked to.
        pe.insert("BREVANT_LOG_STDERR", "1");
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

// A later start hands over to the running copy, which comes forward; while
// that copy is quitting and finishing its save, the later start is told so.
TEST(SingleInstanceGuard, AGuardInAnotherThreadHandsOverAndTheHolderIsAsked) {
    const struct Case {
        const char* name;
        bool finishingSave;
        SingleInstanceGuard::Outcome outcome;
    } cases[] = {
        {"running", false, SingleInstanceGuard::Outcome::handedOver},
        {"quitting, finishing its save", true, SingleInstanceGuard::Outcome::finishingSave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        SingleInstanceGuard holder(folder.path());
        ASSERT_EQ(holder.claim(), SingleInstanceGuard::Outcome::primary);
        holder.setFinishingSave(c.finishingSave);
        QSignalSpy asked(&holder, &SingleInstanceGuard::activationRequested);

        auto later = std::async(std::launch::async, [&] { return SingleInstanceGuard(folder.path()).claim(); });
        QDeadlineTimer deadline(30000);
        while (later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(later.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
        EXPECT_EQ(later.get(), c.outcome);
        EXPECT_EQ(asked.count(), 1);
    }
}

TEST(SingleInstanceGuard, AHolderThatDoesNotAnswerIsReportedAndAFreedFolderIsTaken) {
    MessageCapture::expectInTest(QStringLiteral("Brevant is already running with"));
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

namespace {

void writeLock(const QString& path, const QByteArray& contents, int ageSeconds = 60) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contents);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

qint64 pidOfAnEndedProcess() {
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    gone.waitForFinished(10000);
    return gone.processId() ? gone.processId() : 999999;
}

}  // namespace

// A lock no running copy holds never blocks a start, and one from another
// computer is reported with its host rather than waited out.
TEST(SingleInstanceGuard, LeftoverLocksAreTakenOverAtOnceAndAnotherHostsLockIsNamed) {
    MessageCapture::expectInTest(QStringLiteral("names no running copy; taking it over"));
    MessageCapture::expectInTest(QStringLiteral("was written by Brevant on the computer far-away-laptop (process"));
    MessageCapture::expectInTest(QStringLiteral("Starting anyway: removing the lock file"));
    struct Case {
        const char* name;
        std::function<QByteArray()> contents;
        SingleInstanceGuard::Outcome outcome;
    };
    const QByteArray thisHost = QSysInfo::machineHostName().toUtf8();
    const Case cases[] = {
        {"empty (a power cut)", [] { return QByteArray(); }, SingleInstanceGuard::Outcome::primary},
        {"garbage", [] { return QByteArray("\x01\x02 not a lock\n"); }, SingleInstanceGuard::Outcome::primary},
        {"process gone",
         [&] { return QByteArray::number(pidOfAnEndedProcess()) + "\nbrevant\n" + thisHost + "\n"; },
         SingleInstanceGuard::Outcome::primary},
        {"another computer", [] { return QByteArray("4242\nbrevant\nfar-away-laptop\n"); },
         SingleInstanceGuard::Outcome::otherHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        SingleInstanceGuard guard(folder.path());
        writeLock(guard.lockFilePath(), c.contents());
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(guard.claim(), c.outcome);
        // Decided at once, never after the wait for an unanswering copy.
        EXPECT_LT(timer.elapsed(), 5000);
        if (c.outcome == SingleInstanceGuard::Outcome::otherHost) {
            EXPECT_EQ(guard.lockHolder().hostName, QStringLiteral("far-away-laptop"));
            EXPECT_EQ(guard.lockHolder().pid, 4242);
            // The user starts anyway: this copy holds the folder and is asked by later starts.
            ASSERT_TRUE(guard.takeOver());
            auto later = std::async(std::launch::async, [&] { return SingleInstanceGuard(folder.path()).claim(5000); });
            QDeadlineTimer deadline(30000);
            while (later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_EQ(later.get(), SingleInstanceGuard::Outcome::handedOver);
        } else {
            qint64 pid = 0;
            QString host;
            QString app;
            QLockFile reader(guard.lockFilePath());
            ASSERT_TRUE(reader.getLockInfo(&pid, &host, &app));
            EXPECT_EQ(pid, QCoreApplication::applicationPid());
        }
    }
}

TEST(SingleInstanceGuard, AnEmptyLockJustMadeByAStartingCopyIsNotTakenAtOnce) {
    MessageCapture::expectInTest(QStringLiteral("names no running copy; taking it over"));
    QTemporaryDir folder;
    SingleInstanceGuard guard(folder.path());
    writeLock(guard.lockFilePath(), QByteArray(), 0);
    // Still empty after the wait: only then is it judged left over.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(guard.claim(3000), SingleInstanceGuard::Outcome::primary);
    EXPECT_GE(timer.elapsed(), 900);
}

namespace {

// Serves the main thread's event loop until `work`, run on another thread, is done.
template <typename Work>
auto whileServing(Work work) {
    auto done = std::async(std::launch::async, work);
    QDeadlineTimer deadline(30000);
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done.get();
}

mode_t socketMode(const QString& path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode;
}

}  // namespace

// Copies of earlier builds listened and asked through Qt's local sockets: a
// later start reaches such a running copy, such a later start reaches this
// one, and the socket file is made as Qt made it.
TEST(SingleInstanceGuard, SpeaksWithCopiesThatUseQtLocalSockets) {
    const struct Case {
        const char* name;
        QByteArray answer;
        SingleInstanceGuard::Outcome outcome;
    } cases[] = {
        {"running", SingleInstanceGuard::activateAnswer, SingleInstanceGuard::Outcome::handedOver},
        {"finishing its save", SingleInstanceGuard::finishingSaveAnswer, SingleInstanceGuard::Outcome::finishingSave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const SingleInstanceGuard later(folder.path());
        QLockFile held(later.lockFilePath());
        ASSERT_TRUE(held.tryLock(0));
        // The running copy, as it listened and answered before.
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(later.serverName());
        ASSERT_TRUE(server.listen(later.serverName())) << server.errorString().toStdString();
        QByteArray asked;
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
            QLocalSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
                if (!socket->canReadLine()) return;
                asked = socket->readLine(64);
                socket->write(c.answer);
                socket->flush();
                socket->disconnectFromServer();
            });
        });
        EXPECT_EQ(whileServing([&] { return SingleInstanceGuard(folder.path()).claim(5000); }), c.outcome);
        EXPECT_EQ(asked, SingleInstanceGuard::activateRequest);
    }

    QTemporaryDir folder;
    SingleInstanceGuard running(folder.path());
    ASSERT_EQ(running.claim(), SingleInstanceGuard::Outcome::primary);
    QSignalSpy comeForward(&running, &SingleInstanceGuard::activationRequested);
    // A later start, as it asked before.
    const QByteArray answer = whileServing([name = running.serverName()] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(5000)) return QByteArray("not connected");
        socket.write(SingleInstanceGuard::activateRequest);
        socket.waitForBytesWritten(5000);
        while (!socket.canReadLine())
            if (!socket.waitForReadyRead(5000)) return QByteArray("no answer");
        return socket.readLine(64);
    });
    EXPECT_EQ(answer, SingleInstanceGuard::activateAnswer);
    EXPECT_EQ(comeForward.count(), 1);

    // The socket file's permissions are the ones Qt gave it.
    QTemporaryDir other;
    QLocalServer qtServer;
    qtServer.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(qtServer.listen(other.filePath(QStringLiteral("brevant.socket"))));
    const mode_t qtMode = socketMode(qtServer.fullServerName());
    ASSERT_NE(qtMode, mode_t(0));
    EXPECT_EQ(socketMode(running.serverName()), qtMode);
}
