// A board database that cannot be opened, read or written, met at start
// through the real main window: the user is told which file and why, the
// board is never shown as empty, and nothing is written to the file.

#include "app/EndToEndSupport.h"

#include "core/services/ToastManager.h"
#include "core/board/SelectionManager.h"
#include "core/model/Column.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/model/PlainTextWorkItem.h"
#include "ui/app/BoardErrorView.h"
#include "ui/app/ContentView.h"
#include "ui/common/ToastOverlay.h"
#include "ui/common/Motion.h"
#include "support/FullDisk.h"
#include "support/ScreenshotPalette.h"
#include "support/MessageCapture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <sqlite3.h>

#include <functional>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// While it lives, the calling thread (and the threads it starts) obeys file
// permissions even when run by root, as the user's own account would; the
// database's threads are started under it. Nothing changes for a normal user.
class FilePermissionsObeyed {
public:
    // Reads the thread's capability sets, keeps them in m_saved and installs a copy with three
    // rights removed. If reading fails, nothing is changed and m_dropped stays false.
    FilePermissionsObeyed() {
        if (::geteuid() != 0) return;
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
        // Starts from the full saved sets and clears bits in the effective set alone. The
        // permitted set keeps them, which is what lets the destructor raise them again.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Capabilities are numbered across two 32-bit words: cap / 32 picks the word and cap % 32
        // the bit. CAP_DAC_OVERRIDE is 1, so it clears bit 1 of word 0.
        const auto drop = [&](int cap) { reduced[cap / 32].effective &= ~(1u << (cap % 32)); };
        drop(CAP_DAC_OVERRIDE);
        drop(CAP_DAC_READ_SEARCH);
        drop(CAP_FOWNER);
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    // Capabilities belong to a thread, so this must run on the thread that built the object.
    // Threads started in between keep the reduced set they inherited.
    ~FilePermissionsObeyed() {
        if (m_dropped) syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // The pid left at zero means the calling thread. Version 3 of the interface fills two data
    // structs, hence the arrays of two.
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// The board database as a later version would leave it: a higher schema
// version, a migration this one does not know and a column it does not know.
void makeNewerVersion(const QString& path) {
    // Works through its own SQLite connection, so the app's database must have been released
    // first, as seedBoard does at its end.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    // The statements run in order and stop at the first error: the column has to exist before the
    // UPDATE can fill it.
    EXPECT_EQ(sqlite3_exec(raw,
                           "PRAGMA user_version = 4; ALTER TABLE plainTextTasks ADD COLUMN estimate INTEGER;"
                           "UPDATE plainTextTasks SET estimate = 30;"
                           "INSERT INTO schema_migrations (migration_name, applied_at) VALUES ('addTaskEstimates', 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the caller takes its hash or starts a run, so that this connection has no part
    // in what is compared.
    sqlite3_close(raw);
}

// Fingerprint used to show that a run left the file as it was. A path that cannot be opened as a
// file, such as a folder, gives the same fixed text before and after, so the comparison still
// works.
QByteArray hashOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<unreadable>");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Fixture for runs on a board database that a test has prepared or spoilt. The usual order is
// seedBoard, then damage to the file at m_path, then startRun, then stop. m_path stays empty until
// a test sets it, and TearDown uses it to find what to repair.
class BoardDatabaseFileTest : public EndToEndTest<ShellTest> {
protected:
    void TearDown() override {
        // Permissions a case took away are given back, so the folders can go.
        if (!m_path.isEmpty()) {
            // The folder needs its write permission back before entries in it can be deleted.
            QFile::setPermissions(QFileInfo(m_path).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
            // Run as root, the file also returns to root, since one case gives it to another user.
            // The result is taken into a variable because chown warns when it is ignored.
            if (::geteuid() == 0) [[maybe_unused]] int ignored = ::chown(QFile::encodeName(m_path).constData(), 0, 0);
        }
        EndToEndTest::TearDown();
    }

    // A returning user's board database with many plain-text tasks (a few pages' worth).
    void seedBoard(int tasks = 200) {
        // Writes through the app's own persistence code, so the file has the real schema and
        // migrations before a test damages it.
        PersistenceManager& db = PersistenceManager::shared();
        m_path = db.databasePath();
        for (int i = 0; i < tasks; ++i) {
            const PlainTextWorkItem task(QStringLiteral("plaintext-%1").arg(i), QStringLiteral("Task number %1").arg(i),
                                         std::nullopt, std::nullopt, std::nullopt,
                                         QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false,
                                         ProjectPtr(), TagPtr(), false, false, std::nullopt, std::nullopt,
                                         std::nullopt, QStringList(), std::nullopt);
            // A failed assertion leaves this helper only; the calling test carries on.
            ASSERT_TRUE(db.savePlainTextTask(task));
        }
        // Marks the first run as done, so the guide for new users does not come into these cases.
        // The first-start test skips seedBoard and does meet the guide.
        UserDefaults::standard().setBool(QStringLiteral("brevant_first_run_completed"), true);
        // Lets go of the shared manager, so the file can be changed from outside and the next run
        // has to open it anew.
        PersistenceManager::resetShared();
    }
    // One run as main makes it, under permissions a user would have.
    void startRun() {
        // Must come before anything that starts threads, because a thread takes its capabilities
        // from its creator. It ends with this function, so a test run by root has its full rights
        // back for hashing and repairing files.
        FilePermissionsObeyed obeyed;
        makeSources();
        // Built in order of dependence: the app is given the repository, and the window refers to
        // both.
        repository = std::make_unique<TaskRepository>();
        app = std::make_unique<BrevantApp>(repository.get());
        window = std::make_unique<MainWindow>(*app, *repository);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Lets the pending loading work finish, so callers can read the board's loading state
        // straight after startRun.
        runAll();
    }
    // Usable only while the window exists, that is, between a start and the matching stop.
    BoardErrorView* errorView() const { return window->contentView()->errorView(); }

    QString m_path;
};

// What the start records when the board database does not open: each
// reader that finds no database says so.
void expectUnopenedDatabaseRecords() {
    // Tests call this before their start. The texts are parts of messages, so the path that
    // follows "Failed to open database at" need not be known here.
    for (const char* text : {"Failed to open database at", "Database connection not established",
                             "The board's columns could not be read", "Board configuration could not be read",
                             "Swimlane configuration could not be read", "Could not read priority assignments",
                             "Error during async BoardState loading: The board database could not be opened"})
        MessageCapture::expectInTest(QString::fromUtf8(text));
}

}  // namespace

// Runs one start per kind of damage and checks two outcomes. A file that can still be read gives a
// loaded board with one lasting notice; one that cannot gives the error screen. In both, the
// file's hash and the names beside it must be the same after the app has stopped.
TEST_F(BoardDatabaseFileTest, AnUnusableOrReadOnlyDatabaseIsNamedWithItsReasonAndKeptAsItWas) {
    expectUnopenedDatabaseRecords();
    MessageCapture::expectInTest(QStringLiteral("Database opened read-only at"));
    MessageCapture::expectInTest(QStringLiteral("attempt to write a readonly database"));
    MessageCapture::expectInTest(QStringLiteral("Failed to clear existing columns for board"));
    MessageCapture::expectInTest(QStringLiteral("ConfigRepository] Failed to delete existing swimlanes - SQL error"));
    MessageCapture::expectInTest(QStringLiteral("tasks in SQLite without positions!"));
    MessageCapture::expectInTest(QStringLiteral("Task without position"));
    MessageCapture::expectInTest(QStringLiteral("Failed to upsert position for task"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, rolled back transaction"));
    MessageCapture::expectInTest(QStringLiteral("task positions after"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    struct Case {
        const char* name;
        // Applied to the closed, seeded file, outside the reduced permissions of startRun, so it
        // may change owners and modes when run by root.
        std::function<void(const QString& path)> damage;
        bool readOnly;        // the board loads, but its changes cannot be saved
        QString reason;       // what the user is told about the file
    };
    const Case cases[] = {
        {"cut to half its size",
         [](const QString& p) {
             // The first half keeps SQLite's header, so the file is still recognised as a
             // database, but pages it refers to are gone. That is why the reason differs from the
             // overwritten header below.
             QFile f(p);
             ASSERT_TRUE(f.resize(QFileInfo(p).size() / 2));
         },
         false, "It is damaged."},
        {"header overwritten",
         [](const QString& p) {
             QFile f(p);
             // ReadWrite leaves the rest of the file in place, where WriteOnly would empty it. The
             // 100 bytes written cover exactly SQLite's file header, including the text that
             // identifies the format.
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(QByteArray(100, 'x'));
         },
         false, "It is not a board database, or its beginning is damaged."},
        {"a folder in its place",
         [](const QString& p) {
             ASSERT_TRUE(QFile::remove(p));
             // The inner folder keeps the outer one from being empty, so a plain removal of an
             // empty folder could not clear it away.
             ASSERT_TRUE(QDir().mkpath(p + "/inside"));
         },
         false, "It is a folder, not a database file."},
        {"another user's, mode 0600",
         [](const QString& p) {
             // 65534 is the usual id of the user nobody, whose name the expected reason gives. The
             // owner is changed first, then the mode that shuts out other users.
             ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 65534, 65534), 0);
             ASSERT_TRUE(QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner));
         },
         false, "Brevant is not allowed to read it (it belongs to nobody). (Permission denied)\n"},
        {"the file read-only",
         [](const QString& p) { ASSERT_TRUE(QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup)); },
         true, "The file is read-only."},
        {"made by a newer version", makeNewerVersion, true, "It was made by a newer version of Brevant. Use that version to change the board, or quit Brevant "
               "and move the file elsewhere to start afresh."},
        {"the data folder read-only",
         [](const QString& p) {
             // The database file itself stays writable here. What fails is creating the journal
             // files beside it, so the case ends in the error screen and not in a read-only board.
             ASSERT_TRUE(QFile::setPermissions(QFileInfo(p).absolutePath(), QFile::ReadOwner | QFile::ExeOwner));
         },
         false, "The folder it is in is read-only, and the database needs to keep its journal files there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, so the loop renews the fixture itself. This
        // TearDown also restores the permissions of the previous case while m_path still names its
        // file; the last case is left to the framework.
        TearDown();
        SetUp();
        seedBoard();
        c.damage(m_path);
        // Taken after the damage, so the later comparison covers only what the app did.
        const QByteArray before = hashOf(m_path);
        // The file names are compared too, since a journal or a replacement file left beside the
        // database would not show in its hash.
        const QStringList besideBefore = QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files);
        startRun();

        if (c.readOnly) {
            // The board is shown from the file, and the user is told once that it is not saved.
            ASSERT_EQ(liveBoard().loadingState().kind(), BoardLoadingState::Case::loaded);
            EXPECT_EQ(liveBoard().tasks().size(), 200);
            // Picks the read-only notice out of everything spoken so far, so other announcements
            // do not disturb the count. It is called again after the move to show that no second
            // one was added.
            const auto notices = [] {
                QStringList found;
                for (const QString& text : spoken())
                    if (text.contains(QStringLiteral("Changes to the board cannot be saved"))) found.append(text);
                return found;
            };
            // Has to stop the test on failure, because first() on an empty list is not allowed.
            ASSERT_EQ(notices().size(), 1) << spoken().join('\n').toStdString();
            const QString told = notices().first();
            EXPECT_TRUE(told.contains("Changes to the board cannot be saved: the board database " + m_path +
                                      " can only be read."))
                << told.toStdString();
            EXPECT_TRUE(told.contains(c.reason)) << told.toStdString();
            // The notice stays on the window until the user dismisses it.
            m_clock->advance(60000);
            runAll();
            auto* toast = window->findChild<ToastOverlay*>();
            ASSERT_TRUE(toast);
            EXPECT_TRUE(toast->isVisible());
            EXPECT_EQ(toast->messageLabel()->toolTip(), "Changes to the board cannot be saved: the board database " +
                                                            m_path + " can only be read. " + c.reason);
            // A change is kept on the board only: no promise of a later save, no second message.
            const WorkItemPtr task = liveBoard().getAllTasks().first();
            // This save is bound to fail on a read-only database; the records expected at the top
            // of the test include the failed batch and the positions kept for later.
            liveBoard().moveTask(task, liveBoard().columns().at(1).id);
            runAll();
            EXPECT_EQ(notices().size(), 1);
            for (const QString& text : spoken()) EXPECT_FALSE(text.contains("next change")) << text.toStdString();
            toast->dismissButton()->click();
            // The toast may still be on its way out after the click, so the motion is brought to
            // its end before visibility is read.
            ASSERT_TRUE(Motion::settle());
            EXPECT_FALSE(toast->isVisible());
        } else {
            ASSERT_EQ(liveBoard().loadingState().kind(), BoardLoadingState::Case::error);
            EXPECT_EQ(window->contentView()->currentScreen(), ContentView::Screen::error);
            const QString told = errorView()->descriptionLabel()->text();
            // Only the beginning is compared: the path on the second line and the reason on the
            // third. Further advice may follow the reason.
            EXPECT_TRUE(told.startsWith("The board database could not be opened or read:\n" + m_path + "\n" + c.reason))
                << told.toStdString();
            EXPECT_FALSE(told.contains("Your board is empty"));
            EXPECT_TRUE(errorView()->retryButton()->isVisible());
            ASSERT_TRUE(errorView()->revealButton()->isVisible());
            // Cleared so that the list holds just what the next click opens.
            Workspace::shared().clearRecorded();
            errorView()->revealButton()->click();
            // The button opens the folder that holds the file, not the file itself.
            EXPECT_EQ(Workspace::shared().recordedUrls(),
                      QList<QUrl>{QUrl::fromLocalFile(QFileInfo(m_path).absolutePath())});
            // Retry while the file is as it was: told again, still nothing written.
            errorView()->retryButton()->click();
            // Retry loads again in the background, so the state is read only after that work is
            // done.
            runAll();
            EXPECT_EQ(liveBoard().loadingState().kind(), BoardLoadingState::Case::error);
        }
        // The app is stopped before the comparison, so anything written while quitting would be
        // caught as well.
        stop();
        EXPECT_EQ(hashOf(m_path), before);
        EXPECT_EQ(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files), besideBefore);
    }
}

// Retry has to recover within the same run, without a restart: the window and repository built
// while the database could not be opened are the ones that later show the board.
TEST_F(BoardDatabaseFileTest, RetryOpensTheBoardOnceTheFileIsBack) {
    expectUnopenedDatabaseRecords();
    MessageCapture::expectInTest(QStringLiteral("tasks in SQLite without positions!"));
    MessageCapture::expectInTest(QStringLiteral("Task without position"));
    MessageCapture::expectInTest(QStringLiteral("task positions not done: the board configuration could not be read"));
    MessageCapture::expectInTest(QStringLiteral("Could not place"));
    MessageCapture::expectInTest(QStringLiteral("Could not store the positions of"));
    MessageCapture::expectInTest(QStringLiteral("Task positions not re-saved: the board configuration could not be"));
    seedBoard(3);
    const QString aside = m_path + ".kept";
    ASSERT_TRUE(QFile::rename(m_path, aside));
    // A folder stands in for the fault because a path with nothing at it would be taken as a first
    // start, and a new board would be made there.
    ASSERT_TRUE(QDir().mkpath(m_path));
    startRun();
    ASSERT_EQ(liveBoard().loadingState().kind(), BoardLoadingState::Case::error);

    // The folder must go first, since QFile::rename does not replace something that already
    // exists.
    ASSERT_TRUE(QDir(m_path).removeRecursively());
    ASSERT_TRUE(QFile::rename(aside, m_path));
    errorView()->retryButton()->click();
    runAll();
    ASSERT_EQ(liveBoard().loadingState().kind(), BoardLoadingState::Case::loaded);
    EXPECT_EQ(window->contentView()->currentScreen(), ContentView::Screen::loaded);
    // The three seeded tasks prove that the old file was opened and not a fresh one created.
    EXPECT_EQ(liveBoard().tasks().size(), 3);
    for (const QString& text : spoken()) EXPECT_FALSE(text.contains("cannot be saved")) << text.toStdString();
}

// A first start, so nothing is seeded and no guide flag is set. Two kinds of full disk must lead
// to the same advice, leave no file behind, and let Retry make the board once there is room.
TEST_F(BoardDatabaseFileTest, AFirstStartOnAFullDiskSaysSoWithoutTheGuideOverIt) {
    // With no table ever created, the migrations fail one after another and each leaves its own
    // record, as do the later queries on the missing tables.
    MessageCapture::expectInTest(QStringLiteral("database or disk is full"));
    MessageCapture::expectInTest(QStringLiteral("Failed to create schema_migrations table"));
    MessageCapture::expectInTest(QStringLiteral("Failed to prepare query: no such table: schema_migrations"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'createInitialSchema' did not complete; it will be"));
    MessageCapture::expectInTest(QStringLiteral("Failed to prepare migration query: no such table: taskPositions"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'positionsGappedMigration' did not complete; it will be"));
    MessageCapture::expectInTest(QStringLiteral("Failed to create folderAssociations table"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'createFolderAssociationsTable' did not complete; it"));
    MessageCapture::expectInTest(QStringLiteral("Columns schema upgrade failed: Failed to create upgraded columns"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'upgradeColumnsStorage' did not complete; it will be"));
    MessageCapture::expectInTest(QStringLiteral("Prepare failed: no such table: taskPositions"));
    MessageCapture::expectInTest(QStringLiteral("Failed to add taskSource column to taskPositions table"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'addTaskSourceColumn' did not complete; it will be"));
    MessageCapture::expectInTest(QStringLiteral("SwimLanes schema upgrade failed: Failed to create upgraded"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'upgradeSwimLanesStorage' did not complete; it will be"));
    MessageCapture::expectInTest(QStringLiteral("Prepare failed: no such table: schema_migrations"));
    MessageCapture::expectInTest(QStringLiteral("Failed to mark migration 'migrateSwimlanesFromJSON' as complete"));
    MessageCapture::expectInTest(QStringLiteral("Prepare failed: no such table: main.plainTextTasks"));
    MessageCapture::expectInTest(QStringLiteral("Failed to create idx_plainTextTasks_creationDate"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'createPlainTextCreationDateIndex' did not complete; it"));
    MessageCapture::expectInTest(QStringLiteral("Failed to create reminderLists table"));
    MessageCapture::expectInTest(QStringLiteral("Migration 'createReminderListsTable' did not complete; it will be"));
    expectUnopenedDatabaseRecords();
    MessageCapture::expectInTest(QStringLiteral("Task positions not re-saved: the board configuration could not be"));
    struct Case {
        const char* name;
        FullDisk::Out out;
        QString detail;  // what SQLite said
    };
    // In the first case SQLite can create the file but not fill it; in the second it cannot create
    // it at all. Its own words differ, while the sentence shown before them stays the same.
    const Case cases[] = {
        {"no room for its pages", FullDisk::Out::ofSpace, "(database or disk is full)"},
        {"no room for the file itself", FullDisk::Out::ofFileEntries, "(unable to open database file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Set up after SetUp and before startRun, so the database is first created on the full
        // disk. It lasts until the end of this round of the loop.
        FullDisk full(AppPaths::dataHome() + QStringLiteral("/Brevant"), c.out);
        if (!full.mounted()) GTEST_SKIP() << "a full disk needs a tmpfs mount, which this user may not make";
        startRun();
        // There was no seedBoard to record the path, so it is taken from the manager that the run
        // has just created.
        m_path = PersistenceManager::shared().databasePath();
        ASSERT_EQ(liveBoard().loadingState().kind(), BoardLoadingState::Case::error);
        EXPECT_EQ(window->contentView()->currentScreen(), ContentView::Screen::error);
        const QString told = errorView()->descriptionLabel()->text();
        EXPECT_TRUE(told.startsWith("The board database could not be opened or read:\n" + m_path +
                                    "\nThe disk it is on is full: make room there, then Retry. " + c.detail + "\n"))
            << told.toStdString();
        // Looks the sheet up afresh on every call, because it may not exist yet; findChild then
        // gives null, which the check below counts as not shown.
        const auto guide = [&] { return window->findChild<QDialog*>(QStringLiteral("FirstRunViewSheet")); };
        EXPECT_FALSE(guide() && guide()->isVisible()) << "the guide is not shown over the error";
        EXPECT_FALSE(QFileInfo::exists(m_path)) << "no empty file is left to pass for a board at the next start";
        // No file was there to repair or put back: the user is not sent looking for one.
        EXPECT_FALSE(told.contains("repaired or back in place")) << told.toStdString();
        EXPECT_TRUE(told.endsWith("\n\nNo board has been made there yet; Brevant makes it when you Retry once that is "
                                  "put right."))
            << told.toStdString();

        // With room made, Retry opens the board, and the new user meets the guide.
        full.makeRoom();
        errorView()->retryButton()->click();
        runAll();
        ASSERT_EQ(liveBoard().loadingState().kind(), BoardLoadingState::Case::loaded);
        EXPECT_EQ(window->contentView()->currentScreen(), ContentView::Screen::loaded);
        // Tested before the pointer is used on the next line.
        ASSERT_TRUE(guide());
        EXPECT_TRUE(guide()->isVisible());
        // Ends the run while the disk still exists, so the app is no longer using files there when
        // the loop's FullDisk object goes.
        stop();
    }
}

// The disk runs full while the board is open: the move stays on the screen,
// and the toast (which the screen reader speaks) names the full disk.
TEST_F(BoardDatabaseFileTest, AMoveThatMeetsAFullDiskIsToldAsAFullDisk) {
    MessageCapture::expectInTest(QStringLiteral("database or disk is full"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, rolled back transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    // With When::later the disk still has room for the start and the new task; it becomes full at
    // the call to fill below.
    FullDisk full(AppPaths::dataHome() + QStringLiteral("/Brevant"), FullDisk::Out::ofSpace, FullDisk::When::later);
    if (!full.mounted()) GTEST_SKIP() << "a full disk needs a tmpfs mount, which this user may not make";
    start();
    QUuid doing;
    // Remembers the active column, where the card is expected after the key press. The id stays
    // null if the board has no such column.
    for (const Column& column : liveBoard().columns())
        if (column.type == ColumnType::active) doing = column.id;
    QFuture<QString> made =
        plainText->createTask(QStringLiteral("Pack the tent"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
    // The task is created asynchronously, so pending work is run on each check until the future
    // finishes. Without this assertion, result() could block on an unfinished one.
    ASSERT_TRUE(QTest::qWaitFor([&] { runAll(); return made.isFinished(); }, 10000));
    const QString id = made.result();
    runAll();
    PersistenceManager& db = PersistenceManager::shared();
    // The write-ahead log emptied, so the next write needs room the disk no longer has.
    db.onQueue([&] { sqlite3_exec(db.db(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr); });
    full.fill();
    // Set before the move, so that the queue uses this policy for the failing save and the wait
    // below can see it held.
    liveBoard().persistenceQueue().setRetryPolicy({2, 10});

    // The shortcut acts on the selected card, so the selection is made and taken up by the window
    // before the key is sent.
    liveBoard().selectionManager().selectTask(id, false);
    liveBoard().setSelectionVersion(liveBoard().selectionVersion() + 1);
    runAll();
    QTest::keyClick(window.get(), Qt::Key_BracketRight, Qt::ControlModifier);
    // A held entry means the save was tried and given up for now, which is when the user should
    // have been told.
    ASSERT_TRUE(QTest::qWaitFor([&] { runAll(); return liveBoard().persistenceQueue().heldCount() > 0; }, 10000));
    runAll();
    const QString told = QStringLiteral(
        "Could not save where some cards were moved: the disk that holds the board database is full. They stay where "
        "you put them; make room on that disk, and saving is tried again with your next move and when Brevant quits.");
    EXPECT_EQ(ToastManager::shared().message(), told);
    // The spoken form is the toast's full text with "Alert: " in front.
    EXPECT_TRUE(spoken().contains("Alert: " + told)) << spoken().join(" | ").toStdString();
    ASSERT_TRUE(liveBoard().taskPosition(id));
    EXPECT_EQ(liveBoard().taskPosition(id)->columnId, doing) << "the card stays where it was put";
    // Room is made before stopping, because quitting tries the held save once more, as the message
    // promises.
    full.makeRoom();
    stop();
}

// A file of kept places that cannot be read is told at the next start, in a
// toast that stays until dismissed and that the screen reader speaks: where
// the file was kept and how many moves were lost.
TEST_F(BoardDatabaseFileTest, AFileOfKeptPlacesThatCannotBeReadIsToldAtStart) {
    MessageCapture::expectInTest(QStringLiteral("The task positions kept at the last quit in"));
    // This first run serves to learn the path of the kept file. The damaged file is written only
    // after stop, so quitting cannot replace it.
    start();
    const QString kept = PersistenceManager::shared().unsavedPlacesPath();
    stop();
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The JSON breaks off inside the columnId text, which gives the "unterminated string" in
        // the message. One entry had begun by then, so the message speaks of 1 card although the
        // file cannot be parsed.
        file.write("{\"version\": 1, \"places\": [{\"id\": \"plaintext-1\", \"columnId\": \"{6a9f0f5e-8a4e");
    }
    start();
    const QString told = ToastManager::shared().message();
    // The whole text is compared, including the new name: the damaged file is set aside with
    // ".unreadable" added to its path.
    EXPECT_EQ(told, "Brevant could not restore where 1 card was moved before it last quit: the file " + kept +
                        " that kept them is damaged (unterminated string). It is kept as " + kept +
                        ".unreadable, and those cards are where they were last saved.");
    EXPECT_TRUE(spoken().contains("Alert: " + told)) << spoken().join(" | ").toStdString();
    stop();
}

// Pictures of the two database messages on the real window, in a light and a
// dark palette, for a person to look at; only when BREVANT_SCREENSHOT_DIR
// names a folder to write them to.
TEST_F(BoardDatabaseFileTest, ScreenshotsOfTheNewerVersionNoticeAndTheFullDisk) {
    // The two boards pictured: one made by a newer version (opened read-only,
    // so every write fails) and one on a full disk (no migration completes).
    expectUnopenedDatabaseRecords();
    for (const char* text : {"Database opened read-only at", "attempt to write a readonly database",
                             "Failed to clear existing columns for board", "Failed to delete existing swimlanes",
                             "tasks in SQLite without positions!", "Task without position",
                             "Failed to upsert position for task", "Batch save failed, rolled back transaction",
                             "task positions after", "database or disk is full"})
        MessageCapture::expectInTest(QString::fromUtf8(text));
    // One pattern covers the records of all the migrations, where the first-start test lists them
    // by name, because only the pictures matter here.
    MessageCapture::expectInTest(QRegularExpression(QStringLiteral(
        "Migration '\\w+' did not complete|Failed to create \\w+ table|no such table|schema upgrade failed|"
        "Failed to mark migration|Failed to create idx_|Failed to add taskSource column")));
    ScreenshotSession session;
    if (!session.isActive()) GTEST_SKIP() << "set BREVANT_SCREENSHOT_DIR to write the pictures";
    // Gives the window a fixed size, so the pictures can be compared with each other, and waits
    // briefly for painting to finish. A failed assertion in here leaves the lambda only, and the
    // loop goes on to the next picture.
    const auto save = [&](const QString& name, bool dark) {
        window->resize(1200, 760);
        runAll();
        QTest::qWait(50);
        const QString path = session.path(name, dark);
        ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    };
    for (const bool dark : {false, true}) {
        // The palette is chosen before the fixture is renewed, so the window is built with it.
        session.usePalette(dark);
        TearDown();
        SetUp();
        seedBoard(12);
        makeNewerVersion(m_path);
        startRun();
        save(QStringLiteral("database-newer-version"), dark);
        stop();

        // A second fresh fixture, this time without seedBoard: the full-disk picture needs a start
        // that finds no database yet.
        TearDown();
        SetUp();
        FullDisk full(AppPaths::dataHome() + QStringLiteral("/Brevant"), FullDisk::Out::ofSpace);
        // Goes on to the next palette instead of skipping, so the newer-version pictures are still
        // made where a tmpfs cannot be mounted.
        if (!full.mounted()) continue;
        startRun();
        save(QStringLiteral("database-disk-full"), dark);
        stop();
    }
}
