// The test double of the script bridge.

#include "OmniFocusTestSupport.h"

#include "core/omnifocus/MockAppleScriptManagerProxy.h"
#include "support/FakeClock.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// Pins the locale whose full date and medium time match the sample.
class LocaleOverride {
public:
    // The initializer list runs before the body, so m_previous holds the old default locale by the
    // time the new one replaces it.
    explicit LocaleOverride(const QString& name) : m_previous(QLocale()) { QLocale::setDefault(QLocale(name)); }
    // Also runs when a failed ASSERT returns early from a test, so the locale does not leak into
    // the next one.
    ~LocaleOverride() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Later than the newest creation date that the sample test accepts as parsed, 8 June 2025, so a
// date equal to this one can be told apart from a date read from the file.
const QDateTime fixedNow(QDate(2025, 6, 20), QTime(12, 0), Qt::UTC);

}  // namespace

// The locale and the frozen clock are both installed before the fetch, because reading the sample
// dates depends on the default locale and falls back to the current time.
TEST(MockBridge, ServesTheFifteenSampleTasksInLineOrder) {
    LocaleOverride british(QStringLiteral("en_GB"));
    FakeClock clock(fixedNow);
    clock.install();
    MockAppleScriptManagerProxy mock;
    LogCapture log;
    QFuture<OmniFocusTaskList> future = mock.fetchTasks();
    // Checked straight after the call, with no turn of the event loop and no clock advance, so the
    // mock has to answer at once. ASSERT also keeps result() below from blocking on a pending
    // future.
    ASSERT_TRUE(future.isFinished());
    const OmniFocusTaskList tasks = future.result();
    ASSERT_EQ(tasks.size(), 15);
    EXPECT_TRUE(log.contains(QStringLiteral("MockAppleScriptManagerProxy: Loading test tasks from ") + mock.testTasksFilePath()));
    EXPECT_TRUE(log.contains(QStringLiteral("MockAppleScriptManagerProxy: Loaded 15 test tasks")));

    const OmniFocusTaskPtr& first = tasks.first();
    EXPECT_EQ(first->id(), QStringLiteral("fUV9GFRTjhr"));
    EXPECT_EQ(first->name(), QStringLiteral("Update user authentication module"));
    EXPECT_EQ(first->project()->name(), QStringLiteral("Website Redesign"));
    EXPECT_EQ(first->tag()->name(), QStringLiteral("Code"));
    // These are optionals, so an empty string in place of a missing value would fail here.
    EXPECT_FALSE(first->note());
    EXPECT_FALSE(first->dueDate());
    EXPECT_FALSE(first->completionDate());
    EXPECT_EQ(first->creationDate(), QDateTime(QDate(2025, 6, 8), QTime(7, 18, 8)));  // "june" in lower case
    EXPECT_EQ(tasks[1]->id(), QStringLiteral("nm_4ui5IxTJ"));

    const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    QSet<QString> projects;
    QSet<QString> tags;
    int strayCreationDates = 0;
    int untagged = 0;
    for (const OmniFocusTaskPtr& task : tasks) {
        EXPECT_TRUE(idForm.match(task->id()).hasMatch()) << task->id().toStdString();
        EXPECT_FALSE(task->isFlagged());
        EXPECT_FALSE(task->isComplete());
        EXPECT_FALSE(task->deferDate());
        EXPECT_FALSE(task->isRepeating());
        EXPECT_EQ(task->modificationDate(), QDateTime(QDate(2025, 5, 8), QTime(7, 18, 8)));
        // ASSERT, since both pointers are dereferenced below. A task without a tag still carries a
        // tag object, whose id and name are empty.
        ASSERT_TRUE(task->project() && task->tag());
        EXPECT_FALSE(task->project()->folderID());
        projects.insert(task->project()->name());
        // The blank tag is counted apart, which keeps an empty name out of the set compared after
        // the loop.
        if (task->tag()->id().isEmpty() && task->tag()->name().isEmpty()) ++untagged;
        else tags.insert(task->tag()->name());
        // A creation date that could not be read shows up as the current time. The clock stands
        // still, so exact equality finds it.
        if (task->creationDate() == clock.now()) ++strayCreationDates;
        else {
            EXPECT_GE(task->creationDate(), QDateTime(QDate(2025, 5, 8), QTime(7, 18, 8)));
            EXPECT_LE(task->creationDate(), QDateTime(QDate(2025, 6, 8), QTime(7, 18, 8)));
        }
    }
    EXPECT_EQ(projects.size(), 6);
    EXPECT_EQ(tags, (QSet<QString>{"Code", "Email", "Write", "Research", "Errand", "Home"}));
    EXPECT_EQ(untagged, 1);
    // Even in the matching locale two of the fifteen creation dates fall back to the current time,
    // while the modification dates checked above do not.
    EXPECT_EQ(strayCreationDates, 2);
}

// An unreadable date costs a task its dates but not its place: fifteen tasks still arrive, dated
// by the frozen clock.
TEST(MockBridge, InAnotherLocaleEverySampleDateIsTheCurrentTime) {
    LocaleOverride american(QStringLiteral("en_US"));
    FakeClock clock(fixedNow);
    clock.install();
    const OmniFocusTaskList tasks = MockAppleScriptManagerProxy().fetchTasks().result();
    ASSERT_EQ(tasks.size(), 15);
    for (const OmniFocusTaskPtr& task : tasks) {
        EXPECT_EQ(task->creationDate(), clock.now());
        EXPECT_EQ(task->modificationDate(), clock.now());
    }
}

TEST(MockBridge, ReadsLinesLeniently) {
    LocaleOverride british(QStringLiteral("en_GB"));
    // Twelve fields: a, b, six empty ones, then p, P, t and T. That is one short of the thirteen a
    // task needs.
    const QString twelve = QStringLiteral("a|||b|||||||||||||||||||||p|||P|||t|||T");
    // Fourteen fields: the eighth and thirteenth are the flagged and completed marks, and the last
    // one is surplus.
    const QString fourteen = QStringLiteral("id14|||Fourteen||||||||||||||||||true|||p|||P|||t|||T|||true|||extra");
    const QString flags = QStringLiteral("idF|||Flags||||||||||||||||||True|||p|||P|||t|||T||| true");
    // Joins the four records with three kinds of line break: CRLF pairs, LF pairs and the Unicode
    // line separator. The blank lines between records must not count as items.
    const QString contents = twelve + QStringLiteral("\r\n\r\n") + fourteen + QStringLiteral("\n\n") + flags +
                             QStringLiteral("\x2028") + QStringList{"idN", "Note", "a note", "", "", "", "", "1", "", "", "", "", "false"}.join(QStringLiteral("|||"));
    LogCapture log;
    const auto descriptor = MockAppleScriptManagerProxy::createMockDescriptorFromFileContents(contents);
    // The short record is still counted here. It is dropped later, when tasks are made from the
    // descriptor, which is why four items give three tasks.
    EXPECT_EQ(descriptor.numberOfItems(), 4);
    EXPECT_TRUE(log.contains(QStringLiteral("Found 4 task strings in file")));
    const OmniFocusTaskList tasks = MockAppleScriptManagerProxy::createTasksFromAppleScriptData(descriptor);
    EXPECT_TRUE(log.contains(QStringLiteral("Task string has insufficient components: 12")));
    ASSERT_EQ(tasks.size(), 3);
    // The surplus fourteenth field neither rejects the record nor disturbs the fields before it.
    EXPECT_EQ(tasks[0]->id(), QStringLiteral("id14"));
    EXPECT_TRUE(tasks[0]->isFlagged());
    EXPECT_TRUE(tasks[0]->isComplete());
    EXPECT_FALSE(tasks[1]->isFlagged());   // "True"
    EXPECT_FALSE(tasks[1]->isComplete());  // " true"
    EXPECT_EQ(tasks[2]->note(), QStringLiteral("a note"));
    EXPECT_FALSE(tasks[2]->isFlagged());  // "1"
    EXPECT_TRUE(tasks[2]->project()->id().isEmpty());

    // A fresh capture, so the message found below cannot stem from the earlier calls. No
    // descriptor and a descriptor without items both give an empty list.
    LogCapture empty;
    EXPECT_TRUE(MockAppleScriptManagerProxy::createTasksFromAppleScriptData(std::nullopt).isEmpty());
    EXPECT_TRUE(MockAppleScriptManagerProxy::createTasksFromAppleScriptData(MockAppleScriptManagerProxy::Descriptor{}).isEmpty());
    EXPECT_TRUE(empty.contains(QStringLiteral("No tasks found in descriptor")));
}

TEST(MockBridge, GeneratesTwelveCompletedTasksWithinTheLookBack) {
    FakeClock clock(fixedNow);
    clock.install();
    MockAppleScriptManagerProxy mock;
    // Zero and a negative look-back are included to show that they behave like a look-back of one
    // day.
    for (const int lookback : {20, 1, 0, -5}) {
        const OmniFocusTaskList tasks = mock.fetchCompletedTasks(lookback).result();
        ASSERT_EQ(tasks.size(), 12) << lookback;
        // For 0 and -5 the span becomes 1, so daysBack has to be 0, the current day. For 20 it may
        // run from 0 to 19.
        const int span = std::max(lookback, 1);
        for (int i = 1; i <= 12; ++i) {
            const OmniFocusTaskPtr& t = tasks[i - 1];
            EXPECT_EQ(t->id(), QStringLiteral("mock-completed-%1").arg(i));
            EXPECT_EQ(t->name(), QStringLiteral("Completed Mock Task %1").arg(i));
            EXPECT_TRUE(t->isComplete());
            // The three patterns overlap: task 12 has a flag, a project and a tag, task 4 a flag
            // and a tag, and tasks 1, 5, 7 and 11 have none of them.
            EXPECT_EQ(t->isFlagged(), i % 4 == 0);
            EXPECT_EQ(bool(t->project()), i % 3 == 0);
            EXPECT_EQ(bool(t->tag()), i % 2 == 0);
            // daysTo counts the midnights crossed, not spans of 24 hours.
            const qint64 daysBack = t->completionDate()->daysTo(clock.now());
            EXPECT_GE(daysBack, 0);
            EXPECT_LT(daysBack, span);
            EXPECT_EQ(t->creationDate().daysTo(*t->completionDate()), 2);
            EXPECT_EQ(t->modificationDate(), t->completionDate());
        }
    }
    // Stricter than the loop above: with a span of one day the first task is completed at exactly
    // the current time, not just on the same day.
    EXPECT_EQ(mock.fetchCompletedTasks(1).result().first()->completionDate(), clock.now());
}

TEST(MockBridge, CreatesAnIdAfterItsPauseAndAcceptsEveryChange) {
    FakeClock clock(fixedNow);
    clock.install();
    MockAppleScriptManagerProxy mock;
    QFuture<QString> first = mock.createTask(QStringLiteral("One"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
    QFuture<QString> second = mock.createTask(QStringLiteral("Two"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
    // Both tasks were requested at the same fake instant. At 299 the first is still pending, and
    // one more step to 300 completes the two together.
    clock.advance(299);
    EXPECT_FALSE(first.isFinished());
    clock.advance(1);
    ASSERT_TRUE(first.isFinished() && second.isFinished());
    const QRegularExpression form(QStringLiteral("^mock-task-[0-9A-F]{8}$"));
    EXPECT_TRUE(form.match(first.result()).hasMatch()) << first.result().toStdString();
    EXPECT_TRUE(form.match(second.result()).hasMatch());
    EXPECT_NE(first.result(), second.result());

    // The id belongs to no sample task and is accepted all the same. result() blocks until the
    // future is done and nothing advances the clock here, so these changes must not wait for a
    // pause as createTask does.
    EXPECT_TRUE(mock.markTaskComplete(QStringLiteral("unknown")).result());
    EXPECT_TRUE(mock.setTaskName(QStringLiteral("a"), QStringLiteral("b")).result());
    EXPECT_TRUE(mock.flagTask(QStringLiteral("a"), true).result());
    EXPECT_TRUE(mock.markTaskIncomplete(QStringLiteral("a")).result());
    // Accepted changes do not alter the sample data that a later fetch returns.
    EXPECT_FALSE(mock.fetchTasks().result().first()->isComplete());
    EXPECT_TRUE(mock.checkOmniFocusPermissions());
    EXPECT_EQ(mock.getPermissionsGuidance(), QStringLiteral("This is a mock implementation. No real permissions are needed."));

    const QList<ProjectInfo> projects = mock.fetchAvailableProjects().result();
    ASSERT_EQ(projects.size(), 5);
    for (const ProjectInfo& p : projects) EXPECT_EQ(p.isActive, p.id != QLatin1String("proj-4"));
    const QList<TagInfo> tags = mock.fetchAvailableTags().result();
    ASSERT_EQ(tags.size(), 6);
    for (const TagInfo& t : tags) EXPECT_EQ(t.isActive, t.id != QLatin1String("tag-5"));
}
