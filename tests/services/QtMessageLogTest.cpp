// Qt's own warnings reach the log file: a preference written by hand that a
// read has to ignore leaves a line naming its key, the value found and the
// type expected; the program's own records are not written twice.

#include "LoggingFixture.h"

#include "core/model/BaseWorkItem.h"
#include "core/services/Loggable.h"
#include "core/services/QtMessageLog.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>

namespace {

class QtMessageLogTest : public LoggingTest {
protected:
    void SetUp() override {
        LoggingTest::SetUp();
        QtMessageLog::install();
    }
    void TearDown() override {
        QtMessageLog::uninstall();
        LoggingTest::TearDown();
    }
    // The log file's lines holding `text`.
    QStringList linesWith(const QString& text) {
        FileLogger::waitUntilIdle();
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).filter(text);
    }
};

struct Probe : Loggable<Probe> {};

}  // namespace

TEST_F(QtMessageLogTest, EveryIgnoredPreferenceValueIsInTheLogFileWithItsKeyValueAndExpectedType) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"dueSoonDays\" in"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"isRemindersEnabled\" holds"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"workAgeWarningDays\" holds"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"retrievalDays\" holds \"seven\" (a text) where a"));
    const QString prefs = m_env->configHome() + QStringLiteral("/hand-written.json");
    QDir().mkpath(m_env->configHome());
    QFile file(prefs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"retrievalDays": "seven", "isRemindersEnabled": 1, "workAgeWarningDays": 2.5,
                   "isPlainTextEnabled": false, "dueSoonDays": {"t": "int", "v": "soon"}})");
    file.close();
    UserDefaults::resetStandard(prefs);
    UserDefaults& defaults = UserDefaults::standard();

    // Read as the board reads them: the source switches, the ageing
    // threshold of a task, the window of completed reminders.
    const TaskSourceConfiguration sources = TaskManagerFactory::getTaskSourceConfiguration();
    EXPECT_FALSE(sources.isRemindersEnabled);
    EXPECT_FALSE(sources.isPlainTextEnabled);
    auto task = std::make_shared<BaseWorkItem>(QStringLiteral("t"), QStringLiteral("Old"), std::nullopt, std::nullopt,
                                               std::nullopt, QDateTime::currentDateTimeUtc().addDays(-3), std::nullopt,
                                               false, nullptr, nullptr, false, false, std::nullopt, std::nullopt,
                                               std::nullopt, QStringList(), std::nullopt);
    EXPECT_FALSE(task->isAging());  // 2.5 is no whole number of days: the default 7 holds
    EXPECT_FALSE(defaults.realValue(QStringLiteral("retrievalDays")));

    const struct {
        const char* key;
        const char* line;
    } cases[] = {
        {"isRemindersEnabled", "Preference \"isRemindersEnabled\" holds 1 (an integer) where a Boolean is expected"},
        {"workAgeWarningDays",
         "Preference \"workAgeWarningDays\" holds 2.5 (a real number) where an integer is expected"},
        {"retrievalDays", "Preference \"retrievalDays\" holds \"seven\" (a text) where a number is expected"},
        {"dueSoonDays", "has a value that cannot be read ({\"t\":\"int\",\"v\":\"soon\"}); it is ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QStringList lines = linesWith(QString::fromUtf8(c.line));
        ASSERT_EQ(lines.size(), 1) << linesWith(QString::fromLatin1(c.key)).join(u'\n').toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("[WARNING]"))) << lines.first().toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("net.maelbrook.apps.Brevant.UserDefaults: ")));
    }
    // A value of the type asked for is no warning.
    EXPECT_TRUE(linesWith(QStringLiteral("isPlainTextEnabled")).isEmpty());
}

TEST_F(QtMessageLogTest, QtWarningsReachTheFileOnceAndOwnRecordsAreNotWrittenTwice) {
    MessageCapture::expectInTest(QStringLiteral("a record of the program's own"));
    // Stand-ins for Qt's warnings, which this test sends itself.
    for (const char* text : {"a warning of Qt's own", "a warning below the file level", "an error of Qt's own"})
        m_capture->expect(QString::fromLatin1(text));
    qWarning("a warning of Qt's own");
    qInfo("an information of Qt's own");
    Probe::warning(QStringLiteral("a record of the program's own"));
    EXPECT_EQ(linesWith(QStringLiteral("a warning of Qt's own")).size(), 1);
    EXPECT_TRUE(linesWith(QStringLiteral("an information of Qt's own")).isEmpty());
    EXPECT_EQ(linesWith(QStringLiteral("a record of the program's own")).size(), 1);
    // The file level is honoured: at "All Errors" a warning stays out.
    LogManager::shared().setFileLogLevel(LogLevel::error);
    qWarning("a warning below the file level");
    qCritical("an error of Qt's own");
    EXPECT_TRUE(linesWith(QStringLiteral("a warning below the file level")).isEmpty());
    EXPECT_EQ(linesWith(QStringLiteral("an error of Qt's own")).size(), 1);
}

TEST_F(QtMessageLogTest, OwnDetailRecordsReachTheFileButNotTheHandlerBehind) {
    // The handler behind the app's (standard error, in the app) gets the
    // program's notices and worse, and Qt's own messages, but not its own
    // debug and info records, which a large load writes by the thousand.
    Probe::info(QStringLiteral("an information of the program's own"));
    Probe::debug(QStringLiteral("a detail of the program's own"));
    Probe::notice(QStringLiteral("a notice of the program's own"));
    Probe::error(QStringLiteral("an error of the program's own"));
    qInfo("an information of Qt's own");
    EXPECT_FALSE(m_capture->contains(QStringLiteral("an information of the program's own")));
    EXPECT_FALSE(m_capture->contains(QStringLiteral("a detail of the program's own")));
    EXPECT_TRUE(m_capture->contains(QStringLiteral("a notice of the program's own")));
    EXPECT_TRUE(m_capture->contains(QStringLiteral("an error of the program's own")));
    EXPECT_TRUE(m_capture->contains(QStringLiteral("an information of Qt's own")));
    EXPECT_EQ(linesWith(QStringLiteral("an information of the program's own")).size(), 1);
}
