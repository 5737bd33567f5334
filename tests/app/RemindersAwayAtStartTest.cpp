// A reminders list folder, or the whole reminders folder, missing when the
// application starts, on the real window over a real reminders folder and
// board database: what is stored for the reminders away stays until their
// own list is read without them, the user is told of a missing folder, and
// no empty store is made in its place.

#include "app/RemindersEndToEndSupport.h"

#include "core/board/SwimLaneManager.h"
#include "core/quickentry/ParsedTask.h"
#include "core/quickentry/TaskConfirmationState.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "reminders/ReminderFiles.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QToolButton>

#include <sqlite3.h>

namespace {

const QString milkId = QStringLiteral("reminder_milk");
const QString plantsId = QStringLiteral("reminder_plants");
const QString parcelId = QStringLiteral("reminder_parcel");
const QString booksId = QStringLiteral("reminder_books");
const QStringList allIds{milkId, plantsId, parcelId, booksId};

class RemindersAwayAtStart : public RemindersEndToEndTest {
protected:
    void SetUp() override {
        RemindersEndToEndTest::SetUp();
        groceries = root + QStringLiteral("/groceries");
        errands = root + QStringLiteral("/errands");
        writeList(groceries, QStringLiteral("Groceries"),
                  {{QStringLiteral("milk"), QStringLiteral("Buy milk and bread")},
                   {QStringLiteral("plants"), QStringLiteral("Water the plants")}});
        writeList(errands, QStringLiteral("Errands"),
                  {{QStringLiteral("parcel"), QStringLiteral("Collect the parcel")},
                   {QStringLiteral("books"), QStringLiteral("Return the library books")}});
        // Every error toast as it comes on screen, however soon the clock ends it.
        toastWatch = QObject::connect(&ToastManager::shared(), &ToastManager::changed, [this] {
            const ToastManager& toast = ToastManager::shared();
            if (toast.isShowing() && toast.style() == ToastManager::ToastStyle::error &&
                (errorToasts.isEmpty() || errorToasts.last() != toast.message()))
                errorToasts.append(toast.message());
        });
    }
    void TearDown() override {
        QObject::disconnect(toastWatch);
        RemindersEndToEndTest::TearDown();
    }

    static void writeList(const QString& folder, const QString& title, const QList<std::pair<QString, QString>>& todos) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ReminderFiles::writeFile(folder + QStringLiteral("/displayname"), title.toUtf8() + "\n");
        for (const auto& [uid, summary] : todos)
            ReminderFiles::writeFile(folder + QLatin1Char('/') + uid + QStringLiteral(".ics"),
                                     ReminderFiles::ics("UID:" + uid.toUtf8() + "\r\nSUMMARY:" + summary.toUtf8() +
                                                        "\r\nDTSTAMP:20250110T081500Z\r\nSTATUS:NEEDS-ACTION\r\n"));
    }
    QString aside(const QString& folder) const {
        return m_env->root() + QLatin1Char('/') + QFileInfo(folder).fileName() + QStringLiteral("-aside");
    }

    QUuid columnOf(ColumnType type) {
        for (const Column& column : liveBoard().columns())
            if (column.type == type) return column.id;
        return {};
    }
    static std::optional<PersistentTaskPosition> storedRow(const QString& taskId) {
        const auto row = PersistenceManager::shared().positionService().loadPosition(taskId);
        EXPECT_TRUE(row.ok());
        return row.value();
    }
    // File > Refresh Tasks, through the toolbar's button, run to its end.
    void refresh() {
        auto* button = window->findChild<QToolButton*>(QStringLiteral("refreshButton"));
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                runAll();
                return repository->loadingState().kind != TaskRepositoryLoadingState::Kind::loading &&
                       liveBoard().loadingState().kind() != BoardLoadingState::Case::loading &&
                       !liveBoard().isOrganizing();
            },
            30000));
        liveBoard().persistenceQueue().waitUntilIdle();
        runAll();
    }

    // "Buy milk and bread" in Doing of a lane "Work", as the user left it.
    void placeMilkInWorkDoing() {
        ASSERT_TRUE(liveBoard().task(milkId));
        doing = columnOf(ColumnType::active);
        SwimLane lane = SwimLaneManager::makeDefaultLane();
        lane.id = QUuid::createUuid();
        lane.name = QStringLiteral("Work");
        lane.stableId = QStringLiteral("work");
        liveBoard().swimLaneManager().addSwimLane(lane);
        work = lane.id;
        liveBoard().moveTask(liveBoard().task(milkId), doing, work, 0);
        liveBoard().persistenceQueue().waitUntilIdle();
        runAll();
        milkRow = storedRow(milkId);
        databaseFile = PersistenceManager::shared().databasePath();
        ASSERT_TRUE(milkRow);
        ASSERT_EQ(milkRow->columnId, doing);
        ASSERT_EQ(milkRow->swimLaneId, work);
    }
    void expectMilkStoredInWorkDoing() {
        const auto row = storedRow(milkId);
        ASSERT_TRUE(row) << "the stored place of \u201CBuy milk and bread\u201D was removed";
        EXPECT_EQ(row->columnId, doing);
        EXPECT_EQ(row->swimLaneId, work);
        EXPECT_EQ(row->position, milkRow->position);
    }
    void expectMilkOnTheBoardInWorkDoing() {
        ASSERT_TRUE(liveBoard().task(milkId)) << "\u201CBuy milk and bread\u201D is not on the board";
        const auto place = liveBoard().taskPosition(milkId);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->columnId, doing);
        EXPECT_EQ(place->swimLaneId, work);
    }
    template <typename T>
    void finish(const QFuture<T>& future) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                runAll();
                return future.isFinished();
            },
            10000));
    }
    // Runs SQL on the board database file while the application is closed.
    void onClosedDatabase(const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_FALSE(databaseFile.isEmpty());
        ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile).constData(), &db), SQLITE_OK);
        char* failure = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &failure);
        const std::string message = failure ? failure : "";
        sqlite3_free(failure);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    QString groceries, errands, databaseFile;
    QUuid doing, work;
    std::optional<PersistentTaskPosition> milkRow;
    QStringList errorToasts;
    QMetaObject::Connection toastWatch;
};

}  // namespace

// Quit, one list folder moved away, start, moved back, refresh: its reminders
// are back where they were, in their column and lane, while a reminder
// deleted meanwhile in the list that was read has lost its row.
TEST_F(RemindersAwayAtStart, AListFolderMissingAtStartKeepsItsPlacesUntilItIsBack) {
    start();
    for (const QString& id : allIds) ASSERT_TRUE(liveBoard().task(id)) << id.toStdString();
    placeMilkInWorkDoing();
    stop();

    ASSERT_TRUE(QDir().rename(groceries, aside(groceries)));
    ASSERT_TRUE(QFile::remove(errands + QStringLiteral("/books.ics")));
    start();
    EXPECT_FALSE(liveBoard().task(milkId));
    EXPECT_FALSE(liveBoard().task(plantsId));
    EXPECT_TRUE(liveBoard().task(parcelId));
    expectMilkStoredInWorkDoing();
    EXPECT_TRUE(storedRow(plantsId)) << "a reminder of the list away lost its stored place";
    EXPECT_FALSE(storedRow(booksId)) << "a reminder deleted in a list that was read kept its row";
    EXPECT_TRUE(errorToasts.isEmpty()) << errorToasts.join('\n').toStdString();

    ASSERT_TRUE(QDir().rename(aside(groceries), groceries));
    refresh();
    expectMilkOnTheBoardInWorkDoing();
    expectMilkStoredInWorkDoing();
    EXPECT_TRUE(liveBoard().task(plantsId));

    // And so at the next start.
    stop();
    start();
    expectMilkOnTheBoardInWorkDoing();
    EXPECT_FALSE(liveBoard().task(booksId));
}

namespace {

// How the board knows it held reminders: the lists it recorded, or (a board
// database of the version before, which recorded none) its stored places.
struct HeldCase {
    const char* name;
    const char* beforeStart;  // SQL run on the closed database, or none
};

class ReminderFolderMissingAtStart : public RemindersAwayAtStart, public ::testing::WithParamInterface<HeldCase> {};

INSTANTIATE_TEST_SUITE_P(
    Boards, ReminderFolderMissingAtStart,
    ::testing::Values(HeldCase{"ListsRecorded", nullptr},
                      HeldCase{"DatabaseOfTheVersionBefore",
                               "DROP TABLE reminderLists; "
                               "DELETE FROM schema_migrations WHERE migration_name = 'createReminderListsTable';"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Quit, the reminders folder moved away (a drive not mounted), start: the
// user is told which folder is missing, that its reminders are hidden until
// it is back with their places kept, and what to do; the reminders' stored
// places stay, and nothing is made in the folder's place, not even by a new
// reminder, which Quick Add refuses naming the folder; once the folder is
// back a refresh shows every card where it was.
TEST_P(ReminderFolderMissingAtStart, IsToldAndKeepsTheRowsAndNoStoreIsMadeInItsPlace) {
    MessageCapture::expectInTest(QStringLiteral("Permission check failed for Reminders"));
    MessageCapture::expectInTest(QStringLiteral("The reminders folder"));
    start();
    // A task of the board's own, so that the board loads without the reminders.
    QFuture<QString> added = plainText->createTask(QStringLiteral("Plan the week"), std::nullopt, std::nullopt,
                                                   std::nullopt, std::nullopt, {});
    finish(added);
    placeMilkInWorkDoing();
    stop();
    if (GetParam().beforeStart) onClosedDatabase(GetParam().beforeStart);

    const QString unmounted = aside(root);
    ASSERT_TRUE(QDir().rename(root, unmounted));
    start();
    EXPECT_FALSE(QFileInfo::exists(root)) << "an empty store was made in the folder's place";
    const QString told = QStringLiteral("The reminders folder %1 is missing. Its reminders are hidden, and their "
                                        "places on the board are kept, until it is back: put the folder back (or "
                                        "connect its drive) and refresh.")
                             .arg(root);
    EXPECT_EQ(errorToasts, QStringList{told});
    EXPECT_TRUE(spoken().contains(QStringLiteral("Alert: ") + told)) << spoken().join('\n').toStdString();
    for (const QString& id : allIds) {
        EXPECT_FALSE(liveBoard().task(id)) << id.toStdString() << " is on the board";
        EXPECT_TRUE(storedRow(id)) << id.toStdString() << " lost its stored place";
    }
    expectMilkStoredInWorkDoing();

    // Quick Add into Reminders.
    ParsedTask typed;
    typed.name = QStringLiteral("Call mum");
    typed.taskManager = TaskManagerType::reminders;
    TaskConfirmationState form(typed);
    form.createTask();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            runAll();
            return !form.isCreating();
        },
        10000));
    EXPECT_EQ(form.errorMessage(), QStringLiteral("Failed to create task: The reminders folder %1 is missing. Put it "
                                                  "back (or connect its drive) and try again.")
                                       .arg(root));

    // A new reminder (quick entry's way into Reminders) cannot go anywhere but the user's folder.
    QFuture<QString> created = reminders->createTask(QStringLiteral("Call mum"), std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt, {});
    finish(created);
    EXPECT_THROW(created.result(), AppError);
    refresh();
    EXPECT_FALSE(QFileInfo::exists(root));
    for (const QString& id : allIds) EXPECT_TRUE(storedRow(id)) << id.toStdString() << " lost its stored place";
    EXPECT_EQ(errorToasts.size(), 1) << "told again while the folder stays away";

    ASSERT_TRUE(QDir().rename(unmounted, root));
    refresh();
    for (const QString& id : allIds) EXPECT_TRUE(liveBoard().task(id)) << id.toStdString();
    expectMilkOnTheBoardInWorkDoing();
    expectMilkStoredInWorkDoing();
}

// A board that never held reminders gets the default store at its first
// start with the reminders source on, without a word of anything missing.
TEST_F(RemindersAwayAtStart, ABoardThatNeverHeldRemindersGetsTheDefaultStore) {
    MessageCapture::expectInTest(QStringLiteral("Permission check failed for Reminders"));
    MessageCapture::expectInTest(QStringLiteral("Error fetching tasks: Reminders: Brevant needs permission to"));
    MessageCapture::expectInTest(QStringLiteral("Error type: AppError"));
    MessageCapture::expectInTest(QStringLiteral("NSError domain: TaskRepositoryError, code"));
    MessageCapture::expectInTest(QStringLiteral("Error during async BoardState loading: Reminders: Brevant needs"));
    ASSERT_TRUE(QDir(root).removeRecursively());
    open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            runAll();
            return QFileInfo(root).isDir();
        },
        10000));
    QStringList titles;
    for (const ReminderList& list : VdirReminderStore(root).calendars()) titles.append(list.title);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Reminders")});
    EXPECT_TRUE(errorToasts.isEmpty()) << errorToasts.join('\n').toStdString();
}
