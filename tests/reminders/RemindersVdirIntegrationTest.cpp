#include "core/model/ReminderWorkItem.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/ReminderStoreError.h"
#include "core/sources/reminders/RemindersError.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "support/FakeClock.h"
#include "platform/UserDefaults.h"
#include "support/FileSizeLimit.h"
#include "reminders/ReminderFiles.h"
#include "sources/SourceTestSupport.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>

// The Reminders source end to end over a reminders folder in a temporary place.
TEST(RemindersOverVdir, CreateChangeAndReadBack) {
    QTemporaryDir dir;
    QTemporaryDir prefs;
    UserDefaults::resetStandard(prefs.path() + QStringLiteral("/prefs.json"));
    const QString root = dir.path() + QStringLiteral("/Reminders");
    // The store follows the preference when it names a folder.
    UserDefaults::standard().setString(QStringLiteral("remindersStorePath"), root);
    FakeClock clock(QDateTime::currentDateTimeUtc());
    clock.install();
    auto store = std::make_shared<VdirReminderStore>();
    EXPECT_EQ(store->rootPath(), root);
    RemindersTaskManager manager(store);
    EXPECT_TRUE(manager.getPermissionsGuidance().contains(root));

    // No folder yet: not usable now; the background request creates it.
    EXPECT_FALSE(manager.checkPermissions());
    clock.runAll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(manager.checkPermissions());
    clock.runAll();
    QCoreApplication::processEvents();

    const QList<ProjectInfo> projects = awaitResult(manager.fetchAvailableProjects());
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects[0].name, QStringLiteral("Reminders"));

    const QDateTime due = QDateTime(QDate(2030, 6, 1), QTime(9, 15, 42), Qt::LocalTime);
    const QString id = awaitResult(manager.createTask(QStringLiteral("Buy milk"), QStringLiteral("2 litres"), due, {},
                                                      QStringLiteral("Errands"), {QStringLiteral("home")}));
    ASSERT_TRUE(id.startsWith(QStringLiteral("reminder_")));

    WorkItemList tasks = awaitResult(manager.fetchTasks());
    ASSERT_EQ(tasks.size(), 1);
    auto task = std::dynamic_pointer_cast<ReminderWorkItem>(tasks[0]);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->id(), id);
    EXPECT_EQ(task->name(), QStringLiteral("Buy milk"));
    EXPECT_EQ(task->note(), QStringLiteral("2 litres\n\nTags: #home"));
    EXPECT_EQ(task->listName(), QStringLiteral("Errands"));
    EXPECT_EQ(task->dueDate(), QDateTime(QDate(2030, 6, 1), QTime(9, 15), Qt::LocalTime));

    EXPECT_TRUE(awaitResult(manager.setTaskName(id, QStringLiteral("Buy oat milk"))));
    EXPECT_TRUE(awaitResult(manager.markTaskComplete(id)));
    tasks = awaitResult(manager.fetchTasks());
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_TRUE(tasks[0]->isComplete());
    EXPECT_EQ(tasks[0]->name(), QStringLiteral("Buy oat milk"));

    // The file carries the completion in iCalendar terms and keeps its name.
    const QStringList lists = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList files;
    for (const QString& list : lists)
        for (const QString& file : QDir(root + QLatin1Char('/') + list).entryList({QStringLiteral("*.ics")}))
            files.append(root + QLatin1Char('/') + list + QLatin1Char('/') + file);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]).completeBaseName(), id.mid(9));
    QFile file(files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("STATUS:COMPLETED"));
    EXPECT_TRUE(text.contains("PERCENT-COMPLETE:100"));
    EXPECT_TRUE(text.contains("SEQUENCE:2"));

    EXPECT_TRUE(awaitResult(manager.markTaskIncomplete(id)));
    EXPECT_FALSE(awaitResult(manager.fetchTasks())[0]->isComplete());
    UserDefaults::resetStandard();
}

namespace {

using ReminderFiles::readFile;
using ReminderFiles::writeFile;

QByteArray todo(const QByteArray& lines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another//Tool//EN\r\nBEGIN:VTODO\r\n" + lines +
           "END:VTODO\r\nEND:VCALENDAR\r\n";
}

// The folder (list) holding the reminder of a task id, and its file.
QString fileOf(const QString& root, const QString& taskID) {
    const QString uid = taskID.mid(int(qstrlen("reminder_")));
    for (const QString& list : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& name : QDir(root + QLatin1Char('/') + list).entryList({QStringLiteral("*.ics")})) {
            const QString path = root + QLatin1Char('/') + list + QLatin1Char('/') + name;
            if (readFile(path).contains("UID:" + uid.toUtf8() + "\r\n")) return path;
        }
    }
    return {};
}

}  // namespace

// A reminders folder laid out by another program: list folders named freely,
// empty texts, parameters and a byte-order mark. Everything is read, and what
// the board changes or creates lands in the list it belongs to.
TEST(RemindersOverVdir, AFolderMadeByAnotherProgramIsReadAndWrittenInPlace) {
    MessageCapture::expectInTest(QStringLiteral("Error writing to log file: File too large"));
    QTemporaryDir dir;
    QTemporaryDir prefs;
    UserDefaults::resetStandard(prefs.path() + QStringLiteral("/prefs.json"));
    FakeClock clock(QDateTime::currentDateTimeUtc());
    clock.install();
    const QString root = dir.path() + QStringLiteral("/Reminders");
    const QString myTasks = root + QStringLiteral("/My Tasks");
    const QString shopping = root + QStringLiteral("/Einkäufe");
    const QString work = root + QStringLiteral("/work");
    for (const QString& folder : {myTasks, shopping, work}) ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(shopping + QStringLiteral("/displayname"), "Einkäufe\n");
    const QByteArray completedAt =
        clock.now().addSecs(-3600).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    writeFile(myTasks + QStringLiteral("/a1.ics"), "\xEF\xBB\xBF" + todo("UID:a1\r\nSUMMARY:Call Anna\r\nDESCRIPTION:\r\n"));
    writeFile(shopping + QStringLiteral("/brot.ics"), todo("UID:b1\r\nSUMMARY;LANGUAGE=de:Brot\r\n"));
    writeFile(shopping + QStringLiteral("/leer.ics"), todo("UID:b2\r\nSUMMARY:\r\nDESCRIPTION:\r\n"));
    writeFile(work + QStringLiteral("/w1.ics"), todo("UID:w1\r\nSUMMARY:Report\r\nPRIORITY:1\r\n"));
    writeFile(work + QStringLiteral("/w2.ics"),
              todo("UID:w2\r\nSUMMARY:Done yesterday\r\nSTATUS:COMPLETED\r\nCOMPLETED:" + completedAt + "\r\n"));

    RemindersTaskManager manager(std::make_shared<VdirReminderStore>(root));
    WorkItemList tasks = awaitResult(manager.fetchTasks());
    QMap<QString, WorkItemPtr> byId;
    for (const WorkItemPtr& task : tasks) byId.insert(task->id(), task);
    EXPECT_EQ(byId.keys(), (QStringList{QStringLiteral("reminder_a1"), QStringLiteral("reminder_b1"),
                                        QStringLiteral("reminder_b2"), QStringLiteral("reminder_w1"),
                                        QStringLiteral("reminder_w2")}));
    ASSERT_EQ(byId.size(), 5);
    EXPECT_EQ(byId[QStringLiteral("reminder_a1")]->project()->name(), QStringLiteral("My Tasks"));
    EXPECT_FALSE(byId[QStringLiteral("reminder_a1")]->note());
    EXPECT_EQ(byId[QStringLiteral("reminder_b1")]->project()->name(), QStringLiteral("Einkäufe"));
    EXPECT_EQ(byId[QStringLiteral("reminder_b2")]->name(), QString());  // an empty title stays empty
    EXPECT_TRUE(byId[QStringLiteral("reminder_w2")]->isComplete());

    // New tasks, one per list, with an empty note; then renamed and completed.
    const QList<std::pair<QString, QString>> lists{
        {QStringLiteral("My Tasks"), myTasks}, {QStringLiteral("Einkäufe"), shopping}, {QStringLiteral("work"), work}};
    for (const auto& [title, folder] : lists) {
        const QString id = awaitResult(manager.createTask(QStringLiteral("New in ") + title, QString(), {}, {}, title, {}));
        ASSERT_TRUE(id.startsWith(QStringLiteral("reminder_"))) << title.toStdString();
        EXPECT_EQ(QFileInfo(fileOf(root, id)).absolutePath(), folder);
        EXPECT_TRUE(awaitResult(manager.setTaskName(id, QStringLiteral("Renamed in ") + title)));
        EXPECT_TRUE(awaitResult(manager.markTaskComplete(id)));
        EXPECT_EQ(QFileInfo(fileOf(root, id)).absolutePath(), folder);
    }
    // The reminders the other program wrote change in place.
    EXPECT_TRUE(awaitResult(manager.setTaskName(QStringLiteral("reminder_b1"), QStringLiteral("Brot und Butter"))));
    EXPECT_TRUE(awaitResult(manager.markTaskComplete(QStringLiteral("reminder_a1"))));
    EXPECT_TRUE(awaitResult(manager.setTaskName(QStringLiteral("reminder_w1"), QStringLiteral("Quarterly report"))));
    EXPECT_TRUE(readFile(shopping + QStringLiteral("/brot.ics")).contains("\r\nSUMMARY;LANGUAGE=de:Brot und Butter\r\n"));
    const QByteArray a1 = readFile(myTasks + QStringLiteral("/a1.ics"));
    EXPECT_TRUE(a1.startsWith("\xEF\xBB\xBF" "BEGIN:VCALENDAR\r\n"));
    EXPECT_TRUE(a1.contains("\r\nSTATUS:COMPLETED\r\n"));
    EXPECT_TRUE(a1.contains("\r\nDESCRIPTION:\r\n"));

    // Everything reads back, and each folder holds its files and nothing else.
    tasks = awaitResult(manager.fetchTasks());
    EXPECT_EQ(tasks.size(), 8);
    for (const WorkItemPtr& task : tasks) EXPECT_FALSE(task->note()) << task->id().toStdString();
    EXPECT_EQ(QDir(myTasks).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(QDir(shopping).entryList(QDir::Files | QDir::Hidden).size(), 4);
    EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // A create that fails (here: the disk is full) leaves nothing behind, not
    // even the list folder made for it.
    const QStringList folders = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    {
        FileSizeLimit full(64);
        QFuture<QString> failed = manager.createTask(QStringLiteral("Does not fit on the disk"), QString(), {}, {},
                                                     QStringLiteral("Neue Liste"), {});
        waitFor(failed);
        EXPECT_THROW(failed.result(), ReminderStoreError);
    }
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), folders);
    EXPECT_EQ(awaitResult(manager.fetchTasks()).size(), 8);
    UserDefaults::resetStandard();
}

// A read ahead makes the board's tasks on the thread that reads the files;
// they reach the board living on the main thread, with their lists and
// their repetition, as those of a read the fetch makes itself.
TEST(RemindersOverVdir, TasksReadAheadLiveOnTheMainThreadAsTheFetchedOnesDo) {
    QTemporaryDir dir;
    QTemporaryDir prefs;
    UserDefaults::resetStandard(prefs.path() + QStringLiteral("/prefs.json"));
    const QString root = dir.path() + QStringLiteral("/Reminders");
    const QString home = root + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    writeFile(home + QStringLiteral("/displayname"), "Home\n");
    for (int i = 0; i < 40; ++i)
        writeFile(home + QStringLiteral("/h%1.ics").arg(i),
                  todo("UID:h" + QByteArray::number(i) + "\r\nSUMMARY:Chore " + QByteArray::number(i) + "\r\n" +
                       (i % 4 == 0 ? QByteArray("RRULE:FREQ=WEEKLY;INTERVAL=2\r\n") : QByteArray())));

    const auto described = [](const WorkItemList& tasks) {
        QStringList lines;
        for (const WorkItemPtr& task : tasks) {
            EXPECT_EQ(task->thread(), QCoreApplication::instance()->thread()) << task->id().toStdString();
            EXPECT_EQ(task->project()->thread(), QCoreApplication::instance()->thread()) << task->id().toStdString();
            lines.append(task->id() + QLatin1Char('|') + task->name() + QLatin1Char('|') + task->project()->name() +
                         QLatin1Char('|') + task->repeatPattern().value_or(QString()));
        }
        lines.sort();
        return lines;
    };
    RemindersTaskManager ahead(std::make_shared<VdirReminderStore>(root));
    ahead.readAhead();
    QThreadPool::globalInstance()->waitForDone();  // the read ahead is in
    const QStringList readAhead = described(awaitResult(ahead.fetchTasks()));
    RemindersTaskManager fetching(std::make_shared<VdirReminderStore>(root));
    const QStringList fetched = described(awaitResult(fetching.fetchTasks()));
    EXPECT_EQ(readAhead.size(), 40);
    EXPECT_EQ(readAhead, fetched);
    EXPECT_EQ(readAhead.filter(QStringLiteral("|Home|")).size(), 40);
    EXPECT_EQ(std::count_if(readAhead.cbegin(), readAhead.cend(), [](const QString& line) { return !line.endsWith('|'); }),
              10);
}

// A load's tasks are made side by side, yet come as the store read the
// reminders: the open ones in the lists' order and each list's name order,
// then those done lately, in the same order.
TEST(RemindersOverVdir, ALoadsTasksComeInTheOrderTheRemindersWereRead) {
    QTemporaryDir dir;
    QTemporaryDir prefs;
    UserDefaults::resetStandard(prefs.path() + QStringLiteral("/prefs.json"));
    const QString root = dir.path() + QStringLiteral("/Reminders");
    const QByteArray doneLately =
        "STATUS:COMPLETED\r\nCOMPLETED:" +
        QDateTime::currentDateTimeUtc().addSecs(-3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1() +
        "\r\n";
    QStringList open, done;
    for (const char* list : {"errands", "home", "work"}) {
        const QString folder = root + QLatin1Char('/') + QLatin1String(list);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < 60; ++i) {
            const QByteArray uid = list + QByteArray("-") + QByteArray::number(i).rightJustified(2, '0');
            const bool completed = i % 7 == 3;
            writeFile(folder + QLatin1Char('/') + QString::fromLatin1(uid) + QStringLiteral(".ics"),
                      todo("UID:" + uid + "\r\nSUMMARY:Task " + uid + "\r\n" + (completed ? doneLately : QByteArray())));
            (completed ? done : open).append(QStringLiteral("reminder_") + QString::fromLatin1(uid));
        }
    }
    RemindersTaskManager manager(std::make_shared<VdirReminderStore>(root));
    QStringList ids;
    for (const WorkItemPtr& task : awaitResult(manager.fetchTasks())) {
        ids.append(task->id());
        EXPECT_EQ(task->name(), QStringLiteral("Task ") + task->id().mid(int(qstrlen("reminder_"))));
    }
    EXPECT_EQ(ids, open + done);
    UserDefaults::resetStandard();
}

// Another program (a phone, through a sync tool) completed the occurrence a
// card shows and moved the series on since the board read it. Completing the
// card must not complete the next occurrence too: it is refused, told as a
// failed save, and the other program's files stay as they are. Once the
// board has read the series again, completions go through one after another.
TEST(RemindersOverVdir, ARepeatingReminderMovedOnElsewhereIsNotCompletedAgain) {
    MessageCapture::expectInTest(QStringLiteral("Failed to save reminder completion"));
    QTemporaryDir dir;
    FakeClock clock(QDateTime(QDate(2025, 3, 3), QTime(12, 0), Qt::UTC));
    clock.install();
    const QString root = dir.path() + QStringLiteral("/Reminders");
    const QString list = root + QStringLiteral("/chores");
    ASSERT_TRUE(QDir().mkpath(list));
    const QString series = list + QStringLiteral("/s.ics");
    writeFile(series, todo("UID:s\r\nSUMMARY:Water plants\r\nDUE;VALUE=DATE:20250303\r\nRRULE:FREQ=DAILY\r\n"));
    RemindersTaskManager manager(std::make_shared<VdirReminderStore>(root));
    const QString id = QStringLiteral("reminder_s");
    const auto shownDue = [&]() -> QDate {
        for (const WorkItemPtr& task : awaitResult(manager.fetchTasks()))
            if (task->id() == id && task->dueDate()) return task->dueDate()->date();
        return {};
    };
    ASSERT_EQ(shownDue(), QDate(2025, 3, 3));

    const QByteArray movedOn =
        todo("UID:s\r\nSUMMARY:Water plants\r\nDUE;VALUE=DATE:20250304\r\nRRULE:FREQ=DAILY\r\nSEQUENCE:1\r\n");
    const QByteArray doneCopy = todo("UID:c\r\nSUMMARY:Water plants\r\nDUE;VALUE=DATE:20250303\r\n"
                                     "STATUS:COMPLETED\r\nCOMPLETED:20250303T080000Z\r\n");
    writeFile(series, movedOn);
    writeFile(list + QStringLiteral("/c.ics"), doneCopy);
    // Each refusal has the board read the reminders again.
    int reloads = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(NotificationNames::refreshTasksRequested, &observer,
                                                    [&reloads](const Notification&) { ++reloads; });

    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu ? "marked complete" : "completed");
        if (fromMenu) {
            QFuture<bool> marking = manager.markTaskComplete(id);
            ASSERT_TRUE(waitFor(marking));
            EXPECT_THROW(marking.result(), RemindersError);
        } else {
            QFuture<TaskCompletion> completing = manager.completeTask(id);
            ASSERT_TRUE(waitFor(completing));
            EXPECT_THROW(completing.result(), RemindersError);
        }
        EXPECT_EQ(readFile(series), movedOn);
        EXPECT_EQ(readFile(list + QStringLiteral("/c.ics")), doneCopy);
        EXPECT_EQ(QDir(list).entryList({QStringLiteral("*.ics")}, QDir::Files),
                  (QStringList{QStringLiteral("c.ics"), QStringLiteral("s.ics")}));
    }
    EXPECT_EQ(reloads, 2);

    // Read again, the card shows the 4th; each completion moves it on a day.
    ASSERT_EQ(shownDue(), QDate(2025, 3, 4));
    for (const QDate next : {QDate(2025, 3, 5), QDate(2025, 3, 6)}) {
        const TaskCompletion done = awaitResult(manager.completeTask(id));
        ASSERT_TRUE(done.carriesOn());
        ASSERT_TRUE(done.continuingTask->dueDate());
        EXPECT_EQ(done.continuingTask->dueDate()->date(), next);
    }
    EXPECT_EQ(QDir(list).entryList({QStringLiteral("*.ics")}, QDir::Files).size(), 4);
}

// A reminder completed in another program since the board read it is done
// already: completing its card succeeds without writing, so the time it was
// done there stays in its file.
TEST(RemindersOverVdir, AReminderCompletedElsewhereKeepsItsCompletion) {
    QTemporaryDir dir;
    FakeClock clock(QDateTime(QDate(2025, 3, 3), QTime(12, 0), Qt::UTC));
    clock.install();
    const QString root = dir.path() + QStringLiteral("/Reminders");
    const QString list = root + QStringLiteral("/inbox");
    ASSERT_TRUE(QDir().mkpath(list));
    const QString file = list + QStringLiteral("/r.ics");
    writeFile(file, todo("UID:r\r\nSUMMARY:Call Anna\r\n"));
    RemindersTaskManager manager(std::make_shared<VdirReminderStore>(root));
    const WorkItemList shown = awaitResult(manager.fetchTasks());
    ASSERT_EQ(shown.size(), 1);
    ASSERT_FALSE(shown[0]->isComplete());

    const QByteArray doneThere = todo("UID:r\r\nSUMMARY:Call Anna\r\nSTATUS:COMPLETED\r\n"
                                      "COMPLETED:20250303T080000Z\r\nPERCENT-COMPLETE:100\r\nSEQUENCE:1\r\n");
    writeFile(file, doneThere);
    const TaskCompletion done = awaitResult(manager.completeTask(QStringLiteral("reminder_r")));
    EXPECT_TRUE(done.applied);
    EXPECT_FALSE(done.carriesOn());
    EXPECT_TRUE(awaitResult(manager.markTaskComplete(QStringLiteral("reminder_r"))));
    EXPECT_EQ(readFile(file), doneThere);
}
