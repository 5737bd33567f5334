/*
 * Runs reminders that repeat, kept as one .ics file each in a list folder, through completion,
 * renaming and reopening, and checks the files left on disk. Most tests write raw calendar text,
 * read a reminder through the store, change it, save it and compare the resulting file property by
 * property or byte for byte. The last test takes the same path one layer up, through the task
 * manager. Completing a series either moves its file on to the next occurrence and adds a
 * completed copy under a new UID, or, with no occurrence left, completes the series file itself.
 */
#include "core/model/WorkItem.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/VdirReminderStore.h"

#include "reminders/ReminderFiles.h"
#include "sources/SourceTestSupport.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libical/ical.h>

namespace {

using ReminderFiles::ics;
using ReminderFiles::readFile;
using ReminderFiles::writeFile;

// One property of the file's VTODO as libical prints it, without its line
// ending; empty when absent.
std::string property(const QByteArray& bytes, const char* name) {
    icalcomponent* root = icalparser_parse_string(bytes.constData());
    if (!root) return {};
    // Only the first VTODO is looked at. For a file that holds a series and an edited occurrence,
    // the answer comes from whichever is written first.
    icalcomponent* todo = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT);
    std::string out;
    // Stops at the first match, so a repeated property gives its first value.
    for (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_ANY_PROPERTY); p && out.empty();
         p = icalcomponent_get_next_property(todo, ICAL_ANY_PROPERTY)) {
        if (std::string(icalproperty_get_property_name(p)) != name) continue;
        // The result is the whole line with name and parameters, such as
        // "DUE;VALUE=DATE:20250304", so a test also notices a lost TZID or a changed value type.
        // It is copied because libical keeps ownership of the string it returns.
        out = icalproperty_as_ical_string(p);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    }
    icalcomponent_free(root);
    return out;
}

// Gives each test its own temporary root with one empty list, "chores". The tests write their
// files and create the store themselves.
class RepeatingReminderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on paths
        // below an invalid folder.
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path() + QStringLiteral("/Reminders");
        m_list = m_root + QStringLiteral("/chores");
        ASSERT_TRUE(QDir().mkpath(m_list));
    }

    // Completes the reminder of the given UID as the board does.
    void complete(VdirReminderStore& store, const QString& uid) {
        std::optional<Reminder> reminder = store.reminderWithIdentifier(uid);
        // Inside this helper an ASSERT returns from the helper only; the calling test goes on and
        // fails at its own checks.
        ASSERT_TRUE(reminder);
        reminder->isCompleted = true;
        // A fixed moment, so the copy's COMPLETED can be compared exactly: 20250304T180000Z. It
        // lies a day after the due dates in the table.
        reminder->completionDate = QDateTime(QDate(2025, 3, 4), QTime(18, 0), Qt::UTC);
        store.saveReminder(*reminder, true);
    }

    // The reminder files of the list other than the series' (the table's
    // series files are all named "series-N.ics").
    QStringList otherFiles(const QString& seriesFile) const {
        QStringList files = QDir(m_list).entryList({QStringLiteral("*.ics")}, QDir::Files);
        // Series files of earlier cases stay in the folder, so the prefix is filtered out along
        // with the given name; what remains are the copies made by completing.
        files.removeIf([&](const QString& name) { return name == seriesFile || name.startsWith(u"series-"); });
        return files;
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_list;
};

}  // namespace

// Table-driven: each case writes a series, completes it once and checks the series file and then
// the copy.
TEST_F(RepeatingReminderTest, CompletingAnOccurrenceKeepsACompletedCopyAndMovesTheSeriesOn) {
    struct Case {
        const char* name;
        QByteArray lines;     // the series' dates and rule
        std::string nextDue;  // the series' DUE afterwards; empty: the series itself completes
        // Empty where the series has no DTSTART, which also checks that completing does not add
        // one.
        std::string nextStart;
        std::string nextRule;
    };
    // The next date follows from the due date, not from the completion: the daily series done on 4
    // March moves from 3 to 4 March. COUNT=2 from 24 February covers 24 February and 3 March, so
    // nothing is left. UNTIL is inclusive: a limit of 10 March 09:00 still allows that occurrence,
    // one of 9 March does not. 3 March 2025 is a Monday, so BYDAY=MO,TH gives Thursday the 6th.
    // INTERVAL=2 shifts start and due alike by 14 days, to 15 and 17 March.
    const Case cases[] = {
        {"daily", "DTSTART;VALUE=DATE:20250303\r\nDUE;VALUE=DATE:20250303\r\nRRULE:FREQ=DAILY\r\n",
         "DUE;VALUE=DATE:20250304", "DTSTART;VALUE=DATE:20250304", "RRULE:FREQ=DAILY"},
        {"weekly in a zone, counted",
         "DUE;TZID=Europe/Berlin:20250303T090000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n",
         "DUE;TZID=Europe/Berlin:20250310T090000", "", "RRULE:FREQ=WEEKLY;COUNT=2"},
        {"weekly COUNT=2 at its last occurrence",
         "DTSTART:20250224T090000Z\r\nDUE:20250303T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n", "", "", ""},
        {"UNTIL passed", "DUE:20250303T090000Z\r\nRRULE:FREQ=WEEKLY;UNTIL=20250309T000000Z\r\n", "", "", ""},
        {"UNTIL not yet passed", "DUE:20250303T090000Z\r\nRRULE:FREQ=WEEKLY;UNTIL=20250310T090000Z\r\n",
         "DUE:20250310T090000Z", "", "RRULE:FREQ=WEEKLY;UNTIL=20250310T090000Z"},
        {"BYDAY", "DUE;VALUE=DATE:20250303\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\n", "DUE;VALUE=DATE:20250306", "",
         "RRULE:FREQ=WEEKLY;BYDAY=MO,TH"},
        {"start before due keeps the distance",
         "DTSTART:20250301T080000Z\r\nDUE:20250303T170000Z\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n",
         "DUE:20250317T170000Z", "DTSTART:20250315T080000Z", "RRULE:FREQ=WEEKLY;INTERVAL=2"},
    };
    // One store serves all the cases and is created before their files exist, so it has to find
    // files written later.
    VdirReminderStore store(m_root);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A number of its own per case keeps UIDs and file names apart, and the "series-" prefix
        // is what otherFiles filters on.
        const QString uid = QStringLiteral("series-%1").arg(++n);
        const QString file = uid + QStringLiteral(".ics");
        const QByteArray original = ics("UID:" + uid.toUtf8() + "\r\nSUMMARY:Water plants\r\n" + c.lines +
                                        "X-CUSTOM:kept\r\nSTATUS:NEEDS-ACTION\r\n");
        writeFile(m_list + QLatin1Char('/') + file, original);
        complete(store, uid);

        const QByteArray series = readFile(m_list + QLatin1Char('/') + file);
        const QStringList others = otherFiles(file);
        // Each case looks at its own files only.
        const auto tidy = qScopeGuard([&] {
            // Runs at the end of each pass, also after the continue or a failed ASSERT, so the
            // next case counts only its own copy.
            for (const QString& other : others) QFile::remove(m_list + QLatin1Char('/') + other);
        });
        if (c.nextDue.empty()) {
            // No occurrence left: the series is done, rule kept, no copy.
            EXPECT_TRUE(others.isEmpty()) << others.join(u' ').toStdString();
            EXPECT_EQ(property(series, "STATUS"), "STATUS:COMPLETED");
            // Compared with the original text: the last completion must not count COUNT=2 down to
            // 1.
            EXPECT_EQ(property(series, "RRULE"), property(original, "RRULE"));
            continue;
        }
        EXPECT_EQ(property(series, "STATUS"), "STATUS:NEEDS-ACTION");
        // The reminder was saved with a completion date; that date belongs to the copy, and the
        // series must stay open without it.
        EXPECT_EQ(property(series, "COMPLETED"), "");
        EXPECT_EQ(property(series, "DUE"), c.nextDue);
        EXPECT_EQ(property(series, "DTSTART"), c.nextStart);
        EXPECT_EQ(property(series, "RRULE"), c.nextRule);
        EXPECT_EQ(property(series, "UID"), "UID:" + uid.toStdString());
        EXPECT_TRUE(series.contains("X-CUSTOM:kept\r\n"));

        // Fatal, because others.first() below needs an entry.
        ASSERT_EQ(others.size(), 1);
        const QByteArray copy = readFile(m_list + QLatin1Char('/') + others.first());
        const std::string copyUid = property(copy, "UID");
        // The string starts with "UID:", four characters, so a longer one means the value is not
        // empty. substr(4) below strips that prefix to get the file name.
        ASSERT_GT(copyUid.size(), 4u) << copy.constData();
        EXPECT_NE(copyUid, "UID:" + uid.toStdString());
        EXPECT_EQ(others.first(), QString::fromStdString(copyUid.substr(4)) + QStringLiteral(".ics"));
        EXPECT_EQ(property(copy, "STATUS"), "STATUS:COMPLETED");
        EXPECT_EQ(property(copy, "COMPLETED"), "COMPLETED:20250304T180000Z");
        // Without a rule the copy is a plain reminder that cannot move on again.
        EXPECT_EQ(property(copy, "RRULE"), "");
        EXPECT_EQ(property(copy, "RELATED-TO"), "");
        EXPECT_EQ(property(copy, "SUMMARY"), "SUMMARY:Water plants");
        // The copy keeps the date of the occurrence that was done: in the daily case it stays at 3
        // March while the series goes to 4 March.
        EXPECT_EQ(property(copy, "DUE"), property(original, "DUE"));
        EXPECT_TRUE(copy.contains("X-CUSTOM:kept\r\n"));
    }
}

TEST_F(RepeatingReminderTest, ACountedSeriesEndsAfterItsLastOccurrenceAndTheCopyReopensAlone) {
    const QString file = QStringLiteral("twice.ics");
    writeFile(m_list + QLatin1Char('/') + file,
              ics("UID:twice\r\nSUMMARY:Pay rent\r\nDUE;VALUE=DATE:20250303\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n"));
    VdirReminderStore store(m_root);

    complete(store, QStringLiteral("twice"));
    QByteArray series = readFile(m_list + QLatin1Char('/') + file);
    EXPECT_EQ(property(series, "DUE"), "DUE;VALUE=DATE:20250310");
    // COUNT is lowered as the due date advances, so it states how many occurrences are left, the
    // current one included. At 1, the next completion ends the series.
    EXPECT_EQ(property(series, "RRULE"), "RRULE:FREQ=WEEKLY;COUNT=1");
    ASSERT_EQ(otherFiles(file).size(), 1);
    const QString firstCopy = otherFiles(file).first();

    // The second and last occurrence: the series completes, nothing is copied.
    complete(store, QStringLiteral("twice"));
    series = readFile(m_list + QLatin1Char('/') + file);
    EXPECT_EQ(property(series, "STATUS"), "STATUS:COMPLETED");
    EXPECT_EQ(property(series, "DUE"), "DUE;VALUE=DATE:20250310");
    // Comparing with the remembered name shows that no second copy was added and that the first
    // one is still there.
    EXPECT_EQ(otherFiles(file), QStringList{firstCopy});

    // Reopening the copy reopens only the copy.
    const QString copyUid = QFileInfo(firstCopy).completeBaseName();
    // The file's base name serves as the UID, since a copy is named after its UID.
    std::optional<Reminder> copy = store.reminderWithIdentifier(copyUid);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isCompleted);
    EXPECT_TRUE(copy->recurrenceRules.isEmpty());
    copy->isCompleted = false;
    copy->completionDate.reset();
    store.saveReminder(*copy, true);
    EXPECT_EQ(property(readFile(m_list + QLatin1Char('/') + firstCopy), "STATUS"), "STATUS:NEEDS-ACTION");
    // The same bytes as before the copy was reopened, so the series is still completed and was not
    // rewritten.
    EXPECT_EQ(readFile(m_list + QLatin1Char('/') + file), series);
    EXPECT_EQ(QDir(m_list).entryList({QStringLiteral("*.ics")}, QDir::Files).size(), 2);
}

TEST_F(RepeatingReminderTest, AnUnreadableExtensionValueCostsOnlyThatProperty) {
    // The message comes from bad-created.ics, written below.
    MessageCapture::expectInTest(QStringLiteral("Skipping reminder file"));
    // libical cannot read these values; the reminder is still read, and an
    // edit keeps the lines byte for byte.
    const QByteArray badLines = "X-DUE-HINT;VALUE=DATE-TIME:next tuesday\r\n"
                                "X-ORDER;VALUE=INTEGER:first\r\n"
                                "GEO:somewhere\r\n";
    const QString path = m_list + QStringLiteral("/odd.ics");
    // PRIORITY stands after the unreadable lines, so reading it as 5 shows that parsing carries on
    // past them.
    writeFile(path, ics("UID:odd\r\nSUMMARY:Call Anna\r\n" + badLines + "PRIORITY:5\r\n"));
    // A damaged property the reminder is built from still makes the file unusable.
    writeFile(m_list + QStringLiteral("/bad-created.ics"), ics("UID:bad-created\r\nSUMMARY:x\r\nCREATED:garbage\r\n"));
    VdirReminderStore store(m_root);

    std::optional<Reminder> reminder = store.reminderWithIdentifier(QStringLiteral("odd"));
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->title, QStringLiteral("Call Anna"));
    EXPECT_EQ(reminder->priority, 5);
    EXPECT_FALSE(store.reminderWithIdentifier(QStringLiteral("bad-created")));

    reminder->title = QStringLiteral("Call Anna back");
    store.saveReminder(*reminder, true);
    const QByteArray edited = readFile(path);
    // The three lines are looked for as one block beginning at a line start, so their order and
    // their place next to each other must survive too.
    EXPECT_TRUE(edited.contains("\r\n" + badLines)) << edited.constData();
    EXPECT_EQ(property(edited, "SUMMARY"), "SUMMARY:Call Anna back");
    EXPECT_EQ(store.reminderWithIdentifier(QStringLiteral("odd"))->title, QStringLiteral("Call Anna back"));
}

// A series written with one edited occurrence in the same file (two VTODOs,
// one UID, the second with RECURRENCE-ID), the edited one first as some
// clients write it: the master is the task, and every change leaves the
// edited occurrence byte for byte.
TEST_F(RepeatingReminderTest, ASeriesWithAnEditedOccurrenceIsReadRenamedAndCompletedKeepingTheOverride) {
    // Both messages come from two.ics, which is skipped and leaves the fetch without a full read.
    MessageCapture::expectInTest(QStringLiteral("Skipping reminder file"));
    MessageCapture::expectInTest(QStringLiteral("Some reminders could not be read; their stored places stay until"));
    // RECURRENCE-ID names the occurrence this entry replaces, 10 March; its own due date is a day
    // later.
    const QByteArray override =
        "BEGIN:VTODO\r\nUID:bins\r\nRECURRENCE-ID;VALUE=DATE:20250310\r\nSUMMARY:Bins (holiday: Tuesday)\r\n"
        "DUE;VALUE=DATE:20250311\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n";
    const QByteArray master =
        "BEGIN:VTODO\r\nUID:bins\r\nSUMMARY:Bins\r\nDTSTART;VALUE=DATE:20250303\r\nDUE;VALUE=DATE:20250303\r\n"
        "RRULE:FREQ=WEEKLY\r\nSTATUS:NEEDS-ACTION\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT1H\r\n"
        "DESCRIPTION:Bins\r\nEND:VALARM\r\nEND:VTODO\r\n";
    const QString path = m_list + QStringLiteral("/bins.ics");
    writeFile(path, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Client//EN\r\n" + override + master +
                        "END:VCALENDAR\r\n");
    // Two VTODOs that are not one series stay unread.
    writeFile(m_list + QStringLiteral("/two.ics"),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:a\r\nSUMMARY:A\r\nEND:VTODO\r\n"
              "BEGIN:VTODO\r\nUID:b\r\nSUMMARY:B\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");

    auto store = std::make_shared<VdirReminderStore>(m_root);
    RemindersTaskManager manager(store);
    const WorkItemList tasks = awaitResult(manager.fetchTasks());
    // One task in all: the two VTODOs of bins.ics count as one, and two.ics adds none.
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0]->id(), QStringLiteral("reminder_bins"));
    EXPECT_EQ(tasks[0]->name(), QStringLiteral("Bins"));
    EXPECT_TRUE(tasks[0]->isRepeating());
    // The master's date; the edited occurrence would give 11 March.
    EXPECT_EQ(tasks[0]->dueDate()->toLocalTime().date(), QDate(2025, 3, 3));

    EXPECT_TRUE(awaitResult(manager.setTaskName(QStringLiteral("reminder_bins"), QStringLiteral("Put the bins out"))));
    QByteArray file = readFile(path);
    EXPECT_TRUE(file.contains(override)) << file.constData();
    EXPECT_EQ(property(file, "SUMMARY"), "SUMMARY:Bins (holiday: Tuesday)");  // the first VTODO: the override
    EXPECT_TRUE(file.contains("SUMMARY:Put the bins out\r\n"));
    EXPECT_TRUE(file.contains("BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT1H\r\nDESCRIPTION:Bins\r\nEND:VALARM\r\n"));

    // Completing moves the master on by its rule; the override stays as it
    // is, its occurrence (10 March) still ahead; the copy holds only the
    // occurrence done.
    const TaskCompletion done = awaitResult(manager.completeTask(QStringLiteral("reminder_bins")));
    ASSERT_TRUE(done.applied);
    // Fatal, because the continuing task and the completed occurrence are dereferenced below.
    ASSERT_TRUE(done.carriesOn());
    EXPECT_EQ(done.continuingTask->id(), QStringLiteral("reminder_bins"));
    EXPECT_FALSE(done.continuingTask->isComplete());
    EXPECT_EQ(done.continuingTask->dueDate()->toLocalTime().date(), QDate(2025, 3, 10));
    EXPECT_TRUE(done.completedOccurrence->isComplete());
    EXPECT_EQ(done.completedOccurrence->name(), QStringLiteral("Put the bins out"));
    file = readFile(path);
    EXPECT_TRUE(file.contains(override)) << file.constData();
    // Searched for in the whole file, as property() would read the override first. The override is
    // due on 11 March, so this line can only be the master's.
    EXPECT_TRUE(file.contains("DUE;VALUE=DATE:20250310\r\n"));
    EXPECT_TRUE(file.contains("DTSTART;VALUE=DATE:20250310\r\n"));
    // Drops the nine characters of "reminder_" from the task id, which leaves the UID and so the
    // file name.
    const QString copyFile = done.completedOccurrence->id().mid(9) + QStringLiteral(".ics");
    const QByteArray copy = readFile(m_list + QLatin1Char('/') + copyFile);
    EXPECT_FALSE(copy.contains("RECURRENCE-ID")) << copy.constData();
    // The word occurs only in the override's summary, so its absence shows that the override was
    // not copied along.
    EXPECT_FALSE(copy.contains("holiday"));
    EXPECT_EQ(property(copy, "STATUS"), "STATUS:COMPLETED");

    // Both read back: the series open, the occurrence done.
    QStringList names;
    for (const WorkItemPtr& task : awaitResult(manager.fetchTasks()))
        names.append(task->name() + (task->isComplete() ? QStringLiteral(" (done)") : QString()));
    // The copy's UID, and so its place in the fetched order, is not known to the test; sorting
    // makes the comparison independent of it.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Put the bins out"), QStringLiteral("Put the bins out (done)")}));
}
