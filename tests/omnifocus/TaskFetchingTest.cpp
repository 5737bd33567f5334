// Fetching tasks, projects and tags, and mapping reply tasks to task models.

#include "OmniFocusTestSupport.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/OmniFocusConfiguration.h"
#include "core/services/Preferences.h"
#include "support/FakeClock.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace {

using Case = AppleScriptError::Case;

// Splices its arguments in as raw JSON: tasks must be objects already joined by commas, and
// skipped the inside of an object without its braces. The metadata is fixed and ignores the tasks
// passed; it reports 4 returned even for an empty list, so a test can tell which figures come from
// the metadata.
QByteArray fetchReply(const QByteArray& tasks, const QByteArray& skipped = "") {
    const QByteArray counts = skipped.isEmpty()
                                  ? QByteArray(R"("earlyFiltered":0,"inbox":0,"oldCompleted":0,"deferred":0,"dropped":0,"selfProject":0,"inactiveProject":0,"notNextInSequential":0,"effectivelyDeferred":0,"excludedFolder":0)")
                                  : skipped;
    return R"({"tasks":[)" + tasks +
           R"(],"_metadata":{"start":1,"totalTaskCount":10,"returnedTaskCount":4,"earlyFilteredCount":7,"earlySkippedCount":3,)"
           R"("steps":{"init":1.26,"getDocument":2,"getFlattenedTasks":3,"earlyFiltering":4,"bulkFetchProperties":5,"filterAndProcess":6,"total":21.04},)"
           R"("skippedCounts":{)" + counts + "}}}";
}

// extra is appended before the closing brace, so it must begin with a comma. It may repeat a key
// set here, as task "b" does with isRepeating and repeatIntervalDays; that test counts on the
// later value winning.
QByteArray task(const QByteArray& id, const QByteArray& extra = "") {
    return R"({"id":")" + id +
           R"(","name":"Task )" + id +
           R"(","creationDate":"2024-03-01T08:00:00Z","modificationDate":"2024-03-02T08:00:00.250Z","isFlagged":false,)"
           R"("isComplete":false,"repeatIntervalDays":0,"isRepeating":false)" + extra + "}";
}

}  // namespace

TEST(TaskFetching, SendsTheRetrievalDaysAndExcludedFoldersAsTheirTexts) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"retrievalDays\" holds"));
    FakeRunner runner;
    runner.setStdout(fetchReply(""));
    UserDefaults& defaults = UserDefaults::standard();
    AppleScriptManager manager;
    LogCapture log;

    // With nothing stored, 3.0 is sent. The integer 7 goes out as "7.0", and 2.5 as it is. The
    // string "9" is not accepted as a number, so it falls back to 3.0 and causes the message
    // expected above.
    const struct {
        std::optional<QVariant> stored;
        const char* sent;
    } rows[] = {{std::nullopt, "3.0"}, {QVariant::fromValue<qint64>(7), "7.0"}, {2.5, "2.5"}, {QStringLiteral("9"), "3.0"}};
    // Runs are numbered from 1 across the whole test. Each fetch moves the count on by one, so a
    // fetch that ran the script twice would shift every later check.
    int call = 0;
    for (const auto& row : rows) {
        if (row.stored) defaults.setValue(QStringLiteral("retrievalDays"), *row.stored);
        else defaults.removeObject(QStringLiteral("retrievalDays"));
        QFuture<OmniFocusTaskList> tasks = manager.fetchTasks();
        ASSERT_TRUE(waitFor(tasks));
        EXPECT_TRUE(tasks.result().isEmpty());
        // The lone "-" makes osascript read the script from standard input; the days and a JSON
        // array of excluded folder ids follow as its arguments. No exclusions are sent as "[]",
        // not left out.
        EXPECT_EQ(runner.argv(++call), QStringList({"-l", "JavaScript", "-", QLatin1String(row.sent), "[]"})) << row.sent;
    }
    defaults.removeObject(QStringLiteral("retrievalDays"));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Fetched 0 tasks using JXA (excluded 0 folders)")));

    // Only the folder list reaches the script, compact and in stored order.
    OmniFocusConfiguration{{QStringLiteral("f2"), QStringLiteral("f1")}, {QStringLiteral("p")}, {}}.save();
    QFuture<OmniFocusTaskList> excluded = manager.fetchTasks(3.0);
    ASSERT_TRUE(waitFor(excluded));
    EXPECT_EQ(runner.argv(++call).value(4), QStringLiteral(R"(["f2","f1"])"));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Fetched 0 tasks using JXA (excluded 2 folders)")));

    // The script for completed tasks answers with a bare array, not with an object holding tasks
    // and metadata.
    runner.setStdout("[]");
    QFuture<OmniFocusTaskList> completed = manager.fetchCompletedTasks(20);
    ASSERT_TRUE(waitFor(completed));
    // The 20 is sent without a decimal part, unlike the days above, and the same folder exclusions
    // go with it.
    EXPECT_EQ(runner.argv(++call), QStringList({"-l", "JavaScript", "-", "20", R"(["f2","f1"])"}));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Fetched 0 completed tasks using JXA (excluded 2 folders)")));
    // Removes the saved exclusions from the shared defaults, where later fetches would otherwise
    // pick them up.
    defaults.removeObject(Preferences::omniFocusConfiguration.name());
}

TEST(TaskFetching, WritesTheStatisticsLogEvenForAnEmptyReply) {
    FakeRunner runner;
    // The second argument is the run that gets the reply: the first fetch sees all counters at
    // zero, the second sees four that are not.
    runner.setStdout(fetchReply(""), 1);
    runner.setStdout(fetchReply("", R"("earlyFiltered":3,"inbox":2,"oldCompleted":0,"deferred":0,"dropped":0,"selfProject":1,"inactiveProject":0,"notNextInSequential":0,"effectivelyDeferred":0,"excludedFolder":4)"), 2);
    AppleScriptManager manager;
    {
        LogCapture log;
        QFuture<OmniFocusTaskList> tasks = manager.fetchTasks(3.0);
        ASSERT_TRUE(waitFor(tasks));
        // Times are rounded to one decimal, so 1.26 becomes 1.3 and 21.04 becomes 21.0. Total
        // Skipped is worked out as 10 total less 4 returned, giving 6, while Early Filtered Out is
        // the reported 3.
        const QStringList expected{
            "📊 JXA Timing Breakdown (ms):", "   • Init: 1.3", "   • Get Document: 2.0", "   • Get Flattened Tasks: 3.0",
            "   • Early Filtering: 4.0 (reduced from 10 to 7 tasks)", "   • Bulk Fetch Properties: 5.0 (only 7 tasks)",
            "   • Filter & Process: 6.0", "   • TOTAL: 21.0", "📊 Task Counts:", "   • Total Tasks: 10",
            "   • Early Filtered Out: 3", "   • Passed to Full Processing: 7", "   • Returned: 4", "   • Total Skipped: 6",
            "📊 Skip Breakdown:"};
        for (const QString& line : expected) EXPECT_EQ(log.count(line), 1) << line.toStdString();
        // All counters zero: no lines under the breakdown.
        const QStringList lines = log.lines();
        // Stays -1 if the heading is missing, and the assertion below then stops the test before
        // the index is used.
        qsizetype after = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(QStringLiteral("📊 Skip Breakdown:"))) after = i;
        ASSERT_GE(after, 0);
        // The closing summary must come directly after the heading, which leaves no room for
        // counter lines.
        EXPECT_TRUE(lines[after + 1].contains(QStringLiteral("✅ Fetched 0 tasks")));
    }
    // A new capture, made after the first has gone out of scope, so lines from the first fetch
    // cannot satisfy these checks.
    LogCapture log;
    QFuture<OmniFocusTaskList> tasks = manager.fetchTasks(3.0);
    ASSERT_TRUE(waitFor(tasks));
    EXPECT_TRUE(log.contains(QStringLiteral("   • Early Filtered: 3")));
    EXPECT_TRUE(log.contains(QStringLiteral("   • Inbox: 2")));
    EXPECT_TRUE(log.contains(QStringLiteral("   • Self-Project: 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("   • Excluded Folder: 4")));
    // Dropped is zero in the second reply, so it gets no line even though other counters do.
    EXPECT_FALSE(log.contains(QStringLiteral("   • Dropped:")));
}

TEST(TaskFetching, TheSkippedTotalIsExactForAnyCountsAScriptReports) {
    // Counts at the ends of the 64-bit range: their difference does not fit
    // one, and must neither wrap nor overflow.
    struct Row {
        qint64 total;
        qint64 returned;
        // The expected value is total less returned. The maximum less the minimum gives
        // 18446744073709551615, which is 2^64 - 1 and far beyond a signed 64-bit number. The last
        // row, 3 - 5, shows that a negative result is printed as it is and not raised to zero.
        const char* line;
    } rows[] = {
        {std::numeric_limits<qint64>::min(), 1, "   • Total Skipped: -9223372036854775809"},
        {std::numeric_limits<qint64>::max(), -1, "   • Total Skipped: 9223372036854775808"},
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), "   • Total Skipped: 18446744073709551615"},
        {3, 5, "   • Total Skipped: -2"},
    };
    for (const Row& row : rows) {
        // Fills in only the two counts and calls the logging function directly, so no script reply
        // or JSON parsing is involved.
        JXATimingMetadata metadata;
        metadata.totalTaskCount = row.total;
        metadata.returnedTaskCount = row.returned;
        LogCapture log;
        AppleScriptManager::logFetchStatistics(metadata);
        EXPECT_EQ(log.count(QString::fromUtf8(row.line)), 1) << row.line;
    }
}

TEST(TaskFetching, MapsReplyTasksToTaskModelsInReplyOrder) {
    MessageCapture::expectInTest(QStringLiteral("Failed to parse"));
    FakeRunner runner;
    // A fixed time lets the dates that fall back to "now" be compared exactly at the end of the
    // test.
    FakeClock clock(QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC));
    clock.install();
    // Three tasks cover three cases: "b" has nearly every field, "a" has dates and ids that must
    // be dropped, and "c" has unreadable required dates. The ids are out of alphabetical order, so
    // sorting by them would show.
    runner.setStdout(fetchReply(
        task("b", R"(,"note":"","dueDate":"2024-03-05T14:30:00.000Z","deferDate":"2024-03-04T14:30:00+02:00",)"
                  R"("project":{"id":"p","name":"Home","folderID":"f"},"tag":{"id":"g","name":"Errand"},"isRepeating":true,"repeatIntervalDays":14)") +
        "," + task("a", R"(,"dueDate":"2024-03-05T14:30:00","completionDate":"","project":{"id":"","name":"Named"},"tag":{"id":"","name":"x"})") +
        "," + R"({"id":"c","name":"Bad dates","creationDate":"yesterday","modificationDate":"","isFlagged":true,"isComplete":true,"repeatIntervalDays":0,"isRepeating":true})"));
    AppleScriptManager manager;
    LogCapture log;
    QFuture<OmniFocusTaskList> future = manager.fetchTasks(3.0);
    ASSERT_TRUE(waitFor(future));
    const OmniFocusTaskList tasks = future.result();
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks[0]->id(), QStringLiteral("b"));
    EXPECT_EQ(tasks[1]->id(), QStringLiteral("a"));

    const OmniFocusTaskPtr& b = tasks[0];
    // An empty note in the reply stays a note that is present but empty. Task "a", whose reply has
    // no note key, ends up with no note.
    EXPECT_EQ(b->note(), QString());
    EXPECT_EQ(b->dueDate(), QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC));
    // 14:30 at two hours ahead of UTC is 12:30 UTC.
    EXPECT_EQ(b->deferDate(), QDateTime(QDate(2024, 3, 4), QTime(12, 30), Qt::UTC));
    EXPECT_EQ(b->creationDate(), QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC));
    // Fractions of a second are optional in the reply, and the .250 here is kept as 250
    // milliseconds.
    EXPECT_EQ(b->modificationDate(), QDateTime(QDate(2024, 3, 2), QTime(8, 0, 0, 250), Qt::UTC));
    ASSERT_TRUE(b->project());
    EXPECT_EQ(b->project()->name(), QStringLiteral("Home"));
    EXPECT_EQ(b->project()->folderID(), QStringLiteral("f"));
    ASSERT_TRUE(b->tag());
    EXPECT_EQ(b->tag()->name(), QStringLiteral("Errand"));
    EXPECT_TRUE(b->isRepeating());
    EXPECT_EQ(b->repeatFrequency(), RepeatFrequency::weekly);
    // 14 days divide into two whole weeks, hence a weekly frequency with interval 2.
    EXPECT_EQ(b->repeatInterval(), 2);
    EXPECT_EQ(b->repeatPattern(), QStringLiteral("Repeats every 2 weeks"));
    EXPECT_FALSE(b->isBlocked());
    EXPECT_FALSE(b->eisenhowerPriority());
    EXPECT_TRUE(log.contains(QStringLiteral("📅 Mapped recurring task 'Task b' with pattern: Repeats every 2 weeks")));

    // No zone, an empty date, and projects or tags with an empty id.
    const OmniFocusTaskPtr& a = tasks[1];
    EXPECT_FALSE(a->note());
    // A time without a zone is rejected and logged, not taken as local time or UTC, so the task
    // has no due date.
    EXPECT_FALSE(a->dueDate());
    EXPECT_FALSE(a->completionDate());
    // The project has a name, but without an id it is dropped as a whole; the tag goes the same
    // way.
    EXPECT_FALSE(a->project());
    EXPECT_FALSE(a->tag());
    EXPECT_FALSE(a->isRepeating());
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Failed to parse ISO8601 date: 2024-03-05T14:30:00")));

    // Unreadable creation and modification dates become the time of mapping.
    const OmniFocusTaskPtr& c = tasks[2];
    EXPECT_EQ(c->creationDate(), clock.now());
    EXPECT_EQ(c->modificationDate(), clock.now());
    EXPECT_TRUE(c->isFlagged());
    EXPECT_TRUE(c->isComplete());
    EXPECT_TRUE(c->isRepeating());
    // The reply calls the task repeating but gives an interval of 0 days. The repeating flag is
    // kept, while frequency and pattern stay empty and the log says "Unknown".
    EXPECT_FALSE(c->repeatFrequency());
    EXPECT_FALSE(c->repeatPattern());
    EXPECT_TRUE(log.contains(QStringLiteral("📅 Mapped recurring task 'Bad dates' with pattern: Unknown")));
}

TEST(TaskFetching, RepeatIntervalsMapToFrequenciesAndNeverToEveryZeroDays) {
    struct Row {
        // Fractions round to whole days first: 6.5 becomes 7 and so weekly, 0.5 becomes 1, and 0.3
        // becomes 0, which means no repetition. Negative and huge values give none either. Whole
        // months win over whole weeks: 210 is both 30 weeks and 7 months of 30 days, and is
        // reported as 7 months. A count that fits no larger unit, such as 31 or 400, stays in
        // days.
        double days;
        std::optional<RepeatFrequency> frequency;
        std::optional<qint64> interval;
        const char* text;
    };
    using F = RepeatFrequency;
    const Row rows[] = {
        {1, F::daily, 1, "Repeats every day"},           {7, F::weekly, 1, "Repeats every week"},
        {14, F::weekly, 2, "Repeats every 2 weeks"},     {30, F::monthly, 1, "Repeats every month"},
        {60, F::monthly, 2, "Repeats every 2 months"},   {210, F::monthly, 7, "Repeats every 7 months"},
        {360, F::monthly, 12, "Repeats every 12 months"}, {365, F::yearly, 1, "Repeats every year"},
        {400, F::daily, 400, "Repeats every 400 days"},  {730, F::yearly, 2, "Repeats every 2 years"},
        {6.5, F::weekly, 1, "Repeats every week"},       {31, F::daily, 31, "Repeats every 31 days"},
        {0.5, F::daily, 1, "Repeats every day"},         {0, std::nullopt, std::nullopt, nullptr},
        {0.3, std::nullopt, std::nullopt, nullptr},      {-3, std::nullopt, std::nullopt, nullptr},
        {1e300, std::nullopt, std::nullopt, nullptr},
    };
    for (const Row& row : rows) {
        const auto info = AppleScriptManager::repeatInfoForDays(row.days);
        EXPECT_EQ(info.frequency, row.frequency) << row.days;
        EXPECT_EQ(info.interval, row.interval) << row.days;
        // A null text in a row stands for no pattern at all, not for an empty one.
        EXPECT_EQ(info.pattern, row.text ? std::optional<QString>(QLatin1String(row.text)) : std::nullopt) << row.days;
    }
}

TEST(TaskFetching, CompletedTasksMustBeABareArray) {
    MessageCapture::expectInTest(QStringLiteral("JSON decoding failed: Expected Array at (root) but found Object."));
    MessageCapture::expectInTest(QStringLiteral("Raw JSON: {\"tasks\":[{\"id\":\"a\",\"name\":\"Task"));
    MessageCapture::expectInTest(QStringLiteral("Decoding error details: typeMismatch at (root): Expected Array at"));
    FakeRunner runner;
    // This is the object that fetchTasks accepts. For completed tasks the same shape has to fail
    // as a parsing error and must not be read as an empty list.
    runner.setStdout(fetchReply(task("a")));
    AppleScriptManager manager;
    QFuture<OmniFocusTaskList> completed = manager.fetchCompletedTasks(20);
    ASSERT_TRUE(waitFor(completed));
    const auto error = failureOf(completed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::jsonParsingFailed);
}

TEST(TaskFetching, ProjectsAndTagsAreSortedStablyIgnoringCaseAndAllActive) {
    FakeRunner runner;
    // "Alpha" and "alpha" are equal when case is ignored, so they must keep their reply order, 2
    // before 3. The entries carry no status, and each result is expected to be active.
    runner.setStdout(R"([{"id":"1","name":"beta"},{"id":"2","name":"Alpha","folderID":"f"},{"id":"3","name":"alpha"}])", 1);
    runner.setStdout(R"([{"id":"t2","name":"zeta"},{"id":"t1","name":"Code"}])", 2);
    runner.setStdout("[]", 3);
    AppleScriptManager manager;
    LogCapture log;
    QFuture<QList<ProjectInfo>> projects = manager.fetchAvailableProjects();
    ASSERT_TRUE(waitFor(projects));
    const QList<ProjectInfo> expected{{"2", "Alpha", true}, {"3", "alpha", true}, {"1", "beta", true}};
    EXPECT_EQ(projects.result(), expected);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Fetched 3 projects using JXA")));

    QFuture<QList<TagInfo>> tags = manager.fetchAvailableTags();
    ASSERT_TRUE(waitFor(tags));
    EXPECT_EQ(tags.result(), (QList<TagInfo>{{"t1", "Code", true}, {"t2", "zeta", true}}));

    // The third run answers with an empty array, which is a successful fetch with no tags and not
    // an error.
    QFuture<QList<TagInfo>> none = manager.fetchAvailableTags();
    ASSERT_TRUE(waitFor(none));
    EXPECT_TRUE(none.result().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Fetched 0 tags using JXA")));
}
