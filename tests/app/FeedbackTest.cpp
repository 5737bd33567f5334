/*
 * Checks what sending feedback leaves behind: a time-stamped folder under Logs in the cache home,
 * a toast, and the links handed to Workspace. The fixture writes a one-line log file and points
 * the service at it; tests swap in another locator or creation-date reader, and TearDown resets
 * them. With a log to copy, the run opens a mail link and then the folder. When the log is missing
 * or stalled, or the folder cannot be made, a single mail link is expected instead. Folder names
 * and dates are compared with the test clock.
 */
#include "app/ShellTestSupport.h"

#include "core/app/FeedbackService.h"
#include "core/updates/Bundle.h"
#include "platform/AppPaths.h"
#include "core/services/FileLogger.h"
#include "support/StalledLogFile.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSysInfo>
#include <QUrlQuery>

#include <iostream>

namespace {
class FeedbackTest : public ShellTest {
protected:
    // The base set-up goes first, because the log file is written under its environment's root.
    void SetUp() override {
        ShellTest::SetUp();
        logFile = m_env->root() + QStringLiteral("/brevant.log");
        QFile file(logFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[2025-01-01 09:00:00.000] [INFO] [General] started\n");
        // Closing flushes the line to disk before a test copies or compares the file.
        file.close();
        // The lambda reads logFile through this fixture at the time of the call, so it must not
        // stay installed once the fixture is gone; TearDown resets it.
        FeedbackService::setLogFileLocator([this] { return std::optional<QString>(logFile); });
    }
    void TearDown() override {
        FeedbackService::resetSeams();
        ShellTest::TearDown();
    }
    // A file that cannot be opened reads as an empty text, so a missing copy still differs from
    // the one-line log.
    static QString readAll(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    // Release and build number joined by a dot: release 1.2 with build 34 gives 1.2.34.
    static QString version() {
        return Bundle::main().releaseVersionNumber() + QLatin1Char('.') + Bundle::main().buildVersionNumber();
    }
    QString logFile;
};
}  // namespace

TEST_F(FeedbackTest, MakesTheTimeStampedFolderWithLogCopyAndDiagnostics) {
    FeedbackService::sendFeedbackEmail();
    // The name is spelled out here instead of taken from folderName(), so a changed format in the
    // service fails the test. It is in local time: 09:05:07 on 2 January 2025 gives
    // brevant-logs-2025-01-02-090507. The test clock must show the same second here as during the
    // call above.
    const QString expectedName =
        QStringLiteral("brevant-logs-") + m_clock->now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QString folder = AppPaths::cacheHome() + QStringLiteral("/Logs/") + expectedName;
    ASSERT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(readAll(folder + "/brevant.log"), readAll(logFile));
    EXPECT_TRUE(QFileInfo::exists(folder + "/diagnostic_info.txt"));
    EXPECT_EQ(ToastManager::shared().message(), "Email created. Please attach log files from the file manager window.");

    // The order matters as well as the number: first the mail, then the folder whose files the
    // user is asked to attach.
    const QList<QUrl> opened = Workspace::shared().recordedUrls();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    // A mailto link carries the recipient in its path, and the subject and body as query fields.
    EXPECT_EQ(opened[0].path(), "feedback@brevant.example");
    const QUrlQuery query(opened[0]);
    // FullyDecoded is needed because the default form leaves some characters percent-encoded, and
    // the comparison is with plain text.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Brevant " + version() + " Feedback");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), FeedbackService::mailBody(folder));
    EXPECT_TRUE(FeedbackService::mailBody(folder).endsWith("\nLog files created at: " + folder + "\n--------------------"));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(folder));
}

TEST_F(FeedbackTest, DiagnosticsTextIsExact) {
    // The last row below stores a text under a numeric preference, which logs this warning. Naming
    // it beforehand keeps it from failing the test.
    MessageCapture::expectInTest(QStringLiteral("Preference \"retrievalDays\" holds \"lots\" (a text) where a"));
    UserDefaults& d = UserDefaults::standard();
    d.setBool("excludeDoneTasksFromFilter", true);
    d.setReal("retrievalDays", 2.5);
    d.setBool("isRemindersEnabled", true);
    // enableSpaceToMoveNext, enableCmdShiftEnterToComplete and showProjectInfo
    // were never written: they read false here, whatever their default elsewhere.
    LogManager::shared().setMinimumLogLevel(LogLevel::debug);
    LogManager::shared().setFileLogLevel(LogLevel::error);
    const QDateTime now = m_clock->now().toLocalTime();
    // The default locale formats the expected date and time, so the comparison follows the
    // machine's setting and not one fixed language.
    const QLocale locale;
    // The whole text is compared, so a new, moved or reworded line in the service has to be
    // repeated here. Of the three sources the test sets only Reminders; the other two lines rest
    // on the state the fixture leaves.
    const QString expected =
        "Brevant Diagnostic Information\n"
        "==============================\n"
        "\n"
        "App Version: " + version() + "\n"
        "OS Version: " + QSysInfo::prettyProductName() + "\n"
        "Date and Time: " + locale.toString(now.date(), QLocale::LongFormat) + " " +
        locale.toString(now.time(), QLocale::LongFormat) + "\n"
        "\n"
        "Task Sources Configuration:\n"
        "- OmniFocus Enabled: false\n"
        "- Reminders Enabled: true\n"
        "- Plain Text Enabled: true\n"
        "\n"
        "User Preferences:\n"
        "- excludeDoneTasksFromFilter: true\n"
        "- enableSpaceToMoveNext: false\n"
        "- enableCmdShiftEnterToComplete: false\n"
        "- retrievalDays: 2.5\n"
        "- showProjectInfo: false\n"
        "\n"
        "Logging Configuration:\n"
        "- Minimum Log Level: Debug (All)\n"
        "- File Logging Enabled: true\n"
        "- File Log Level: All Errors\n"
        "\n";
    EXPECT_EQ(FeedbackService::diagnosticInfoText(), expected);

    struct Row {
        QVariant stored;
        const char* text;
    };
    // A missing value and a text that is no number both give 3.0, the whole number 7 gains a
    // decimal, and 2.5 stays as it is.
    const Row rows[] = {{QVariant(), "3.0"}, {QVariant::fromValue(qint64(7)), "7.0"}, {QVariant(2.5), "2.5"},
                        {QVariant(QStringLiteral("lots")), "3.0"}};
    for (const Row& row : rows) {
        d.setValue("retrievalDays", row.stored);
        // The newline ends the match, so 3.0 cannot pass for the start of a longer number such as
        // 3.05.
        EXPECT_TRUE(FeedbackService::diagnosticInfoText().contains(QStringLiteral("- retrievalDays: ") +
                                                                   QString::fromLatin1(row.text) + "\n"))
            << row.text;
    }
}

TEST_F(FeedbackTest, AFolderPathWithQueryCharactersSurvivesTheMailLink) {
    // Unencoded, the ampersand and equals sign would split the query into further fields, and the
    // hash sign would start the fragment and cut the body short.
    const QString folder = QStringLiteral("/home/a&b=c+d#e f/.cache/Logs/brevant-logs-2025-01-01-090000");
    const QUrl link = FeedbackService::mailLink(FeedbackService::mailSubject(), FeedbackService::mailBody(folder));
    ASSERT_TRUE(link.isValid());
    const QUrlQuery query(link);
    // Exactly the two fields: nothing in the body starts another.
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), FeedbackService::mailBody(folder));
    EXPECT_TRUE(link.fragment().isEmpty());
    // QUrlQuery leaves a bare plus sign alone, so the round trip above would not notice one,
    // though form-style decoders read it as a space. The encoded bytes are therefore checked too:
    // %26 is the ampersand, %3D the equals sign, %2B the plus, %23 the hash and %0A a line break.
    const QByteArray encoded = link.toEncoded();
    EXPECT_TRUE(encoded.contains("%26")) << encoded.constData();
    EXPECT_TRUE(encoded.contains("%3D"));
    EXPECT_TRUE(encoded.contains("%2B"));
    EXPECT_TRUE(encoded.contains("%23"));
    EXPECT_TRUE(encoded.contains("%0A"));
}

TEST_F(FeedbackTest, WithoutALogFileTheWarningToastAndTheFallbackMessage) {
    // Replaces the fixture's locator with one that finds no log at all.
    FeedbackService::setLogFileLocator([] { return std::optional<QString>(); });
    FeedbackService::sendFeedbackEmail();
    EXPECT_EQ(ToastManager::shared().message(), "Could not prepare logs: Log file URL not available");
    EXPECT_EQ(ToastManager::shared().style(), ToastManager::ToastStyle::warning);
    const QList<QUrl> opened = Workspace::shared().recordedUrls();
    // Only the mail opens, as there is no folder to show.
    ASSERT_EQ(opened.size(), 1);
    const QString body = QUrlQuery(opened[0]).queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_EQ(body, FeedbackService::fallbackBody());
    EXPECT_TRUE(body.startsWith("\n\n\n--------------------\nSystem Information:\nBrevant: "));
    EXPECT_TRUE(body.endsWith("\nNote: Log collection failed. Please describe any errors you're experiencing.\n"
                              "--------------------"));
    // Moving the clock on lets an announcement that waits on a timer go out before spoken() is
    // read.
    m_clock->advance(100);
    EXPECT_TRUE(spoken().contains("Warning: Could not prepare logs: Log file URL not available"));
}

TEST_F(FeedbackTest, ALogsFolderThatCannotBeMadeTakesTheFailurePath) {
    // A file where the Logs folder should be.
    QFile blocker(AppPaths::cacheHome() + QStringLiteral("/Logs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FeedbackService::sendFeedbackEmail();
    // Only the fixed prefix is checked; the reason that follows it is left open.
    EXPECT_TRUE(ToastManager::shared().message().startsWith("Could not prepare logs: "));
    ASSERT_EQ(Workspace::shared().recordedUrls().size(), 1);
    EXPECT_EQ(QUrlQuery(Workspace::shared().recordedUrls()[0]).queryItemValue("body", QUrl::FullyDecoded),
              FeedbackService::fallbackBody());
}

TEST_F(FeedbackTest, CleanupKeepsTheFiveNewestAndNeverTouchesOtherEntries) {
    const QString logs = AppPaths::cacheHome() + QStringLiteral("/Logs");
    QDir().mkpath(logs);
    // name -> creation day (0 = no date)
    const QList<QPair<QString, int>> entries = {
        {"brevant-logs-a", 3}, {"brevant-logs-b", 7}, {"brevant-logs-c", 1}, {"brevant-logs-d", 5},
        {"brevant-logs-e", 0}, {"brevant-logs-f", 6}, {"brevant-logs-g", 4}, {"brevant-logs-h", 2},
        {"other-folder", 0},
    };
    // The reader below looks days up by name, and value() gives 0 for a name it does not hold,
    // which also counts as undated.
    QHash<QString, int> days;
    for (const auto& [name, day] : entries) {
        QDir().mkpath(logs + "/" + name);
        days.insert(name, day);
    }
    QFile(logs + "/brevant-logs-note.txt").open(QIODevice::WriteOnly);  // a file counts too
    days.insert("brevant-logs-note.txt", 8);
    // The table is captured by value, so the installed reader does not depend on this local
    // variable.
    FeedbackService::setCreationDateReader([days](const QFileInfo& info) -> std::optional<QDateTime> {
        const int day = days.value(info.fileName());
        if (day == 0) return std::nullopt;
        return QDateTime(QDate(2025, 1, day), QTime(9, 0), Qt::UTC);
    });
    FeedbackService::cleanupOldLogFolders(logs);
    QStringList left = QDir(logs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    // By day the note (8), b (7), f (6), d (5) and g (4) are the five newest and stay. The folders
    // a (3), h (2) and c (1) go, and so does e, whose missing date ranks it behind the dated ones.
    // other-folder is undated too but lacks the prefix, so it stays.
    EXPECT_EQ(left, (QStringList{"brevant-logs-b", "brevant-logs-d", "brevant-logs-f", "brevant-logs-g",
                                 "brevant-logs-note.txt", "other-folder"}));
}

TEST_F(FeedbackTest, ARunKeepsItsOwnFolderAmongTheFiveNewest) {
    const QString logs = AppPaths::cacheHome() + QStringLiteral("/Logs");
    for (int i = 1; i <= 6; ++i) QDir().mkpath(logs + QStringLiteral("/brevant-logs-2024-12-0%1-100000").arg(i));
    // Takes the date from the folder name, because all these folders are really created within
    // moments of each other. The folder of the run itself is dated the same way.
    FeedbackService::setCreationDateReader([](const QFileInfo& info) -> std::optional<QDateTime> {
        const QString stamp = info.fileName().mid(QStringLiteral("brevant-logs-").size());
        return QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd-HHmmss"));
    });
    FeedbackService::sendFeedbackEmail();
    const QStringList left = QDir(logs).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Six old folders and the new one make seven, so the two oldest, 1 and 2 December, must go.
    // The new folder counts as one of the five and is not kept in addition to them.
    ASSERT_EQ(left.size(), 5);
    EXPECT_TRUE(left.contains(FeedbackService::folderName(m_clock->now())));
    EXPECT_FALSE(left.contains("brevant-logs-2024-12-01-100000"));
    EXPECT_FALSE(left.contains("brevant-logs-2024-12-02-100000"));
}

// A log file that never takes its lines (a FIFO nobody reads) must not freeze
// the window: the wait for the file log is bounded and the copy is refused.
TEST_F(FeedbackTest, AStalledLogFileDoesNotHoldUpSendFeedback) {
    MessageCapture::expectInTest(QStringLiteral("The log file did not take its lines within"));
    // This is the path the file logger itself writes to, so the stall affects both the wait for
    // the log and the copy.
    const std::optional<QString> fifo = FileLogger::fileURL();
    ASSERT_TRUE(fifo);
    StalledLogFile stalled(*fifo);
    ASSERT_TRUE(stalled.isReady());
    FeedbackService::setLogFileLocator([&] { return fifo; });

    QElapsedTimer timer;
    timer.start();
    FeedbackService::sendFeedbackEmail();
    const qint64 elapsed = timer.elapsed();
    std::cout << "Send Feedback with a stalled log returned after " << elapsed << " ms\n";
    RecordProperty("elapsed_ms", int(elapsed));
    // Generous: the bounded wait is 1.5 s; without a bound this never returns.
    EXPECT_LT(elapsed, 20000);
    EXPECT_TRUE(ToastManager::shared().message().startsWith("Could not prepare logs: Could not copy the log file"))
        << ToastManager::shared().message().toStdString();
    // The fallback mail still opens.
    ASSERT_EQ(Workspace::shared().recordedUrls().size(), 1);
    EXPECT_EQ(Workspace::shared().recordedUrls()[0].scheme(), "mailto");
}
