// The flag command goes through the task's own source, as the card's menu
// does: a plain-text flag is stored, a reminder cannot be flagged, and a
// source's refusal or failure is told to the user.
#include "BoardViewTestSupport.h"

#include "core/services/ToastManager.h"
#include "core/services/NotificationNames.h"
#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/OmniFocusTaskManager.h"
#include "core/sources/PlainTextTaskManager.h"
#include "omnifocus/OmniFocusTestSupport.h"
#include "platform/Announcer.h"
#include "platform/NotificationCenter.h"
#include "ui/common/TaskFlagAction.h"
#include "support/MessageCapture.h"

namespace {

// A plain-text source whose flag answer a test chooses.
class FlagAnsweringSource : public ScriptedTaskSource {
public:
    // Takes the plain-text name and id prefix, so tasks whose ids begin with "plaintext-" belong
    // to this source.
    FlagAnsweringSource() : ScriptedTaskSource(QStringLiteral("Plain Text"), QStringLiteral("plaintext-")) {}
    QFuture<bool> flagTask(const QString& taskID, bool flagged) override {
        // Noted before the answer is chosen, so a call that fails is recorded as well. Turning the
        // flag on for plaintext-a is kept as "plaintext-a=on".
        calls.append(taskID + (flagged ? QStringLiteral("=on") : QStringLiteral("=off")));
        // An error wins over `answer`: with both set, the future fails and the answer is not used.
        if (error) return failedFuture<bool>(*error);
        return readyFuture(answer);
    }
    bool answer = false;
    std::optional<AppError> error;
    QStringList calls;
};

}  // namespace

// Runs the flag command as the application does, by selecting a card and posting the notification,
// with a source that each test puts behind the factory. Toasts and announcements are shared by the
// whole program, so they are cleared around each test.
class BoardFlagCommandTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        ToastManager::shared().resetForTesting();
        Announcer::shared().clearRecent();
    }
    // View and board go first, while the source they may call still exists. The source itself is
    // released last, after the base class has cleaned up, because the registered provider hands
    // out a pointer to it.
    void TearDown() override {
        view.reset();
        board.reset();
        ToastManager::shared().resetForTesting();
        BoardViewTest::TearDown();
        m_source.reset();
    }
    void useSource(std::unique_ptr<TaskManagerProtocol> source) {
        m_source = std::move(source);
        // The provider reads the member on each call, so it returns the source held at that moment
        // and not a copy of the first pointer.
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return m_source.get(); });
    }
    template <typename T>
    T await(QFuture<T> future) {
        // Keeps the event loop turning until the answer is there. Asking for the result at once
        // would block the thread that may have to deliver it.
        pump([&] { return future.isFinished(); });
        return future.result();
    }
    // A toast or announcement left from an earlier command would end the wait at once, so both
    // must be cleared before this is called a second time in a test.
    void flagSelected(const QString& id) {
        board->selectionManager().selectTask(id, false);
        NotificationCenter::defaultCenter().post(NotificationNames::toggleTaskFlagRequested);
        // The source answers on a later turn of the loop; the command ends
        // with a toast or with its announcement.
        pump([] {
            const QStringList said = Announcer::shared().recentTexts();
            return ToastManager::shared().isShowing() || said.contains(QStringLiteral("Task flagged")) ||
                   said.contains(QStringLiteral("Task unflagged"));
        });
        // The command may end before its write does; a test that reopens the database relies on
        // this flush.
        flushDatabase();
    }
    std::unique_ptr<TaskManagerProtocol> m_source;
};

TEST_F(BoardFlagCommandTest, APlainTextFlagIsStoredAndSurvivesARestart) {
    useSource(std::make_unique<PlainTextTaskManager>());
    auto& source = *dynamic_cast<PlainTextTaskManager*>(m_source.get());
    settle(*board);
    const QString id = await(source.createTask(QStringLiteral("Water plants"), std::nullopt, std::nullopt,
                                               std::nullopt, std::nullopt, {}));
    // The board gets the task as the source reads it back from the store, not a hand-made object,
    // so the flag is set on a task that has a stored row.
    place(await(source.fetchTasks()));
    showBoard();

    flagSelected(id);
    EXPECT_TRUE(board->task(id)->isFlagged());
    EXPECT_FALSE(ToastManager::shared().isShowing()) << ToastManager::shared().message().toStdString();
    EXPECT_TRUE(Announcer::shared().recentTexts().contains(QStringLiteral("Task flagged")));

    // A new run: the database reopened and a fresh source.
    view.reset();
    board.reset();
    PersistenceManager::resetShared();
    // The manager is replaced before the new source is made, so the flag read below can come only
    // from the file and not from an object of the first run.
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
    useSource(std::make_unique<PlainTextTaskManager>());
    const WorkItemList reloaded = await(dynamic_cast<PlainTextTaskManager*>(m_source.get())->fetchTasks());
    ASSERT_EQ(reloaded.size(), 1);
    EXPECT_EQ(reloaded.first()->id(), id);
    EXPECT_TRUE(reloaded.first()->isFlagged());
}

TEST_F(BoardFlagCommandTest, AReminderCannotBeFlagged) {
    MessageCapture::expectInTest(QStringLiteral("Task type does not support flagging"));
    place({reminderTask(QStringLiteral("reminder_1"), QStringLiteral("Call mum"))});
    showBoard();
    // No source is set up here: the refusal comes from the type of the task, and its toast is what
    // ends the wait.
    flagSelected(QStringLiteral("reminder_1"));
    EXPECT_FALSE(board->task(QStringLiteral("reminder_1"))->isFlagged());
    EXPECT_TRUE(ToastManager::shared().isShowing());
    EXPECT_EQ(ToastManager::shared().message(), QStringLiteral("This task type does not support flagging"));
}

// One board serves both cases. The first must leave the card unflagged, so the second again asks
// for "=on"; an "=off" there would show that a refused flag had stayed on the card. A failure adds
// its own text to the message, a plain refusal does not.
TEST_F(BoardFlagCommandTest, ARefusalOrFailureOfTheSourceIsToldAndNothingChanges) {
    MessageCapture::expectInTest(QStringLiteral("Failed to toggle flag for task"));
    MessageCapture::expectInTest(QStringLiteral("Error toggling flag for task"));
    struct Case {
        const char* what;
        bool answer;
        std::optional<AppError> error;
        QString toast;
    };
    const QList<Case> cases{
        {"refused", false, std::nullopt, QStringLiteral("Unable to change flag on task")},
        {"failed", true, AppError(QStringLiteral("TaskError"), 7, QStringLiteral("The store is locked")),
         QStringLiteral("Unable to change flag on task: The store is locked")},
    };
    place({plainTask(QStringLiteral("plaintext-a"))});
    showBoard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_unique<FlagAnsweringSource>();
        source->answer = c.answer;
        source->error = c.error;
        // Ownership moves to the fixture on the next line. This pointer stays valid until the
        // following case replaces the source, after its calls have been checked.
        FlagAnsweringSource* raw = source.get();
        useSource(std::move(source));
        ToastManager::shared().resetForTesting();
        Announcer::shared().clearRecent();
        flagSelected(QStringLiteral("plaintext-a"));
        EXPECT_EQ(raw->calls, QStringList{QStringLiteral("plaintext-a=on")});
        EXPECT_FALSE(board->task(QStringLiteral("plaintext-a"))->isFlagged());
        EXPECT_EQ(ToastManager::shared().message(), c.toast);
        m_clock->advance(200);  // the toast is spoken 0.1 s after it shows
        EXPECT_TRUE(Announcer::shared().recentTexts().contains(QStringLiteral("Alert: ") + c.toast));
        EXPECT_FALSE(Announcer::shared().recentTexts().contains(QStringLiteral("Task flagged")));
    }
}

TEST_F(BoardFlagCommandTest, AnOmniFocusFlagRunsTheScriptThroughTheRunner) {
    // The replies of the fake runner are not JSON, so fetching folders fails and is logged. The
    // flag has to go through all the same.
    MessageCapture::expectInTest(QStringLiteral("JSON decoding failed: The reply is not valid JSON (illegal value"));
    MessageCapture::expectInTest(QStringLiteral("Raw JSON: ..."));
    MessageCapture::expectInTest(QStringLiteral("Decoding error details: dataCorrupted at (root): The reply is not"));
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch folders for routing: The reply is not valid JSON"));
    FakeRunner runner;
    AppleScriptManager bridge;
    OmniFocusTaskManager omniFocus(&bridge);
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
    TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [&] { return &omniFocus; });
    place({omniTask(QStringLiteral("abc"), QStringLiteral("Send the invoice"))});
    showBoard();

    board->selectionManager().selectTask(QStringLiteral("abc"), false);
    NotificationCenter::defaultCenter().post(NotificationNames::toggleTaskFlagRequested);
    // Waits in real time, as the script runner does not follow the test's clock. The 20 seconds
    // are only the limit; the wait ends as soon as the card is flagged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->task(QStringLiteral("abc"))->isFlagged(); }, 20000));
    // The source may ask for permission first; the last run is the flag script.
    ASSERT_GE(runner.callCount(), 1);
    // Runs are counted from 1, so the count itself names the last one. Task id and wanted state
    // are passed as separate arguments after the dash, not written into the script text.
    EXPECT_EQ(runner.argv(runner.callCount()), QStringList({"-l", "JavaScript", "-", "abc", "true"}));
    EXPECT_FALSE(ToastManager::shared().isShowing());
    // Runner, bridge and manager are local, and the provider refers to them. It is removed before
    // they go out of scope, and the setting is put back for later tests.
    TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, {});
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), false);
}
