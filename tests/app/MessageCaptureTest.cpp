#include "app/ShellTestSupport.h"

#include "core/services/FileLogger.h"
#include "core/services/Loggable.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <gtest/gtest-spi.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {
Q_LOGGING_CATEGORY(captureNoise, "net.maelbrook.apps.Brevant.CaptureTest")
// A category of Qt's own, as its modules warn in.
Q_LOGGING_CATEGORY(qtNoise, "qt.capturetest")

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

QStringList passedOn;
void recordPassedOn(QtMsgType, const QMessageLogContext&, const QString& message) { passedOn.append(message); }
}  // namespace

// Captures nest in any order: each starts empty and sees every message until
// it ends, and the handler found before the first comes back after the last.
TEST(MessageCaptureTest, NestedCapturesEachSeeEverythingFromTheirStart) {
    const QString category = QStringLiteral("net.maelbrook.apps.Brevant.CaptureTest");
    const auto textsOf = [](const QList<CapturedMessage>& records) {
        QStringList texts;
        for (const CapturedMessage& r : records) texts.append(r.message);
        return texts;
    };
    passedOn.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&recordPassedOn);
    auto outer = std::make_unique<MessageCapture>();
    qCWarning(captureNoise, "first");
    auto inner = std::make_unique<MessageCapture>();
    qCCritical(captureNoise, "second");
    qWarning("uncategorised");
    EXPECT_EQ(textsOf(outer->records(category)), (QStringList{"first", "second"}));
    EXPECT_EQ(textsOf(inner->records(category)), QStringList{"second"});
    EXPECT_TRUE(inner->contains(QStringLiteral("uncategorised")));
    outer.reset();  // the outer one ends first
    qCWarning(captureNoise, "third");

    const QList<CapturedMessage> records = inner->records(category);
    ASSERT_EQ(textsOf(records), (QStringList{"second", "third"}));
    EXPECT_EQ(records[0].type, QtCriticalMsg);
    EXPECT_EQ(records[1].type, QtWarningMsg);
    EXPECT_EQ(inner->count(QStringLiteral("second")), 1);
    EXPECT_FALSE(inner->contains(QStringLiteral("first")));

    inner->clear();
    EXPECT_FALSE(inner->contains(QStringLiteral("second")));
    inner.reset();
    qCWarning(captureNoise, "after");
    qInstallMessageHandler(previous);
    EXPECT_EQ(passedOn.filter(QStringLiteral("after")).size(), 1);
    EXPECT_TRUE(passedOn.filter(QStringLiteral("third")).isEmpty());
}

// The file log's worker reports from its own thread (a log folder removed
// under it, say) while the tests open and close captures one after another:
// a message in flight must never reach a capture that is being destroyed.
TEST(MessageCaptureTest, CapturesComingAndGoingWhileAnotherThreadLogsStaySound) {
    const QtMessageHandler previous = qInstallMessageHandler(&quiet);
    std::atomic<bool> stop{false};
    std::thread worker([&stop] {
        while (!stop.load(std::memory_order_relaxed))
            qCWarning(captureNoise, "Error writing to log file: No such file or directory");
    });
    for (int i = 0; i < 20000; ++i) {
        // On the heap, so a capture used after its end is a fresh fault, not
        // the next round's capture at the same address.
        auto log = std::make_unique<MessageCapture>();
        log->expectCategory(QStringLiteral("net.maelbrook.apps.Brevant.CaptureTest"));
        qCWarning(captureNoise, "round %d", i);
        ASSERT_TRUE(log->contains(QStringLiteral("round %1").arg(i))) << i;
    }
    stop = true;
    worker.join();
    qInstallMessageHandler(previous);
}

// The file log's worker may still be appending lines when a test's folders
// go away and the next test's come: each line lands in the folder of the
// moment or is reported as not written, and nothing else breaks.
TEST(MessageCaptureTest, LogFolderRemovedAndSwitchedWhileLinesAreWritten) {
    const QtMessageHandler previous = qInstallMessageHandler(&quiet);
    QTemporaryDir outer;
    const auto useRoot = [&outer](int i) {
        const QString root = outer.path() + QStringLiteral("/run-%1").arg(i);
        AppPaths::overrideRoots(root + QStringLiteral("/data"), root + QStringLiteral("/cache"),
                                root + QStringLiteral("/config"));
        return root;
    };
    useRoot(0);
    LogManager::resetShared();
    std::atomic<bool> stop{false};
    std::thread writer([&stop] {
        for (int n = 1; !stop.load(std::memory_order_relaxed); ++n) {
            FileLogger::writeToFile(QStringLiteral("line %1").arg(n));
            // Keeps the queue short without ever waiting on the main thread.
            if (n % 64 == 0) FileLogger::waitUntilIdle();
        }
    });
    for (int i = 1; i <= 100; ++i) {
        const QString root = useRoot(i);
        auto log = std::make_unique<MessageCapture>();
        // Lines that find their folder gone are reported as not written.
        log->expectCategory(QStringLiteral("net.maelbrook.apps.Brevant.FileLogger"));
        FileLogger::writeToFile(QStringLiteral("switched %1").arg(i));
        FileLogger::waitUntilIdle();
        const auto url = FileLogger::fileURL();
        ASSERT_TRUE(url);
        EXPECT_TRUE(url->startsWith(root)) << i;
        EXPECT_TRUE(QFile::exists(*url)) << i;
        QDir(root).removeRecursively();
    }
    stop = true;
    writer.join();
    FileLogger::waitUntilIdle();
    TestEnvironment& global = TestEnvironment::global();
    AppPaths::overrideRoots(global.dataHome(), global.cacheHome(), global.configHome());
    LogManager::resetShared();
    qInstallMessageHandler(previous);
}

// A capture keeps messages out of the output, not faults out of the verdict:
// a warning or critical of Qt's or of the program's that the test did not
// name fails it when the capture lets go of it, with the message in the
// failure, whichever capture it came in. Named ones and debug and info lines
// pass.
TEST(MessageCaptureTest, AWarningTheTestDidNotNameFailsIt) {
    EXPECT_NONFATAL_FAILURE(
        {
            MessageCapture log;
            qWarning("QWidget::setMinimumSize: Negative sizes (-1,-1) are not possible");
        },
        "Negative sizes (-1,-1)");
    EXPECT_NONFATAL_FAILURE(
        {
            MessageCapture outer;
            {
                MessageCapture inner;
                qCCritical(qtNoise, "a failure nobody checked");
            }
            outer.clear();
        },
        "critical (qt.capturetest): a failure nobody checked");
    EXPECT_NONFATAL_FAILURE(
        {
            MessageCapture log;
            qCWarning(captureNoise, "a notice of the program's");
        },
        "warning (net.maelbrook.apps.Brevant.CaptureTest): a notice of the program's");
    EXPECT_NONFATAL_FAILURE(
        {
            MessageCapture log;
            logging::systemRecord(QtCriticalMsg, QStringLiteral("CaptureTest"), QStringLiteral("a save that failed"));
        },
        "a save that failed");

    MessageCapture outer;
    {
        MessageCapture inner;
        inner.expect(QStringLiteral("named beforehand"));
        qWarning("named beforehand");
        qWarning("found by a check");
        qCCritical(qtNoise, "named by its category");
        qWarning("QObject::connect: No such signal Probe::gone()");
        inner.expect(QRegularExpression(QStringLiteral("^QObject::connect: No such signal \\w+::gone")));
        EXPECT_TRUE(outer.contains(QStringLiteral("found by a check")));
        outer.expectCategory(QStringLiteral("qt.capturetest"));
    }
    qCDebug(qtNoise, "a debug line");
    qCInfo(qtNoise, "an info line");
    qCInfo(captureNoise, "an info line of the program's");
    outer.expect(QStringLiteral("a warning of the program's"));
    qCWarning(captureNoise, "a warning of the program's");
    logging::systemRecord(QtCriticalMsg, QStringLiteral("CaptureTest"), QStringLiteral("an error record"));
    EXPECT_EQ(outer.count(QStringLiteral("an error record")), 1);
}
