/*
 * Drives log calls through a probe type and compares what comes out at the two ends: the records
 * held by m_capture for the system log, and the lines of the log file. Both ends have their own
 * level in the shared LogManager, so the tests set the levels first, make the calls, then read
 * both results. File output is waited for with FileLogger::waitUntilIdle where the raw file or
 * folder is looked at directly. Levels are also kept in UserDefaults, and LogManager::resetShared
 * stands for a new program start that reads them again.
 */
#include "LoggingFixture.h"

#include "core/services/AppConfig.h"
#include "core/services/Loggable.h"
#include "core/services/Preferences.h"
#include "support/MessageCapture.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// The type passes itself to Loggable, and its name becomes the last part of the system-log
// category. probeCategory below spells that category out, so renaming the struct means changing
// the string as well.
struct GateProbe : Loggable<GateProbe> {};
const QString probeCategory = QStringLiteral("net.maelbrook.apps.Brevant.GateProbe");

// File, function and line are fixed here, so the tests can compare whole texts. The path has
// directories on purpose: the system record keeps "/src/core/Probe.cpp", while the file line
// shortens it to "Probe.cpp".
void callOperation(LogOperation op, const QString& message) {
    const char* file = "/src/core/Probe.cpp";
    switch (op) {
    case LogOperation::debug: GateProbe::debug(message, LogCategory::columns, file, "probe", 7); break;
    case LogOperation::info: GateProbe::info(message, LogCategory::columns, file, "probe", 7); break;
    case LogOperation::notice: GateProbe::notice(message, LogCategory::columns, file, "probe", 7); break;
    case LogOperation::warning: GateProbe::warning(message, LogCategory::columns, file, "probe", 7); break;
    case LogOperation::error: GateProbe::error(message, LogCategory::columns, file, "probe", 7); break;
    }
}

// Group 1 is the time stamp without its brackets and group 2 is the rest of the line after one
// space. The anchors make a line with anything before the stamp fail to match.
const QRegularExpression stampedLine(
    QStringLiteral(R"(^\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})\] (.*)$)"));

// The file line without its time stamp.
QString unstamped(const QString& line) {
    // A line that lacks a stamp comes back with a marker in front, so a comparison with the
    // expected text fails and the message shows why, instead of the missing stamp going unnoticed.
    const auto m = stampedLine.match(line);
    return m.hasMatch() ? m.captured(2) : QStringLiteral("<no stamp> ") + line;
}

}  // namespace

// Runs each operation under each pair of minimum level and file level and works out the expected
// output from the table, so a gate that looked at the wrong one of the two levels would show up
// wherever the pair differs.
TEST_F(LoggingTest, OperationTimesBothLevelsGivesSystemRecordTypeAndFileWord) {
    // The operation's gate, system-log type and file word.
    struct Row {
        LogOperation op;
        LogLevel gate;
        QtMsgType systemType;
        const char* word;
    };
    // A row is let through when the level in force is at least its gate, with values rising from
    // fault 0 to debug 4. At level notice (2) the notice, warning and error rows pass; at level
    // error (1) only the error row does, since warning has the gate of notice.
    const Row rows[] = {
        {LogOperation::debug, LogLevel::debug, QtDebugMsg, "DEBUG"},
        {LogOperation::info, LogLevel::info, QtInfoMsg, "INFO"},
        {LogOperation::notice, LogLevel::notice, QtWarningMsg, "NOTICE"},   // the system log's default type
        {LogOperation::warning, LogLevel::notice, QtCriticalMsg, "WARNING"},  // gated as notice, filed as error
        {LogOperation::error, LogLevel::error, QtCriticalMsg, "ERROR"},
    };
    LogManager& manager = LogManager::shared();
    for (LogLevel minimum : allLogLevels()) {
        for (LogLevel fileLevel : allLogLevels()) {
            SCOPED_TRACE(QStringLiteral("minimum %1, file %2").arg(int(minimum)).arg(int(fileLevel)).toStdString());
            manager.setMinimumLogLevel(minimum);
            manager.setFileLogLevel(fileLevel);
            // The file is cleared after the levels are set, and the wait lets the logger finish
            // before new calls are made. The capture is emptied last, so nothing recorded during
            // this preparation counts towards the pair under test.
            FileLogger::clearLogFile();
            FileLogger::waitUntilIdle();
            m_capture->clear();

            QStringList expectedLines;
            QList<QtMsgType> expectedTypes;
            for (const Row& row : rows) {
                callOperation(row.op, QStringLiteral("m"));
                // The two conditions are independent: with minimum debug and file level fault, all
                // five rows give a system record and none gives a file line.
                if (minimum >= row.gate) expectedTypes.append(row.systemType);
                if (fileLevel >= row.gate)
                    expectedLines.append(QStringLiteral("[%1] [Columns] [Probe.cpp:7 probe] m").arg(row.word));
            }

            QList<QtMsgType> types;
            for (const auto& r : m_capture->records(probeCategory)) {
                types.append(r.type);
                // The system record carries the category, the message and the full path with its
                // line, but neither the operation's word nor the function name; those two stand
                // only in the file line.
                EXPECT_EQ(r.message, QStringLiteral("[Columns] m [/src/core/Probe.cpp:7]"));
            }
            // Comparing whole lists checks the order of the records as well as which of them were
            // written.
            EXPECT_EQ(types, expectedTypes);
            QStringList lines;
            for (const QString& line : fileLines()) lines.append(unstamped(line));
            EXPECT_EQ(lines, expectedLines);
        }
    }
    // The corners the table implies, spelled out.
    manager.setMinimumLogLevel(LogLevel::fault);
    manager.setFileLogLevel(LogLevel::fault);
    m_capture->clear();
    // Fault has the value 0 and the lowest gate in the table is error with 1, so no operation gets
    // through.
    for (const Row& row : rows) callOperation(row.op, QStringLiteral("silent"));
    EXPECT_TRUE(m_capture->records(probeCategory).isEmpty());
    manager.setMinimumLogLevel(LogLevel::notice);
    // Minimum notice (2) meets the warning's gate exactly, and the record is still filed as
    // critical. The capture holds nothing from the silent calls, so this one record is the whole
    // list.
    GateProbe::warning(QStringLiteral("w"), LogCategory::general, "f.cpp", "f", 1);
    ASSERT_EQ(m_capture->records(probeCategory).size(), 1);
    EXPECT_EQ(m_capture->records(probeCategory).first().type, QtCriticalMsg);
}

TEST_F(LoggingTest, DisabledSystemLogTypeWritesNoRecordButTheFileLineStill) {
    LogManager::shared().setMinimumLogLevel(LogLevel::debug);
    LogManager::shared().setFileLogLevel(LogLevel::debug);
    // The rule switches off just the debug type of the probe's category inside Qt. LogManager
    // still lets the call through at level debug, which is why the file line is expected although
    // the system record is not. Filter rules apply to the whole process.
    QLoggingCategory::setFilterRules(QStringLiteral("net.maelbrook.apps.Brevant.GateProbe.debug=false"));
    GateProbe::debug(QStringLiteral("quiet"), LogCategory::general, "a.cpp", "f", 3);
    EXPECT_TRUE(m_capture->records(probeCategory).isEmpty());
    EXPECT_EQ(fileLines().size(), 1);
}

TEST_F(LoggingTest, PercentMarkersInAMessageReachBothRecordsUnchanged) {
    // Messages carry user text (task names, tag ids) that may hold "%1".
    LogManager::shared().setMinimumLogLevel(LogLevel::debug);
    LogManager::shared().setFileLogLevel(LogLevel::debug);
    // Chained QString::arg calls replace the lowest-numbered marker found in the text so far,
    // including markers that came in with an earlier argument. A message put in before the path
    // would then have its own "%1" overwritten, so both outputs are compared whole.
    GateProbe::info(QStringLiteral("Added tag 50%1 %4 to filter"), LogCategory::general, "/p/a.cpp", "f", 9);
    const auto records = m_capture->records(probeCategory);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].message, QStringLiteral("[General] Added tag 50%1 %4 to filter [/p/a.cpp:9]"));
    ASSERT_EQ(fileLines().size(), 1);
    EXPECT_EQ(unstamped(fileLines()[0]), QStringLiteral("[INFO] [General] [a.cpp:9 f] Added tag 50%1 %4 to filter"));
}

TEST_F(LoggingTest, FileLineHasStampLevelCategoryFileLineFunctionAndMessage) {
    MessageCapture::expectInTest(QStringLiteral("msg"));
    MessageCapture::expectInTest(QStringLiteral("bare"));
    // The stamp has millisecond resolution, so the window around the calls is widened: one
    // millisecond here and one more in the comparison below, and one millisecond after the calls.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    GateProbe::warning(QStringLiteral("msg"), LogCategory::general, "/home/dev/brevant/src/core/File.cpp", "func",
                       12);
    GateProbe::error(QStringLiteral("bare"), LogCategory::dragDrop, "File.cpp", "other", 3);
    GateProbe::info(QStringLiteral("first\nsecond"), LogCategory::general, "x/y.cpp", "g", 1);
    GateProbe::info(QStringLiteral("Grüße – 日本語 🚀"), LogCategory::general, "u.cpp", "h", 2);
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QStringList lines = fileLines();
    // Four calls give five lines, because the message with the line break takes two. The
    // continuation line has no stamp of its own, so it is compared as it stands, without
    // unstamped.
    ASSERT_EQ(lines.size(), 5);
    const auto m = stampedLine.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    EXPECT_TRUE(stamp >= before.addMSecs(-1) && stamp <= after) << m.captured(1).toStdString();
    EXPECT_EQ(m.captured(2), QStringLiteral("[WARNING] [General] [File.cpp:12 func] msg"));
    // A path without a separator is printed whole.
    EXPECT_EQ(unstamped(lines[1]), QStringLiteral("[ERROR] [DragDrop] [File.cpp:3 other] bare"));
    // A message with a line break spans two lines of the file.
    EXPECT_EQ(unstamped(lines[2]), QStringLiteral("[INFO] [General] [y.cpp:1 g] first"));
    EXPECT_EQ(lines[3], QStringLiteral("second"));
    EXPECT_EQ(unstamped(lines[4]), QStringLiteral("[INFO] [General] [u.cpp:2 h] Grüße – 日本語 🚀"));

    // A fixed moment makes the full line predictable, stamp included. The 67 milliseconds must be
    // padded to ".067"; written as ".67" they would read as 670.
    const QDateTime fixed(QDate(2025, 1, 2), QTime(3, 4, 5, 67));
    EXPECT_EQ(logging::formatFileLine(fixed, LogOperation::notice, LogCategory::taskMovement, "/a/b/C.cpp", "run",
                                      42, "moved"),
              QStringLiteral("[2025-01-02 03:04:05.067] [NOTICE] [TaskMovement] [C.cpp:42 run] moved"));
}

TEST_F(LoggingTest, FileLineBytesAreTheUtf8OfTheRecordAsQStringGivesIt) {
    // The line is encoded straight into the file's bytes; it must read as
    // QString::toUtf8 encodes it, down to a surrogate without its partner ("?").
    const auto units = [](std::initializer_list<char16_t> chars) {
        return QString(reinterpret_cast<const QChar*>(std::data(chars)), qsizetype(chars.size()));
    };
    // The boundary row holds the units where the UTF-8 length changes: 0x007F is the last one-byte
    // value, 0x0080 the first of two bytes, 0x07FF the last of two and 0x0800 the first of three.
    // No message contains a line break, so each one gives exactly one line; the empty string gives
    // a line that ends after the header.
    const QList<QString> messages = {
        QStringLiteral("plain ascii 50%1"),
        QStringLiteral("Grüße ß ÿ"),
        QStringLiteral("日本語 – ‰ €"),
        QStringLiteral("👉 🔍 🚀 emoji"),
        units({u'a', 0xD800, u'b'}),           // high surrogate alone
        units({u'a', 0xDC00, u'b'}),           // low surrogate alone
        units({0xDE80, 0xD83D, u'c', 0xD83D}),  // a pair the wrong way round, a high one at the end
        units({0x07FF, 0x0800, 0xFFFF, 0x0080, 0x007F}),
        // Runs of ASCII with other units at every place of a group of four.
        units({u'a', u'b', u'c', u'd', u'e', 0x00E9, u'f', u'g', u'h', u'i', 0xD83D, 0xDE80, u'j', u'k', 0x007F,
               0x0080, u'l', u'm', u'n', u'o', u'p', u'q', u'r', 0xD800}),
        units({u'w', u'x', u'y', u'z', 0xDC00, u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', 0x20AC}),
        QString(),
    };
    for (const QString& message : messages)
        GateProbe::info(message, LogCategory::general, "/x/u.cpp", "h", 2);
    // The file is read as raw bytes here, so the logger has to have written everything first.
    FileLogger::waitUntilIdle();
    QList<QByteArray> lines = fileBytes(logPath()).split('\n');
    // The last line also ends in a line break, which leaves an empty piece after the split. It is
    // taken off before the lines are counted against the messages.
    ASSERT_EQ(lines.takeLast(), QByteArray());
    ASSERT_EQ(lines.size(), messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QByteArray expected = QStringLiteral("] [INFO] [General] [u.cpp:2 h] ").toUtf8() + messages[i].toUtf8();
        EXPECT_TRUE(lines[i].endsWith(expected)) << i << ": " << lines[i].toHex().toStdString();
        // The end of the line matches above even if extra bytes stand in front, so the length is
        // checked too: one bracket plus 23 characters of stamp (10 for the date, a space, 8 for
        // the time, 4 for the milliseconds) make 24.
        EXPECT_EQ(lines[i].size(), 24 + expected.size()) << i;  // "[" and the stamp before it
    }
}

TEST_F(LoggingTest, FileLineOfAMomentReadsAsItsLocalTime) {
    // The stamp of a moment is the local time the date formatter gives, also
    // for moments within one second (taken from the kept text), either side
    // of a second, before 1970 and in a summer-time change.
    const qint64 base = QDateTime(QDate(2025, 3, 30), QTime(0, 59, 59, 998), Qt::UTC).toMSecsSinceEpoch();
    // The order matters, because a text kept from one call can affect the next. base is
    // 00:59:59.998 UTC, so base + 2 falls on 01:00:00.000, and the following base goes back to the
    // earlier second. The negative moments check that the split into seconds and milliseconds
    // holds before 1970: -1 is 999 milliseconds into the second before it.
    const qint64 moments[] = {base,      base + 1,        base + 2,          base,         base + 1001,
                              base - 1,  3600000 * 2 + 5, -1,                -86400001,    0,
                              base + 999, base + 3600000, base + 3600000 + 1, base + 7200000};
    for (const qint64 moment : moments) {
        EXPECT_EQ(logging::formatFileLine(moment, LogOperation::info, LogCategory::general, "/a/B.cpp", "f", 3, "m"),
                  logging::formatFileLine(QDateTime::fromMSecsSinceEpoch(moment), LogOperation::info,
                                          LogCategory::general, "/a/B.cpp", "f", 3, "m"))
            << moment;
    }
}

TEST_F(LoggingTest, CallSiteFileLineAndFunctionAreCapturedWithGeneralByDefault) {
    // The call must stay on the line directly after this one, or the expected number no longer
    // matches.
    const int line = __LINE__ + 1;
    GateProbe::info(QStringLiteral("here"));
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(unstamped(lines[0]), QStringLiteral("[INFO] [General] [LoggingTest.cpp:%1 TestBody] here").arg(line));

    const auto records = m_capture->records(probeCategory);
    ASSERT_EQ(records.size(), 1);
    // The system-log category is the adopting type, the record holds the log category and the full path.
    EXPECT_EQ(records[0].message,
              QStringLiteral("[General] here [%1:%2]").arg(QString::fromUtf8(__FILE__)).arg(line));
    // Log serves code that has no adopting type of its own; its records go to a category ending in
    // "Log".
    Log::info(QStringLiteral("free"));
    EXPECT_EQ(m_capture->records(QStringLiteral("net.maelbrook.apps.Brevant.Log")).size(), 1);
}

TEST(LoggingNames, FunctionNameIsCutFromTheCompilerSignature) {
    // Covers signatures where cutting at the first parenthesis or last colon would go wrong: in
    // the std::function row the first parenthesis belongs to the return type, and a lambda is
    // reported under the function around it. Text without parentheses comes back unchanged.
    const struct {
        const char* signature;
        const char* name;
    } cases[] = {
        {"void BoardState::load(int)", "load"},
        {"BoardState::BoardState(QObject*)", "BoardState"},
        {"BoardState::load()::<lambda()>", "load"},
        {"static QList<T> Store<T>::fetch(const QMap<int, int>&) [with T = int]", "fetch"},
        {"std::function<void(int)> Factory::make()", "make"},
        {"int main(int, char**)", "main"},
        {"func", "func"},
    };
    for (const auto& c : cases) EXPECT_EQ(logging::functionNameOf(c.signature), QString::fromUtf8(c.name));
    // GateProbe sits in an unnamed namespace, and the expected name has no trace of that.
    EXPECT_EQ(logging::typeNameOf(typeid(GateProbe)), QStringLiteral("GateProbe"));
}

TEST_F(LoggingTest, ErrorAndErrorAsyncGiveTheSameRecords) {
    GateProbe::error(QStringLiteral("same"), LogCategory::navigation, "/p/Same.cpp", "op", 9);
    // The future is waited for before anything is read; otherwise the second record might not be
    // there yet when the count is checked.
    GateProbe::errorAsync(QStringLiteral("same"), LogCategory::navigation, "/p/Same.cpp", "op", 9).waitForFinished();
    const auto records = m_capture->records(probeCategory);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].type, records[1].type);
    EXPECT_EQ(records[0].message, records[1].message);
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(unstamped(lines[0]), unstamped(lines[1]));
    EXPECT_EQ(unstamped(lines[0]), QStringLiteral("[ERROR] [Navigation] [Same.cpp:9 op] same"));
}

TEST_F(LoggingTest, StoredLevelsAreReadAtStartAndAnythingElseGivesInfo) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"brevant.minimumLogLevel\" holds"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"brevant.fileLogLevel\" holds"));
    UserDefaults& defaults = UserDefaults::standard();
    // Only integers from 0 to 4 count as levels. 5 and -1 lie just outside the range, and the text
    // "2" is refused although it looks like a valid number, so all of these give info.
    const struct {
        QVariant stored;
        LogLevel expected;
    } cases[] = {
        {QVariant(), LogLevel::info},
        {QVariant::fromValue(qint64(5)), LogLevel::info},
        {QVariant::fromValue(qint64(-1)), LogLevel::info},
        {QVariant(QStringLiteral("text")), LogLevel::info},
        {QVariant(QStringLiteral("2")), LogLevel::info},
        {QVariant::fromValue(qint64(0)), LogLevel::fault},
        {QVariant::fromValue(qint64(2)), LogLevel::notice},
        {QVariant::fromValue(qint64(4)), LogLevel::debug},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults.setValue(Preferences::minimumLogLevel.name(), c.stored);
        defaults.setValue(Preferences::fileLogLevel.name(), c.stored);
        // The levels are read when the shared manager starts, so both values must be stored before
        // the reset.
        LogManager::resetShared();
        EXPECT_EQ(LogManager::shared().minimumLogLevel(), c.expected);
        EXPECT_EQ(LogManager::shared().fileLogLevel(), c.expected);
    }
}

TEST_F(LoggingTest, SettersStoreTheValueAndTellObservers) {
    LogManager& manager = LogManager::shared();
    // Each setter sends its own signal and the common one, so two setter calls give one signal of
    // each kind and two of changed.
    QSignalSpy level(&manager, &LogManager::minimumLogLevelChanged);
    QSignalSpy fileLevel(&manager, &LogManager::fileLogLevelChanged);
    QSignalSpy changed(&manager, &LogManager::changed);
    manager.setMinimumLogLevel(LogLevel::debug);
    manager.setFileLogLevel(LogLevel::error);
    EXPECT_EQ(level.count(), 1);
    EXPECT_EQ(fileLevel.count(), 1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(UserDefaults::standard().integerValue(Preferences::minimumLogLevel.name()), 4);
    EXPECT_EQ(UserDefaults::standard().integerValue(Preferences::fileLogLevel.name()), 1);
    // With the file level at error (1), fault (0) and error pass and notice (2) does not.
    EXPECT_TRUE(manager.shouldLogToFile(LogLevel::error));
    EXPECT_FALSE(manager.shouldLogToFile(LogLevel::notice));
    EXPECT_TRUE(manager.shouldLogToFile(LogLevel::fault));

    // A new start reads both back.
    LogManager::resetShared();
    EXPECT_EQ(LogManager::shared().minimumLogLevel(), LogLevel::debug);
    EXPECT_EQ(LogManager::shared().fileLogLevel(), LogLevel::error);
}

// The switch is stored as false but not obeyed at the next start: the new manager has file logging
// on while the stored value stays false. A change that read the key at start would break this.
TEST_F(LoggingTest, FileLoggingTurnedOffLastsUntilTheNextStart) {
    MessageCapture::expectInTest(QStringLiteral("kept"));
    LogManager::shared().setFileLoggingEnabled(false);
    GateProbe::error(QStringLiteral("dropped"), LogCategory::general, "a.cpp", "f", 1);
    EXPECT_TRUE(fileLines().isEmpty());
    EXPECT_FALSE(LogManager::shared().shouldLogToFile(LogLevel::error));
    EXPECT_EQ(UserDefaults::standard().boolValue(Preferences::fileLoggingEnabled.name()), false);
    // The system log is not affected by the switch.
    EXPECT_EQ(m_capture->records(probeCategory).size(), 1);

    LogManager::resetShared();
    EXPECT_TRUE(LogManager::shared().isFileLoggingEnabled());
    EXPECT_EQ(UserDefaults::standard().boolValue(Preferences::fileLoggingEnabled.name()), false);
    GateProbe::error(QStringLiteral("kept"), LogCategory::general, "a.cpp", "f", 1);
    EXPECT_EQ(fileLines().size(), 1);
}

TEST_F(LoggingTest, FirstLogCallCreatesTheLogFolder) {
    ASSERT_FALSE(QFileInfo::exists(logsFolder()));
    // Fetching the shared instance after a reset is enough to have the folder made; the test
    // itself logs nothing. The check that the folder is absent comes first, so a leftover folder
    // cannot pass for a new one.
    LogManager::resetShared();
    LogManager::shared();
    FileLogger::waitUntilIdle();
    EXPECT_TRUE(QFileInfo(logsFolder()).isDir());
    // Other records from FileLogger are allowed, since one matching record is enough to set the
    // flag.
    bool announced = false;
    for (const auto& r : m_capture->records(QStringLiteral("net.maelbrook.apps.Brevant.FileLogger")))
        announced |= r.type == QtInfoMsg && r.message == QStringLiteral("Created log directory at ") + logsFolder();
    EXPECT_TRUE(announced);
}

TEST(LoggingValues, LevelsCategoriesAndConfiguration) {
    QStringList names;
    QList<int> values;
    for (LogLevel level : allLogLevels()) {
        names.append(logLevelDisplayName(level));
        values.append(logLevelValue(level));
    }
    // The levels are listed from most to least severe, so their position equals their stored
    // value. Changing the order or the numbers would give a different meaning to values users
    // already have stored.
    EXPECT_EQ(names, QStringList({"Critical Errors", "All Errors", "Notice & Above", "Info & Above", "Debug (All)"}));
    EXPECT_EQ(values, QList<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(logLevelFromValue(3), LogLevel::info);
    EXPECT_FALSE(logLevelFromValue(5).has_value());
    EXPECT_FALSE(logLevelFromValue(-1).has_value());
    // A more severe level compares as smaller, and the gate checks depend on this direction.
    EXPECT_LT(LogLevel::error, LogLevel::notice);

    QStringList texts;
    for (LogCategory category : allLogCategories()) texts.append(logCategoryText(category));
    EXPECT_EQ(texts, QStringList({"Navigation", "TaskMovement", "FocusControl", "DragDrop", "Swimlanes", "Columns",
                                  "General"}));

    EXPECT_EQ(AppConfig::logSubsystem(), QStringLiteral("net.maelbrook.apps.Brevant"));
    EXPECT_EQ(AppConfig::shared().currentEnvironment(), AppEnvironment::production);
}
