#include "LoggingFixture.h"

#include "core/services/Loggable.h"
#include "support/FileSizeLimit.h"
#include "support/MessageCapture.h"
#include "support/QtPrinters.h"
#include "support/UnmovableFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Writer : Loggable<Writer> {};
const QString fileLoggerCategory = QStringLiteral("net.maelbrook.apps.Brevant.FileLogger");

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Runs one test of this binary as a child process whose folders lie under a
// temporary root named by `rootVariable`; answers the log it left behind,
// the rotated-away file first.
QByteArray logOfChild(const char* rootVariable, const QString& test) {
    QTemporaryDir root;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(rootVariable), root.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    const QString logs = root.path() + QStringLiteral("/data/net.maelbrook.apps.Brevant/logs/");
    QFile previous(logs + QStringLiteral("brevant.previous.log"));
    QFile log(logs + QStringLiteral("brevant.log"));
    QByteArray bytes = previous.open(QIODevice::ReadOnly) ? previous.readAll() : QByteArray();
    if (log.open(QIODevice::ReadOnly)) bytes += log.readAll();
    return bytes;
}

}  // namespace

class FileLoggerTest : public LoggingTest {
protected:
    QStringList fileLoggerMessages(QtMsgType type) const {
        QStringList out;
        for (const auto& r : m_capture->records(fileLoggerCategory))
            if (r.type == type) out.append(r.message);
        return out;
    }
};

TEST_F(FileLoggerTest, PathsFollowTheDataFolder) {
    EXPECT_EQ(logPath(), m_env->dataHome() + "/net.maelbrook.apps.Brevant/logs/brevant.log");
    EXPECT_EQ(previousPath(), m_env->dataHome() + "/net.maelbrook.apps.Brevant/logs/brevant.previous.log");
}

TEST_F(FileLoggerTest, RotatesOnlyPastTheLimitAndKeepsOnePreviousFile) {
    const qint64 limit = 5'242'880;
    ASSERT_EQ(FileLogger::rotationLimit, quint64(limit));
    const QString line = QStringLiteral("fills the file to the limit");
    ASSERT_TRUE(writeBytes(logPath(), QByteArray(limit - line.size() - 2, 'x') + '\n'));

    FileLogger::writeToFile(line);
    FileLogger::waitUntilIdle();
    EXPECT_EQ(QFileInfo(logPath()).size(), limit);  // exactly at the limit: kept
    EXPECT_FALSE(QFileInfo::exists(previousPath()));

    FileLogger::writeToFile(QStringLiteral("crosses"));
    FileLogger::waitUntilIdle();
    EXPECT_TRUE(QFileInfo::exists(logPath()));
    EXPECT_EQ(QFileInfo(logPath()).size(), 0);
    const QByteArray previous = fileBytes(previousPath());
    EXPECT_EQ(previous.size(), limit + 8);
    EXPECT_TRUE(previous.endsWith("fills the file to the limit\ncrosses\n"));
    EXPECT_EQ(fileLoggerMessages(QtInfoMsg).filter("rotated"),
              QStringList({"Log file rotated. Previous log saved to " + previousPath()}));

    // The previous file now holds the end of an earlier run (the file found
    // at the first write): when this run fills the file again, the file
    // starts afresh and the previous file stays, so a start that logs more
    // than the limit does not lose the run before it.
    FileLogger::writeToFile(QString(limit, QLatin1Char('y')));
    FileLogger::waitUntilIdle();
    EXPECT_EQ(QFileInfo(logPath()).size(), 0);
    EXPECT_EQ(fileBytes(previousPath()), previous);
    EXPECT_EQ(fileLoggerMessages(QtInfoMsg).filter("started afresh"),
              QStringList({"Log file started afresh; the previous run's log stays in " + previousPath()}));

    // The explicit check is a no-op at or under the limit.
    writeBytes(logPath(), "abc");
    FileLogger::rotateLogFileIfNeeded(3);
    EXPECT_EQ(fileBytes(logPath()), QByteArray("abc"));
    FileLogger::rotateLogFileIfNeeded(2);
    EXPECT_EQ(fileBytes(previousPath()), QByteArray("abc"));
}

// A log that cannot be moved (a file a mount holds in place) stays where it
// is, and so does the previous file: the rotation is given up and said.
TEST_F(FileLoggerTest, ALogThatCannotBeMovedAsideLeavesThePreviousFileInPlace) {
    ASSERT_TRUE(writeBytes(previousPath(), "the run before\n"));
    ASSERT_TRUE(writeBytes(logPath(), "this run\n"));
    {
        UnmovableFile held(logPath());
        FileLogger::rotateLogFileIfNeeded(2);
    }
    EXPECT_EQ(fileBytes(previousPath()), QByteArray("the run before\n"));
    EXPECT_EQ(fileBytes(logPath()), QByteArray("this run\n"));
    const QStringList errors = fileLoggerMessages(QtCriticalMsg);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Error rotating log file: could not move it to \"" + previousPath()))
        << errors.first().toStdString();
    // Once it can be moved, the next rotation replaces the previous file.
    FileLogger::rotateLogFileIfNeeded(2);
    EXPECT_EQ(fileBytes(previousPath()), QByteArray("this run\n"));
    EXPECT_EQ(fileBytes(logPath()), QByteArray());
}

TEST_F(FileLoggerTest, APreviousFileOfAnEarlierRunSurvivesARunThatFillsTheFileTwice) {
    const qint64 limit = qint64(FileLogger::rotationLimit);
    const auto fillTwice = [] {
        FileLogger::writeToFile(QString(limit, QLatin1Char('a')));
        FileLogger::writeToFile(QString(limit, QLatin1Char('b')));
        FileLogger::writeToFile(QStringLiteral("last of this run"));
        FileLogger::waitUntilIdle();
    };
    // The earlier run left only a previous file: it stays.
    ASSERT_TRUE(writeBytes(previousPath(), "end of the earlier run\n"));
    fillTwice();
    EXPECT_EQ(fileBytes(previousPath()), QByteArray("end of the earlier run\n"));
    EXPECT_EQ(fileBytes(logPath()), QByteArray("last of this run\n"));
}

TEST_F(FileLoggerTest, WithoutAnEarlierRunTheRunsOwnRotationsTakeTurnsInThePreviousFile) {
    const qint64 limit = qint64(FileLogger::rotationLimit);
    FileLogger::writeToFile(QStringLiteral("first of this run"));
    FileLogger::writeToFile(QString(limit, QLatin1Char('a')));
    FileLogger::writeToFile(QString(limit, QLatin1Char('b')));
    FileLogger::writeToFile(QStringLiteral("last of this run"));
    FileLogger::waitUntilIdle();
    EXPECT_EQ(fileBytes(previousPath()), QByteArray(limit, 'b') + '\n');
    EXPECT_EQ(fileBytes(logPath()), QByteArray("last of this run\n"));
}

TEST_F(FileLoggerTest, ABurstOfLinesRotatesAfterTheLineThatCrossesTheLimit) {
    // The lines of a burst are written together; the rotation still comes
    // right after the first line that takes the file past the limit.
    const qint64 limit = qint64(FileLogger::rotationLimit);
    ASSERT_TRUE(writeBytes(logPath(), QByteArray(limit - 1000, 'x')));
    QStringList burst;
    for (int i = 0; i < 300; ++i) burst.append(QStringLiteral("burst line %1").arg(i, 3, 10, QLatin1Char('0')));
    for (const QString& line : burst) FileLogger::writeToFile(line);
    FileLogger::waitUntilIdle();

    const QByteArray previous = fileBytes(previousPath());
    const QByteArray current = fileBytes(logPath());
    // Each line is 15 bytes with its end: the 67th takes the file past the limit.
    const int crossing = 1000 / 15;
    ASSERT_GT(previous.size(), limit);
    EXPECT_LE(previous.size() - 15, limit);
    EXPECT_TRUE(previous.endsWith(burst[crossing].toUtf8() + '\n')) << previous.right(40).toStdString();
    EXPECT_EQ(current, (burst.mid(crossing + 1).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    EXPECT_EQ(fileLoggerMessages(QtInfoMsg).filter("rotated").size(), 1);
}

TEST_F(FileLoggerTest, ASteadyTrickleOfLinesReachesTheFileWhileItGoesOn) {
    // Lines are gathered into batches, but a batch that keeps growing slowly
    // is still written: the first lines show in the file long before a
    // batch's worth of them has come.
    std::atomic<bool> stop{false};
    std::atomic<int> handedOver{0};
    std::thread trickle([&] {
        while (!stop.load()) {
            FileLogger::writeToFile(QStringLiteral("t"));
            ++handedOver;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(logPath()).size() == 0 && waited.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const qint64 seen = QFileInfo(logPath()).size();
    stop = true;
    trickle.join();
    EXPECT_GT(seen, 0);
    FileLogger::waitUntilIdle();
    EXPECT_EQ(QFileInfo(logPath()).size(), 2 * handedOver.load());
}

TEST_F(FileLoggerTest, RemovedLogsFolderIsRecreatedByTheNextLine) {
    FileLogger::writeToFile(QStringLiteral("before"));
    FileLogger::waitUntilIdle();
    ASSERT_TRUE(QDir(logsFolder()).removeRecursively());
    EXPECT_EQ(FileLogger::getLogFileContents(), QStringLiteral("Log file does not exist yet."));

    FileLogger::writeToFile(QStringLiteral("after"));
    FileLogger::waitUntilIdle();
    EXPECT_EQ(FileLogger::getLogFileContents(), QStringLiteral("after\n"));
}

TEST_F(FileLoggerTest, ReadingGivesTheTextOrNoneForBytesThatAreNotUtf8) {
    EXPECT_EQ(FileLogger::getLogFileContents(), QStringLiteral("Log file does not exist yet."));
    const QString text = QStringLiteral("Grüße – 日本語 🚀");
    FileLogger::writeToFile(text);
    FileLogger::waitUntilIdle();
    EXPECT_EQ(FileLogger::getLogFileContents(), text + "\n");
    EXPECT_EQ(fileBytes(logPath()), (text + "\n").toUtf8());

    writeBytes(logPath(), QByteArray("ok \xff\xfe broken\n"));
    EXPECT_FALSE(FileLogger::getLogFileContents().has_value());
    ASSERT_EQ(fileLoggerMessages(QtCriticalMsg).size(), 1);
    EXPECT_TRUE(fileLoggerMessages(QtCriticalMsg).first().startsWith("Error reading log file: "));
}

// What stands at the log's path may be no file: the read says so at once
// instead of waiting, on a pipe, for a writer that never comes.
TEST_F(FileLoggerTest, ReadingANamedPipeOrFolderAtTheLogsPathAnswersAtOnceWithWhatItIs) {
    FileLogger::waitUntilIdle();
    QDir().mkpath(logsFolder());
    const QByteArray path = QFile::encodeName(logPath());
    const struct {
        const char* kind;
        std::function<bool()> make;
    } cases[] = {
        {"a named pipe", [&] { return ::mkfifo(path.constData(), 0600) == 0; }},
        {"a folder", [&] { return QDir().mkdir(logPath()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QFile::remove(logPath());
        QDir().rmdir(logPath());
        ASSERT_TRUE(c.make());
        m_capture->clear();
        auto reading = std::async(std::launch::async, [] { return FileLogger::getLogFileContents(); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Lets a read held on the pipe go, so the test ends.
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            ADD_FAILURE() << "the read waited on " << c.kind;
        }
        EXPECT_FALSE(reading.get().has_value());
        EXPECT_EQ(fileLoggerMessages(QtCriticalMsg),
                  QStringList{QStringLiteral("Error reading log file: it is %1, not a regular file").arg(c.kind)});
    }
    QDir().rmdir(logPath());
}

TEST_F(FileLoggerTest, ClearingEmptiesTheFileOnly) {
    FileLogger::writeToFile(QStringLiteral("one"));
    FileLogger::waitUntilIdle();
    writeBytes(previousPath(), "older\n");

    FileLogger::clearLogFile();
    FileLogger::waitUntilIdle();
    EXPECT_TRUE(QFileInfo::exists(logPath()));
    EXPECT_EQ(QFileInfo(logPath()).size(), 0);
    EXPECT_EQ(fileBytes(previousPath()), QByteArray("older\n"));
    EXPECT_TRUE(fileLoggerMessages(QtInfoMsg).contains("Log file cleared"));

    // A missing file is created empty.
    QFile::remove(logPath());
    FileLogger::clearLogFile();
    FileLogger::waitUntilIdle();
    EXPECT_TRUE(QFileInfo::exists(logPath()));
    EXPECT_EQ(QFileInfo(logPath()).size(), 0);
}

TEST_F(FileLoggerTest, LinesFromSeveralThreadsKeepTheOrderTheyWereHandedOver) {
    constexpr int threads = 8;
    constexpr int perThread = 250;
    // Hand-over order across threads: a shared counter taken together with the call.
    QMutex handOver;
    int next = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                QMutexLocker lock(&handOver);
                Writer::info(QStringLiteral("%1 %2 %3").arg(next++).arg(t).arg(i), LogCategory::general, "w.cpp",
                             "work", 1);
            }
        });
    }
    for (auto& w : workers) w.join();

    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), threads * perThread);
    for (int n = 0; n < lines.size(); ++n) {
        const QString message = lines[n].section(QStringLiteral("] "), -1);
        ASSERT_EQ(message.section(' ', 0, 0).toInt(), n) << lines[n].toStdString();
    }

    // Without a shared hand-over, each thread's own lines still come in its order.
    workers.clear();
    FileLogger::clearLogFile();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                Writer::info(QStringLiteral("%1 %2").arg(t).arg(i), LogCategory::general, "w.cpp", "work", 1);
        });
    }
    for (auto& w : workers) w.join();
    std::vector<int> seen(threads, 0);
    const QStringList mixed = fileLines();
    ASSERT_EQ(mixed.size(), threads * perThread);
    for (const QString& line : mixed) {
        const QStringList parts = line.section(QStringLiteral("] "), -1).split(' ');
        const int t = parts[0].toInt();
        ASSERT_EQ(parts[1].toInt(), seen[t]++) << line.toStdString();
    }
}

TEST_F(FileLoggerTest, UnwritableLogPlacesReportToTheSystemLogAndNeverStopTheCaller) {
    MessageCapture::expectInTest(QStringLiteral("no space"));
    MessageCapture::expectInTest(QStringLiteral("back"));
    // The logs folder cannot be made: a plain file holds its name.
    ASSERT_TRUE(writeBytes(logsFolder(), "not a folder"));
    Writer::error(QStringLiteral("lost"), LogCategory::general, "a.cpp", "f", 1);
    FileLogger::waitUntilIdle();
    QStringList errors = fileLoggerMessages(QtCriticalMsg);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Error writing to log file: ")) << errors[0].toStdString();
    // Nothing of the file log's trouble is written to the caller's category beyond its own record.
    EXPECT_EQ(m_capture->records("net.maelbrook.apps.Brevant.Writer").size(), 1);
    QFile::remove(logsFolder());

    // A full disk: the log file is the always-full device.
    QDir().mkpath(logsFolder());
    ASSERT_TRUE(QFile::link("/dev/full", logPath()));
    m_capture->clear();
    Writer::error(QStringLiteral("no space"), LogCategory::general, "a.cpp", "f", 2);
    FileLogger::waitUntilIdle();
    errors = fileLoggerMessages(QtCriticalMsg);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Error writing to log file: ")) << errors[0].toStdString();
    QFile::remove(logPath());

    // A read-only folder (only meaningful when the tests do not run as root).
    if (geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(logsFolder()).constData(), 0500), 0);
        m_capture->clear();
        Writer::error(QStringLiteral("read-only"), LogCategory::general, "a.cpp", "f", 3);
        FileLogger::waitUntilIdle();
        EXPECT_EQ(fileLoggerMessages(QtCriticalMsg).size(), 1);
        ::chmod(QFile::encodeName(logsFolder()).constData(), 0700);
    }

    // Writing works again once the place is sound; the line the full disk
    // refused comes first.
    Writer::error(QStringLiteral("back"), LogCategory::general, "a.cpp", "f", 4);
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("] no space"));
    EXPECT_TRUE(lines[1].endsWith("] back"));
}

// A line the disk cuts short, or one an earlier run was cut off in, never
// runs on into the next: a reader (the log viewer, grep) sees each line on
// its own. The lines the full disk refused come once there is room again.
TEST_F(FileLoggerTest, ALineCutShortNeverRunsOnIntoTheNext) {
    MessageCapture::expectInTest(QStringLiteral("Error writing to log file"));
    // An earlier run that ended inside a line.
    ASSERT_TRUE(writeBytes(logPath(), "earlier whole\nearlier cut off"));
    FileLogger::writeToFile(QStringLiteral("first"));
    FileLogger::waitUntilIdle();
    const std::string before = "earlier whole\nearlier cut off\nfirst\n";
    EXPECT_EQ(fileBytes(logPath()).toStdString(), before);

    // The disk fills up ten bytes into the next line, and stays full for the one after.
    {
        FileSizeLimit full(rlim_t(before.size() + 10));
        FileLogger::writeToFile(QStringLiteral("a line the disk has no room for"));
        FileLogger::waitUntilIdle();
        FileLogger::writeToFile(QStringLiteral("and one more"));
        FileLogger::waitUntilIdle();
        EXPECT_EQ(fileBytes(logPath()).toStdString(), before);
    }
    FileLogger::writeToFile(QStringLiteral("room again"));
    FileLogger::waitUntilIdle();
    EXPECT_EQ(fileBytes(logPath()).toStdString(),
              before + "a line the disk has no room for\nand one more\nroom again\n");
}

TEST_F(FileLoggerTest, StuckFileWritesDoNotBlockTheCaller) {
    // Opening a pipe with no reader blocks the writer until a reader comes:
    // the file log's worker is stuck, the callers are not.
    QDir().mkpath(logsFolder());
    const QByteArray fifo = QFile::encodeName(logPath());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 200; ++i)
        Writer::error(QStringLiteral("queued %1").arg(i), LogCategory::general, "a.cpp", "f", i);
    EXPECT_LT(timer.elapsed(), 5000);  // returned while the worker is still stuck
    EXPECT_EQ(m_capture->records("net.maelbrook.apps.Brevant.Writer").size(), 200);

    // A reader releases the worker; once the pipe is gone the lines land in a
    // plain file. How many went through the pipe first depends on the
    // scheduler, so the pipe's lines and the file's together must be all of them.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::unlink(fifo.constData()), 0);
    FileLogger::waitUntilIdle();
    QByteArray piped;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) piped.append(buffer, n);
    ::close(reader);
    EXPECT_TRUE(fileLoggerMessages(QtCriticalMsg).isEmpty()) << fileLoggerMessages(QtCriticalMsg).join("; ").toStdString();
    QStringList lines = QString::fromUtf8(piped).split('\n', Qt::SkipEmptyParts);
    if (QFileInfo::exists(logPath())) lines += fileLines();
    ASSERT_EQ(lines.size(), 200);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(lines[i].endsWith(QStringLiteral("] queued %1").arg(i))) << lines[i].toStdString();
}

// Run in a child copy of this binary: logs a burst from two threads and quits
// as the app does, waiting (bounded) for the file to take every line.
TEST(FileLoggerExit, ChildLogsABurstAndQuits) {
    const QString root = qEnvironmentVariable("BREVANT_LOG_QUIT_ROOT");
    if (root.isEmpty()) GTEST_SKIP() << "runs only as the child of ABurstHandedOverBeforeQuitIsWrittenInOrder";
    AppPaths::overrideRoots(root + "/data", root + "/cache", root + "/config");
    std::thread other([] {
        for (int i = 0; i < 20000; ++i)
            Writer::info(QStringLiteral("other %1").arg(i), LogCategory::general, "b.cpp", "g", i);
    });
    for (int i = 0; i < 20000; ++i) Writer::info(QStringLiteral("main %1").arg(i), LogCategory::general, "a.cpp", "f", i);
    other.join();
    EXPECT_TRUE(FileLogger::finishForQuit());
}

TEST(FileLoggerExit, ABurstHandedOverBeforeQuitIsWrittenInOrder) {
    if (!qEnvironmentVariableIsEmpty("BREVANT_LOG_QUIT_ROOT")) GTEST_SKIP();
    QList<QByteArray> lines =
        logOfChild("BREVANT_LOG_QUIT_ROOT", QStringLiteral("FileLoggerExit.ChildLogsABurstAndQuits")).split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());
    ASSERT_EQ(lines.size(), 40000);
    // Each thread's lines come whole and in the order it handed them over.
    int next[2] = {0, 0};
    for (const QByteArray& line : lines) {
        const QList<QByteArray> words = line.mid(line.lastIndexOf("] ") + 2).split(' ');
        ASSERT_EQ(words.size(), 2) << line.toStdString();
        const int thread = words[0] == "main" ? 0 : 1;
        ASSERT_EQ(words[1].toInt(), next[thread]++) << line.toStdString();
    }
}

// Run in a child copy of this binary: logs many lines and ends at once.
TEST(FileLoggerExit, ChildLogsAndExits) {
    MessageCapture::expectInTest(QStringLiteral("] line "));
    const QString root = qEnvironmentVariable("BREVANT_LOG_EXIT_ROOT");
    if (root.isEmpty()) GTEST_SKIP() << "runs only as the child of LinesHandedOverBeforeExitAreWritten";
    AppPaths::overrideRoots(root + "/data", root + "/cache", root + "/config");
    for (int i = 0; i < 2000; ++i) Writer::error(QStringLiteral("line %1").arg(i), LogCategory::general, "a.cpp", "f", i);
}

TEST(FileLoggerExit, LinesHandedOverBeforeExitAreWritten) {
    if (!qEnvironmentVariableIsEmpty("BREVANT_LOG_EXIT_ROOT")) GTEST_SKIP();
    const QList<QByteArray> lines =
        logOfChild("BREVANT_LOG_EXIT_ROOT", QStringLiteral("FileLoggerExit.ChildLogsAndExits")).split('\n');
    ASSERT_EQ(lines.size(), 2001);  // the last line end leaves one empty piece
    EXPECT_TRUE(lines[1999].endsWith("] line 1999"));
}
