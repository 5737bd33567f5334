// Another program holding the board database: the window keeps answering
// while a rename and a quick add wait for it, both land once it lets go, and
// a start under such a lock shows its window at once and goes on afterwards.

#include "app/EndToEndSupport.h"

#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/TaskService.h"
#include "core/services/NotificationNames.h"
#include "core/sources/PlainTextTaskManager.h"
#include "ui/app/ContentView.h"
#include "ui/app/StartupWindow.h"
#include "ui/board/BoardCardInput.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellView.h"
#include "ui/card/CardInteraction.h"
#include "ui/common/EditableTaskName.h"
#include "ui/quickentry/GrowingTextEdit.h"
#include "ui/quickentry/QuickTaskEntryView.h"
#include "ui/quickentry/TaskConfirmationView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <sqlite3.h>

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
};

}  // namespace

TEST_F(DatabaseHeldTest, ARenameAndAQuickAddWaitForALockWithoutFreezingTheWindow) {
    start();
    const QString id = [&] {
        QFuture<QString> made = plainText->createTask(QStringLiteral("Buy milk"), std::nullopt, std::nullopt,
                                                      std::nullopt, std::nullopt, {});
        EXPECT_TRUE(waitFor([&] { return made.isFinished(); }));
        return made.result();
    }();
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

    // Ctrl+N, a line, Create.
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    QPointer<QuickTaskEntryView> sheet =
        qobject_cast<QuickTaskEntryView*>(window->contentView()->sheet(ContentView::Sheet::quickTaskEntry));
    ASSERT_NE(sheet, nullptr);
    sheet->inputField()->setPlainText(QStringLiteral("Call the plumber"));
    QTest::mouseClick(sheet->continueButton(), Qt::LeftButton);
    ASSERT_NE(sheet->confirmationView(), nullptr);
    QTest::mouseClick(sheet->confirmationView()->createButton(), Qt::LeftButton);

    // Held for a while: the window answers all along and shows the save waiting.
    QElapsedTimer held;
    held.start();
    ASSERT_TRUE(waitFor([&] { return held.elapsed() > 1500; }));
    EXPECT_TRUE(BackgroundSaveIndicator::shared().isSaving());
    EXPECT_GT(loop.ticks(), 15);
    EXPECT_LT(loop.longestGapMs(), 1000);

    holder->release();
    ASSERT_TRUE(waitFor([&] { return !BackgroundSaveIndicator::shared().isSaving() && (!sheet || !sheet->isVisible()); }));
    EXPECT_LT(loop.longestGapMs(), 1000);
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

TEST_F(DatabaseHeldTest, AStartUnderAHeldDatabaseShowsItsWindowAtOnceAndGoesOnWhenFreed) {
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
