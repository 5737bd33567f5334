#include "core/sources/reminders/ReminderStoreError.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "support/FileSizeLimit.h"
#include "reminders/ReminderFiles.h"
#include "sources/SourceTestSupport.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>

#include <libical/ical.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ReminderFiles::ics;

class VdirStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path() + QStringLiteral("/Reminders");
    }

    // A list folder with an optional displayname.
    QString makeList(const QString& folder, const QString& title = {}) {
        const QString path = m_root + QLatin1Char('/') + folder;
        EXPECT_TRUE(QDir().mkpath(path));
        if (!title.isEmpty()) writeFile(path + QStringLiteral("/displayname"), title.toUtf8());
        return path;
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_root;
};

// The VTODO's properties as libical prints them, one entry per property
// (several for repeated names), sub-components included under their names.
std::multimap<std::string, std::string> properties(const QByteArray& bytes) {
    std::multimap<std::string, std::string> out;
    icalcomponent* root = icalparser_parse_string(bytes.constData());
    if (!root) return out;
    icalcomponent* todo = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT);
    for (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_ANY_PROPERTY)) {
        out.emplace(icalproperty_get_property_name(p), icalproperty_as_ical_string(p));
    }
    for (icalcomponent* c = icalcomponent_get_first_component(todo, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(todo, ICAL_ANY_COMPONENT)) {
        out.emplace("component", icalcomponent_as_ical_string(c));
    }
    icalcomponent_free(root);
    return out;
}

std::multimap<std::string, std::string> without(std::multimap<std::string, std::string> props,
                                                std::initializer_list<const char*> names) {
    for (const char* name : names) props.erase(name);
    return props;
}

std::string single(const std::multimap<std::string, std::string>& props, const char* name) {
    auto it = props.find(name);
    return it == props.end() ? std::string() : it->second;
}

}  // namespace

TEST_F(VdirStoreTest, AccessFollowsTheRootFolder) {
    VdirReminderStore store(m_root);
    EXPECT_EQ(store.authorizationStatus(), ReminderStore::notDetermined);

    EXPECT_TRUE(awaitResult(store.requestFullAccess()));
    EXPECT_EQ(store.authorizationStatus(), ReminderStore::fullAccess);
    const QList<ReminderList> lists = store.calendars();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].title, QStringLiteral("Reminders"));
    EXPECT_TRUE(lists[0].allowsContentModifications);
    ASSERT_TRUE(store.defaultCalendarForNewReminders());
    EXPECT_EQ(store.defaultCalendarForNewReminders()->calendarIdentifier, lists[0].calendarIdentifier);
    // Asking again changes nothing.
    EXPECT_TRUE(awaitResult(store.requestFullAccess()));
    EXPECT_EQ(store.calendars().size(), 1);

    // A root that is not a readable folder: denied, and the request is refused.
    const QString fileRoot = m_dir.path() + QStringLiteral("/not-a-folder");
    writeFile(fileRoot, "x");
    VdirReminderStore blocked(fileRoot);
    EXPECT_EQ(blocked.authorizationStatus(), ReminderStore::denied);
    EXPECT_FALSE(awaitResult(blocked.requestFullAccess()));

    if (::geteuid() != 0) {
        const QString closed = m_dir.path() + QStringLiteral("/closed");
        ASSERT_TRUE(QDir().mkpath(closed));
        QFile::setPermissions(closed, QFileDevice::Permissions());
        EXPECT_EQ(VdirReminderStore(closed).authorizationStatus(), ReminderStore::denied);
        QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST_F(VdirStoreTest, ListsTakeTheirTitleFromDisplaynameElseTheFolder) {
    makeList(QStringLiteral("b-work"), QStringLiteral("Work\n"));
    makeList(QStringLiteral("a-home"));
    VdirReminderStore store(m_root);
    const QList<ReminderList> lists = store.calendars();
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0].calendarIdentifier, QStringLiteral("a-home"));
    EXPECT_EQ(lists[0].title, QStringLiteral("a-home"));
    EXPECT_EQ(lists[1].title, QStringLiteral("Work"));
    EXPECT_FALSE(store.defaultCalendarForNewReminders());
    ASSERT_EQ(store.sources().size(), 1);
    EXPECT_EQ(store.sources()[0].sourceType, 0);
}

TEST_F(VdirStoreTest, ReadsTheFieldsOfAReminder) {
    const QString list = makeList(QStringLiteral("work"), QStringLiteral("Work"));
    // The summary is folded over three lines and must come back whole.
    writeFile(list + QStringLiteral("/one.ics"),
              ics("UID:uid-1\r\nSUMMARY:A rather long reminder title that is folded over more than \r\n"
                  " one line because it is longer than seventy-five oc\r\n tets\r\n"
                  "DESCRIPTION:Line one\\nLine two\r\nPRIORITY:5\r\nCREATED:20240102T030405Z\r\n"
                  "DUE;TZID=Europe/Berlin:20250102T093000\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n"
                  "RRULE:FREQ=DAILY\r\n"));
    writeFile(list + QStringLiteral("/two.ics"),
              ics("UID:uid-2\r\nSTATUS:COMPLETED\r\nCOMPLETED:20250301T120000Z\r\nDUE;VALUE=DATE:20250305\r\n"));
    writeFile(list + QStringLiteral("/three.ics"), ics("UID:uid-3\r\nDUE:20250306T101500Z\r\nRRULE:FREQ=HOURLY\r\n"));
    writeFile(list + QStringLiteral("/four.ics"), ics("UID:uid-4\r\nDUE:20250307T080000\r\n"));

    VdirReminderStore store(m_root);
    QList<Reminder> all = store.allReminders();
    ASSERT_EQ(all.size(), 4);
    std::map<QString, Reminder> byId;
    for (const Reminder& r : all) byId[r.calendarItemIdentifier] = r;

    const Reminder& one = byId.at(QStringLiteral("uid-1"));
    EXPECT_EQ(one.title, QStringLiteral("A rather long reminder title that is folded over more than one line "
                                        "because it is longer than seventy-five octets"));
    EXPECT_EQ(one.notes, QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(one.priority, 5);
    EXPECT_FALSE(one.isCompleted);
    EXPECT_EQ(one.creationDate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    ASSERT_TRUE(one.calendar);
    EXPECT_EQ(one.calendar->title, QStringLiteral("Work"));
    ASSERT_TRUE(one.dueDateComponents);
    EXPECT_EQ(one.dueDateComponents->timeZoneId, QByteArray("Europe/Berlin"));
    EXPECT_EQ(one.dueDateComponents->date(),
              QDateTime(QDate(2025, 1, 2), QTime(9, 30), QTimeZone(QByteArrayLiteral("Europe/Berlin"))));
    ASSERT_EQ(one.recurrenceRules.size(), 2);
    EXPECT_EQ(one.recurrenceRules[0].frequency, Reminder::RecurrenceRule::weekly);
    EXPECT_EQ(one.recurrenceRules[0].interval, 2);
    EXPECT_EQ(one.recurrenceRules[1].interval, 1);

    const Reminder& two = byId.at(QStringLiteral("uid-2"));
    EXPECT_TRUE(two.isCompleted);
    EXPECT_EQ(two.completionDate, QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC));
    EXPECT_FALSE(two.title);
    ASSERT_TRUE(two.dueDateComponents);
    EXPECT_FALSE(two.dueDateComponents->hour);
    EXPECT_EQ(two.dueDateComponents->date(), QDateTime(QDate(2025, 3, 5), QTime(0, 0), Qt::LocalTime));

    EXPECT_EQ(byId.at(QStringLiteral("uid-3")).dueDateComponents->date(),
              QDateTime(QDate(2025, 3, 6), QTime(10, 15), Qt::UTC));
    EXPECT_EQ(byId.at(QStringLiteral("uid-3")).recurrenceRules[0].frequency, Reminder::RecurrenceRule::hourly);
    EXPECT_EQ(byId.at(QStringLiteral("uid-4")).dueDateComponents->date(),
              QDateTime(QDate(2025, 3, 7), QTime(8, 0), Qt::LocalTime));

    // The fetches split open and completed reminders; the completed one only
    // inside its window.
    const auto open = awaitResult(store.fetchIncompleteReminders(store.calendars()));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->size(), 3);
    const QDateTime completedAt(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    auto inside = awaitResult(store.fetchCompletedReminders(completedAt.addDays(-1), completedAt, store.calendars()));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->size(), 1);
    auto outside = awaitResult(store.fetchCompletedReminders(completedAt.addSecs(1), completedAt.addDays(1),
                                                             store.calendars()));
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->isEmpty());

    // A load of the board takes both from one read: the same reminders, in
    // the same order.
    const auto idsOf = [](const QList<Reminder>& reminders) {
        QStringList ids;
        for (const Reminder& reminder : reminders) ids.append(reminder.calendarItemIdentifier);
        return ids;
    };
    const auto both =
        awaitResult(store.fetchOpenAndCompletedReminders(completedAt.addDays(-1), completedAt, store.calendars()));
    ASSERT_TRUE(both);
    EXPECT_EQ(idsOf(both->open), idsOf(*open));
    EXPECT_EQ(idsOf(both->completed), idsOf(*inside));
    for (const Reminder& reminder : both->open + both->completed) {
        ASSERT_TRUE(reminder.readState);
        EXPECT_EQ(reminder.readState->title, reminder.title);
        EXPECT_EQ(reminder.storeLocation, reminder.readState->storeLocation);
    }
}

// The store keeps what it parsed while a file is unchanged; a list renamed
// meanwhile still delivers its reminders under the list's new title, and a
// change to one of them is saved.
TEST_F(VdirStoreTest, AListRenamedBetweenReadsDeliversItsUnchangedRemindersUnderItsNewTitle) {
    const QString list = makeList(QStringLiteral("inbox"), QStringLiteral("Inbox"));
    writeFile(list + QStringLiteral("/a.ics"), ics("UID:a\r\nSUMMARY:Buy milk\r\n"));
    VdirReminderStore store(m_root);
    QList<Reminder> read = store.allReminders();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].calendar->title, QStringLiteral("Inbox"));

    writeFile(list + QStringLiteral("/displayname"), "Errands\n");
    read = store.allReminders();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].calendar->title, QStringLiteral("Errands"));
    EXPECT_EQ(read[0].readState->calendar->title, QStringLiteral("Errands"));

    read[0].title = QStringLiteral("Buy oat milk");
    store.saveReminder(read[0], true);
    read = store.allReminders();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].title, QStringLiteral("Buy oat milk"));
    EXPECT_EQ(read[0].calendar->title, QStringLiteral("Errands"));
}

TEST_F(VdirStoreTest, BadFilesAreSkippedWithOneLogLineAndNeverRewritten) {
    const QString list = makeList(QStringLiteral("inbox"), QStringLiteral("Inbox"));
    struct BadFile {
        const char* name;
        QByteArray bytes;
    };
    QByteArray invalidUtf8 = ics("UID:bad-utf8\r\nSUMMARY:caf\xe9\r\n");
    const BadFile bad[] = {
        {"no-uid.ics", ics("SUMMARY:No identity\r\n")},
        {"two-todos.ics",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:t1\r\nEND:VTODO\r\nBEGIN:VTODO\r\nUID:t2\r\n"
         "END:VTODO\r\nEND:VCALENDAR\r\n"},
        {"bad-due.ics", ics("UID:bad-due\r\nSUMMARY:Bad due\r\nDUE:tomorrow-ish\r\n")},
        {"invalid-utf8.ics", invalidUtf8},
        {"garbage.ics", "this is not a calendar"},
        {"truncated.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:cut\r\n"},
        {"left-over.ics.tmp", ics("UID:tmp\r\n")},
    };
    for (const BadFile& file : bad) writeFile(list + QLatin1Char('/') + QLatin1String(file.name), file.bytes);
    // A file whose content cannot be read at all.
    ASSERT_EQ(::symlink("/nonexistent/target.ics", QFile::encodeName(list + QStringLiteral("/dangling.ics")).constData()), 0);
    writeFile(list + QStringLiteral("/good.ics"), ics("UID:good\r\nSUMMARY:Fine\r\n"));

    VdirReminderStore store(m_root);
    LogCapture log;
    QList<Reminder> all = store.allReminders();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].calendarItemIdentifier, QStringLiteral("good"));
    for (const BadFile& file : bad) EXPECT_EQ(log.count(QLatin1String(file.name)), 1) << file.name;
    EXPECT_EQ(log.count(QStringLiteral("dangling.ics")), 1);

    // A second scan logs nothing new, and no bad file was touched.
    log.clear();
    store.allReminders();
    EXPECT_EQ(log.count(QStringLiteral("Skipping reminder file")), 0);
    for (const BadFile& file : bad) EXPECT_EQ(readFile(list + QLatin1Char('/') + QLatin1String(file.name)), file.bytes);
    EXPECT_FALSE(store.reminderWithIdentifier(QStringLiteral("bad-due")));
}

// A file too large to be one reminder is not read at all, and every name the
// folder listing cannot spell is logged instead of passed over in silence;
// either way the read cannot vouch for every reminder.
TEST_F(VdirStoreTest, HugeFilesAndNamesThatAreNotUtf8AreSkippedWithALogLine) {
    const QString list = makeList(QStringLiteral("inbox"), QStringLiteral("Inbox"));
    writeFile(list + QStringLiteral("/good.ics"), ics("UID:good\r\nSUMMARY:Fine\r\n"));
    const QByteArray padding(VdirReminderStore::maxReminderFileSize, 'x');
    // Just over the cap: a valid reminder with a long description.
    writeFile(list + QStringLiteral("/huge.ics"), ics("UID:huge\r\nSUMMARY:Huge\r\nDESCRIPTION:" + padding + "\r\n"));
    // Under it: read.
    writeFile(list + QStringLiteral("/large.ics"),
              ics("UID:large\r\nSUMMARY:Large\r\nDESCRIPTION:" + padding.left(padding.size() / 2) + "\r\n"));

    VdirReminderStore store(m_root);
    LogCapture log;
    bool everyFileRead = true;
    QStringList read;
    for (const Reminder& r : store.allReminders({}, &everyFileRead)) read.append(r.calendarItemIdentifier);
    EXPECT_EQ(read, (QStringList{"good", "large"}));
    EXPECT_FALSE(everyFileRead);
    EXPECT_EQ(log.count(QStringLiteral("huge.ics: it is ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("more than the 2 MB a reminder file may have")), 1);

    // Names that are not UTF-8: a reminder file, and a list folder with a reminder in it.
    QFile::remove(list + QStringLiteral("/huge.ics"));
    const QByteArray badFile = QFile::encodeName(list) + "/caf\xe9.ics";
    const QByteArray badList = QFile::encodeName(m_root) + "/Liste \xff";
    const QByteArray bytes = ics("UID:odd\r\n");
    ASSERT_EQ(::mkdir(badList.constData(), 0700), 0);
    // Qt cannot name these to remove them with the temporary folder.
    const auto removeBadNames = qScopeGuard([&] {
        for (const QByteArray& path : {badFile, badList + "/one.ics"}) ::unlink(path.constData());
        ::rmdir(badList.constData());
    });
    for (const QByteArray& path : {badFile, badList + "/one.ics"}) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    log.clear();
    read.clear();
    for (const Reminder& r : store.allReminders({}, &everyFileRead)) read.append(r.calendarItemIdentifier);
    EXPECT_EQ(read, (QStringList{"good", "large"}));
    EXPECT_FALSE(everyFileRead);
    EXPECT_EQ(log.count(QStringLiteral(".ics: its name is not valid UTF-8")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Skipping reminder list folder")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Skipping reminder")), 2) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(store.knowsAbsent(QStringLiteral("odd")));

    // Once each, not at every refresh.
    log.clear();
    store.allReminders();
    EXPECT_EQ(log.count(QStringLiteral("Skipping reminder")), 0);
}

TEST_F(VdirStoreTest, ADuplicateUidAcrossFilesIsDeliveredAndReportedOnce) {
    const QString a = makeList(QStringLiteral("a"), QStringLiteral("A"));
    const QString b = makeList(QStringLiteral("b"), QStringLiteral("B"));
    writeFile(a + QStringLiteral("/x.ics"), ics("UID:same\r\nSUMMARY:First\r\n"));
    writeFile(b + QStringLiteral("/y.ics"), ics("UID:same\r\nSUMMARY:Second\r\n"));
    VdirReminderStore store(m_root);
    LogCapture log;
    for (int scan = 0; scan < 2; ++scan) {
        const QList<Reminder> all = store.allReminders();
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all[0].title, QStringLiteral("First"));
    }
    EXPECT_EQ(log.count(QStringLiteral("is already used by")), 1);
}

// The files of a read are parsed side by side while the next list is
// listed: large files at the head of the first list end last, yet the
// reminders come in the lists' order and each list's name order, a file
// that cannot be read is told of, and a UID met twice stays with the file
// the lists' order meets first.
TEST_F(VdirStoreTest, RemindersComeInListAndNameOrderWhicheverFileIsReadFirst) {
    const QString a = makeList(QStringLiteral("a"), QStringLiteral("A"));
    const QString b = makeList(QStringLiteral("b"), QStringLiteral("B"));
    const QString c = makeList(QStringLiteral("c"), QStringLiteral("C"));
    const QByteArray longNotes(VdirReminderStore::maxReminderFileSize / 2, 'n');
    QStringList expected;
    for (int i = 1; i <= 3; ++i) {
        const QByteArray uid = "big-" + QByteArray::number(i);
        writeFile(a + QStringLiteral("/a-big-%1.ics").arg(i), ics("UID:" + uid + "\r\nDESCRIPTION:" + longNotes + "\r\n"));
        expected.append(QString::fromLatin1(uid));
    }
    writeFile(a + QStringLiteral("/a-bad.ics"), "not a calendar");
    for (int i = 0; i < 40; ++i) {
        const QByteArray uid = "b-" + QByteArray::number(i).rightJustified(2, '0');
        writeFile(b + QLatin1Char('/') + QString::fromLatin1(uid) + QStringLiteral(".ics"), ics("UID:" + uid + "\r\n"));
        expected.append(QString::fromLatin1(uid));
    }
    writeFile(c + QStringLiteral("/c-dup.ics"), ics("UID:big-2\r\nSUMMARY:Later\r\n"));
    writeFile(c + QStringLiteral("/c-last.ics"), ics("UID:c-last\r\n"));
    expected.append(QStringLiteral("c-last"));

    VdirReminderStore store(m_root);
    LogCapture log;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "parsed" : "read again");
        bool everyFileRead = true;
        QStringList read;
        for (const Reminder& reminder : store.allReminders({}, &everyFileRead)) {
            read.append(reminder.calendarItemIdentifier);
            EXPECT_EQ(reminder.readState->calendarItemIdentifier, reminder.calendarItemIdentifier);
        }
        EXPECT_EQ(read, expected);
        EXPECT_FALSE(everyFileRead);
        const std::optional<Reminder> kept = store.reminderWithIdentifier(QStringLiteral("big-2"));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->storeLocation, QDir(a).absolutePath() + QStringLiteral("/a-big-2.ics"));
    }
    EXPECT_EQ(log.count(QStringLiteral("a-bad.ics")), 1);
    EXPECT_EQ(log.count(QStringLiteral("c-dup.ics: its UID big-2 is already used by ")), 1);
}

// One read serves both parts of a load: the open reminders and those done
// within the window, each part in the lists' order, across lists.
TEST_F(VdirStoreTest, OneReadGivesOpenAndDoneRemindersEachInTheReadsOrder) {
    const QString first = makeList(QStringLiteral("first"), QStringLiteral("First"));
    const QString second = makeList(QStringLiteral("second"), QStringLiteral("Second"));
    const QDateTime end(QDate(2025, 3, 2), QTime(12, 0), Qt::UTC);
    struct File {
        const QString& list;
        const char* uid;
        QByteArray lines;
    };
    const QByteArray doneInWindow = "STATUS:COMPLETED\r\nCOMPLETED:20250302T080000Z\r\n";
    const File files[] = {
        {first, "1-open", ""},
        {first, "2-done", doneInWindow},
        {first, "3-done-long-ago", "STATUS:COMPLETED\r\nCOMPLETED:20240101T080000Z\r\n"},
        {first, "4-cancelled", "STATUS:CANCELLED\r\n"},
        {first, "5-open", "PRIORITY:1\r\n"},
        {second, "6-done-ahead", "STATUS:COMPLETED\r\nCOMPLETED:20990101T080000Z\r\n"},
        {second, "7-open", ""},
        {second, "8-cancelled-done", "STATUS:CANCELLED\r\nCOMPLETED:20250302T080000Z\r\n"},
        {second, "9-done", doneInWindow},
    };
    for (const File& file : files)
        writeFile(file.list + QLatin1Char('/') + QLatin1String(file.uid) + QStringLiteral(".ics"),
                  ics(QByteArray("UID:") + file.uid + "\r\n" + file.lines));
    VdirReminderStore store(m_root);
    const auto ids = [](const QList<Reminder>& reminders) {
        QStringList out;
        for (const Reminder& reminder : reminders) out.append(reminder.calendarItemIdentifier);
        return out;
    };
    const auto both = awaitResult(store.fetchOpenAndCompletedReminders(end.addDays(-2), end, store.calendars()));
    ASSERT_TRUE(both);
    EXPECT_EQ(ids(both->open), (QStringList{"1-open", "5-open", "7-open"}));
    EXPECT_EQ(ids(both->completed), (QStringList{"2-done", "6-done-ahead", "9-done"}));
    for (const Reminder& reminder : both->open) EXPECT_TRUE(reminder.readState) << reminder.calendarItemIdentifier.toStdString();
    EXPECT_EQ(both->open.value(1).priority, 1);
}

TEST_F(VdirStoreTest, AChangeRewritesOnlyItsPropertiesAndKeepsTheRest) {
    const QString list = makeList(QStringLiteral("work"), QStringLiteral("Work"));
    const QString path = list + QStringLiteral("/keep-me.ics");
    const QByteArray original = ics(
        "UID:keep\r\nSUMMARY:Old name\r\nDESCRIPTION:Some notes with a very long line that needs to be folded "
        "beca\r\n use it is long\r\nX-APPLE-SORT-ORDER:123\r\nX-CUSTOM;X-PARAM=1:value\r\nFOO-BAR:unknown "
        "property\r\nGEO:1.5;2.5\r\nCATEGORIES:a,b\r\nSEQUENCE:4\r\nDTSTAMP:20240101T000000Z\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Alarm text\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n");
    writeFile(path, original);
    VdirReminderStore store(m_root);

    std::optional<Reminder> reminder = store.reminderWithIdentifier(QStringLiteral("keep"));
    ASSERT_TRUE(reminder);
    reminder->title = QStringLiteral("New name");
    store.saveReminder(*reminder, true);

    const QByteArray renamed = readFile(path);
    const auto before = properties(original);
    const auto after = properties(renamed);
    EXPECT_EQ(without(before, {"SUMMARY", "SEQUENCE", "DTSTAMP", "LAST-MODIFIED"}),
              without(after, {"SUMMARY", "SEQUENCE", "DTSTAMP", "LAST-MODIFIED"}));
    EXPECT_EQ(single(after, "SUMMARY"), "SUMMARY:New name\r\n");
    EXPECT_EQ(single(after, "SEQUENCE"), "SEQUENCE:5\r\n");
    EXPECT_NE(single(after, "DTSTAMP"), single(before, "DTSTAMP"));
    EXPECT_FALSE(single(after, "LAST-MODIFIED").empty());
    // The unknown lines stand exactly as they were.
    EXPECT_TRUE(renamed.contains("FOO-BAR:unknown property\r\n"));
    EXPECT_TRUE(renamed.contains("GEO:1.5;2.5\r\n"));
    EXPECT_TRUE(renamed.contains("CATEGORIES:a,b\r\n"));
    // Same file name, no temporary file left behind.
    EXPECT_EQ(QDir(list).entryList(QDir::Files), (QStringList{QStringLiteral("displayname"), QStringLiteral("keep-me.ics")}));
    EXPECT_EQ(reminder->title, QStringLiteral("New name"));

    // Completing touches the completion properties only; reopening removes them.
    reminder->isCompleted = true;
    reminder->completionDate = QDateTime(QDate(2025, 4, 1), QTime(8, 0), Qt::UTC);
    store.saveReminder(*reminder, true);
    auto completed = properties(readFile(path));
    EXPECT_EQ(single(completed, "STATUS"), "STATUS:COMPLETED\r\n");
    EXPECT_EQ(single(completed, "COMPLETED"), "COMPLETED:20250401T080000Z\r\n");
    EXPECT_EQ(single(completed, "PERCENT-COMPLETE"), "PERCENT-COMPLETE:100\r\n");
    EXPECT_EQ(single(completed, "SEQUENCE"), "SEQUENCE:6\r\n");
    EXPECT_EQ(without(completed, {"STATUS", "COMPLETED", "PERCENT-COMPLETE", "SEQUENCE", "DTSTAMP", "LAST-MODIFIED"}),
              without(after, {"SEQUENCE", "DTSTAMP", "LAST-MODIFIED"}));

    reminder->isCompleted = false;
    reminder->completionDate.reset();
    store.saveReminder(*reminder, true);
    auto reopened = properties(readFile(path));
    EXPECT_EQ(single(reopened, "STATUS"), "STATUS:NEEDS-ACTION\r\n");
    EXPECT_EQ(reopened.count("COMPLETED"), 0u);
    EXPECT_EQ(reopened.count("PERCENT-COMPLETE"), 0u);

    // Priority, within 0 to 9.
    reminder->priority = 12;
    store.saveReminder(*reminder, true);
    EXPECT_EQ(single(properties(readFile(path)), "PRIORITY"), "PRIORITY:9\r\n");
}

TEST_F(VdirStoreTest, AFileChangedSinceItWasReadIsNotClobbered) {
    const QString list = makeList(QStringLiteral("work"), QStringLiteral("Work"));
    const QString path = list + QStringLiteral("/r.ics");
    writeFile(path, ics("UID:r\r\nSUMMARY:Name\r\nDESCRIPTION:Old notes\r\n"));
    VdirReminderStore store(m_root);
    std::optional<Reminder> stale = store.reminderWithIdentifier(QStringLiteral("r"));
    ASSERT_TRUE(stale);

    // Another program edits the notes meanwhile.
    writeFile(path, ics("UID:r\r\nSUMMARY:Name\r\nDESCRIPTION:Notes from elsewhere\r\nX-OTHER:1\r\n"));
    stale->title = QStringLiteral("Renamed here");
    store.saveReminder(*stale, true);
    const auto now = properties(readFile(path));
    EXPECT_EQ(single(now, "SUMMARY"), "SUMMARY:Renamed here\r\n");
    EXPECT_EQ(single(now, "DESCRIPTION"), "DESCRIPTION:Notes from elsewhere\r\n");
    EXPECT_EQ(now.count("X-OTHER"), 1u);

    // The file now holds another reminder: a clear error, the file untouched.
    std::optional<Reminder> current = store.reminderWithIdentifier(QStringLiteral("r"));
    ASSERT_TRUE(current);
    const QByteArray foreign = ics("UID:someone-else\r\nSUMMARY:Other\r\n");
    writeFile(path, foreign);
    current->title = QStringLiteral("Again");
    try {
        store.saveReminder(*current, true);
        FAIL() << "expected a conflict";
    } catch (const ReminderStoreError& error) {
        EXPECT_EQ(error.code(), ReminderStoreError::conflict);
    }
    EXPECT_EQ(readFile(path), foreign);

    // The file is gone: not found.
    QFile::remove(path);
    try {
        store.saveReminder(*current, true);
        FAIL() << "expected not found";
    } catch (const ReminderStoreError& error) {
        EXPECT_EQ(error.code(), ReminderStoreError::notFound);
    }
}

// A named pipe where a list's title or a reminder's file belongs holds up
// neither a read nor a save: each is passed over (the reminder's told once),
// and nothing is written over it.
TEST_F(VdirStoreTest, NamedPipesInAListAreNeitherWaitedForNorWrittenOver) {
    const QString list = makeList(QStringLiteral("inbox"));
    const QString title = list + QStringLiteral("/displayname");
    const QString pipe = list + QStringLiteral("/pipe.ics");
    const QString good = list + QStringLiteral("/good.ics");
    ReminderFiles::makeFifo(title);
    ReminderFiles::makeFifo(pipe);
    writeFile(good, ics("UID:good\r\nSUMMARY:Fine\r\n"));
    QStringList fifos{title, pipe};
    constexpr std::chrono::seconds bound(10);

    VdirReminderStore store(m_root);
    LogCapture log;
    QList<Reminder> read;
    bool everyFileRead = true;
    ASSERT_TRUE(ReminderFiles::endsWithin(bound, [&] { read = store.allReminders({}, &everyFileRead); }, fifos))
        << "the read waited on a named pipe";
    ASSERT_EQ(read.size(), 1);
    ASSERT_TRUE(read[0].calendar);
    EXPECT_EQ(read[0].calendar->title, QStringLiteral("inbox"));  // the folder's name stands in
    EXPECT_FALSE(everyFileRead);
    EXPECT_EQ(log.count(QStringLiteral("pipe.ics: it is a named pipe, not a regular file")), 1)
        << log.lines().join(QLatin1Char('\n')).toStdString();

    // The reminder's file replaced by a named pipe after it was read.
    Reminder renamed = read[0];
    renamed.title = QStringLiteral("Renamed");
    ASSERT_TRUE(QFile::remove(good));
    ReminderFiles::makeFifo(good);
    fifos.append(good);
    QString failure;
    ASSERT_TRUE(ReminderFiles::endsWithin(
        bound,
        [&] {
            try {
                store.saveReminder(renamed, true);
            } catch (const AppError& error) {
                failure = error.message();
            }
        },
        fifos))
        << "the save waited on a named pipe";
    EXPECT_EQ(failure, QStringLiteral("The reminder file %1 cannot be updated: it is a named pipe, not a regular file")
                           .arg(good));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(good).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the named pipe was written over";
}

TEST_F(VdirStoreTest, NewListsAndRemindersGetNamesTheStoreMakes) {
    VdirReminderStore store(m_root);
    ASSERT_TRUE(awaitResult(store.requestFullAccess()));
    ReminderList list = store.newCalendar();
    list.title = QStringLiteral("../../escape attempt");
    store.saveCalendar(list, false);
    EXPECT_TRUE(QFileInfo(m_root + QLatin1Char('/') + list.calendarIdentifier).isDir());
    EXPECT_EQ(list.title, QStringLiteral("../../escape attempt"));

    Reminder reminder = store.newReminder();
    reminder.calendarItemIdentifier = QStringLiteral("../outside");
    reminder.title = QStringLiteral("Buy milk");
    reminder.notes = QStringLiteral("Tags: #a");
    reminder.calendar = list;
    reminder.dueDateComponents = Reminder::DueComponents::fromDate(QDateTime(QDate(2025, 5, 6), QTime(7, 8, 59)));
    store.saveReminder(reminder, true);

    const QStringList files = QDir(m_root + QLatin1Char('/') + list.calendarIdentifier).entryList({QStringLiteral("*.ics")});
    ASSERT_EQ(files.size(), 1);
    EXPECT_NE(files[0], QStringLiteral("../outside.ics"));
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("outside*")}).isEmpty());

    std::optional<Reminder> stored = store.reminderWithIdentifier(QStringLiteral("../outside"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Buy milk"));
    EXPECT_EQ(stored->calendar->title, QStringLiteral("../../escape attempt"));
    EXPECT_EQ(stored->dueDateComponents->date(), QDateTime(QDate(2025, 5, 6), QTime(7, 8), Qt::LocalTime));
    EXPECT_FALSE(stored->isCompleted);
    EXPECT_TRUE(stored->creationDate);
}

TEST_F(VdirStoreTest, AWriteThatCannotFinishLeavesTheFolderAsItWas) {
    // The log's own writer may meet the same full disk with a line the store
    // logs while it lasts.
    MessageCapture::expectInTest(QStringLiteral("Error writing to log file: File too large"));
    const QString list = makeList(QStringLiteral("work"), QStringLiteral("Work"));
    const QString path = list + QStringLiteral("/r.ics");
    const QByteArray original = ics("UID:r\r\nSUMMARY:Name\r\n");
    writeFile(path, original);
    VdirReminderStore store(m_root);
    std::optional<Reminder> reminder = store.reminderWithIdentifier(QStringLiteral("r"));
    ASSERT_TRUE(reminder);
    const QStringList before = QDir(list).entryList(QDir::Files | QDir::System | QDir::Hidden);

    // The disk takes no more than a few bytes per file: every write fails
    // half-way, for a change and for a new reminder alike.
    reminder->title = QStringLiteral("Renamed");
    Reminder fresh = store.newReminder();
    fresh.title = QStringLiteral("New");
    fresh.notes = QStringLiteral("Some notes");
    fresh.calendar = store.calendars().first();
    for (Reminder* target : {&*reminder, &fresh}) {
        FileSizeLimit limit(64);
        try {
            store.saveReminder(*target, true);
            ADD_FAILURE() << "expected the save to fail";
        } catch (const ReminderStoreError& error) {
            EXPECT_EQ(error.code(), ReminderStoreError::ioFailure);
        }
    }
    EXPECT_EQ(readFile(path), original);
    // No temporary file and no half-made reminder stays behind.
    EXPECT_EQ(QDir(list).entryList(QDir::Files | QDir::System | QDir::Hidden), before);

    // A list made for a new reminder without a commit goes with the failed
    // save; after a successful one it stays.
    for (const bool room : {false, true}) {
        ReminderList made = store.newCalendar();
        made.title = QStringLiteral("Neue Liste");
        store.saveCalendar(made, false);
        Reminder inMade = store.newReminder();
        inMade.title = QStringLiteral("First of its list, with a name long enough to need more room");
        inMade.calendar = made;
        const QString madeFolder = m_root + QLatin1Char('/') + made.calendarIdentifier;
        if (room) {
            store.saveReminder(inMade, true);
            EXPECT_TRUE(QFileInfo(madeFolder).isDir());
        } else {
            FileSizeLimit limit(64);
            EXPECT_THROW(store.saveReminder(inMade, true), ReminderStoreError);
            EXPECT_FALSE(QFileInfo::exists(madeFolder));
        }
    }
    // A list that already existed stays, whatever happens to a save into it.
    EXPECT_TRUE(QFileInfo(list).isDir());

    // With room again both saves go through.
    store.saveReminder(*reminder, true);
    store.saveReminder(fresh, true);
    EXPECT_EQ(store.allReminders().size(), 3);
}

// A private reminder stays private while it is written: a save ended half-way
// (here by the file-size signal, as a kill would) leaves a temporary that no
// one else may read either.
TEST_F(VdirStoreTest, ASaveEndedHalfWayLeavesNothingReadableThatTheFileKeptPrivate) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString list = makeList(QStringLiteral("work"), QStringLiteral("Work"));
    const QString path = list + QStringLiteral("/r.ics");
    writeFile(path, ics("UID:r\r\nSUMMARY:Name\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    // The child runs this test anew in a folder of its own: it saves into this one.
    const QByteArray parentRoot = qgetenv("BREVANT_TEST_HALF_WAY_ROOT");
    const QString root = parentRoot.isEmpty() ? m_root : QFile::decodeName(parentRoot);
    qputenv("BREVANT_TEST_HALF_WAY_ROOT", QFile::encodeName(root));
    // Its own folder, which its end leaves behind, goes inside this test's.
    const QByteArray temporaries = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    const auto forget = qScopeGuard([temporaries] {
        qunsetenv("BREVANT_TEST_HALF_WAY_ROOT");
        if (temporaries.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temporaries);
    });
    const mode_t previousMask = ::umask(022);
    EXPECT_EXIT(
        {
            VdirReminderStore store(root);
            std::optional<Reminder> reminder = store.reminderWithIdentifier(QStringLiteral("r"));
            if (!reminder) std::_Exit(3);
            reminder->title = QStringLiteral("Renamed");
            reminder->notes = QString(4096, QLatin1Char('n'));
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 2048;  // beyond what is logged meanwhile
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_DFL);
            store.saveReminder(*reminder, true);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGXFSZ), "");
    ::umask(previousMask);
    const QStringList left =
        QDir(list).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::System | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << "the save was not ended half-way";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(list + QLatin1Char('/') + left.first()).constData(), &info), 0);
    EXPECT_GT(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(VdirStoreTest, ListFoldersOfAnyNameAreListsAndOnlyLinksOutOfTheRootAreRefused) {
    MessageCapture::expectInTest(QStringLiteral("Skipping reminder file"));
    // As another program lays a reminders folder out: folder names with a
    // blank and a non-ASCII letter, a title only in "displayname" for some.
    const QString myTasks = makeList(QStringLiteral("My Tasks"));
    const QString shopping = makeList(QStringLiteral("Einkäufe"), QStringLiteral("Einkäufe\n"));
    const QString work = makeList(QStringLiteral("work"), QStringLiteral("Work"));
    writeFile(myTasks + QStringLiteral("/8f1c2e.ics"), ics("UID:in-my-tasks\r\nSUMMARY:Call Anna\r\n"));
    writeFile(shopping + QStringLiteral("/Brot kaufen.ics"), ics("UID:in-einkaeufe\r\nSUMMARY:Brot\r\n"));
    writeFile(work + QStringLiteral("/w.ics"), ics("UID:in-work\r\nSUMMARY:Report\r\n"));
    // A folder outside the root, reached through a link: not a list, and
    // nothing in it is read or written.
    const QString outside = m_dir.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(outside + QStringLiteral("/o.ics"), ics("UID:outside\r\nSUMMARY:Not mine\r\n"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(m_root + QStringLiteral("/escape")).constData()), 0);
    // A link to a list inside the root stays a list.
    ASSERT_EQ(::symlink("work", QFile::encodeName(m_root + QStringLiteral("/work link")).constData()), 0);

    VdirReminderStore store(m_root);
    QStringList titles;
    for (const ReminderList& list : store.calendars()) titles.append(list.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Einkäufe"), QStringLiteral("My Tasks"), QStringLiteral("Work"),
                                   QStringLiteral("Work")}));
    QStringList identifiers;
    for (const Reminder& reminder : store.allReminders()) identifiers.append(reminder.calendarItemIdentifier);
    EXPECT_EQ(identifiers, (QStringList{QStringLiteral("in-einkaeufe"), QStringLiteral("in-my-tasks"),
                                        QStringLiteral("in-work")}));
    EXPECT_FALSE(store.reminderWithIdentifier(QStringLiteral("outside")));

    // A list named by an identifier that leads elsewhere is no list to write to.
    for (const QString& identifier : {QStringLiteral("escape"), QStringLiteral(".."), QStringLiteral("../outside"),
                                      QStringLiteral("missing")}) {
        Reminder reminder = store.newReminder();
        reminder.title = QStringLiteral("Stray");
        reminder.calendar = ReminderList{identifier, identifier, true, std::nullopt};
        EXPECT_THROW(store.saveReminder(reminder, true), ReminderStoreError) << identifier.toStdString();
        if (identifier == QLatin1String("missing")) continue;  // a name the store could make
        ReminderList list{identifier, QStringLiteral("Stray"), true, std::nullopt};
        EXPECT_THROW(store.saveCalendar(list, true), ReminderStoreError) << identifier.toStdString();
    }
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("o.ics")});

    // A new reminder in a list of any name lands in that folder.
    for (const ReminderList& list : store.calendars()) {
        if (list.calendarIdentifier == QLatin1String("work link")) continue;
        Reminder reminder = store.newReminder();
        reminder.title = QStringLiteral("New in ") + list.title;
        reminder.calendar = list;
        store.saveReminder(reminder, true);
        EXPECT_EQ(QFileInfo(reminder.storeLocation).dir().dirName(), list.calendarIdentifier);
    }
    EXPECT_EQ(QDir(shopping).entryList({QStringLiteral("*.ics")}).size(), 2);

    // Renaming an existing list writes its title, never a new folder.
    ReminderList renamed = store.calendars()[1];
    renamed.title = QStringLiteral("Meine Aufgaben");
    store.saveCalendar(renamed, true);
    EXPECT_EQ(renamed.calendarIdentifier, QStringLiteral("My Tasks"));
    EXPECT_EQ(readFile(myTasks + QStringLiteral("/displayname")), QByteArray("Meine Aufgaben\n"));
}

TEST_F(VdirStoreTest, EmptyTextPropertiesAreReadAsEmpty) {
    const QString list = makeList(QStringLiteral("inbox"));
    struct Row {
        const char* file;
        QByteArray lines;
        std::optional<QString> title;
        std::optional<QString> notes;
    };
    const Row rows[] = {
        {"a.ics", "UID:a\r\nSUMMARY:\r\nDESCRIPTION:\r\n", QString(), QString()},
        {"b.ics", "UID:b\r\nSUMMARY;LANGUAGE=de:\r\nDESCRIPTION:Notiz\r\n", QString(), QStringLiteral("Notiz")},
        {"c.ics", "UID:c\r\nSUMMARY:Title\r\nDESCRIPTION;ALTREP=\"cid:x\":\r\nLOCATION:\r\nX-EMPTY:\r\n",
         QStringLiteral("Title"), QString()},
        {"d.ics", "UID:d\r\n", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) writeFile(list + QLatin1Char('/') + QLatin1String(row.file), ics(row.lines));
    // An empty value that is no text is still damage.
    writeFile(list + QStringLiteral("/bad.ics"), ics("UID:bad\r\nSUMMARY:Bad\r\nDUE:\r\n"));

    VdirReminderStore store(m_root);
    LogCapture log;
    const QList<Reminder> all = store.allReminders();
    ASSERT_EQ(all.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i].calendarItemIdentifier, QString::fromLatin1(rows[i].file).left(1));
        EXPECT_EQ(all[i].title, rows[i].title) << rows[i].file;
        EXPECT_EQ(all[i].notes, rows[i].notes) << rows[i].file;
    }
    EXPECT_EQ(log.count(QStringLiteral("bad.ics")), 1);

    // What the store writes with empty texts reads back as written.
    Reminder reminder = store.newReminder();
    reminder.title = QString();
    reminder.notes = QString();
    reminder.calendar = store.calendars().first();
    store.saveReminder(reminder, true);
    EXPECT_EQ(reminder.title, QString());
    EXPECT_EQ(reminder.notes, QString());
    EXPECT_TRUE(readFile(reminder.storeLocation).contains("\r\nDESCRIPTION:\r\n"));

    // Renaming to an empty name and back.
    std::optional<Reminder> named = store.reminderWithIdentifier(QStringLiteral("c"));
    ASSERT_TRUE(named);
    named->title = QString();
    store.saveReminder(*named, true);
    EXPECT_EQ(store.reminderWithIdentifier(QStringLiteral("c"))->title, QString());
    named->title = QStringLiteral("Back");
    store.saveReminder(*named, true);
    EXPECT_EQ(store.reminderWithIdentifier(QStringLiteral("c"))->title, QStringLiteral("Back"));
    EXPECT_EQ(QDir(list).entryList({QStringLiteral("*.tmp")}), QStringList());
}

TEST_F(VdirStoreTest, AChangedPropertyKeepsItsParametersAndTheFileItsOtherBytes) {
    const QString list = makeList(QStringLiteral("Einkäufe"));
    const QString path = list + QStringLiteral("/p.ics");
    // A byte-order mark, bare line feeds and no line feed at the very end, as
    // some programs write.
    const QByteArray original =
        "\xEF\xBB\xBF"
        "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Other//Client//EN\nBEGIN:VTODO\nUID:p\n"
        "SUMMARY;LANGUAGE=de;X-SOURCE=\"a;b:c\":Brot kaufen\nDESCRIPTION;LANGUAGE=de:\n"
        "DUE;VALUE=DATE:20250305\nX-UNKNOWN;X-P=1:kept as it is\nEND:VTODO\nEND:VCALENDAR";
    writeFile(path, original);
    VdirReminderStore store(m_root);
    std::optional<Reminder> reminder = store.reminderWithIdentifier(QStringLiteral("p"));
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->title, QStringLiteral("Brot kaufen"));

    // A long name with letters of several bytes, so the line must be folded.
    const QString name = QStringLiteral("Vollkornbrot, Brötchen und Käse für das Frühstück am Sonntag – nicht vergessen");
    reminder->title = name;
    reminder->notes = QStringLiteral("beim Bäcker");
    reminder->dueDateComponents = Reminder::DueComponents::fromDate(QDateTime(QDate(2025, 3, 6), QTime(9, 30)));
    store.saveReminder(*reminder, true);

    const QByteArray changed = readFile(path);
    EXPECT_TRUE(changed.startsWith("\xEF\xBB\xBF" "BEGIN:VCALENDAR\nVERSION:2.0\n"));
    EXPECT_FALSE(changed.contains('\r'));
    EXPECT_TRUE(changed.endsWith("END:VTODO\nEND:VCALENDAR"));
    EXPECT_TRUE(changed.contains("\nX-UNKNOWN;X-P=1:kept as it is\n"));
    EXPECT_TRUE(changed.contains("\nDESCRIPTION;LANGUAGE=de:beim Bäcker\n"));
    EXPECT_TRUE(changed.contains("\nSUMMARY;LANGUAGE=de;X-SOURCE=\"a;b:c\":Vollkornbrot"));
    // The value form of the new due date replaces the old one.
    EXPECT_FALSE(changed.contains("VALUE=DATE"));
    for (const QByteArray& line : changed.split('\n')) EXPECT_LE(line.size(), 75) << line.constData();

    std::optional<Reminder> stored = store.reminderWithIdentifier(QStringLiteral("p"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, name);
    EXPECT_EQ(stored->notes, QStringLiteral("beim Bäcker"));
    ASSERT_TRUE(stored->dueDateComponents);
    EXPECT_EQ(stored->dueDateComponents->hour, 9);

    // An empty summary with a parameter keeps it through a rename as well.
    writeFile(path, ics("UID:p\r\nSUMMARY;LANGUAGE=de:\r\n"));
    reminder = store.reminderWithIdentifier(QStringLiteral("p"));
    ASSERT_TRUE(reminder);
    reminder->title = QStringLiteral("Milch");
    store.saveReminder(*reminder, true);
    EXPECT_TRUE(readFile(path).contains("\r\nSUMMARY;LANGUAGE=de:Milch\r\n"));
}

TEST_F(VdirStoreTest, ALeftoverTemporaryLinkIsNeverWrittenThrough) {
    MessageCapture::expectInTest(QStringLiteral("Skipping reminder file"));
    const QString list = makeList(QStringLiteral("work"));
    const QString path = list + QStringLiteral("/r.ics");
    writeFile(path, ics("UID:r\r\nSUMMARY:Name\r\n"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    // A file outside the folder, and a link to it where a careless writer
    // would put its temporary file.
    const QString precious = m_dir.path() + QStringLiteral("/precious.txt");
    writeFile(precious, "keep me");
    ASSERT_EQ(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(path + QStringLiteral(".tmp")).constData()), 0);

    VdirReminderStore store(m_root);
    std::optional<Reminder> reminder = store.reminderWithIdentifier(QStringLiteral("r"));
    ASSERT_TRUE(reminder);
    for (const QString& title : {QStringLiteral("Renamed"), QStringLiteral("Renamed again")}) {
        reminder->title = title;
        store.saveReminder(*reminder, true);
    }
    EXPECT_EQ(readFile(precious), QByteArray("keep me"));
    const QFileInfo stored(path);
    EXPECT_FALSE(stored.isSymLink());
    EXPECT_TRUE(stored.isFile());
    EXPECT_EQ(store.reminderWithIdentifier(QStringLiteral("r"))->title, QStringLiteral("Renamed again"));
    // The file keeps its permissions.
    const QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & modeBits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    // Nothing but the link was beside the file before, and nothing else is now.
    EXPECT_EQ(QDir(list).entryList(QDir::Files | QDir::System | QDir::Hidden),
              (QStringList{QStringLiteral("r.ics"), QStringLiteral("r.ics.tmp")}));
}

// A user who keeps a reminder's file elsewhere and links it into a list
// keeps the link: a save replaces the file it leads to, whether the link
// names it by its whole path or from the list folder.
TEST_F(VdirStoreTest, AReminderFileThatIsALinkStaysALinkAndItsFileTakesTheSave) {
    struct Case {
        const char* name;
        bool relative;
    };
    for (const Case& c : {Case{"absolute", false}, Case{"relative", true}}) {
        SCOPED_TRACE(c.name);
        const QString list = makeList(QString::fromLatin1(c.name));
        const QString elsewhere = m_dir.path() + QStringLiteral("/kept-") + QString::fromLatin1(c.name);
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString file = elsewhere + QStringLiteral("/r.ics");
        writeFile(file, ics("UID:r-" + QByteArray(c.name) + "\r\nSUMMARY:Name\r\n"));
        const QString linkText =
            c.relative ? QStringLiteral("../../kept-%1/r.ics").arg(QString::fromLatin1(c.name)) : file;
        const QString link = list + QStringLiteral("/r.ics");
        ASSERT_EQ(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(link).constData()), 0);

        VdirReminderStore store(m_root);
        const QString identifier = QStringLiteral("r-") + QString::fromLatin1(c.name);
        std::optional<Reminder> reminder = store.reminderWithIdentifier(identifier);
        ASSERT_TRUE(reminder);
        reminder->title = QStringLiteral("Renamed");
        store.saveReminder(*reminder, true);
        reminder->isCompleted = true;
        reminder->completionDate = QDateTime(QDate(2025, 4, 1), QTime(8, 0), Qt::UTC);
        store.saveReminder(*reminder, true);

        // The link is the one the user made.
        char text[4096] = {};
        const ssize_t length = ::readlink(QFile::encodeName(link).constData(), text, sizeof text - 1);
        ASSERT_GT(length, 0) << "the link is gone";
        EXPECT_EQ(QFile::decodeName(QByteArray(text, length)), linkText);
        const auto props = properties(readFile(file));
        EXPECT_EQ(single(props, "SUMMARY"), "SUMMARY:Renamed\r\n");
        EXPECT_EQ(single(props, "STATUS"), "STATUS:COMPLETED\r\n");
        // Nothing left beside either.
        for (const QString& folder : {list, elsewhere})
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden),
                      QStringList{QStringLiteral("r.ics")});
        // The next start reads the save through the link.
        VdirReminderStore next(m_root);
        const std::optional<Reminder> read = next.reminderWithIdentifier(identifier);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->title, QStringLiteral("Renamed"));
        EXPECT_TRUE(read->isCompleted);
    }
}

TEST_F(VdirStoreTest, AChangeTheFileHasNoPlaceForIsRefusedNotReportedAsSaved) {
    const QString list = makeList(QStringLiteral("work"));
    // libical reads a reminder from each, but the VTODO's end is not where a
    // line-by-line edit looks for it: never closed, or closed twice with an
    // odd END in between.
    const QByteArray neverClosed = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:open\r\nSUMMARY:Never closed\r\n"
                                   "END:VTODOO\r\nEND:VCALENDAR\r\n";
    const QByteArray closedEarly = ics("UID:early\r\nSUMMARY:Closed early\r\nEND:V:\r\nX-EMPTY:\r\n");
    struct Row {
        const char* file;
        QByteArray bytes;
        const char* uid;
    };
    for (const Row& row : {Row{"open.ics", neverClosed, "open"}, Row{"early.ics", closedEarly, "early"}}) {
        SCOPED_TRACE(row.file);
        const QString path = list + QLatin1Char('/') + QLatin1String(row.file);
        writeFile(path, row.bytes);
        VdirReminderStore store(m_root);
        std::optional<Reminder> reminder = store.reminderWithIdentifier(QLatin1String(row.uid));
        ASSERT_TRUE(reminder);
        reminder->isCompleted = true;
        reminder->completionDate = QDateTime(QDate(2025, 4, 1), QTime(8, 0), Qt::UTC);
        try {
            store.saveReminder(*reminder, true);
            FAIL() << "expected a conflict";
        } catch (const ReminderStoreError& error) {
            EXPECT_EQ(error.code(), ReminderStoreError::conflict);
        }
        EXPECT_EQ(readFile(path), row.bytes);
        EXPECT_FALSE(store.reminderWithIdentifier(QLatin1String(row.uid))->isCompleted);
    }
}

TEST_F(VdirStoreTest, TextsAreReadAsAWriteKeepsThem) {
    const QString list = makeList(QStringLiteral("inbox"));
    // Doubled line endings, a carriage return inside a value (mixed line
    // endings) and blanks an escape leaves at the ends: libical writes no
    // carriage return, backspace or form feed, and trims what it reads.
    const QByteArray doubled = "BEGIN:VCALENDAR\r\r\nVERSION:2.0\r\r\nBEGIN:VTODO\r\r\nUID:d\r\r\nSUMMARY:Buy milk\r\r\n"
                               "DESCRIPTION:Two\\nlines\r\r\nEND:VTODO\r\r\nEND:VCALENDAR\r\r\n";
    writeFile(list + QStringLiteral("/d.ics"), doubled);
    writeFile(list + QStringLiteral("/e.ics"), ics("UID:e\r\nSUMMARY:\\,\\Lquoted\\L\r\nDESCRIPTION:a\bb\fc\rd\r\n"));
    VdirReminderStore store(m_root);
    std::optional<Reminder> d = store.reminderWithIdentifier(QStringLiteral("d"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title, QStringLiteral("Buy milk"));
    EXPECT_EQ(d->notes, QStringLiteral("Two\nlines"));
    std::optional<Reminder> e = store.reminderWithIdentifier(QStringLiteral("e"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->title, QStringLiteral(", quoted"));
    EXPECT_EQ(e->notes, QStringLiteral("abcd"));

    // What is saved reads back as it was read; new texts as a write keeps them.
    const std::optional<QString> title = d->title;
    d->isCompleted = true;
    d->notes = QStringLiteral("  indented\r\nnotes\t");
    store.saveReminder(*d, true);
    std::optional<Reminder> saved = store.reminderWithIdentifier(QStringLiteral("d"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, title);
    EXPECT_EQ(saved->notes, QStringLiteral("indented\nnotes"));
    EXPECT_TRUE(saved->isCompleted);
}

// U+FEFF inside a text is content, not a byte-order mark: neither a value
// that starts with it nor a line folded just before it may lose it, or the
// edit would be refused as unwritable.
TEST_F(VdirStoreTest, AZeroWidthNoBreakSpaceInATextIsKeptWhereverItFalls) {
    const QString list = makeList(QStringLiteral("inbox"));
    const QChar mark(0xFEFF);
    // "SUMMARY:" and 67 letters fill the first 75 octets, so the fold lands
    // right before the mark.
    const QString atFold = QString(67, QLatin1Char('a')) + mark + QStringLiteral("b");
    const QString atStart = mark + QStringLiteral("starts the notes");
    writeFile(list + QStringLiteral("/f.ics"),
              ics("UID:f\r\nSUMMARY:\xEF\xBB\xBFread\r\nDESCRIPTION:plain\r\n"));
    VdirReminderStore store(m_root);
    std::optional<Reminder> reminder = store.reminderWithIdentifier(QStringLiteral("f"));
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->title, mark + QStringLiteral("read"));

    reminder->title = atFold;
    reminder->notes = atStart;
    store.saveReminder(*reminder, true);
    std::optional<Reminder> saved = store.reminderWithIdentifier(QStringLiteral("f"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, atFold);
    EXPECT_EQ(saved->notes, atStart);

    // A reminder written anew keeps them too, and takes an edit afterwards.
    Reminder fresh = store.newReminder();
    fresh.title = atStart;
    fresh.notes = atFold;
    fresh.calendar = store.calendars().value(0);
    store.saveReminder(fresh, true);
    const QString identifier = fresh.calendarItemIdentifier;
    saved = store.reminderWithIdentifier(identifier);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, atStart);
    EXPECT_EQ(saved->notes, atFold);
    saved->notes = atFold + QStringLiteral(" and more");
    store.saveReminder(*saved, true);
    EXPECT_EQ(store.reminderWithIdentifier(identifier)->notes, atFold + QStringLiteral(" and more"));
}

TEST_F(VdirStoreTest, ADateThatDoesNotExistIsNoDate) {
    const QString list = makeList(QStringLiteral("inbox"));
    writeFile(list + QStringLiteral("/x.ics"),
              ics("UID:x\r\nCREATED:20252201T081500Z\r\nCOMPLETED:20250231T120000Z\r\n"));
    VdirReminderStore store(m_root);
    std::optional<Reminder> reminder = store.reminderWithIdentifier(QStringLiteral("x"));
    ASSERT_TRUE(reminder);
    EXPECT_FALSE(reminder->creationDate);
    EXPECT_FALSE(reminder->completionDate);
    EXPECT_FALSE(reminder->isCompleted);
}

TEST_F(VdirStoreTest, ASequenceAtItsLimitStaysThere) {
    const QString list = makeList(QStringLiteral("inbox"));
    const QString path = list + QStringLiteral("/s.ics");
    writeFile(path, ics("UID:s\r\nSUMMARY:Edited very often\r\nSEQUENCE:2147483647\r\n"));
    VdirReminderStore store(m_root);
    std::optional<Reminder> reminder = store.reminderWithIdentifier(QStringLiteral("s"));
    ASSERT_TRUE(reminder);
    reminder->title = QStringLiteral("Edited once more");
    store.saveReminder(*reminder, true);
    const auto after = properties(readFile(path));
    EXPECT_EQ(single(after, "SEQUENCE"), "SEQUENCE:2147483647\r\n");
    EXPECT_EQ(single(after, "SUMMARY"), "SUMMARY:Edited once more\r\n");
}

// A writer folds at 75 octets wherever that falls, inside a character too:
// lines are unfolded before the text is decoded. Such a file is read; a
// change to another property leaves its folded lines byte for byte, and so
// does completing it when it repeats (the completed copy and the series).
TEST_F(VdirStoreTest, ALineFoldedInsideACharacterIsReadAndKeptAsItStands) {
    const QString list = makeList(QStringLiteral("inbox"), QStringLiteral("Inbox"));
    const QStringList alphabet{QStringLiteral("a"), QStringLiteral("\u00E9"), QStringLiteral("\u20AC"),
                               QStringLiteral("\U0001F600"), QStringLiteral("b")};
    QString description;
    for (int i = 0; i < 2000; ++i) description += alphabet[i % alphabet.size()];
    ASSERT_EQ(description.toUcs4().size(), 2000);
    const QByteArray logical = "DESCRIPTION:" + description.toUtf8();
    QByteArray folded;
    bool splitInside = false;
    for (qsizetype start = 0, limit = 75; start < logical.size(); start += limit, limit = 74) {
        const QByteArray piece = logical.mid(start, limit);
        splitInside = splitInside || !piece.isValidUtf8();
        folded += (start == 0 ? QByteArray() : QByteArray("\r\n ")) + piece;
    }
    ASSERT_TRUE(splitInside) << "no fold fell inside a character";
    writeFile(list + QStringLiteral("/note.ics"), ics("UID:note\r\nSUMMARY:Long note\r\n" + folded + "\r\n"));
    writeFile(list + QStringLiteral("/weekly.ics"),
              ics("UID:weekly\r\nSUMMARY:Weekly note\r\nDUE;VALUE=DATE:20250106\r\nRRULE:FREQ=WEEKLY\r\n" + folded +
                  "\r\n"));

    VdirReminderStore store(m_root);
    LogCapture log;
    std::optional<Reminder> note = store.reminderWithIdentifier(QStringLiteral("note"));
    ASSERT_TRUE(note) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(note->notes, description);
    EXPECT_EQ(log.count(QStringLiteral("not valid UTF-8")), 0);

    note->title = QStringLiteral("Longer note");
    store.saveReminder(*note, true);
    const QByteArray renamed = readFile(list + QStringLiteral("/note.ics"));
    EXPECT_TRUE(renamed.contains(folded));
    EXPECT_TRUE(renamed.contains("SUMMARY:Longer note\r\n"));
    note = store.reminderWithIdentifier(QStringLiteral("note"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, QStringLiteral("Longer note"));
    EXPECT_EQ(note->notes, description);

    std::optional<Reminder> weekly = store.reminderWithIdentifier(QStringLiteral("weekly"));
    ASSERT_TRUE(weekly);
    weekly->isCompleted = true;
    weekly->completionDate = QDateTime(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
    store.saveReminder(*weekly, true);
    ASSERT_TRUE(weekly->completedOccurrence);
    EXPECT_EQ(weekly->completedOccurrence->notes, description);
    EXPECT_TRUE(readFile(weekly->completedOccurrence->storeLocation).contains(folded));
    EXPECT_TRUE(readFile(list + QStringLiteral("/weekly.ics")).contains(folded));

    // A new description is folded again, between characters.
    note->notes = description + QStringLiteral("!");
    store.saveReminder(*note, true);
    for (const QByteArray& line : readFile(list + QStringLiteral("/note.ics")).split('\n'))
        EXPECT_TRUE(line.isValidUtf8()) << line.toStdString();
    EXPECT_EQ(store.reminderWithIdentifier(QStringLiteral("note"))->notes, description + QStringLiteral("!"));
}

// STATUS:CANCELLED, with or without a completion date: read (so neither
// gone nor free), but delivered by no fetch, as open or as done.
TEST_F(VdirStoreTest, ACancelledReminderIsReadButDeliveredAsNeitherOpenNorDone) {
    const QString list = makeList(QStringLiteral("inbox"), QStringLiteral("Inbox"));
    const QDateTime doneAt(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    writeFile(list + QStringLiteral("/open.ics"), ics("UID:open\r\nSUMMARY:Open\r\n"));
    writeFile(list + QStringLiteral("/cancelled.ics"), ics("UID:cancelled\r\nSUMMARY:Off\r\nSTATUS:CANCELLED\r\n"));
    writeFile(list + QStringLiteral("/cancelled-done.ics"),
              ics("UID:cancelled-done\r\nSUMMARY:Off too\r\nSTATUS:CANCELLED\r\nCOMPLETED:20250301T120000Z\r\n"));
    writeFile(list + QStringLiteral("/done.ics"),
              ics("UID:done\r\nSUMMARY:Done\r\nSTATUS:COMPLETED\r\nCOMPLETED:20250301T120000Z\r\n"));
    VdirReminderStore store(m_root);
    const auto ids = [](const QList<Reminder>& reminders) {
        QStringList out;
        for (const Reminder& reminder : reminders) out.append(reminder.calendarItemIdentifier);
        return out;
    };
    const auto both = awaitResult(store.fetchOpenAndCompletedReminders(doneAt.addDays(-1), doneAt, store.calendars()));
    ASSERT_TRUE(both);
    EXPECT_EQ(ids(both->open), QStringList{QStringLiteral("open")});
    EXPECT_EQ(ids(both->completed), QStringList{QStringLiteral("done")});
    EXPECT_EQ(ids(*awaitResult(store.fetchIncompleteReminders(store.calendars()))), QStringList{QStringLiteral("open")});
    EXPECT_EQ(ids(*awaitResult(store.fetchCompletedReminders(doneAt.addDays(-1), doneAt, store.calendars()))),
              QStringList{QStringLiteral("done")});

    for (const QString& id : {QStringLiteral("cancelled"), QStringLiteral("cancelled-done")}) {
        const std::optional<Reminder> cancelled = store.reminderWithIdentifier(id);
        ASSERT_TRUE(cancelled) << id.toStdString();
        EXPECT_TRUE(cancelled->isCancelled);
        EXPECT_FALSE(cancelled->isCompleted);
        EXPECT_FALSE(cancelled->completionDate);
        EXPECT_FALSE(store.knowsAbsent(id));
        EXPECT_FALSE(store.lastReadShowsGone(id));
    }
}

// A reminder is known gone only from its own list, read with reminders in
// it; one this store never read (deleted before it started) only when no
// list reads empty or is gone.
TEST_F(VdirStoreTest, AReminderIsKnownGoneOnlyFromItsOwnListReadInFull) {
    const QString a = makeList(QStringLiteral("a"), QStringLiteral("A"));
    const QString b = makeList(QStringLiteral("b"), QStringLiteral("B"));
    for (const char* uid : {"one", "two"}) writeFile(a + QLatin1Char('/') + QLatin1String(uid) + ".ics", ics("UID:" + QByteArray(uid) + "\r\n"));
    writeFile(b + QStringLiteral("/three.ics"), ics("UID:three\r\n"));
    const QString aside = m_dir.path() + QStringLiteral("/three.ics");
    VdirReminderStore store(m_root);
    store.allReminders();
    for (const char* id : {"one", "two", "three", "never-read"})
        EXPECT_EQ(store.lastReadShowsGone(QLatin1String(id)), QByteArray(id) == "never-read") << id;

    struct Step {
        const char* name;
        std::function<void()> change;
        bool two, three, neverRead;  // known gone afterwards
    };
    const Step steps[] = {
        {"two deleted, B emptied", [&] {
             ASSERT_TRUE(QFile::remove(a + QStringLiteral("/two.ics")));
             ASSERT_TRUE(QFile::rename(b + QStringLiteral("/three.ics"), aside));
         }, true, false, false},
        {"B holds three again", [&] { ASSERT_TRUE(QFile::rename(aside, b + QStringLiteral("/three.ics"))); },
         true, false, true},
        {"B moved out of the store", [&] { ASSERT_TRUE(QDir().rename(b, m_dir.path() + QStringLiteral("/b"))); },
         true, false, false},
        {"A emptied too: the store reads empty", [&] { ASSERT_TRUE(QFile::remove(a + QStringLiteral("/one.ics"))); },
         false, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        store.allReminders();
        EXPECT_EQ(store.lastReadShowsGone(QStringLiteral("two")), step.two);
        EXPECT_EQ(store.lastReadShowsGone(QStringLiteral("three")), step.three);
        EXPECT_EQ(store.lastReadShowsGone(QStringLiteral("never-read")), step.neverRead);
        EXPECT_EQ(store.knowsAbsent(QStringLiteral("two")), step.two);
    }
}

// The lists an earlier run recorded hold from the first read of a new
// store, whether they are recalled before that read or after it (a read
// ahead of the load): a reminder is known gone only from its own list, read
// in full. Recalled, a root that is gone was in use: it is missing, and
// nothing is set up in its place.
TEST_F(VdirStoreTest, ListsRecalledFromAnEarlierRunHoldFromTheFirstRead) {
    MessageCapture::expectInTest(QStringLiteral("The reminders folder"));
    const QString a = makeList(QStringLiteral("a"), QStringLiteral("A"));
    const QString b = makeList(QStringLiteral("b"), QStringLiteral("B"));
    for (const char* uid : {"one", "two"})
        writeFile(a + QLatin1Char('/') + QLatin1String(uid) + ".ics", ics("UID:" + QByteArray(uid) + "\r\n"));
    writeFile(b + QStringLiteral("/three.ics"), ics("UID:three\r\n"));
    QHash<QString, QString> recorded;
    {
        VdirReminderStore earlier(m_root);
        earlier.allReminders();
        recorded = earlier.listsOfLastRead();
    }
    const QHash<QString, QString> expected{
        {QStringLiteral("one"), a}, {QStringLiteral("two"), a}, {QStringLiteral("three"), b}};
    EXPECT_EQ(recorded, expected);

    // Between the runs B went away and two was deleted.
    ASSERT_TRUE(QDir().rename(b, m_dir.path() + QStringLiteral("/b")));
    ASSERT_TRUE(QFile::remove(a + QStringLiteral("/two.ics")));
    for (const bool recallFirst : {true, false}) {
        SCOPED_TRACE(recallFirst ? "recalled before the first read" : "recalled after it");
        VdirReminderStore store(m_root);
        if (recallFirst) store.recallEarlierReads(recorded, true);
        store.allReminders();
        if (!recallFirst) store.recallEarlierReads(recorded, true);
        EXPECT_FALSE(store.lastReadShowsGone(QStringLiteral("three")));
        EXPECT_TRUE(store.lastReadShowsGone(QStringLiteral("two")));
        EXPECT_FALSE(store.lastReadShowsGone(QStringLiteral("one")));
        EXPECT_FALSE(store.lastReadShowsGone(QStringLiteral("never-read")));
        EXPECT_EQ(store.listsOfLastRead(), (QHash<QString, QString>{{QStringLiteral("one"), a}}));
    }

    // The whole folder gone: missing for a board that recorded its lists or
    // held reminders before it recorded any, not for one that never held any.
    ASSERT_TRUE(QDir().rename(m_root, m_dir.path() + QStringLiteral("/unmounted")));
    struct Recall {
        const char* name;
        QHash<QString, QString> lists;
        bool heldReminders;
        bool missing;
    };
    for (const Recall& recall : {Recall{"lists recorded", recorded, false, true},
                                 Recall{"reminders held, no list recorded", {}, true, true},
                                 Recall{"never held reminders", {}, false, false}}) {
        SCOPED_TRACE(recall.name);
        VdirReminderStore store(m_root);
        store.recallEarlierReads(recall.lists, recall.heldReminders);
        EXPECT_EQ(store.vanishedLocation(), recall.missing ? m_root : QString());
        if (!recall.missing) continue;
        QFuture<bool> asked = store.requestFullAccess();
        waitFor(asked);
        EXPECT_THROW(asked.result(), AppError);
        EXPECT_FALSE(QFileInfo::exists(m_root));
    }
}

// A fetch reads on a thread of the global pool and parses the files on the
// pool too: with a pool of one thread (a machine with one processor) it
// still finishes, with every reminder.
TEST_F(VdirStoreTest, AFetchFinishesOnAPoolOfOneThread) {
    const QString list = makeList(QStringLiteral("list"), QStringLiteral("List"));
    for (int i = 0; i < 12; ++i)
        writeFile(list + QStringLiteral("/r%1.ics").arg(i), ics("UID:r" + QByteArray::number(i) + "\r\nSUMMARY:R\r\n"));
    VdirReminderStore store(m_root);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QFuture<std::optional<ReminderStore::OpenAndCompleted>> read =
        store.fetchOpenAndCompletedReminders(now.addDays(-7), now, store.calendars());
    QDeadlineTimer deadline(20000);
    while (!read.isFinished() && !deadline.hasExpired()) QThread::msleep(5);
    const bool finished = read.isFinished();
    // More threads let a read that waits forever go on, so the test ends.
    pool->setMaxThreadCount(threads);
    read.waitForFinished();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(read.result().has_value());
    EXPECT_EQ(read.result()->open.size(), 12);
}
