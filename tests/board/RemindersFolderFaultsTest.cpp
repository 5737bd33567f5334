// The board over a real reminders folder while things go wrong in it: a
// reminder's file that cannot be read for one refresh, a list folder held
// empty while a sync tool replaces it, the whole folder gone, a completion
// stamped by a clock that runs ahead. What is stored for the reminders
// stays until their files are known gone.

#include "PlacementTestSupport.h"

#include "core/app/ToastManager.h"
#include "core/persistence/BlockService.h"
#include "core/sources/TaskRepository.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "reminders/ReminderFiles.h"

#include <QDir>
#include <QList>
#include <QTemporaryDir>

#include <utility>

namespace {

const QString fernsId = QStringLiteral("reminder_ferns");
const QString stampsId = QStringLiteral("reminder_stamps");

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
        // Every toast as it is shown: a load turns the fake clock, which may
        // let a toast expire before the test looks.
        QObject::connect(&ToastManager::shared(), &ToastManager::changed, &toastWatch, [this] {
            if (ToastManager::shared().isShowing())
                toasts.append({ToastManager::shared().message(), ToastManager::shared().style()});
        });
    }
    void TearDown() override {
        TaskRepository::shared().setTaskManagersForTesting({});
        board.reset();
        PlacementTest::TearDown();
        reminders.reset();
    }

    void writeReminder(const QString& uid, const QString& title, const QByteArray& extra = {}) {
        ReminderFiles::writeFile(list + QLatin1Char('/') + uid + QStringLiteral(".ics"),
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
    QList<std::pair<QString, ToastManager::ToastStyle>> toasts;
    QObject toastWatch;  // ends the watch with the test
};

}  // namespace

TEST_F(RemindersFolderFaultsTest, AFileThatCannotBeReadForOneRefreshKeepsItsPlaceLaneAndBlock) {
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
    placeFernsInDoingBlocked();
    const QString moved = folder.path() + QStringLiteral("/Reminders-unmounted");
    ASSERT_TRUE(QDir().rename(root, moved));
    refresh();
    ASSERT_EQ(toasts.size(), 1);

    EXPECT_FALSE(QFileInfo::exists(root)) << "an empty store was created in the folder's place";
    EXPECT_EQ(toasts[0].second, ToastManager::ToastStyle::error);
    EXPECT_TRUE(toasts[0].first.startsWith(QStringLiteral("The reminders folder %1 is missing.").arg(root)))
        << toasts[0].first.toStdString();
    expectFernsOnTheBoardInDoingBlocked();  // the failed source's cards stay
    expectFernsStoredInDoingBlocked();
    // A new reminder cannot go anywhere but the user's folder.
    QFuture<QString> created = reminders->createTask(QStringLiteral("Call mum"), std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt, {});
    pump([&] { return created.isFinished(); });
    EXPECT_THROW(created.result(), AppError);
    EXPECT_FALSE(QFileInfo::exists(root));

    // Told once while it stays away; back in place, the board reads it again.
    toasts.clear();
    refresh();
    EXPECT_TRUE(toasts.isEmpty()) << toasts[0].first.toStdString();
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
