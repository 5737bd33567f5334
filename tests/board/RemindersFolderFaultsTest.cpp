// The board over a real reminders folder while things go wrong in it: a
// reminder's file that cannot be read for one refresh, a list folder held
// empty while a sync tool replaces it or moved away, the whole folder gone
// or an empty one in its place, a completion stamped by a clock that runs
// ahead, a reminder cancelled in another client. What is stored for the
// reminders stays until their files are known gone.

#include "PlacementTestSupport.h"

#include "core/persistence/BlockService.h"
#include "core/services/ToastManager.h"
#include "core/sources/TaskGoneError.h"
#include "core/sources/TaskRepository.h"
#include "core/sources/reminders/RemindersError.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "reminders/ReminderFiles.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

const QString fernsId = QStringLiteral("reminder_ferns");
const QString stampsId = QStringLiteral("reminder_stamps");
const QString milkId = QStringLiteral("reminder_milk");
const QString postId = QStringLiteral("reminder_post");

class RemindersFolderFaultsTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        root = folder.path() + QStringLiteral("/Reminders");
        list = root + QStringLiteral("/Home");
        ASSERT_TRUE(QDir().mkpath(list));
        writeReminder(QStringLiteral("ferns"), QStringLiteral("Water the ferns"));
        writeReminder(QStringLiteral("stamps"), QStringLiteral("Buy stamps"));
        reminders = std::make_unique<RemindersTaskManager>(std::make_shared<VdirReminderStore>(root));
        // A second source that always loads, so a failed reminders load is
        // one source's failure, not the whole load's.
        other.tasks = {baseTask(QStringLiteral("of-1"))};
        TaskRepository::shared().setTaskManagersForTesting({reminders.get(), &other});
        ToastManager::shared().resetForTesting();
        // Every error toast, however soon the fake clock ends it.
        toastWatch = QObject::connect(&ToastManager::shared(), &ToastManager::changed, [this] {
            const ToastManager& toast = ToastManager::shared();
            if (toast.isShowing() && toast.style() == ToastManager::ToastStyle::error) errorToasts.append(toast.message());
        });
    }
    void TearDown() override {
        QObject::disconnect(toastWatch);
        TaskRepository::shared().setTaskManagersForTesting({});
        board.reset();
        PlacementTest::TearDown();
        reminders.reset();
    }

    void writeReminder(const QString& uid, const QString& title, const QByteArray& extra = {}) {
        writeReminderIn(list, uid, title, extra);
    }
    static void writeReminderIn(const QString& folder, const QString& uid, const QString& title,
                                const QByteArray& extra = {}) {
        ReminderFiles::writeFile(folder + QLatin1Char('/') + uid + QStringLiteral(".ics"),
                                 ReminderFiles::ics("UID:" + uid.toUtf8() + "\r\nSUMMARY:" + title.toUtf8() +
                                                    "\r\nDTSTAMP:20250110T081500Z\r\n" + extra));
    }
    QString fileOf(const QString& uid) const { return list + QLatin1Char('/') + uid + QStringLiteral(".ics"); }

    // File > Refresh Tasks: a load through the repository, as the app does it.
    void refresh() {
        QFuture<void> loading = board->loadDataAsync();
        pump([&] { return loading.isFinished(); });
        settle(*board);
        board->persistenceQueue().waitUntilIdle();
        flushDatabase();
    }

    // The ferns in Doing of lane "Work", blocked, as the user left them.
    void placeFernsInDoingBlocked() {
        board = storingBoard();
        refresh();
        ASSERT_TRUE(board->task(fernsId));
        doing = columnOfType(*board, ColumnType::active);
        work = addLane(*board, QStringLiteral("Work"));
        board->moveTask(board->task(fernsId), doing, work, 0);
        board->persistenceQueue().waitUntilIdle();
        ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked(fernsId, true, QStringLiteral("waiting")));
        refresh();
        expectFernsStoredInDoingBlocked();
    }
    void expectFernsStoredInDoingBlocked() {
        const auto row = stored(fernsId);
        ASSERT_TRUE(row) << "the ferns' stored place was removed";
        EXPECT_EQ(row->columnId, doing);
        EXPECT_EQ(row->swimLaneId, work);
        EXPECT_TRUE(row->isBlocked);
        EXPECT_EQ(row->blockReason, QStringLiteral("waiting"));
    }
    void expectFernsOnTheBoardInDoingBlocked() {
        const auto place = placeOf(*board, fernsId);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->columnId, doing);
        EXPECT_EQ(place->swimLaneId, work);
        EXPECT_TRUE(board->task(fernsId)->isBlocked());
    }

    QTemporaryDir folder;
    QString root, list;
    std::unique_ptr<RemindersTaskManager> reminders;
    ScriptedTaskSource other;
    std::unique_ptr<BoardState> board;
    QUuid doing, work;
    QStringList errorToasts;
    QMetaObject::Connection toastWatch;
};

}  // namespace

TEST_F(RemindersFolderFaultsTest, AFileThatCannotBeReadForOneRefreshKeepsItsPlaceLaneAndBlock) {
    MessageCapture::expectInTest(QStringLiteral("Skipping reminder file"));
    MessageCapture::expectInTest(QStringLiteral("Some reminders could not be read; their stored places stay until"));
    placeFernsInDoingBlocked();
    const QByteArray good = ReminderFiles::readFile(fileOf(QStringLiteral("ferns")));
    // Junk where the ferns were, and the stamps deleted for real meanwhile.
    ReminderFiles::writeFile(fileOf(QStringLiteral("ferns")), "\x01\x02 not a calendar \xff");
    ASSERT_TRUE(QFile::remove(fileOf(QStringLiteral("stamps"))));
    refresh();
    EXPECT_FALSE(board->task(fernsId));  // nothing to show until it can be read
    expectFernsStoredInDoingBlocked();

    ReminderFiles::writeFile(fileOf(QStringLiteral("ferns")), good);
    refresh();
    expectFernsOnTheBoardInDoingBlocked();
    expectFernsStoredInDoingBlocked();
    // Every file read: the reminder whose file is gone loses its row now.
    EXPECT_FALSE(stored(stampsId));
}

TEST_F(RemindersFolderFaultsTest, AListHeldEmptyWhileItIsReplacedKeepsItsRows) {
    placeFernsInDoingBlocked();
    const QString aside = folder.path() + QStringLiteral("/aside");
    ASSERT_TRUE(QDir().mkpath(aside));
    for (const QString& uid : {QStringLiteral("ferns"), QStringLiteral("stamps")})
        ASSERT_TRUE(QFile::rename(fileOf(uid), aside + QLatin1Char('/') + uid + QStringLiteral(".ics")));
    refresh();
    expectFernsStoredInDoingBlocked();
    EXPECT_TRUE(stored(stampsId));

    for (const QString& uid : {QStringLiteral("ferns"), QStringLiteral("stamps")})
        ASSERT_TRUE(QFile::rename(aside + QLatin1Char('/') + uid + QStringLiteral(".ics"), fileOf(uid)));
    refresh();
    expectFernsOnTheBoardInDoingBlocked();
}

TEST_F(RemindersFolderFaultsTest, AFolderGoneAtARefreshIsAFailureToldWithItsPathAndNothingIsCreated) {
    MessageCapture::expectInTest(QStringLiteral("Permission check failed for Reminders"));
    MessageCapture::expectInTest(QStringLiteral("The reminders folder"));
    placeFernsInDoingBlocked();
    const QString moved = folder.path() + QStringLiteral("/Reminders-unmounted");
    ASSERT_TRUE(QDir().rename(root, moved));
    refresh();
    pump([&] { return !errorToasts.isEmpty(); });

    EXPECT_FALSE(QFileInfo::exists(root)) << "an empty store was created in the folder's place";
    ASSERT_EQ(errorToasts.size(), 1);
    EXPECT_EQ(errorToasts.first(), QStringLiteral("The reminders folder %1 is missing. Its reminders stay on the board "
                                                  "as last read, and their places are kept, until it is back: put "
                                                  "the folder back (or connect its drive) and refresh.")
                                       .arg(root));
    expectFernsOnTheBoardInDoingBlocked();  // the failed source's cards stay
    expectFernsStoredInDoingBlocked();
    // A new reminder cannot go anywhere but the user's folder.
    QFuture<QString> created = reminders->createTask(QStringLiteral("Call mum"), std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt, {});
    pump([&] { return created.isFinished(); });
    EXPECT_THROW(created.result(), AppError);
    EXPECT_FALSE(QFileInfo::exists(root));

    // Told once while it stays away; back in place, the board reads it again.
    refresh();
    EXPECT_EQ(errorToasts.size(), 1);
    ASSERT_TRUE(QDir().rename(moved, root));
    refresh();
    expectFernsOnTheBoardInDoingBlocked();
    EXPECT_TRUE(board->task(stampsId));
}

TEST_F(RemindersFolderFaultsTest, ACompletionDatedAheadCountsAsDoneNowAndKeepsItsRow) {
    placeFernsInDoingBlocked();
    // Another device, its clock three minutes ahead, completed the ferns.
    const QDateTime ahead = Clock::shared().now().toUTC().addSecs(180);
    writeReminder(QStringLiteral("ferns"), QStringLiteral("Water the ferns"),
                  "STATUS:COMPLETED\r\nCOMPLETED:" + ahead.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8() +
                      "\r\n");
    refresh();
    ASSERT_TRUE(board->task(fernsId)) << "the completed reminder vanished from the board";
    EXPECT_TRUE(board->task(fernsId)->isComplete());
    const auto row = stored(fernsId);
    ASSERT_TRUE(row) << "its stored place was removed";
    EXPECT_EQ(row->swimLaneId, work);
    EXPECT_TRUE(stored(stampsId));
}

namespace {

// What keeps a list, or the whole store, from being read for one refresh.
enum class Away { listMovedAway, listEmptied, storeReplacedByAnEmptyFolder };

struct AwayCase {
    const char* name;
    Away away;
    bool otherListRead;  // the list "Errands" is read meanwhile
};

class RemindersAwayForOneRefreshTest : public RemindersFolderFaultsTest,
                                       public ::testing::WithParamInterface<AwayCase> {
protected:
    void SetUp() override {
        RemindersFolderFaultsTest::SetUp();
        errands = root + QStringLiteral("/Errands");
        ASSERT_TRUE(QDir().mkpath(errands));
        writeReminderIn(errands, QStringLiteral("milk"), QStringLiteral("Buy milk"));
        writeReminderIn(errands, QStringLiteral("post"), QStringLiteral("Post the letter"));
        aside = folder.path() + QStringLiteral("/aside");
    }
    void takeAway(Away away) {
        switch (away) {
        case Away::listMovedAway: ASSERT_TRUE(QDir().rename(list, aside)); break;
        case Away::listEmptied:
            ASSERT_TRUE(QDir().mkpath(aside));
            for (const QString& name : QDir(list).entryList({QStringLiteral("*.ics")}, QDir::Files))
                ASSERT_TRUE(QFile::rename(list + QLatin1Char('/') + name, aside + QLatin1Char('/') + name));
            break;
        case Away::storeReplacedByAnEmptyFolder:
            // An unmounted drive leaves its empty mount point.
            ASSERT_TRUE(QDir().rename(root, aside));
            ASSERT_TRUE(QDir().mkpath(root));
            break;
        }
    }
    void putBack(Away away) {
        switch (away) {
        case Away::listMovedAway: ASSERT_TRUE(QDir().rename(aside, list)); break;
        case Away::listEmptied:
            for (const QString& name : QDir(aside).entryList({QStringLiteral("*.ics")}, QDir::Files))
                ASSERT_TRUE(QFile::rename(aside + QLatin1Char('/') + name, list + QLatin1Char('/') + name));
            break;
        case Away::storeReplacedByAnEmptyFolder:
            ASSERT_TRUE(QDir().rmdir(root)) << "something was written in the empty folder";
            ASSERT_TRUE(QDir().rename(aside, root));
            break;
        }
    }
    // A change asked of a reminder, and how it ended.
    std::exception_ptr renameFailure(const QString& taskId) {
        QFuture<bool> renamed = reminders->setTaskName(taskId, QStringLiteral("Renamed"));
        pump([&] { return renamed.isFinished(); });
        try {
            (void)renamed.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    static bool isGone(const std::exception_ptr& failure) {
        return failure && dynamic_cast<const TaskGoneError*>(AppError::fromException(failure).get());
    }

    QString errands, aside;
};

bool sameRow(const std::optional<PersistentTaskPosition>& a, const std::optional<PersistentTaskPosition>& b) {
    return a && b && a->columnId == b->columnId && a->swimLaneId == b->swimLaneId && a->position == b->position &&
           a->isBlocked == b->isBlocked && a->blockReason == b->blockReason;
}

}  // namespace

// Refreshed while a list or the store is away, then put back and refreshed:
// every stored row and lane is as it was, and the cards are back in them.
// Meanwhile a reminder deleted in a list that was read loses its row, and a
// change asked of it is told it no longer exists; one whose list is away is
// not taken for deleted.
TEST_P(RemindersAwayForOneRefreshTest, KeepsEveryRowAndLaneWhileOtherListsDeletionsAreRecognised) {
    MessageCapture::expectInTest(QStringLiteral("Could not find reminder with ID"));
    const AwayCase& c = GetParam();
    placeFernsInDoingBlocked();
    board->moveTask(board->task(milkId), doing, work, 0);
    board->persistenceQueue().waitUntilIdle();
    refresh();
    const QStringList ids{fernsId, stampsId, milkId, postId};
    QHash<QString, std::optional<PersistentTaskPosition>> before;
    for (const QString& id : ids) {
        before.insert(id, stored(id));
        ASSERT_TRUE(before[id]) << id.toStdString();
    }

    takeAway(c.away);
    if (c.otherListRead) {
        ASSERT_TRUE(QFile::remove(errands + QStringLiteral("/post.ics")));
    }
    refresh();
    EXPECT_FALSE(board->task(fernsId));
    for (const QString& id : {fernsId, stampsId})
        EXPECT_TRUE(sameRow(stored(id), before[id])) << id.toStdString() << " changed while its list was away";
    EXPECT_FALSE(isGone(renameFailure(fernsId))) << "a reminder of a list away was taken for deleted";
    if (c.otherListRead) {
        EXPECT_FALSE(stored(postId)) << "a reminder deleted in a list that was read kept its row";
        EXPECT_TRUE(isGone(renameFailure(postId)));
        EXPECT_TRUE(sameRow(stored(milkId), before[milkId]));
        ASSERT_TRUE(placeOf(*board, milkId));
        EXPECT_EQ(placeOf(*board, milkId)->swimLaneId, work);
    }

    putBack(c.away);
    refresh();
    expectFernsOnTheBoardInDoingBlocked();
    for (const QString& id : ids) {
        if (c.otherListRead && id == postId) continue;
        EXPECT_TRUE(sameRow(stored(id), before[id])) << id.toStdString();
        ASSERT_TRUE(board->task(id)) << id.toStdString();
        EXPECT_EQ(placeOf(*board, id)->columnId, before[id]->columnId) << id.toStdString();
        EXPECT_EQ(placeOf(*board, id)->swimLaneId, before[id]->swimLaneId) << id.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RemindersAwayForOneRefreshTest,
    ::testing::Values(AwayCase{"ListMovedAway", Away::listMovedAway, true},
                      AwayCase{"ListEmptied", Away::listEmptied, true},
                      AwayCase{"StoreReplacedByAnEmptyFolder", Away::storeReplacedByAnEmptyFolder, false}),
    [](const ::testing::TestParamInfo<AwayCase>& info) { return std::string(info.param.name); });

// A reminder cancelled in another client (todoman's "cancel") is a closed
// task: off the board and out of the completed reminders, its stored place
// kept while its file is there; the board never rewrites its file, even from
// a card shown before the cancel. Reopened there, it is back in its place.
TEST_F(RemindersFolderFaultsTest, ACancelledReminderLeavesTheBoardKeepsItsPlaceAndItsFileIsNeverRewritten) {
    MessageCapture::expectInTest(QStringLiteral("Reminder reminder_ferns was cancelled elsewhere; it is not changed"));
    TaskManagerFactory::setManagerProvider(TaskManagerType::reminders, [this] { return reminders.get(); });
    placeFernsInDoingBlocked();
    const QString today = Clock::shared().now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QByteArray cancelled = "STATUS:CANCELLED\r\nCOMPLETED:" + today.toUtf8() + "\r\n";

    // Cancelled while its card is on the board: completing the card changes nothing.
    writeReminder(QStringLiteral("ferns"), QStringLiteral("Water the ferns"), cancelled);
    const QByteArray file = ReminderFiles::readFile(fileOf(QStringLiteral("ferns")));
    QUuid done;
    for (const Column& column : board->columns())
        if (column.type == ColumnType::completed) done = column.id;
    QStringList told;
    BoardState::setWriteBackFailureReporter([&told](const QString& message) { told.append(message); });
    board->moveTask(board->task(fernsId), done, work, 0);
    pump([&] { return !told.isEmpty(); });
    settle(*board);
    EXPECT_EQ(ReminderFiles::readFile(fileOf(QStringLiteral("ferns"))), file);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first(), QStringLiteral("Could not complete \u201CWater the ferns\u201D in Reminders: The reminder "
                                           "was cancelled in another app; it is left as it is."));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Failed to update Reminders for task reminder_ferns: The reminder was "
                                               "cancelled in another app; it is left as it is.")));
    expectFernsOnTheBoardInDoingBlocked();
    QFuture<bool> renamed = reminders->setTaskName(fernsId, QStringLiteral("Water the palms"));
    pump([&] { return renamed.isFinished(); });
    EXPECT_THROW(renamed.result(), RemindersError);
    EXPECT_EQ(ReminderFiles::readFile(fileOf(QStringLiteral("ferns"))), file);

    refresh();
    EXPECT_FALSE(board->task(fernsId));
    expectFernsStoredInDoingBlocked();
    QFuture<WorkItemList> completed = reminders->fetchCompletedTasks(30);
    pump([&] { return completed.isFinished(); });
    for (const WorkItemPtr& task : completed.result()) EXPECT_NE(task->id(), fernsId);

    // Reopened in the other client.
    writeReminder(QStringLiteral("ferns"), QStringLiteral("Water the ferns"), "STATUS:NEEDS-ACTION\r\n");
    refresh();
    expectFernsOnTheBoardInDoingBlocked();
    expectFernsStoredInDoingBlocked();

    // Cancelled again, then its file deleted: its row goes.
    writeReminder(QStringLiteral("ferns"), QStringLiteral("Water the ferns"), cancelled);
    refresh();
    expectFernsStoredInDoingBlocked();
    ASSERT_TRUE(QFile::remove(fileOf(QStringLiteral("ferns"))));
    refresh();
    EXPECT_FALSE(stored(fernsId));
}

// A store location that names a file is a failure of the reminders source,
// told as such with its path; the other sources load and nothing is said of
// permissions.
TEST_F(RemindersFolderFaultsTest, AStoreThatNamesAFileIsAFailureOfTheRemindersSourceToldWithItsPath) {
    MessageCapture::expectInTest(QStringLiteral("The reminders store cannot be used: The reminders folder"));
    MessageCapture::expectInTest(QStringLiteral("Permission check failed for Reminders"));
    const QString file = folder.path() + QStringLiteral("/reminders.txt");
    ReminderFiles::writeFile(file, "not a folder");
    reminders = std::make_unique<RemindersTaskManager>(std::make_shared<VdirReminderStore>(file));
    TaskRepository::shared().setTaskManagersForTesting({reminders.get(), &other});
    board = storingBoard();
    refresh();
    pump([&] { return !errorToasts.isEmpty(); });
    const QString told = QStringLiteral("The reminders folder %1 is not a folder. Its reminders are hidden, and their "
                                        "places on the board are kept, until it is one: set "
                                        "\u201CremindersStorePath\u201D to a folder (or move what stands there away) "
                                        "and refresh.")
                             .arg(file);
    EXPECT_EQ(errorToasts, QStringList{told});
    EXPECT_TRUE(board->task(QStringLiteral("of-1")));
    EXPECT_EQ(TaskRepository::shared().lastFailedManagers(), QList<TaskManagerProtocol*>{reminders.get()});
    // What the load reports for the source, should nothing else load.
    EXPECT_EQ(reminders->getPermissionsGuidance(), told);
    // And why a new task cannot go there.
    EXPECT_EQ(reminders->unusableReason(),
              QStringLiteral("The reminders folder %1 is not a folder. Set \u201CremindersStorePath\u201D to a folder "
                             "(or move what stands there away) and try again.")
                  .arg(file));
    EXPECT_TRUE(QFileInfo(file).isFile());
}

// Two loads begun in the same turn (the first-run guide's and the reload for
// the sources it saved), at the reminders source's first use in the run,
// while what earlier runs recorded is still being read from the board
// database: both get the reminders, and neither ends cancelled.
TEST_F(RemindersFolderFaultsTest, TwoLoadsBegunTogetherBothGetTheReminders) {
    PersistenceManager::shared();
    {
        RemindersTaskManager source(std::make_shared<VdirReminderStore>(root));
        const QFuture<bool> checks[] = {source.checkPermissionsAsync(), source.checkPermissionsAsync()};
        pump([&] { return checks[0].isFinished() && checks[1].isFinished(); }, 10000);
        for (const QFuture<bool>& check : checks) {
            ASSERT_FALSE(check.isCanceled()) << "a permission check ended cancelled";
            EXPECT_TRUE(check.result());
        }
    }
    {
        RemindersTaskManager source(std::make_shared<VdirReminderStore>(root));
        const QFuture<WorkItemList> fetches[] = {source.fetchTasks(), source.fetchTasks()};
        pump([&] { return fetches[0].isFinished() && fetches[1].isFinished(); }, 10000);
        for (const QFuture<WorkItemList>& fetch : fetches) {
            ASSERT_FALSE(fetch.isCanceled()) << "a fetch ended cancelled";
            QStringList ids;
            for (const WorkItemPtr& task : fetch.result()) ids.append(task->id());
            ids.sort();
            EXPECT_EQ(ids, (QStringList{fernsId, stampsId}));
        }
    }
}
