#include "app/EndToEndSupport.h"

#include "core/app/TaskListViewModel.h"
#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/OmniFocusTaskManager.h"
#include "core/quickentry/TaskConfirmationState.h"
#include "core/services/Preferences.h"
#include "core/sources/PlainTextTaskManager.h"
#include "core/sources/TaskManagerFactory.h"
#include "support/InMemoryReminderStore.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "core/updates/UpdateService.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/TextInputShortcutGuard.h"
#include "ui/quickentry/AutocompleteTextField.h"
#include "ui/quickentry/ErrorBox.h"
#include "ui/quickentry/GrowingTextEdit.h"
#include "ui/quickentry/QuickTaskEntryView.h"
#include "ui/quickentry/TaskConfirmationView.h"
#include "support/MessageCapture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// Quick entry as a new user meets it: the real main window over the real
// board, a board database in a temporary folder, the plain-text source and a
// reminders folder; Ctrl+N, a typed line, the form, and the board afterwards
// and after a restart.
namespace {

const QString typed = QStringLiteral("Call the dentist tomorrow #health [Errands]");

class QuickEntryEndToEnd : public EndToEndTest<> {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        guard = new TextInputShortcutGuard(qApp);
        qApp->installEventFilter(guard);
        remindersRoot = m_env->root() + QStringLiteral("/Reminders");
        QDir().mkpath(remindersRoot);
        UserDefaults::standard().setString(QStringLiteral("remindersStorePath"), remindersRoot);
        UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isRemindersEnabled"), true);
        UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), true);
    }
    void TearDown() override {
        stop();
        omniFocus.reset();
        bridge.reset();
        UserDefaults::standard().removeObject(Preferences::omniFocusScriptRunnerPath.name());
        delete guard;
        EndToEndTest::TearDown();
    }

    // One run of the app, its reminders in `store` (none: the folder).
    void start(std::shared_ptr<ReminderStore> store = nullptr) {
        reminderStore = std::move(store);
        EndToEndTest::start();
    }
    void makeSources() override {
        EndToEndTest::makeSources();
        reminders = std::make_unique<RemindersTaskManager>(reminderStore ? reminderStore
                                                                          : std::make_shared<VdirReminderStore>());
        TaskManagerFactory::setManagerProvider(TaskManagerType::reminders, [this] { return reminders.get(); });
    }
    void stopSources() override { reminders.reset(); }

    QuickTaskEntryView* pressCtrlN() {
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
        auto* sheet = qobject_cast<QuickTaskEntryView*>(
            window->contentView()->sheet(ContentView::Sheet::quickTaskEntry));
        if (!sheet || !sheet->isVisible()) return nullptr;
        QApplication::setActiveWindow(sheet);
        m_clock->advance(100);  // the field takes the keyboard
        return sheet;
    }
    // Types the line, continues and, when given, picks a source in the form.
    TaskConfirmationView* typeAndContinue(QuickTaskEntryView* sheet, const QString& source = {}) {
        EXPECT_TRUE(sheet->inputField()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::mouseClick(sheet->continueButton(), Qt::LeftButton);
        TaskConfirmationView* form = sheet->confirmationView();
        if (!form) return nullptr;
        QApplication::setActiveWindow(form);
        runAll();
        if (!source.isEmpty()) {
            QComboBox* picker = form->taskManagerPicker();
            picker->setFocus();
            while (picker->currentText() != source && picker->currentIndex() + 1 < picker->count())
                QTest::keyClick(picker, Qt::Key_Down);
            runAll();
        }
        return form;
    }
    WorkItemPtr boardTask(const QString& idPrefix) const {
        for (const WorkItemPtr& task : liveBoard().tasks().values())
            if (task->id().startsWith(idPrefix) && task->name() == QStringLiteral("Call the dentist")) return task;
        return nullptr;
    }
    void expectOnTheBoard(const QString& idPrefix, QDate due, bool tagAsField) {
        WorkItemPtr task = boardTask(idPrefix);
        ASSERT_TRUE(task) << idPrefix.toStdString();
        ASSERT_TRUE(task->dueDate());
        EXPECT_EQ(task->dueDate()->toLocalTime().date(), due);
        EXPECT_EQ(task->projectName(), QStringLiteral("Errands"));
        if (tagAsField)
            EXPECT_EQ(task->tagName(), QStringLiteral("health"));
        else
            EXPECT_TRUE(task->note().value_or(QString()).contains(QStringLiteral("#health")));
    }

    TextInputShortcutGuard* guard = nullptr;
    QString remindersRoot;
    std::shared_ptr<ReminderStore> reminderStore;
    std::unique_ptr<AppleScriptManager> bridge;
    std::unique_ptr<OmniFocusTaskManager> omniFocus;
    std::unique_ptr<RemindersTaskManager> reminders;
};

}  // namespace

TEST_F(QuickEntryEndToEnd, CtrlNTypedLineConfirmedLandsOnTheBoardAndSurvivesARestart) {
    start();
    const QDate tomorrow = m_clock->now().toLocalTime().date().addDays(1);

    // Reminders: the first enabled source, shown as the form opens.
    QuickTaskEntryView* sheet = pressCtrlN();
    ASSERT_TRUE(sheet);
    TaskConfirmationView* form = typeAndContinue(sheet);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->state().selectedTaskManager(), TaskManagerType::reminders);
    EXPECT_EQ(form->nameField()->toPlainText(), "Call the dentist");
    EXPECT_EQ(form->projectField()->text(), "Errands");
    EXPECT_EQ(form->tagField()->text(), "health");
    form->nameField()->setFocus();
    QTest::keyClick(form->nameField(), Qt::Key_Return, Qt::ControlModifier);
    runAll();
    EXPECT_FALSE(window->contentView()->isSheetShowing(ContentView::Sheet::quickTaskEntry));
    expectOnTheBoard(QStringLiteral("reminder_"), tomorrow, false);
    EXPECT_TRUE(spoken().contains("Task 'Call the dentist' created successfully"));

    // Plain Text, chosen in the form; its project now offers "Errands".
    sheet = pressCtrlN();
    ASSERT_TRUE(sheet);
    form = typeAndContinue(sheet, QStringLiteral("Plain Text"));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->state().selectedTaskManager(), TaskManagerType::plainText);
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    runAll();
    expectOnTheBoard(QStringLiteral("plaintext-"), tomorrow, true);
    const int onBoard = int(liveBoard().tasks().values().size());

    // Quit and start again over the same folders.
    stop();
    start();
    expectOnTheBoard(QStringLiteral("reminder_"), tomorrow, false);
    expectOnTheBoard(QStringLiteral("plaintext-"), tomorrow, true);
    EXPECT_EQ(int(liveBoard().tasks().values().size()), onBoard);
    // The reminder is one iCalendar file in the "Errands" list folder.
    int files = 0;
    for (const QString& list : QDir(remindersRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files += int(QDir(remindersRoot + QLatin1Char('/') + list).entryList({QStringLiteral("*.ics")}).size());
    EXPECT_EQ(files, 1);
}

// A store that refuses the reminder and a script runner that fails: each is
// told in the form, the edits stay, and the task is made once, where chosen.
TEST_F(QuickEntryEndToEnd, CreationFailuresAreShownInTheFormAndNothingIsCreatedTwice) {
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA error output: execution error: Error: The task could not be"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"Status"));
    MessageCapture::expectInTest(QStringLiteral("Failed to create task: The reminders folder could not be written."));
    MessageCapture::expectInTest(QStringLiteral("Failed to create task: Status"));
    auto store = std::make_shared<InMemoryReminderStore>();
    store->addList(QStringLiteral("Errands"));
    store->setSaveError(ReminderStoreError(ReminderStoreError::ioFailure, QStringLiteral("The reminders folder could not be written.")));
    start(store);
    // OmniFocus is switched on once the board is up; its runner fails every script.
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
    UserDefaults::standard().setString(Preferences::omniFocusScriptRunnerPath.name(),
                                       fixturePath(QStringLiteral("quickentry/failing-osascript.sh")));
    bridge = std::make_unique<AppleScriptManager>();
    omniFocus = std::make_unique<OmniFocusTaskManager>(bridge.get());
    TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [this] { return omniFocus.get(); });

    // Both windows delete themselves once closed, so they are held through
    // guarded pointers: the success at the end closes them.
    QPointer<QuickTaskEntryView> sheet = pressCtrlN();
    ASSERT_TRUE(sheet);
    QPointer<TaskConfirmationView> form = typeAndContinue(sheet, QStringLiteral("Reminders"));
    ASSERT_TRUE(form);
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    runAll();
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_TRUE(form->errorBox()->isVisible());
    EXPECT_EQ(form->errorBox()->message(), "Failed to create task: The reminders folder could not be written.");
    EXPECT_EQ(spoken().last(), "Error creating task: The reminders folder could not be written.");
    EXPECT_EQ(form->nameField()->toPlainText(), "Call the dentist");
    EXPECT_EQ(form->tagField()->text(), "health");
    EXPECT_TRUE(form->createButton()->isEnabled());

    // OmniFocus: the runner fails; the form says so (its suggestions came out empty).
    QComboBox* picker = form->taskManagerPicker();
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Home);
    QTest::keyClick(picker, Qt::Key_Down);
    ASSERT_EQ(picker->currentText(), "OmniFocus");
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    // The creation and the load of OmniFocus's suggestions run apart: both end.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        runAll();
        return !form || (!form->state().isCreating() && !form->state().isLoadingMetadata());
    }, 30000));
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->errorBox()->message(),
              "Failed to create task: Status 1: execution error: Error: The task could not be saved. (-2700)");
    EXPECT_TRUE(form->projectField()->suggestions().isEmpty());

    // Plain Text works; pressing Create twice makes one task. (OmniFocus goes
    // off first, quietly, so the board's reload after the creation does not
    // run the failing scripts too.)
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), false);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_End);
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    if (form)  // a form already gone cannot be pressed again
        QTest::mouseClick(form->createButton(), Qt::LeftButton);
    runAll();
    // The form and the sheet close on success and are deleted on close (when
    // depends on the event loop, so it is made to happen here).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
    EXPECT_FALSE(sheet);
    EXPECT_FALSE(window->contentView()->isSheetShowing(ContentView::Sheet::quickTaskEntry));
    int plain = 0;
    for (const WorkItemPtr& task : liveBoard().tasks().values())
        if (task->id().startsWith("plaintext-")) ++plain;
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(store->savedReminderCount(), 0);
}

// Under the picker the form names what "Default" stands for: the source and,
// for Reminders, the list the task goes to; a change of sources updates it.
TEST_F(QuickEntryEndToEnd, TheDefaultSourceIsNamedUnderThePicker) {
    // Two lists written by another program: the first by name is the default.
    for (const auto& [folder, title] : {std::pair{"b-list", "Maison & Jard\u00EDn"}, std::pair{"z-list", "Work"}}) {
        const QString path = remindersRoot + QLatin1Char('/') + QLatin1String(folder);
        QDir().mkpath(path);
        QFile name(path + QStringLiteral("/displayname"));
        ASSERT_TRUE(name.open(QIODevice::WriteOnly));
        name.write(QByteArray(title) + '\n');
    }
    start();
    struct Case {
        bool reminders;
        bool plainText;
        QString preference;  // "defaultTaskManagerForQuickEntry"; empty: absent
        QString caption;
    };
    const Case cases[] = {
        // The typed line names the project Errands: the task goes to a new list of that name.
        {true, true, {}, QStringLiteral("Default: Reminders, new list \u201CErrands\u201D")},
        {true, true, QStringLiteral("Plain Text"), QStringLiteral("Default: Plain Text")},
        {false, false, {}, QStringLiteral("Default: Plain Text")},
        {false, true, QStringLiteral("Reminders"), QStringLiteral("Default: Plain Text")},
    };
    QPointer<QuickTaskEntryView> sheet = pressCtrlN();
    ASSERT_TRUE(sheet);
    QPointer<TaskConfirmationView> form = typeAndContinue(sheet);
    ASSERT_TRUE(form);
    auto* caption = form->findChild<QLabel*>(QStringLiteral("defaultSourceCaption"));
    ASSERT_TRUE(caption);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        if (c.preference.isEmpty())
            UserDefaults::standard().removeObject(Preferences::defaultTaskManagerForQuickEntry.name());
        else
            UserDefaults::standard().setString(Preferences::defaultTaskManagerForQuickEntry.name(), c.preference);
        // Switched in the settings: the configuration change reaches the open form.
        TaskManagerFactory::setTaskSourceConfiguration({false, c.reminders, c.plainText});
        runAll();
        EXPECT_TRUE(caption->isVisible());
        EXPECT_EQ(caption->text(), c.caption);
        EXPECT_EQ(form->taskManagerPicker()->accessibleDescription(), c.caption);
        // The caption says where the task goes: what creation would use.
        EXPECT_EQ(caption->text().section(QLatin1Char(','), 0, 0),
                  QStringLiteral("Default: ") + taskManagerTypeText(form->state().selectedTaskManager()));
    }

    // The caption follows the project typed and the lists as they are now.
    UserDefaults::standard().removeObject(Preferences::defaultTaskManagerForQuickEntry.name());
    TaskManagerFactory::setTaskSourceConfiguration({false, true, true});
    runAll();
    QLineEdit* project = form->projectField()->lineEdit();
    project->setFocus();
    project->selectAll();
    QTest::keyClick(project, Qt::Key_Backspace);
    EXPECT_EQ(caption->text(), QStringLiteral("Default: Reminders, list \u201CMaison & Jard\u00EDn\u201D"));
    QTest::keyClicks(project, QStringLiteral("Work"));
    EXPECT_EQ(caption->text(), QStringLiteral("Default: Reminders, list \u201CWork\u201D"));
    project->selectAll();
    QTest::keyClick(project, Qt::Key_Backspace);
    // Another client syncs a list that sorts first: "Default" now sends the
    // task there, and the caption says so.
    ASSERT_TRUE(QDir().mkpath(remindersRoot + QStringLiteral("/a-list")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption->text().contains(QStringLiteral("a-list")); }, 5000))
        << caption->text().toStdString();
    EXPECT_EQ(caption->text(), QStringLiteral("Default: Reminders, list \u201Ca-list\u201D"));
    EXPECT_EQ(form->taskManagerPicker()->accessibleDescription(), caption->text());
    // Its title, written just after its folder (in the order a sync tool
    // writes them), names it from then on.
    {
        QFile name(remindersRoot + QStringLiteral("/a-list/displayname"));
        ASSERT_TRUE(name.open(QIODevice::WriteOnly));
        name.write("Groceries\n");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption->text().contains(QStringLiteral("Groceries")); }, 5000))
        << caption->text().toStdString();
    EXPECT_EQ(caption->text(), QStringLiteral("Default: Reminders, list \u201CGroceries\u201D"));
    EXPECT_EQ(form->taskManagerPicker()->accessibleDescription(), caption->text());
    form->reject();
    runAll();
}
