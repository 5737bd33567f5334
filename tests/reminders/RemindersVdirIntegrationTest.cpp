#include "core/model/ReminderWorkItem.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "platform/FakeClock.h"
#include "platform/UserDefaults.h"
#include "sources/SourceTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
