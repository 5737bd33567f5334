// The Task Manager pane over the application's real board: a reminders
// folder in a temporary place, the board database in SQLite, and the main
// window's view model reloading after each change of the sources.

#include "TaskSourceTestSupport.h"

#include "core/app/TaskListViewModel.h"
#include "core/board/BoardState.h"
#include "core/model/ColumnType.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "core/sources/TaskRepository.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "ui/settings/TaskManagerSettingsPane.h"
#include "ui/settings/TaskSourceCard.h"
#include "ui/settings/ToggleSwitch.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Builds the smallest calendar file this test needs: one VTODO with a UID and a SUMMARY and no
// status, joined with the CRLF line ends that iCalendar uses. Both arguments go in as they are, so
// pass plain text without commas, semicolons or line breaks, which the format would need escaped.
QByteArray todo(const QByteArray& uid, const QByteArray& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\nBEGIN:VTODO\r\nUID:" + uid +
           "\r\nSUMMARY:" + summary + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

// Reminders go through the real manager over files here, and just OmniFocus is a scripted double.
// That is why this fixture starts from SettingsTest and repeats storeSources() instead of taking
// over the fixture with two doubles.
class TaskSourcesOnBoardTest : public SettingsTest {
protected:
    // The order matters: files, stored path, sources and the plain-text task are all in place
    // before the view model exists, so that the first load already finds them.
    void SetUp() override {
        SettingsTest::SetUp();
        // The reminders folder: one list with two open reminders.
        root = m_env->dataHome() + QStringLiteral("/vdir");
        const QString list = root + QStringLiteral("/Errands");
        ASSERT_TRUE(QDir().mkpath(list));
        writeFile(list + QStringLiteral("/r1.ics"), todo("r1", "Buy milk"));
        writeFile(list + QStringLiteral("/r2.ics"), todo("r2", "Post letter"));
        UserDefaults::standard().setString(QStringLiteral("remindersStorePath"), root);
        // The shared manager outlives the test, so the store put in here is replaced again in
        // TearDown().
        RemindersTaskManager::shared().setEventStoreForTesting(std::make_shared<VdirReminderStore>(root));
        // OmniFocus stays off; its connection check answers at once.
        omniFocus.answer = false;
        TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [this] { return &omniFocus; });
        // Plain text alone is on at the start. The first load therefore brings one card, and a
        // test that wants reminders has to switch them on itself.
        storeSources(false, false, true);

        // One stored plain-text task, placed by the first load (which tells
        // of a row without a place).
        MessageCapture::expectInTest(QStringLiteral("tasks in SQLite without positions!"));
        MessageCapture::expectInTest(QStringLiteral("Task without position: plaintext-1"));
        plain = std::make_shared<PlainTextWorkItem>(QStringLiteral("plaintext-1"), QStringLiteral("Write notes"),
                                                    std::nullopt, std::nullopt, std::nullopt,
                                                    QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt,
                                                    false, nullptr, nullptr, false, false, std::nullopt, std::nullopt,
                                                    std::nullopt, QStringList{}, std::nullopt);
        // Saved straight to the database and without a position, which is what makes the first
        // load place it.
        ASSERT_TRUE(PersistenceManager::shared().savePlainTextTask(*plain));

        repository = std::make_unique<TaskRepository>();
        liveBoard = std::make_unique<BoardState>();
        // The view model gets the board by reference and the repository as a raw pointer. The
        // fixture owns both and has to keep them alive longer than the view model.
        viewModel = std::make_unique<TaskListViewModel>(*liveBoard, std::nullopt, repository.get());
        viewModel->loadBoard();
        // The waits follow the stages of a load: first the state says loaded, then the card is on
        // the board, then its placement is over.
        pump([&] { return liveBoard->loadingState().kind() == BoardLoadingState::Case::loaded; });
        pump([&] { return board().tasks().contains(QStringLiteral("plaintext-1")); });
        // A load asked while the first placement still runs would be skipped.
        pump([&] { return !board().isOrganizing(); });
        flush();
    }
    // Takes things down from user to used: the pane and the view model go before the board, and
    // the board before the repository. The factory is reset while the fixture still stands,
    // because the provider captured this and hands out the address of its omniFocus member.
    void TearDown() override {
        pane.reset();
        viewModel.reset();
        liveBoard.reset();
        repository.reset();
        RemindersTaskManager::shared().setEventStoreForTesting(std::make_shared<VdirReminderStore>());
        TaskManagerFactory::resetForTesting();
        SettingsTest::TearDown();
    }
    // The assertion leaves just this helper when the file can't be opened; the calling test runs
    // on, marked as failed. The bytes reach the disk when the QFile closes at the end of the
    // scope.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Writes the three switches and nothing more. A board that is already loaded needs a
    // loadTasks() afterwards to follow them, as the reset test does.
    static void storeSources(bool omniFocusOn, bool remindersOn, bool plainTextOn) {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setBool(QStringLiteral("isOmniFocusEnabled"), omniFocusOn);
        defaults.setBool(QStringLiteral("isRemindersEnabled"), remindersOn);
        defaults.setBool(QStringLiteral("isPlainTextEnabled"), plainTextOn);
    }
    BoardState& board() { return *liveBoard; }
    // Makes pending writes visible to stored(). Waiting events run first, since handling them may
    // queue more database work; the empty block then holds the caller until the database queue has
    // reached it.
    static void flush() {
        QCoreApplication::processEvents();
        PersistenceManager::shared().dbQueue().sync([] {});
    }
    // Reads the place from the database and not from the board, so that a test can compare the
    // two. An empty optional means that no place is stored for the id.
    static std::optional<PersistentTaskPosition> stored(const QString& id) {
        return PersistenceManager::shared().positionService().loadPosition(id).value();
    }
    // Sorted, because the order of the board's task keys is not something to compare against. With
    // r2 listed before r1 the result is still reminder_r1, reminder_r2.
    QStringList reminderIdsOnBoard() {
        QStringList ids;
        for (const QString& id : board().tasks().keys())
            if (id.startsWith(QStringLiteral("reminder_"))) ids.append(id);
        ids.sort();
        return ids;
    }
    // Returns once the reminders check has answered, so a click that follows meets a connected
    // source and not one still being probed.
    void openPane() {
        pane = std::make_unique<TaskManagerSettingsPane>(&board());
        pane->show();
        pump([&] { return pane->remindersConnected(); });
    }
    // Gives the first column of that type, or a null id when the board has none; callers check
    // isNull() before they move tasks there.
    QUuid columnOfType(ColumnType type) {
        for (const Column& column : board().columns())
            if (column.type == type) return column.id;
        return {};
    }

    QString root;
    ProbeSource omniFocus;
    std::shared_ptr<PlainTextWorkItem> plain;
    // Members are destroyed from the last to the first, so this order repeats the one in
    // TearDown(): pane, view model, board, repository. Keep the two in step when adding a member.
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<BoardState> liveBoard;
    std::unique_ptr<TaskListViewModel> viewModel;
    std::unique_ptr<TaskManagerSettingsPane> pane;
};

TEST_F(TaskSourcesOnBoardTest, EnablingRemindersLoadsItsTasksAndDisablingRemovesItsCardsAndOnlyItsPlaces) {
    // Taken before any switching, as the reference for the comparison at the end of the test.
    const std::optional<PersistentTaskPosition> plainBefore = stored(QStringLiteral("plaintext-1"));
    ASSERT_TRUE(plainBefore);
    openPane();
    EXPECT_TRUE(reminderIdsOnBoard().isEmpty());

    // A real click on the switch, so the whole path is exercised: the setting is written, the
    // sources reload and the cards arrive on the board.
    QTest::mouseClick(pane->sourceCard(TaskManagerType::reminders)->toggle(), Qt::LeftButton);
    EXPECT_TRUE(UserDefaults::standard().boolValue(QStringLiteral("isRemindersEnabled")).value_or(false));
    const QStringList reminders{QStringLiteral("reminder_r1"), QStringLiteral("reminder_r2")};
    pump([&] { return reminderIdsOnBoard() == reminders; });
    // The cards can be on the board before they have their places, so the checks on positions wait
    // for the organizing to end as well.
    pump([&] { return !board().isOrganizing(); });
    flush();
    for (const QString& id : reminders) {
        EXPECT_TRUE(board().taskPosition(id)) << id.toStdString();
        EXPECT_TRUE(stored(id)) << id.toStdString();
    }
    EXPECT_TRUE(board().tasks().contains(QStringLiteral("plaintext-1")));

    // The second click switches the source off again. Its cards have to leave the board, and their
    // places have to go from memory and database alike.
    QTest::mouseClick(pane->sourceCard(TaskManagerType::reminders)->toggle(), Qt::LeftButton);
    pump([&] { return reminderIdsOnBoard().isEmpty(); });
    pump([&] { return !board().isOrganizing(); });
    flush();
    for (const QString& id : reminders) {
        EXPECT_FALSE(board().taskPosition(id)) << id.toStdString();
        EXPECT_FALSE(stored(id)) << id.toStdString();
    }
    // The plain-text card and its stored place are untouched.
    EXPECT_TRUE(board().tasks().contains(QStringLiteral("plaintext-1")));
    const std::optional<PersistentTaskPosition> plainAfter = stored(QStringLiteral("plaintext-1"));
    ASSERT_TRUE(plainAfter);
    EXPECT_EQ(plainAfter->columnId, plainBefore->columnId);
    EXPECT_EQ(plainAfter->position, plainBefore->position);
    // The reminders themselves are not touched by switching the source off.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/Errands/r1.ics")));
}

TEST_F(TaskSourcesOnBoardTest, ResettingOneSourcePutsItsCardsInTheFirstQueueColumnAndKeepsBlocks) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    MessageCapture::expectInTest(QStringLiteral("Successfully reset positions for"));
    storeSources(false, true, true);
    // Asked for by hand, because storeSources() has changed the stored switches without any pane
    // to react to them.
    viewModel->loadTasks();
    pump([&] { return reminderIdsOnBoard().size() == 2; });
    pump([&] { return !board().isOrganizing(); });
    flush();
    const QUuid queue = columnOfType(ColumnType::queue);
    const QUuid active = columnOfType(ColumnType::active);
    ASSERT_FALSE(queue.isNull());
    ASSERT_FALSE(active.isNull());
    // Both reminders and the plain-text task are moved on; one reminder is blocked.
    for (const QString& id : {QStringLiteral("reminder_r1"), QStringLiteral("reminder_r2"), QStringLiteral("plaintext-1")})
        board().moveTask(board().tasks().value(id), active);
    flush();
    // The block is stored after the moves have been flushed, so it is added to a task that already
    // has its row. The assertion below makes sure that blocking left the column alone.
    ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("reminder_r1"), true,
                                                                            QStringLiteral("Waiting on the shop")));
    ASSERT_EQ(stored(QStringLiteral("reminder_r1"))->columnId, active);

    openPane();
    // OmniFocus is off and so has no reset card; the two sources that are on are listed in this
    // order.
    EXPECT_EQ(pane->resetCardSources(), (QStringList{"reminders", "plaintext"}));
    pane->resetButton(QStringLiteral("reminders"))->click();
    QMessageBox* confirm = pane->currentAlert();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->windowTitle(), QStringLiteral("Reset Positions for Reminders"));
    // The confirmation is answered through its button's text. The loop presses nothing if that
    // text changes, and the wait below then fails.
    for (QAbstractButton* button : confirm->buttons())
        if (button->text() == QStringLiteral("Reset Positions")) button->click();
    // The pane's current alert changes from the question to the result, so the wait goes by object
    // name and not just by there being an alert.
    pump([&] { return pane->currentAlert() && pane->currentAlert()->objectName() == QStringLiteral("resetResult"); });
    flush();
    // Three tasks were moved on, but the count is 2: the plain-text task belongs to another
    // source.
    EXPECT_EQ(pane->currentAlert()->informativeText(), QStringLiteral("Successfully reset positions for 2 Reminders tasks."));

    for (const QString& id : {QStringLiteral("reminder_r1"), QStringLiteral("reminder_r2")}) {
        EXPECT_EQ(board().taskPosition(id)->columnId, queue) << id.toStdString();
        EXPECT_EQ(stored(id)->columnId, queue) << id.toStdString();
    }
    // A reset changes the column and must carry the block and its reason over, while the reminder
    // that was not blocked stays so.
    const std::optional<PersistentTaskPosition> blocked = stored(QStringLiteral("reminder_r1"));
    EXPECT_TRUE(blocked->isBlocked);
    EXPECT_EQ(blocked->blockReason, QStringLiteral("Waiting on the shop"));
    EXPECT_FALSE(stored(QStringLiteral("reminder_r2"))->isBlocked);
    // Another source's card stays where the user put it.
    EXPECT_EQ(board().taskPosition(QStringLiteral("plaintext-1"))->columnId, active);
    EXPECT_EQ(stored(QStringLiteral("plaintext-1"))->columnId, active);
}

}  // namespace
