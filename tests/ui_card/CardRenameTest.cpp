// Renaming from a card's inline editor through the real board and the
// plain-text source over a temporary database; failures of the source.
#include "CardTestSupport.h"

#include "board/PlacementTestSupport.h"
#include "core/services/NotificationNames.h"
#include "core/services/ToastManager.h"
#include "core/sources/PlainTextTaskManager.h"
#include "platform/NotificationCenter.h"
#include "ui/card/CardInteraction.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/EditableTaskName.h"
#include "support/MessageCapture.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

namespace {

// A source that stores nothing: it answers `answer`, or fails with `error`.
class RenameRefusingSource : public ScriptedTaskSource {
public:
    RenameRefusingSource() : ScriptedTaskSource(QStringLiteral("Plain Text"), QStringLiteral("plaintext-")) {}
    // The call is noted before the outcome is chosen, so `calls` counts failed attempts too. An
    // error takes precedence over `answer`; a plain false is a refusal without a reason. Both
    // futures are already finished when returned.
    QFuture<bool> setTaskName(const QString& taskID, const QString& name) override {
        calls.append(taskID + QLatin1Char('=') + name);
        if (error) return failedFuture<bool>(*error);
        return readyFuture(answer);
    }
    bool answer = false;
    std::optional<AppError> error;
    QStringList calls;
};

// Joins a painted card, the board and a task source, so a rename runs the whole way from the
// double-click to storage. Objects are replaced and torn down from the outside in: view, board,
// then source.
class CardRenameTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        // The toast manager is shared between tests, and an earlier test's message could otherwise
        // pass for this one's.
        ToastManager::shared().resetForTesting();
        useSource(std::make_unique<PlainTextTaskManager>());
    }
    // The interaction in the view holds a plain pointer to the board, so the view goes first. The
    // source goes last because the registered provider hands out a plain pointer to it.
    void TearDown() override {
        closeView();
        board.reset();
        ToastManager::shared().resetForTesting();
        PlacementTest::TearDown();
        m_source.reset();
    }
    void useSource(std::unique_ptr<TaskManagerProtocol> source) {
        m_source = std::move(source);
        // The provider reads m_source at each call, so a later useSource takes effect without
        // further steps. Replacing the source destroys the old one, so plain pointers to it end
        // there.
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return m_source.get(); });
    }
    // Call this only while the plain-text source is in use; the cast gives null for another kind
    // of source, and the result is dereferenced unchecked.
    PlainTextTaskManager& plainSource() { return *dynamic_cast<PlainTextTaskManager*>(m_source.get()); }

    template <typename T>
    T await(QFuture<T> future) {
        // result() on an unfinished future blocks the thread and with it the event loop that may
        // have to finish it, so the events are pumped first.
        pump([&] { return future.isFinished(); });
        return future.result();
    }

    // The board over `tasks` and one card view of `shown`.
    void showCard(const QList<WorkItemPtr>& tasks, const WorkItemPtr& shown) {
        // showStoredTask has already made a board with its columns, which is kept; a test that
        // starts here gets a new one.
        if (!board) board = storingBoard();
        board->updateTasks(tasks);
        settle(*board);
        model = std::make_unique<QStandardItemModel>();
        cardtest::appendCard(*model, shown);
        view = std::make_unique<QListView>();
        view->setItemDelegate(&delegate);
        view->setModel(model.get());
        view->resize(360, 400);
        // Here the interaction also gets the board, which lets it carry a rename through to the
        // source instead of only asking for one.
        interaction = new CardInteraction(view.get(), &delegate, board.get());
        view->show();
        QApplication::processEvents();
    }
    void closeView() {
        // The view goes before the model it shows.
        view.reset();
        model.reset();
        QApplication::processEvents();
    }
    // One plain-text task stored through the source and shown on its card;
    // answers its id (empty when it was not stored).
    QString showStoredTask(const QString& name) {
        board = storingBoard();  // a new task needs the board's columns
        settle(*board);
        // The source tells of the new task on a later turn; a board already
        // given the tasks would then read them again and hold other objects
        // than the card shows. It is told before it gets them.
        bool told = false;
        // Declared after `told`, so it is destroyed first; the observer registered with it writes
        // to `told` by reference.
        QObject scope;
        NotificationCenter::defaultCenter().addObserver(NotificationNames::taskAddedToBoardState, &scope,
                                                        [&](const Notification&) { told = true; });
        const QString id =
            await(plainSource().createTask(name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}));
        pump([&] { return told; });
        // The wait ran out without the notification. The empty id lets the caller stop with its
        // own ASSERT.
        if (!told) return {};
        const WorkItemList tasks = await(plainSource().fetchTasks());
        if (tasks.size() != 1) return {};
        // The board and the card get the same task object, so a rename made on the board is what
        // the card paints.
        showCard(tasks, tasks.first());
        return id;
    }
    // A new run: the database reopened and a fresh source; what it holds.
    WorkItemList tasksAfterRestart() {
        // Everything that could remember the task in memory goes first: view, board, the shared
        // database object, then the source. What fetchTasks answers afterwards can only come from
        // the database file.
        closeView();
        board.reset();
        // The old database object is released before a new one opens the same path.
        PersistenceManager::resetShared();
        PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
        useSource(std::make_unique<PlainTextTaskManager>());
        return await(plainSource().fetchTasks());
    }

    // Double-clicks the name, types `text` and ends with `key`.
    void renameFromCard(const QString& text, Qt::Key key = Qt::Key_Return) {
        const QRect name = interaction->partRect(model->index(0, 0), CardPart::name);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(name.isEmpty());
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(name.center()),
                        QPointF(view->viewport()->mapToGlobal(name.center())), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &dbl);
        EditableTaskName* editor = interaction->renameEditor();
        ASSERT_NE(editor, nullptr);
        // The old name is selected and deleted before typing, so the editor ends up holding
        // exactly `text`, even when that is only blanks.
        editor->textField()->selectAll();
        QTest::keyClick(editor->textField(), Qt::Key_Backspace);
        QTest::keyClicks(editor->textField(), text);
        // The rename may finish on a later turn of the event loop, so callers pump before they
        // check its result.
        QTest::keyClick(editor->textField(), key);
    }

    // Declared first among the members and so destroyed last, after the board and the view that
    // work with it.
    std::unique_ptr<TaskManagerProtocol> m_source;
    std::unique_ptr<BoardState> board;
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QListView> view;
    TaskCardDelegate delegate;
    CardInteraction* interaction = nullptr;
};

}  // namespace

TEST_F(CardRenameTest, ARenameInTheEditorReachesTheSourceAndSurvivesARestart) {
    const QString id = showStoredTask(QStringLiteral("Buy milk"));
    ASSERT_FALSE(id.isEmpty());
    // Can be made only now, because showStoredTask creates the interaction.
    QSignalSpy finished(interaction, &CardInteraction::renameFinished);

    // Escape leaves everything as it was.
    renameFromCard(QStringLiteral("Buy bread"), Qt::Key_Escape);
    pump([&] { return interaction->renameEditor() == nullptr; });
    // A cancelled edit does not report a finish at all, which is why the wait above watches the
    // editor instead.
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(board->task(id)->name(), QStringLiteral("Buy milk"));

    renameFromCard(QStringLiteral("Buy oat milk"));
    pump([&] { return finished.size() == 1; });
    EXPECT_EQ(finished.first().at(1).value<SourceWrite::Outcome>(), SourceWrite::Outcome::written);
    EXPECT_EQ(board->task(id)->name(), QStringLiteral("Buy oat milk"));
    // Asks the delegate for the name it would paint, so the card is checked separately from the
    // board.
    EXPECT_EQ(delegate.layoutFor(model->index(0, 0), view->viewport()->width()).nameText(), QStringLiteral("Buy oat milk"));
    EXPECT_FALSE(ToastManager::shared().isShowing());
    // Pending writes must be on disk before the database is reopened below.
    flushDatabase();

    const WorkItemList reloaded = tasksAfterRestart();
    ASSERT_EQ(reloaded.size(), 1);
    // The same id shows that the stored task was changed, not replaced by a new one.
    EXPECT_EQ(reloaded.first()->id(), id);
    EXPECT_EQ(reloaded.first()->name(), QStringLiteral("Buy oat milk"));
}

TEST_F(CardRenameTest, AFailedRenameIsToldAndTheCardKeepsTheOldName) {
    struct Case {
        const char* what;
        QString taskId;
        bool answer;
        std::optional<AppError> error;
        QString toast;
        SourceWrite::Outcome outcome;
        // How often the source must have been asked: 0 when no source is responsible for the id,
        // otherwise once, with no second try.
        int sourceCalls;
    };
    // The "failed" case also answers true, which shows that the error decides. In "no source" the
    // id starts with "reminder_", which the plain-text source does not serve, so the rename ends
    // before it is called.
    const Case cases[] = {
        {"refused", QStringLiteral("plaintext-a"), false, std::nullopt, QStringLiteral("Unable to rename the task"),
         SourceWrite::Outcome::refused, 1},
        {"failed", QStringLiteral("plaintext-a"), true,
         AppError(QStringLiteral("PlainText"), 3, QStringLiteral("the disk is full")),
         QStringLiteral("Unable to rename the task: the disk is full"), SourceWrite::Outcome::failed, 1},
        {"no source", QStringLiteral("reminder_a"), true, std::nullopt,
         QStringLiteral("No task manager available for this task"), SourceWrite::Outcome::noSource, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_unique<RenameRefusingSource>();
        source->answer = c.answer;
        source->error = c.error;
        // The fixture takes ownership on the next line; this pointer stays valid until another
        // source is set.
        RenameRefusingSource* refusing = source.get();
        useSource(std::move(source));
        ToastManager::shared().resetForTesting();
        const WorkItemPtr task = c.taskId.startsWith(QLatin1String("reminder_"))
                                     ? WorkItemPtr(reminderTask(c.taskId, QStringLiteral("Old name")))
                                     : WorkItemPtr(plainTask(c.taskId, QStringLiteral("Old name")));
        showCard({task}, task);
        QSignalSpy finished(interaction, &CardInteraction::renameFinished);
        renameFromCard(QStringLiteral("New name"));
        // Waits for the editor to close as well, because the second rename below must open a new
        // one.
        pump([&] { return finished.size() == 1 && interaction->renameEditor() == nullptr; });
        EXPECT_EQ(finished.first().at(1).value<SourceWrite::Outcome>(), c.outcome);
        EXPECT_EQ(refusing->calls.size(), c.sourceCalls);
        EXPECT_TRUE(ToastManager::shared().isShowing());
        EXPECT_EQ(ToastManager::shared().message(), c.toast);
        EXPECT_EQ(ToastManager::shared().style(), ToastManager::ToastStyle::error);
        // The board changes its task only after the source has accepted the name, so a failure
        // leaves nothing to undo.
        EXPECT_EQ(board->task(c.taskId)->name(), QStringLiteral("Old name"));
        EXPECT_EQ(delegate.layoutFor(model->index(0, 0), view->viewport()->width()).nameText(), QStringLiteral("Old name"));

        // A blank name asks nothing of the source.
        refusing->calls.clear();
        ToastManager::shared().resetForTesting();
        renameFromCard(QStringLiteral("  "));
        pump([&] { return interaction->renameEditor() == nullptr; });
        EXPECT_TRUE(refusing->calls.isEmpty());
        EXPECT_FALSE(ToastManager::shared().isShowing());
        // The next turn sets another source and needs a new board; showCard would keep this one if
        // it were still there.
        closeView();
        board.reset();
    }
}

// Another program holds the board database: the rename is not stored, the
// toast says so with the database's own reason, and the old name stays on
// the card, in the source and after a restart.
TEST_F(CardRenameTest, ARenameTheDatabaseDoesNotStoreIsToldWithItsReason) {
    MessageCapture::expectInTest(QStringLiteral("database is locked"));
    MessageCapture::expectInTest(QStringLiteral("Failed to store the change of plain text task"));
    const QString id = showStoredTask(QStringLiteral("Buy milk"));
    ASSERT_FALSE(id.isEmpty());
    // The new task has to be stored before the lock is taken, or its own write would run into the
    // lock.
    flushDatabase();
    // Lets the blocked write give up after 100 ms, well inside the 10-second wait below.
    PersistenceManager::shared().setBusyTimeout(100);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &holder), SQLITE_OK);
    // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first read or
    // write. The second connection stands in for another program.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    QSignalSpy finished(interaction, &CardInteraction::renameFinished);
    renameFromCard(QStringLiteral("Buy oat milk"));
    pump([&] { return finished.size() == 1; }, 10000);
    // Released before the first ASSERT: a failure there would leave the test with the database
    // still locked, and reopening it below needs it free.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().at(1).value<SourceWrite::Outcome>(), SourceWrite::Outcome::failed);
    EXPECT_EQ(ToastManager::shared().message(),
              QStringLiteral("Unable to rename the task: the board database did not store it (database is locked)"));
    EXPECT_EQ(board->task(id)->name(), QStringLiteral("Buy milk"));
    EXPECT_EQ(delegate.layoutFor(model->index(0, 0), view->viewport()->width()).nameText(), QStringLiteral("Buy milk"));

    // The old name after reopening shows that the refused write was not made up for once the lock
    // was gone.
    const WorkItemList reloaded = tasksAfterRestart();
    ASSERT_EQ(reloaded.size(), 1);
    EXPECT_EQ(reloaded.first()->name(), QStringLiteral("Buy milk"));
}

// The source accepts the rename but the board does not know the task. The outcome is boardFailed,
// kept apart from failed because the source already has the new name.
TEST_F(CardRenameTest, TheBoardNotHoldingTheTaskIsToldAfterTheSourceTookTheName) {
    auto source = std::make_unique<RenameRefusingSource>();
    source->answer = true;
    useSource(std::move(source));
    const WorkItemPtr onBoard = plainTask(QStringLiteral("plaintext-b"), QStringLiteral("On the board"));
    const WorkItemPtr elsewhere = plainTask(QStringLiteral("plaintext-gone"), QStringLiteral("Gone"));
    // The card shows a task that is not among those given to the board; the view does not need it
    // there, so the rename can still start.
    showCard({onBoard}, elsewhere);
    QSignalSpy finished(interaction, &CardInteraction::renameFinished);
    renameFromCard(QStringLiteral("Renamed"));
    pump([&] { return finished.size() == 1; });
    EXPECT_EQ(finished.first().at(1).value<SourceWrite::Outcome>(), SourceWrite::Outcome::boardFailed);
    EXPECT_EQ(ToastManager::shared().message(), QStringLiteral("Error updating task name in board state"));
}
