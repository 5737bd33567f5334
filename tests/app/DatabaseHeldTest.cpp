// Another program holding the board database: the window keeps answering
// while a rename and a quick add wait for it, both land once it lets go, a
// move held past its retries outlives the quick add's reload, a refresh
// keeps the board on screen, a quit says what it waits for and loses no
// move, and a start under such a lock shows its window at once and goes on
// afterwards.

#include "app/EndToEndSupport.h"
#include "support/FullDisk.h"
#include "support/ScreenshotPalette.h"

#include "core/board/SelectionManager.h"
#include "core/model/UuidText.h"
#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/TaskService.h"
#include "core/services/NotificationNames.h"
#include "core/sources/PlainTextTaskManager.h"
#include "ui/app/ContentView.h"
#include "platform/AppPaths.h"
#include "platform/SessionEndSignals.h"
#include "ui/app/MainWindow.h"
#include "ui/app/QuitSaveDialog.h"
#include "ui/app/StartupWindow.h"
#include "ui/app/TaskListView.h"
#include "ui/app/ToolbarIconButton.h"
#include "ui/common/SavingBadge.h"
#include "ui/board/BoardCardInput.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellView.h"
#include "ui/card/CardInteraction.h"
#include "ui/common/EditableTaskName.h"
#include "ui/quickentry/GrowingTextEdit.h"
#include "ui/quickentry/QuickTaskEntryView.h"
#include "ui/quickentry/TaskConfirmationView.h"
#include "support/MessageCapture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>
#include <cstring>

#include <signal.h>
#include <unistd.h>

namespace {

// A second connection, as another program holds the database.
class Holder {
public:
    Holder(const QString& path, bool exclusiveMode) {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &m_db), SQLITE_OK);
        if (exclusiveMode) exec("PRAGMA locking_mode=EXCLUSIVE");
        exec("BEGIN EXCLUSIVE");
        exec("CREATE TABLE IF NOT EXISTS heldByAnotherProgram (x)");
    }
    ~Holder() { release(); }
    void release() {
        if (!m_db) return;
        exec("ROLLBACK");
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    void exec(const char* sql) { EXPECT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    sqlite3* m_db = nullptr;
};

// Counts the turns of the event loop: a timer that should fire every 50 ms.
class LoopWatch {
public:
    LoopWatch() {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_sinceLast.restart());
            ++m_ticks;
        });
        m_sinceLast.start();
        m_timer.start();
    }
    qint64 longestGapMs() const { return m_longestGapMs; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestGapMs = 0;
    int m_ticks = 0;
};

class DatabaseHeldTest : public EndToEndTest<> {
protected:
    // Waits in real time, the event loop turning, while the fake clock keeps pace.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
        return QTest::qWaitFor(
            [&] {
                m_clock->advance(50);
                return done();
            },
            timeoutMs);
    }
    BoardCellView* cellHolding(const QString& id) const {
        for (BoardCellView* cell : window->findChildren<BoardCellView*>())
            if (cell->cellModel()->rowOf(id) >= 0) return cell;
        return nullptr;
    }
    // The column the card is drawn in, none when no cell shows it.
    QUuid shownColumn(const QString& id) const {
        BoardCellView* cell = cellHolding(id);
        return cell ? cell->cellModel()->columnId() : QUuid();
    }
    QUuid columnOf(ColumnType type) const {
        for (const Column& column : liveBoard().columns())
            if (column.type == type) return column.id;
        return {};
    }
    // The card's stored column, as another program reading the file sees it.
    static QString storedColumn(const QString& path, const QString& id) {
        sqlite3* db = nullptr;
        QString column;
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT columnId FROM taskPositions WHERE id = ?", -1, &statement, nullptr),
                  SQLITE_OK);
        const QByteArray key = id.toUtf8();
        sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW)
            column = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return column;
    }
    // Holds the database as another program does, then moves the card to
    // the next column (Ctrl+]): the move's write waits for the lock.
    std::unique_ptr<Holder> moveWhileHeld(const QString& id) {
        auto holder = std::make_unique<Holder>(PersistenceManager::shared().databasePath(), false);
        liveBoard().selectionManager().selectTask(id, false);
        liveBoard().setSelectionVersion(liveBoard().selectionVersion() + 1);
        runAll();
        QTest::keyClick(window.get(), Qt::Key_BracketRight, Qt::ControlModifier);
        EXPECT_TRUE(waitFor([&] { return PersistenceManager::shared().isWaitingForLock(); }));
        return holder;
    }
    QString createTask(const QString& name) {
        QFuture<QString> made = plainText->createTask(name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
        EXPECT_TRUE(waitFor([&] { return made.isFinished(); }));
        return made.result();
    }
    // Ctrl+N, a line, Continue, Create.
    QPointer<QuickTaskEntryView> quickAdd(const QString& line) {
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
        QPointer<QuickTaskEntryView> sheet =
            qobject_cast<QuickTaskEntryView*>(window->contentView()->sheet(ContentView::Sheet::quickTaskEntry));
        EXPECT_NE(sheet, nullptr);
        if (!sheet) return sheet;
        sheet->inputField()->setPlainText(line);
        QTest::mouseClick(sheet->continueButton(), Qt::LeftButton);
        EXPECT_NE(sheet->confirmationView(), nullptr);
        if (sheet->confirmationView()) QTest::mouseClick(sheet->confirmationView()->createButton(), Qt::LeftButton);
        return sheet;
    }
};

}  // namespace

TEST_F(DatabaseHeldTest, ARenameAndAQuickAddWaitForALockWithoutFreezingTheWindow) {
    start();
    const QString id = createTask(QStringLiteral("Buy milk"));
    runAll();
    BoardCellView* cell = cellHolding(id);
    ASSERT_NE(cell, nullptr);
    const QString path = PersistenceManager::shared().databasePath();

    LoopWatch loop;
    auto holder = std::make_unique<Holder>(path, false);

    // The card's rename (what F2 on a selected card asks for), a new name,
    // Return: the save waits for the lock.
    NotificationCenter::defaultCenter().post(NotificationNames::startTaskNameEditing, id);
    ASSERT_TRUE(waitFor([&] { return BoardCardInput::interactionOf(cell)->renameEditor() != nullptr; }));
    EditableTaskName* editor = BoardCardInput::interactionOf(cell)->renameEditor();
    editor->textField()->selectAll();
    QTest::keyClicks(editor->textField(), QStringLiteral("Buy oat milk"));
    QTest::keyClick(editor->textField(), Qt::Key_Return);

    QPointer<QuickTaskEntryView> sheet = quickAdd(QStringLiteral("Call the plumber"));
    ASSERT_NE(sheet, nullptr);

    // Held while the window's loop turns thirty times more with both saves
    // waiting: a window that waited for the lock could not turn at all until
    // the release. (Counted in turns, not in time between them: on a loaded
    // machine a turn can come late without anything waiting for the lock.)
    const int ticksAtSave = loop.ticks();
    ASSERT_TRUE(waitFor([&] { return loop.ticks() >= ticksAtSave + 30; }));
    EXPECT_TRUE(BackgroundSaveIndicator::shared().isSaving());

    holder->release();
    ASSERT_TRUE(waitFor([&] { return !BackgroundSaveIndicator::shared().isSaving() && (!sheet || !sheet->isVisible()); }));
    runAll();
    // Both are stored, and the board shows them.
    const auto rows = PersistenceManager::shared().taskService().loadAllTasks();
    ASSERT_TRUE(rows.ok());
    QStringList names;
    for (const auto& row : rows.value()) names.append(row->name());
    names.sort();
    EXPECT_EQ(names, (QStringList{"Buy oat milk", "Call the plumber"}));
    EXPECT_EQ(liveBoard().task(id)->name(), "Buy oat milk");
}

// The move cannot be written while the lock lasts; the quick add made
// meanwhile reloads the board once the lock goes. The card stays where the
// user put it: on the screen, in the file and after a restart.
TEST_F(DatabaseHeldTest, AMoveHeldByALockOutlivesTheQuickAddsReloadAndARestart) {
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, could not begin transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    start();
    const QString id = createTask(QStringLiteral("Buy milk"));
    runAll();
    const QUuid toDo = columnOf(ColumnType::queue);
    const QUuid doing = columnOf(ColumnType::active);
    ASSERT_EQ(shownColumn(id), toDo);
    const QString path = PersistenceManager::shared().databasePath();

    // Few, short tries, so the move runs out of them while the lock lasts.
    PersistenceManager::shared().setBusyTimeout(100);
    liveBoard().persistenceQueue().setRetryPolicy({2, 10});
    auto holder = std::make_unique<Holder>(path, false);
    liveBoard().selectionManager().selectTask(id, false);
    liveBoard().setSelectionVersion(liveBoard().selectionVersion() + 1);
    runAll();
    QTest::keyClick(window.get(), Qt::Key_BracketRight, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return liveBoard().persistenceQueue().heldCount() > 0; }));
    runAll();
    EXPECT_EQ(shownColumn(id), doing);
    EXPECT_EQ(ToastManager::shared().message(),
              "Could not save where some cards were moved. They stay where you put them, and saving is tried again "
              "with your next move and when Brevant quits.");

    // The quick add waits for the lock, which goes while it waits.
    PersistenceManager::shared().setBusyTimeout(20000);
    QPointer<QuickTaskEntryView> sheet = quickAdd(QStringLiteral("Call the plumber"));
    ASSERT_NE(sheet, nullptr);
    QElapsedTimer held;
    held.start();
    ASSERT_TRUE(waitFor([&] { return held.elapsed() > 500; }));
    holder->release();
    ASSERT_TRUE(waitFor([&] {
        runAll();
        return (!sheet || !sheet->isVisible()) && liveBoard().tasks().size() == 2 &&
               liveBoard().loadingState().kind() == BoardLoadingState::Case::loaded &&
               !BackgroundSaveIndicator::shared().isSaving();
    }));
    runAll();
    liveBoard().persistenceQueue().waitUntilIdle();
    PersistenceManager::shared().dbQueue().sync([] {});

    EXPECT_EQ(shownColumn(id), doing);
    EXPECT_EQ(storedColumn(path, id), uuidText(doing));
    stop();
    start();
    EXPECT_EQ(shownColumn(id), doing);
    EXPECT_EQ(liveBoard().tasks().size(), 2);
}

TEST_F(DatabaseHeldTest, AStartUnderAHeldDatabaseShowsItsWindowAtOnceAndGoesOnWhenFreed) {
    MessageCapture::expectInTest(QStringLiteral("The board database is in use by another program; waiting for it"));
    start();
    const QString path = PersistenceManager::shared().databasePath();
    stop();
    ASSERT_TRUE(QFileInfo::exists(path));
    auto holder = std::make_unique<Holder>(path, true);

    QElapsedTimer started;
    started.start();
    LoopWatch loop;
    qint64 shownAfterMs = -1;
    QString told;
    const bool goOn = StartupWindow::waitForDatabase(PersistenceManager::shared(), 200, [&](StartupWindow& shown) {
        shownAfterMs = started.elapsed();
        EXPECT_TRUE(shown.isVisible());
        EXPECT_EQ(shown.windowTitle(), "Brevant");
        // The cause, once the wait is more than a moment, then the release.
        QTimer::singleShot(0, &shown, [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown.quitButton()->isVisible(); }, 10000));
            told = shown.headline()->text() + QLatin1Char('\n') + shown.details()->text();
            QTest::qWait(500);
            holder->release();
        });
    });
    EXPECT_TRUE(goOn);
    EXPECT_GE(shownAfterMs, 0);
    EXPECT_LT(shownAfterMs, 2000);
    EXPECT_TRUE(told.startsWith("The board database is in use by another program\n" + path)) << told.toStdString();
    EXPECT_LT(loop.longestGapMs(), 1000);
    EXPECT_FALSE(PersistenceManager::shared().isOpening());
    EXPECT_FALSE(PersistenceManager::shared().openProblem().has_value());

    // The start goes on: the board loads as usual.
    start();
    EXPECT_EQ(liveBoard().loadingState().kind(), BoardLoadingState::Case::loaded);
}

// Quit Brevant while another program holds the database and a move waits
// for it: the window stays and says what the quit waits for, and whether the
// other program lets go, the user quits now or waits, the move is never
// lost: it is in the file at once, or at the next start, which writes the
// places kept beside the database before it places a card.
TEST_F(DatabaseHeldTest, AQuitUnderAHeldDatabaseSaysWhatItWaitsForAndLosesNoMove) {
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, could not begin transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    MessageCapture::expectInTest(QStringLiteral("task positions that could not be saved in"));
    enum class Choice { otherProgramLetsGo, quitNow, wait };
    const struct Case {
        const char* name;
        Choice choice;
    } cases[] = {
        {"the other program lets go", Choice::otherProgramLetsGo},
        {"Quit Now", Choice::quitNow},
        {"Wait", Choice::wait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        start();
        const QString id = createTask(QStringLiteral("Buy milk"));
        // Two cards after it in To Do, renumbered when it leaves: the window
        // counts the one card the user moved, not those.
        createTask(QStringLiteral("Call the plumber"));
        createTask(QStringLiteral("Pay the rent"));
        runAll();
        const QUuid toDo = columnOf(ColumnType::queue);
        const QUuid doing = columnOf(ColumnType::active);
        PersistenceManager& db = PersistenceManager::shared();
        const QString path = db.databasePath();
        const QString kept = db.unsavedPlacesPath();
        int quits = 0;
        window->setQuitHandler([&] { ++quits; });

        // A minute per try: the write waits for the lock as long as the test needs.
        constexpr int minute = 60000;
        db.setBusyTimeout(minute);
        auto holder = moveWhileHeld(id);
        ASSERT_TRUE(db.isWaitingForLock());

        QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return window->quitSaveDialog() && window->quitSaveDialog()->isVisible(); }));
        QuitSaveDialog* dialog = window->quitSaveDialog();
        EXPECT_EQ(dialog->headline()->text(), "Saving where 1 card was moved before quitting");
        const QString told = dialog->details()->text();
        EXPECT_GE(QuitSaveDialog::unsavedCount(db), 2) << "renumbered cards wait too";
        EXPECT_EQ(told, "The board database " + path + " is in use by another program. Once that program lets go of "
                  "it, Brevant saves them and quits.\n\nWait calls the quit off and keeps Brevant open; the places are "
                  "saved once the board database can be written. Quit Now quits at once and keeps the places not saved "
                  "yet in " + kept + "; Brevant saves them when it starts next.");
        EXPECT_TRUE(spoken().join('\n').contains("Saving where 1 card was moved before quitting"));
        EXPECT_TRUE(window->isVisible()) << "the window stays while the quit waits";
        EXPECT_EQ(quits, 0);

        switch (c.choice) {
        case Choice::otherProgramLetsGo:
            holder->release();
            ASSERT_TRUE(waitFor([&] { return quits == 1; }));
            EXPECT_EQ(storedColumn(path, id), uuidText(doing));
            EXPECT_FALSE(QFileInfo::exists(kept));
            break;
        case Choice::quitNow: {
            QElapsedTimer closing;
            closing.start();
            QTest::mouseClick(dialog->quitNowButton(), Qt::LeftButton);
            // The move is kept beside the database before the quit goes on.
            ASSERT_TRUE(waitFor([&] { return quits == 1; }));
            EXPECT_TRUE(QFileInfo::exists(kept));
            // What the application does as it quits: the database closes
            // without waiting for the lock.
            db.closeAtQuit();
            EXPECT_LT(closing.elapsed(), minute) << "the quit waited for the lock";
            EXPECT_TRUE(QFileInfo::exists(kept));
            holder->release();
            EXPECT_EQ(storedColumn(path, id), uuidText(toDo));
            break;
        }
        case Choice::wait:
            QTest::mouseClick(dialog->waitButton(), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return !window->quitSaveDialog(); }));
            EXPECT_TRUE(window->isVisible());
            holder->release();
            ASSERT_TRUE(waitFor([&] { return storedColumn(path, id) == uuidText(doing); }));
            EXPECT_EQ(quits, 0) << "waiting called the quit off";
            break;
        }
        stop();
        start();
        EXPECT_EQ(shownColumn(id), doing);
        EXPECT_EQ(storedColumn(path, id), uuidText(doing));
        EXPECT_FALSE(QFileInfo::exists(kept));
        stop();
    }
}

// Quit Now while another program holds the database and the disk is full:
// the places cannot be kept beside the database either, so the window says
// so and stays instead of quitting as if they were kept. Once there is room
// and the other program lets go, the move is saved and the quit goes on.
TEST_F(DatabaseHeldTest, QuitNowOnAFullDiskSaysThePlacesCannotBeKeptAndDoesNotQuit) {
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, could not begin transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    MessageCapture::expectInTest(QStringLiteral("task positions could not be saved, nor kept in"));
    FullDisk full(AppPaths::dataHome() + QStringLiteral("/Brevant"), FullDisk::Out::ofSpace, FullDisk::When::later);
    if (!full.mounted()) GTEST_SKIP() << "a full disk needs a tmpfs mount, which this user may not make";
    start();
    const QString id = createTask(QStringLiteral("Buy milk"));
    runAll();
    const QUuid doing = columnOf(ColumnType::active);
    PersistenceManager& db = PersistenceManager::shared();
    const QString path = db.databasePath();
    const QString kept = db.unsavedPlacesPath();
    int quits = 0;
    window->setQuitHandler([&] { ++quits; });
    db.setBusyTimeout(60000);
    auto holder = moveWhileHeld(id);
    ASSERT_TRUE(db.isWaitingForLock());
    full.fill();

    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return window->quitSaveDialog() && window->quitSaveDialog()->isVisible(); }));
    QuitSaveDialog* dialog = window->quitSaveDialog();
    QTest::mouseClick(dialog->quitNowButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !dialog->keepFailure().isEmpty(); }));
    // A while for a wrong quit to come. Only the event loop turns: the
    // database queue is back to waiting for the lock, by design.
    QElapsedTimer after;
    after.start();
    ASSERT_TRUE(waitFor([&] { return after.elapsed() > 500; }));
    EXPECT_EQ(quits, 0) << "quit as if the places were kept";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(QFileInfo::exists(kept)) << "an empty or short file of places passes for kept ones";
    const QString told = dialog->details()->text();
    EXPECT_TRUE(told.contains("They could not be kept for the next start either: " + kept +
                              " could not be written (No space left on device). Wait calls the quit off and keeps "
                              "Brevant open; the places are saved once the board database can be written. Quit "
                              "Anyway quits now, and where these cards were moved is lost."))
        << told.toStdString();
    EXPECT_EQ(dialog->quitNowButton()->text(), "Quit Anyway");
    EXPECT_TRUE(spoken().join('\n').contains("could not be written (No space left on device)"));

    full.makeRoom();
    holder->release();
    ASSERT_TRUE(waitFor([&] { return quits == 1; }, 60000));
    EXPECT_EQ(storedColumn(path, id), uuidText(doing));
    stop();
}

// The session ends (logout, shutdown, the terminal closed, Ctrl+C) while a
// move waits for another program's lock: the signal takes the quit's path,
// the quit does not wait for the lock, and the move is kept beside the
// database, for the next start to write.
TEST_F(DatabaseHeldTest, ASignalThatEndsTheSessionQuitsAndKeepsTheMove) {
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Batch save failed, could not begin transaction"));
    MessageCapture::expectInTest(QStringLiteral("attempts; kept for the next write"));
    MessageCapture::expectInTest(QStringLiteral("task positions that could not be saved in"));
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(number));
        TearDown();
        SetUp();
        start();
        const QString id = createTask(QStringLiteral("Buy milk"));
        runAll();
        const QUuid toDo = columnOf(ColumnType::queue);
        const QUuid doing = columnOf(ColumnType::active);
        PersistenceManager& db = PersistenceManager::shared();
        const QString path = db.databasePath();
        const QString kept = db.unsavedPlacesPath();
        int quits = 0;
        window->setQuitHandler([&] { ++quits; });
        SessionEndSignals sessionEnd;
        ASSERT_TRUE(sessionEnd.isInstalled());
        QObject::connect(&sessionEnd, &SessionEndSignals::received, window.get(), &MainWindow::quitAtSessionEnd);
        constexpr int minute = 60000;
        db.setBusyTimeout(minute);
        auto holder = moveWhileHeld(id);
        ASSERT_TRUE(db.isWaitingForLock());

        QElapsedTimer ending;
        ending.start();
        ASSERT_EQ(::kill(::getpid(), number), 0);
        ASSERT_TRUE(waitFor([&] { return quits == 1; }, 10000));
        EXPECT_FALSE(window->quitSaveDialog() && window->quitSaveDialog()->isVisible()) << "nobody is there to answer";
        // What the application does as it quits.
        db.closeAtQuit();
        EXPECT_LT(ending.elapsed(), 10000) << "the quit waited for the lock";
        EXPECT_TRUE(QFileInfo::exists(kept));
        // A second signal would end the process at once.
        struct sigaction now{};
        ::sigaction(number, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
        holder->release();
        EXPECT_EQ(storedColumn(path, id), uuidText(toDo));
        stop();
        start();
        EXPECT_EQ(shownColumn(id), doing);
        EXPECT_EQ(storedColumn(path, id), uuidText(doing));
        EXPECT_FALSE(QFileInfo::exists(kept));
        stop();
    }
}

// A refresh while another program holds the database and a move waits for
// it: the board stays on screen with its saving badge, not the loading
// screen, until the refresh ends.
TEST_F(DatabaseHeldTest, ARefreshUnderAHeldDatabaseKeepsTheBoardOnScreenWithTheSavingBadge) {
    start();
    const QString id = createTask(QStringLiteral("Buy milk"));
    runAll();
    const QUuid doing = columnOf(ColumnType::active);
    PersistenceManager& db = PersistenceManager::shared();
    db.setBusyTimeout(20000);
    auto holder = std::make_unique<Holder>(db.databasePath(), false);
    liveBoard().selectionManager().selectTask(id, false);
    liveBoard().setSelectionVersion(liveBoard().selectionVersion() + 1);
    runAll();
    QTest::keyClick(window.get(), Qt::Key_BracketRight, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return window->savingBadge()->isVisible(); }));

    QTest::mouseClick(window->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return repository->loadingState().kind == TaskRepositoryLoadingState::Kind::loading; }));
    TaskListView* screens = window->contentView()->taskListView();
    // A good while of the refresh, the lock held throughout.
    QElapsedTimer refreshing;
    refreshing.start();
    int turnsAway = 0;
    ASSERT_TRUE(waitFor([&] {
        if (screens->currentScreen() != TaskListView::Screen::mode || !window->savingBadge()->isVisible()) ++turnsAway;
        return refreshing.elapsed() > 1500;
    }));
    EXPECT_EQ(repository->loadingState().kind, TaskRepositoryLoadingState::Kind::loading) << "the lock held it up";
    EXPECT_EQ(turnsAway, 0) << "the board left the screen during the refresh";
    EXPECT_EQ(screens->currentWidget(), screens->modeScreen(ViewMode::visualize));

    holder->release();
    ASSERT_TRUE(waitFor([&] {
        return repository->loadingState().kind != TaskRepositoryLoadingState::Kind::loading &&
               !BackgroundSaveIndicator::shared().isSaving();
    }, 30000));
    runAll();
    EXPECT_EQ(screens->currentScreen(), TaskListView::Screen::mode);
    EXPECT_EQ(shownColumn(id), doing);
}

// Pictures of the quit's window while another program holds the database,
// in a light and a dark palette, for a person to look at; only when
// BREVANT_SCREENSHOT_DIR names a folder to write them to.
TEST_F(DatabaseHeldTest, ScreenshotsOfTheQuitWaitingForAHeldDatabase) {
    ScreenshotSession session;
    if (!session.isActive()) GTEST_SKIP() << "set BREVANT_SCREENSHOT_DIR to write the pictures";
    for (const bool dark : {false, true}) {
        session.usePalette(dark);
        TearDown();
        SetUp();
        start();
        const QString id = createTask(QStringLiteral("Buy milk"));
        runAll();
        PersistenceManager& db = PersistenceManager::shared();
        db.setBusyTimeout(60000);
        window->setQuitHandler([] {});
        auto holder = std::make_unique<Holder>(db.databasePath(), false);
        liveBoard().selectionManager().selectTask(id, false);
        liveBoard().setSelectionVersion(liveBoard().selectionVersion() + 1);
        runAll();
        QTest::keyClick(window.get(), Qt::Key_BracketRight, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return db.isWaitingForLock(); }));
        window->requestQuit();
        ASSERT_TRUE(waitFor([&] { return window->quitSaveDialog() && window->quitSaveDialog()->isVisible(); }));
        // The database's thread waits for the lock: the window's loop turns, it does not settle.
        QTest::qWait(100);
        const QString path = session.path(QStringLiteral("quit-waits-for-held-database"), dark);
        ASSERT_TRUE(window->quitSaveDialog()->grab().save(path)) << path.toStdString();
        holder->release();
        ASSERT_TRUE(waitFor([&] { return !BackgroundSaveIndicator::shared().isSaving(); }));
        stop();
    }
}
