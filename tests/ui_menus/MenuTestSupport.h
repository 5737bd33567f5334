/*
 * Provides the fixture that the menu tests run on, with helpers to fill the sources, read a menu
 * as strings and trigger its entries. SetUp switches the shared services to test behaviour, builds
 * the three task managers and registers them with the factory the board uses; TearDown undoes this
 * after the view and board are gone. A test stores tasks, places them on the board, builds a menu
 * and chooses an entry, then pumps the event loop until the effect shows. The counting plain text
 * store records completion calls and can be told to fail them.
 */
#pragma once

#include "ui_board/BoardViewTestSupport.h"

#include "core/services/ToastManager.h"
#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/OmniFocusTaskManager.h"
#include "core/sources/PlainTextTaskManager.h"
#include "support/InMemoryReminderStore.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "omnifocus/OmniFocusTestSupport.h"
#include "platform/Announcer.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "ui/menus/TaskContextMenuActions.h"
#include "ui/menus/TaskContextMenus.h"
#include "support/MessageCapture.h"

#include <QAction>
#include <QMenu>

// The plain-text store of the tests, counting the completion writes that
// reach it (the board's write-back included).
class CountingPlainText : public PlainTextTaskManager {
public:
    QFuture<bool> markTaskComplete(const QString& taskID) override {
        // The call is recorded before the failure switches are looked at, so refused attempts
        // count too. A refusal wins over an error when both are set: the first gives a finished
        // future holding false, the second a future that carries the error.
        completions.append(taskID);
        if (refuse) return readyFuture(false);
        if (error) return failedFuture<bool>(*error);
        return PlainTextTaskManager::markTaskComplete(taskID);
    }
    QFuture<bool> markTaskIncomplete(const QString& taskID) override {
        reopenings.append(taskID);
        return PlainTextTaskManager::markTaskIncomplete(taskID);
    }
    // Ids in call order, with repeats kept, so comparing a whole list also catches a second write.
    QStringList completions, reopenings;
    // Both failure settings stay in force until a test changes them.
    bool refuse = false;
    std::optional<AppError> error;
};

// A board over a temporary database with all three sources: plain text in
// SQLite, reminders in memory, OmniFocus through the fake script runner.
class MenuTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // These services are shared by the whole process, so whatever an earlier test left in them
        // is cleared here.
        ToastManager::shared().resetForTesting();
        Announcer::shared().clearRecent();
        Pasteboard::shared().useTestStore(true);
        Workspace::shared().setRecording(true);
        Workspace::shared().clearRecorded();
        // The fake runner answers no script it is not told to: the folder
        // list the board asks for whenever it places OmniFocus tasks comes
        // back unreadable, and the board says so.
        for (const char* text : {"JSON decoding failed: The reply is not valid JSON", "Raw JSON: ",
                                 "Decoding error details: dataCorrupted at (root): The reply is not valid JSON",
                                 "Failed to fetch folders for routing: The reply is not valid JSON"})
            MessageCapture::expectInTest(QString::fromUtf8(text));
        m_runner = std::make_unique<FakeRunner>();
        // The OmniFocus manager receives a bare pointer to the bridge, so the bridge is built
        // first and released after it.
        m_bridge = std::make_unique<AppleScriptManager>();
        m_omniFocus = std::make_unique<OmniFocusTaskManager>(m_bridge.get());
        m_store = std::make_shared<InMemoryReminderStore>();
        m_store->setAuthorizationStatus(ReminderStore::fullAccess);
        m_list = m_store->addList(QStringLiteral("Work"));
        m_reminders = std::make_unique<RemindersTaskManager>(m_store);
        m_plain = std::make_unique<CountingPlainText>();
        for (const char* key : {"isOmniFocusEnabled", "isRemindersEnabled", "isPlainTextEnabled"})
            UserDefaults::standard().setBool(QString::fromLatin1(key), true);
        // The factory is handed bare pointers while the fixture keeps ownership, so the managers
        // must live as long as the board can ask for them.
        TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [this] { return m_omniFocus.get(); });
        TaskManagerFactory::setManagerProvider(TaskManagerType::reminders, [this] { return m_reminders.get(); });
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return m_plain.get(); });
    }
    void TearDown() override {
        // The view goes before the board it shows, and both go before the managers they may still
        // call.
        view.reset();
        board.reset();
        ToastManager::shared().resetForTesting();
        Pasteboard::shared().useTestStore(false);
        Workspace::shared().setRecording(false);
        BoardViewTest::TearDown();
        for (const char* key : {"isOmniFocusEnabled", "isRemindersEnabled"})
            UserDefaults::standard().setBool(QString::fromLatin1(key), false);
        m_plain.reset();
        m_reminders.reset();
        m_omniFocus.reset();
        m_bridge.reset();
        m_runner.reset();
    }

    template <typename T>
    T await(QFuture<T> future) {
        // The loop keeps running while waiting, for up to 20 seconds, because a result may need
        // events to arrive. Afterwards result() rethrows an error stored in the future, which lets
        // a test catch it around await.
        pump([&] { return future.isFinished(); }, 20000);
        return future.result();
    }

    // A plain-text task stored in SQLite; answers its id.
    QString createPlain(const QString& name) {
        return await(m_plain->createTask(name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}));
    }
    // A reminder kept in the store; answers its board id.
    std::shared_ptr<ReminderWorkItem> storedReminder(const QString& identifier, const QString& name, int priority = 0) {
        // Creates two objects: the store's record under the bare identifier and the board's task
        // under the prefixed one, so "r1" becomes "reminder_r1". The priority is set on both so
        // that they agree. The task is not on the board until the test places it.
        Reminder r;
        r.calendarItemIdentifier = identifier;
        r.title = name;
        r.calendar = m_list;
        r.priority = priority;
        m_store->addReminder(r);
        auto task = reminderTask(QStringLiteral("reminder_") + identifier, name);
        task->setReminderPriority(priority);
        return task;
    }
    WorkItemList plainTasks() { return await(m_plain->fetchTasks()); }

    // "key|text|enabled|checked" per entry, "-" for a separator, and a
    // submenu's entries nested in brackets.
    static QStringList entries(const QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) {
                out.append(QStringLiteral("-"));
                continue;
            }
            // The entry's key comes first, then a check mark if checked, " (off)" if disabled, and
            // the submenu's entries in brackets. The visible text is not part of it.
            QString line = a->objectName();
            if (a->isCheckable() && a->isChecked()) line += QStringLiteral(" \u2713");
            if (!a->isEnabled()) line += QStringLiteral(" (off)");
            if (a->menu()) line += QStringLiteral(" [") + entries(a->menu()).join(QStringLiteral(", ")) + ']';
            out.append(line);
        }
        return out;
    }
    // Searches depth first and returns the first match. An entry that opens a submenu is never
    // returned itself; its contents are searched instead. The result is null when nothing matches.
    static QAction* find(const QMenu* menu, const QString& key) {
        for (QAction* a : menu->actions()) {
            if (a->objectName() == key && !a->menu()) return a;
            if (a->menu())
                if (QAction* inner = find(a->menu(), key)) return inner;
        }
        return nullptr;
    }
    // Looks at the top level only and returns the submenu, not the entry that opens it.
    static QMenu* submenu(const QMenu* menu, const QString& key) {
        for (QAction* a : menu->actions())
            if (a->menu() && a->objectName() == key) return a->menu();
        return nullptr;
    }
    // Chooses an entry; false when the menu has none of that key.
    static bool choose(const QMenu* menu, const QString& key) {
        QAction* a = find(menu, key);
        if (!a) return false;
        // A true result means the entry was found, not that triggering it changed something.
        a->trigger();
        return true;
    }
    std::unique_ptr<QMenu> menuFor(const QString& taskId) {
        // The board's selection at this moment helps decide which menu is built, so it must be set
        // beforehand.
        return std::unique_ptr<QMenu>(TaskContextMenus::build(*board, board->task(taskId), nullptr));
    }
    // Empty when no toast is showing, so comparing with a text also checks that one is visible.
    QString toast() const { return ToastManager::shared().isShowing() ? ToastManager::shared().message() : QString(); }
    QStringList said() const { return Announcer::shared().recentTexts(); }

    std::unique_ptr<FakeRunner> m_runner;
    std::unique_ptr<AppleScriptManager> m_bridge;
    std::unique_ptr<OmniFocusTaskManager> m_omniFocus;
    // Shared with the reminders manager, so a test can read what the manager wrote.
    std::shared_ptr<InMemoryReminderStore> m_store;
    ReminderList m_list;
    std::unique_ptr<RemindersTaskManager> m_reminders;
    std::unique_ptr<CountingPlainText> m_plain;
};
