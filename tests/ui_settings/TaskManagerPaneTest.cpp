#include "TaskSourceTestSupport.h"

#include "core/board/BoardState.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "core/sources/PlainTextTaskManager.h"
#include "ui/settings/OmniFocusConfigurationView.h"
#include "ui/settings/TaskManagerSettingsPane.h"
#include "ui/settings/TaskSourceCard.h"
#include "ui/settings/ToggleSwitch.h"

#include "support/MessageCapture.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

namespace {

// Owns the pane, an optional board and a log recorder for one test. Call storeSources before open:
// the pane under test should start from the stored sources.
class TaskManagerPaneTest : public TaskSourceSettingsTest {
protected:
    // The base fixture comes first. The level goes down to debug so that lines written at that
    // level can be matched as well.
    void SetUp() override {
        TaskSourceSettingsTest::SetUp();
        LogManager::shared().setMinimumLogLevel(LogLevel::debug);
        LogManager::shared().setFileLoggingEnabled(false);
    }
    // The pane holds the raw board pointer it was opened with, so it goes before the board. Both
    // go before the base tears down, since the members would otherwise be destroyed only after
    // this method.
    void TearDown() override {
        pane.reset();
        board.reset();
        TaskSourceSettingsTest::TearDown();
    }
    // Without an argument the pane gets a null board. make_unique builds the new pane before the
    // old one is released, so a test that opens a second one calls pane.reset() first if two must
    // not exist at once.
    TaskManagerSettingsPane& open(BoardState* on = nullptr) {
        pane = std::make_unique<TaskManagerSettingsPane>(on);
        pane->resize(700, 900);
        pane->show();
        QCoreApplication::processEvents();
        return *pane;
    }
    // Sends a real click to the middle of the switch, so the change takes the user's path. It
    // inverts the state: two flips of one source bring it back to where it began. The pane must be
    // open.
    void flip(TaskManagerType type) { QTest::mouseClick(pane->sourceCard(type)->toggle(), Qt::LeftButton); }
    // Asks the factory and not the widgets, so a test can tell a saved change from one that is
    // merely displayed.
    static TaskSourceConfiguration saved() { return TaskManagerFactory::getTaskSourceConfiguration(); }
    // The position of each of `texts` in the log, in order (-1 when missing).
    QList<int> order(const QStringList& texts) const {
        // Works on one copy of the lines, so the indexes returned belong to the same state of the
        // log.
        const QStringList lines = log.lines();
        QList<int> at;
        int from = 0;
        for (const QString& text : texts) {
            int found = -1;
            for (int i = from; i < lines.size(); ++i)
                if (lines[i].contains(text)) {
                    found = i;
                    break;
                }
            at.append(found);
            // The next search starts after the line just found, so one line cannot match two texts
            // and the order counts. With lines A, B, A and texts A, A, B the result is 0, 2, -1:
            // after the second match the search starts at 3, past the end. A missing text leaves
            // the start where it was.
            if (found >= 0) from = found + 1;
        }
        return at;
    }
    // Clicks the button whose text equals the given one exactly. The ASSERT and FAIL leave this
    // helper only, not the calling test, which goes on with the failure recorded.
    void answerAlert(const QString& button) {
        QMessageBox* box = pane->currentAlert();
        ASSERT_TRUE(box);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) {
                // Returns soon after the click without touching the box again, as the click may
                // close it. The events are processed first so that work queued by the answer has a
                // chance to run.
                b->click();
                QCoreApplication::processEvents();
                return;
            }
        FAIL() << "no button " << button.toStdString();
    }

    // Declared before the pane, so that even without TearDown the board would be destroyed after
    // the pane that points to it.
    std::unique_ptr<BoardState> board;
    std::unique_ptr<TaskManagerSettingsPane> pane;
    // Collects log lines from the start of the test; clear() drops those from opening the pane
    // when only later ones should count.
    LogCapture log;
};

// With one source on, switching it off must end in plain text alone, saved and announced once,
// even when plain text itself was the one switched off.
TEST_F(TaskManagerPaneTest, TurningOffTheLastSourceFallsBackToPlainText) {
    MessageCapture::expectInTest(QStringLiteral("No sources enabled - re-enabling Plain Text"));
    struct Case {
        const char* name;
        TaskManagerType last;
        QStringList expectedLog;
    };
    // The expected lines are a sequence, not the full log: other lines may stand between them. The
    // second case leaves out the factory line, which is counted separately below.
    const QList<Case> cases{
        {"plain text alone, switched off", TaskManagerType::plainText,
         {"PlainText changed: true → false", "No sources enabled - re-enabling Plain Text",
          "PlainText changed: false → true", "Updating TaskManagerFactory configuration",
          "✅ Updated task sources: Plain Text"}},
        {"OmniFocus alone, switched off", TaskManagerType::omniFocus,
         {"OmniFocus changed: true → false", "No sources enabled - re-enabling Plain Text",
          "PlainText changed: false → true", "✅ Updated task sources: Plain Text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are OmniFocus, Reminders, plain text. The OmniFocus case therefore stores
        // true, false, false, and the plain text case false, false, true.
        storeSources(c.last == TaskManagerType::omniFocus, false, c.last == TaskManagerType::plainText);
        open();
        log.clear();
        // The recorder must exist before the flip, or the one notification it is to count could be
        // missed.
        PostRecorder posts({NotificationNames::taskSourceConfigurationChanged});
        flip(c.last);
        // Gives work left due on the clock or queued in the event loop its turn, so that a second
        // save or notification would show up in the counts below.
        m_clock->runDue();
        QCoreApplication::processEvents();
        // A single -1 means a line is missing or out of order; the whole log is then printed with
        // the failure.
        EXPECT_FALSE(order(c.expectedLog).contains(-1)) << log.lines().join("\n").toStdString();
        EXPECT_EQ(log.count("Updating TaskManagerFactory configuration"), 1);  // the factory is called once
        EXPECT_EQ(posts.count(NotificationNames::taskSourceConfigurationChanged), 1);
        EXPECT_EQ(saved(), (TaskSourceConfiguration{false, false, true}));
        EXPECT_TRUE(pane->sourceCard(TaskManagerType::plainText)->toggle()->isChecked());
        EXPECT_FALSE(pane->sourceCard(TaskManagerType::omniFocus)->toggle()->isChecked());
        EXPECT_EQ(pane->enabledBadge()->text(), QStringLiteral("1 Enabled"));
        EXPECT_FALSE(pane->managementSection()->isHidden());
        EXPECT_TRUE(pane->noSourceWarning()->isHidden());
        // The pane is closed before the next case stores its sources, so no open pane is around
        // while the stored values change.
        pane.reset();
    }
}

// Reminders goes on, off and on again by three routes: the title, the description and the
// accessibility action. Plain text stays on throughout, hence the badge's 2 after the first click.
TEST_F(TaskManagerPaneTest, ATapOnTheCardsTextTogglesAndSavesLikeTheSwitch) {
    storeSources(false, false, true);
    open();
    TaskSourceCard* card = pane->sourceCard(TaskManagerType::reminders);
    // The card toggles on the press; QTest remarks that nothing takes the release.
    MessageCapture log;
    // This local recorder hides the fixture's member of the same name for the rest of the test.
    log.expect(QStringLiteral("Mouse event \"MouseRelease\" not accepted by receiving widget"));
    QTest::mouseClick(card->titleLabel(), Qt::LeftButton);
    EXPECT_TRUE(saved().isRemindersEnabled);
    EXPECT_TRUE(card->toggle()->isChecked());
    EXPECT_EQ(pane->enabledBadge()->text(), QStringLiteral("2 Enabled"));
    QTest::mouseClick(card->descriptionLabel(), Qt::LeftButton);
    EXPECT_FALSE(saved().isRemindersEnabled);
    EXPECT_EQ(card->toggle()->accessibleName(), QStringLiteral("Reminders Folder toggle"));
    EXPECT_EQ(card->toggle()->accessibleDescription(), QStringLiteral("Double tap to enable Reminders Folder task source"));
    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(card->toggle());
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(QAccessible::Value), QStringLiteral("disabled"));
    // Uses the interface a screen reader would, without a mouse event; the change must reach the
    // saved configuration just as a click does.
    toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(saved().isRemindersEnabled);
    EXPECT_EQ(toggle->text(QAccessible::Value), QStringLiteral("enabled"));
    EXPECT_TRUE(toggle->state().checked);
}

// Opening the pane with nothing enabled must leave the stored state alone. The fallback to plain
// text belongs to switching off the last source, not to showing the pane.
TEST_F(TaskManagerPaneTest, AllSourcesStoredOffShowsTheWarningAndWritesNothingUntilAChange) {
    storeSources(false, false, false);
    // Takes the bytes of the settings file as they are before the pane exists. synchronize() comes
    // first so that the values just stored are part of them.
    const QByteArray before = [] {
        UserDefaults::standard().synchronize();
        QFile file(UserDefaults::standard().filePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    open();
    // Waiting for the Reminders check to be answered brings that answer into the period the byte
    // comparison covers.
    pump([&] { return pane->remindersConnected(); });
    EXPECT_EQ(pane->enabledBadge()->text(), QStringLiteral("0 Enabled"));
    EXPECT_FALSE(pane->noSourceWarning()->isHidden());
    EXPECT_EQ(pane->noSourceWarning()->accessibleName(), QStringLiteral("Warning: At least one task source must be enabled"));
    EXPECT_TRUE(pane->resetCardSources().isEmpty());
    EXPECT_TRUE(pane->managementSection()->isHidden());
    EXPECT_FALSE(pane->defaultSourcePicker()->isEnabled());
    EXPECT_EQ(pane->defaultSourcePicker()->count(), 0);
    EXPECT_FALSE(pane->quickEntryWarning()->isHidden());
    // Without this a write made by the pane might still be held in memory, and the comparison
    // would pass without having seen it.
    UserDefaults::standard().synchronize();
    QFile file(UserDefaults::standard().filePath());
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), before);

    // One enabled source is enough: the result is Reminders alone, with plain text still off.
    flip(TaskManagerType::reminders);
    EXPECT_EQ(saved(), (TaskSourceConfiguration{false, true, false}));
    EXPECT_TRUE(pane->noSourceWarning()->isHidden());
    EXPECT_EQ(pane->resetCardSources(), QStringList{"reminders"});
}

TEST_F(TaskManagerPaneTest, ProbesRunAwayFromTheWindowAndAreGivenUpAfterFiveSeconds) {
    storeSources(true, false, true);
    omniFocus.answer.reset();  // OmniFocus never answers
    reminders.answer = true;
    open();
    // Reminders is answered while OmniFocus stays silent, which shows that one check does not wait
    // for the other.
    pump([&] { return pane->remindersConnected(); });
    // The window is not held up: the pane is on screen and answers input while OmniFocus is silent.
    EXPECT_FALSE(pane->omniFocusConnected());
    EXPECT_EQ(pane->sourceCard(TaskManagerType::omniFocus)->connectionBadge()->text(), QStringLiteral("Not Connected"));
    EXPECT_EQ(pane->sourceCard(TaskManagerType::reminders)->connectionBadge()->text(), QStringLiteral("Connected"));
    // Connected even while switched off.
    EXPECT_FALSE(pane->sourceCard(TaskManagerType::reminders)->isEnabledSource());
    EXPECT_FALSE(pane->sourceCard(TaskManagerType::plainText)->connectionBadge());

    // The two steps stand on either side of the limit: for five seconds, 4900 ms and then 5100 ms.
    // The timeout line must be absent at the first and present once at the second. Advancing the
    // clock spares the test the real wait.
    m_clock->advance(TaskManagerSettingsPane::probeTimeoutMs - 100);
    EXPECT_EQ(log.count("OmniFocus connection check gave no answer within 5 s"), 0);
    m_clock->advance(200);
    EXPECT_EQ(log.count("OmniFocus connection check gave no answer within 5 s"), 1);
    // A late answer no longer counts.
    omniFocus.reply(true);
    // Lets the late answer be delivered; otherwise the check below could pass just because it had
    // not arrived yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->omniFocusConnected());

    // Switching sources does not probe again.
    flip(TaskManagerType::reminders);
    flip(TaskManagerType::omniFocus);
    // The single probe of each source dates from opening the pane. The flips above turn Reminders
    // on and OmniFocus off, and neither adds one.
    EXPECT_EQ(omniFocus.probes, 1);
    EXPECT_EQ(reminders.probes, 1);
}

// The button exists from the start and is only hidden or shown with the source, so one pointer
// serves the whole test. The Reminders card has none at all and returns null.
TEST_F(TaskManagerPaneTest, ConfigureImportShowsOnlyWhileOmniFocusIsOnAndOpensTheFilter) {
    storeSources(false, false, true);
    open();
    QPushButton* configure = pane->sourceCard(TaskManagerType::omniFocus)->configureButton();
    ASSERT_TRUE(configure);
    EXPECT_TRUE(configure->isHidden());
    EXPECT_FALSE(pane->sourceCard(TaskManagerType::reminders)->configureButton());
    flip(TaskManagerType::omniFocus);
    EXPECT_FALSE(configure->isHidden());
    // Must be set before the click that opens the sheet. The view it makes gets a folder list that
    // is ready at once, with one folder, so no real OmniFocus is asked.
    pane->setImportFilterFactory([](QWidget* parent) {
        return new OmniFocusConfigurationView([] { return readyFuture(QList<FolderInfo>{{"f", "Folder", std::nullopt}}); },
                                              parent);
    });
    configure->click();
    ASSERT_TRUE(pane->importFilterSheet());
    // Even a finished future may be handed over through the event loop, so the sheet's state is
    // read after loading has ended.
    pump([&] { return !pane->importFilterSheet()->isLoading(); });
    EXPECT_EQ(pane->importFilterSheet()->currentState(), QStringLiteral("tree"));
    flip(TaskManagerType::omniFocus);
    EXPECT_TRUE(configure->isHidden());
}

TEST_F(TaskManagerPaneTest, HeaderAndSectionsReadWellToAScreenReader) {
    storeSources(true, true, true);
    open();
    EXPECT_EQ(pane->enabledBadge()->parentWidget()->accessibleName(), QStringLiteral("Available Sources, 3 Enabled"));
    const QList<std::pair<QString, QString>> sections{
        {"availableSourcesSection", "Available task sources"},
        {"positionResetSection", "Task position reset"},
        {"quickEntrySection", "Quick entry settings"},
        {"taskManagementSection", "Plain text task management"},
    };
    // Sections are looked up by object name at any depth below the pane, so renaming one in the
    // pane breaks this lookup. The ASSERT stops at the first missing section, before its null
    // pointer is used.
    for (const auto& [name, label] : sections) {
        QWidget* section = pane->findChild<QWidget*>(name);
        ASSERT_TRUE(section) << name.toStdString();
        EXPECT_EQ(section->accessibleName(), label);
        EXPECT_FALSE(section->accessibleDescription().isEmpty());
    }
    EXPECT_EQ(pane->resetButton("reminders")->accessibleName(), QStringLiteral("Reset Reminders Folder positions"));
    EXPECT_EQ(pane->resetCardSources(), (QStringList{"omnifocus", "reminders", "plaintext"}));
    // The reset cards follow the switches while the pane is open, and the remaining ones keep
    // their order.
    flip(TaskManagerType::omniFocus);
    EXPECT_EQ(pane->resetCardSources(), (QStringList{"reminders", "plaintext"}));
}

// Keeps three things apart that can differ: the entry marked in the picker, the name read out, and
// the source that new tasks really go to.
TEST_F(TaskManagerPaneTest, QuickEntryPickerListsEnabledSourcesAndNamesTheStoredOne) {
    struct Case {
        const char* name;
        TaskSourceConfiguration sources;
        std::optional<QString> stored;
        QStringList entries;
        QString chosen;  // empty: no entry marked
        QString accessibleValue;
        QString noteEnd;  // where quick entry really puts a new task
    };
    // With Reminders stored but switched off, no entry is marked, the value read out is still
    // Reminders, and the note names OmniFocus, the first enabled source. The stored "omnifocus"
    // differs in case from the entry's name and counts as no choice, so the note again falls to
    // the first enabled source, here Reminders.
    const QList<Case> cases{
        {"nothing stored, OmniFocus on", {true, false, true}, std::nullopt, {"OmniFocus", "Plain Text"}, "OmniFocus",
         "OmniFocus", "OmniFocus"},
        {"nothing stored, OmniFocus off", {false, false, true}, std::nullopt, {"Plain Text"}, "", "OmniFocus",
         "Plain Text"},
        {"stored source switched off", {true, false, true}, QString("Reminders"), {"OmniFocus", "Plain Text"}, "",
         "Reminders", "OmniFocus"},
        {"wrong case", {false, true, true}, QString("omnifocus"), {"Reminders", "Plain Text"}, "", "None selected",
         "Reminders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeSources(c.sources.isOmniFocusEnabled, c.sources.isRemindersEnabled, c.sources.isPlainTextEnabled);
        // A case with nothing stored must remove the key, or the value from an earlier case would
        // remain.
        if (c.stored) UserDefaults::standard().setString(Preferences::defaultTaskManagerForQuickEntry.name(), *c.stored);
        else UserDefaults::standard().removeObject(Preferences::defaultTaskManagerForQuickEntry.name());
        open();
        QComboBox* picker = pane->defaultSourcePicker();
        QStringList entries;
        for (int i = 0; i < picker->count(); ++i) entries.append(picker->itemText(i));
        EXPECT_EQ(entries, c.entries);
        // An index of -1 means that no entry is marked; it is turned into the empty string the
        // table uses for that.
        EXPECT_EQ(picker->currentIndex() < 0 ? QString() : picker->currentText(), c.chosen);
        EXPECT_EQ(picker->property("accessibleValue").toString(), c.accessibleValue);
        if (c.chosen.isEmpty()) { EXPECT_EQ(picker->placeholderText(), c.accessibleValue); }
        EXPECT_EQ(pane->quickEntryNote()->text(),
                  QStringLiteral("New tasks created with Ctrl+N will be added to ") + c.noteEnd);
        // Showing the pane never corrects the stored value.
        EXPECT_EQ(UserDefaults::standard().stringValue(Preferences::defaultTaskManagerForQuickEntry.name()), c.stored);
        pane.reset();
    }
    // Picking an entry stores its text at once.
    storeSources(true, true, true);
    open();
    // Selects by text, so the order of the entries does not matter. findText gives -1 for an
    // unknown text, and that would clear the selection.
    pane->defaultSourcePicker()->setCurrentIndex(pane->defaultSourcePicker()->findText("Plain Text"));
    EXPECT_EQ(UserDefaults::standard().stringValue(Preferences::defaultTaskManagerForQuickEntry.name()),
              QStringLiteral("Plain Text"));
    EXPECT_TRUE(pane->quickEntryNote()->text().endsWith("Plain Text"));
    // Switching the chosen source off in the pane sends new tasks elsewhere, and the note says where.
    pane->defaultSourcePicker()->setCurrentIndex(pane->defaultSourcePicker()->findText("OmniFocus"));
    // Reminders and plain text are left enabled, and the first of them takes over from the stored
    // OmniFocus.
    flip(TaskManagerType::omniFocus);
    EXPECT_EQ(pane->quickEntryNote()->text(), "New tasks created with Ctrl+N will be added to Reminders");
}

// Builds a task that depends on nothing but its id, which fills the first two arguments. The date
// is fixed and in UTC, so neither the day nor the time zone of the run plays a part.
std::shared_ptr<PlainTextWorkItem> plainTask(const QString& id) {
    return std::make_shared<PlainTextWorkItem>(id, id, std::nullopt, std::nullopt, std::nullopt,
                                               QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false,
                                               nullptr, nullptr, false, false, std::nullopt, std::nullopt, std::nullopt,
                                               QStringList{}, std::nullopt);
}

// Adds a live board with tasks plaintext-1 to plaintext-5, present both on the board and in the
// store, and opens the pane over it. The counts of 5 in the tests come from here.
class PaneOverBoardTest : public TaskManagerPaneTest {
protected:
    // The order matters: sources are stored before the board is built, the board is settled before
    // it gets the tasks, and the pane opens when it has finished organizing. A failed ASSERT here
    // leaves SetUp early, and the test body is then not run.
    void SetUp() override {
        TaskManagerPaneTest::SetUp();
        storeSources(false, false, true);
        board = std::make_unique<BoardState>();
        settle();
        QList<WorkItemPtr> tasks;
        for (int i = 1; i <= 5; ++i) {
            auto task = plainTask(QStringLiteral("plaintext-%1").arg(i));
            // Saved as well as put on the board, because the removal tests check the two places
            // separately.
            ASSERT_TRUE(PersistenceManager::shared().savePlainTextTask(*task));
            tasks.append(task);
        }
        board->updateTasks(tasks);
        pump([&] { return !board->isOrganizing(); });
        settle();
        open(board.get());
    }
    // Counts by id prefix, each comparison adding 0 or 1, so tasks from other sources on the board
    // would not count.
    int plainOnBoard() const {
        int n = 0;
        for (const QString& id : board->tasks().keys()) n += id.startsWith("plaintext-");
        return n;
    }
    // Reads the store afresh, past the board's own state. value() takes for granted that the load
    // succeeded.
    static int plainStored() { return int(PersistenceManager::shared().loadPlainTextTasks().value().size()); }
};

// Goes through the question twice: Cancel must leave the board as it was, and the confirmed reset
// must report the five tasks.
TEST_F(PaneOverBoardTest, AResetAsksFirstShowsSpinnersAndReportsTheCount) {
    MessageCapture::expectInTest(QStringLiteral("Permission check failed for OmniFocus"));
    MessageCapture::expectInTest(QStringLiteral("Error fetching tasks: OmniFocus: We need a quick favour 👋"));
    MessageCapture::expectInTest(QStringLiteral("Error type: AppError"));
    MessageCapture::expectInTest(QStringLiteral("NSError domain: TaskRepositoryError, code"));
    MessageCapture::expectInTest(QStringLiteral("Error during fetch: OmniFocus: We need a quick favour 👋"));
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    pane->resetButton("plaintext")->click();
    ASSERT_TRUE(pane->currentAlert());
    EXPECT_EQ(pane->currentAlert()->windowTitle(), QStringLiteral("Reset Positions for Plain Text"));
    EXPECT_TRUE(pane->currentAlert()->informativeText().startsWith(
        QStringLiteral("This will clear all saved positions for Plain Text tasks and reapply current routing rules.")));
    // A copy of the positions, taken while the question is open, to compare with after Cancel.
    const auto places = board->taskPositions();
    answerAlert(QStringLiteral("Cancel"));
    EXPECT_EQ(board->taskPositions(), places);
    // Cancel does not clear the source that was asked about, so this value alone does not show
    // that a reset is running; isResetting() does.
    EXPECT_EQ(pane->resetSourceToConfirm(), QStringLiteral("plaintext"));
    EXPECT_TRUE(pane->resetButton("plaintext")->isEnabled());

    pane->resetButton("plaintext")->click();
    QSignalSpy finished(pane.get(), &TaskManagerSettingsPane::resetFinished);
    answerAlert(QStringLiteral("Reset Positions"));
    // The reset ends after the click has returned, so the result alert is read only once the
    // signal has come.
    pump([&] { return finished.count() == 1; });
    EXPECT_EQ(pane->currentAlert()->windowTitle(), QStringLiteral("Position Reset Complete"));
    EXPECT_EQ(pane->currentAlert()->informativeText(), QStringLiteral("Successfully reset positions for 5 Plain Text tasks."));
    EXPECT_EQ(log.count("Successfully reset positions for 5 Plain Text tasks."), 1);
    EXPECT_TRUE(pane->resetButton("plaintext")->isEnabled());
    EXPECT_FALSE(pane->isResetting());
}

TEST_F(PaneOverBoardTest, WhileAResetRunsEveryButtonIsASpinnerAndAFailureIsReported) {
    MessageCapture::expectInTest(QStringLiteral("Successfully reset positions for"));
    MessageCapture::expectInTest(QStringLiteral("Failed to execute JXA process: No script runner at"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"No script"));
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch folders during reset: No script runner at"));
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: no"));
    MessageCapture::expectInTest(QStringLiteral("Failed to reset positions: The new position of a task could not be"));
    storeSources(true, true, true);
    // SetUp opened the pane with plain text alone. It is opened again over the same board so that
    // there is a reset button for each of the three sources.
    pane.reset();
    open(board.get());
    // OmniFocus routing waits for the folder list: the reset stays running until it comes.
    auto folders = std::make_shared<QPromise<QList<FolderInfo>>>();
    // A QPromise has to be started before it can take results. The fetcher below holds the shared
    // pointer too, so the promise lives as long as either needs it.
    folders->start();
    BoardState::setFolderFetcher([folders] { return folders->future(); });
    pane->resetButton("omnifocus")->click();
    answerAlert(QStringLiteral("Reset Positions"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->isResetting());
    for (const char* source : {"omnifocus", "reminders", "plaintext"}) {
        // click() does nothing on a disabled button, so the Reminders click below opens no
        // question and OmniFocus stays the source of the running reset.
        EXPECT_FALSE(pane->resetButton(source)->isEnabled()) << source;
        EXPECT_TRUE(pane->resetButton(source)->isHidden()) << source;
    }
    pane->resetButton("reminders")->click();  // ignored while running
    EXPECT_EQ(pane->resetSourceToConfirm(), QStringLiteral("omnifocus"));
    // Created while the first reset is still waiting. It counts both resets, hence 1 here and 2
    // after the refused write.
    QSignalSpy finished(pane.get(), &TaskManagerSettingsPane::resetFinished);
    // An empty list is still an answer: it lets the routing go on. The report says 0 tasks because
    // the board holds plain text tasks only.
    folders->addResult(QList<FolderInfo>{});
    folders->finish();
    pump([&] { return finished.count() == 1; });
    // The fetcher is static and would outlast this test, so it is taken out again.
    BoardState::setFolderFetcher({});
    EXPECT_EQ(pane->currentAlert()->informativeText(), QStringLiteral("Successfully reset positions for 0 OmniFocus tasks."));
    EXPECT_FALSE(pane->resetButton("omnifocus")->isHidden());

    // A refused position write is a failure, not a success.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(PersistenceManager::shared().databasePath().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        // The trigger is stored in the database itself and stays in force after this connection
        // closes. RAISE(ABORT) makes each insert fail with SQLITE_CONSTRAINT, code 19, which is
        // the rc=19 in the message expected above.
        ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON taskPositions BEGIN SELECT RAISE(ABORT, 'no'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    pane->resetButton("plaintext")->click();
    answerAlert(QStringLiteral("Reset Positions"));
    pump([&] { return finished.count() == 2; });
    // The title is the same as after a success; only the informative text tells the two apart.
    EXPECT_EQ(pane->currentAlert()->windowTitle(), QStringLiteral("Position Reset Complete"));
    EXPECT_TRUE(pane->currentAlert()->informativeText().startsWith(QStringLiteral("Failed to reset positions: ")))
        << pane->currentAlert()->informativeText().toStdString();
}

TEST_F(PaneOverBoardTest, RemoveAllAsksFirstThenRemovesFromBoardAndStore) {
    pane->removeAllButton()->click();
    ASSERT_TRUE(pane->currentAlert());
    EXPECT_EQ(pane->currentAlert()->windowTitle(), QStringLiteral("Remove All Plain Text Tasks"));
    answerAlert(QStringLiteral("Cancel"));
    EXPECT_EQ(plainOnBoard(), 5);
    EXPECT_EQ(log.count("Removed all plain text tasks"), 0);

    // Created after Cancel, so the one signal waited for belongs to the confirmed removal. Its
    // first argument says whether the removal succeeded.
    QSignalSpy finished(pane.get(), &TaskManagerSettingsPane::removalFinished);
    pane->removeAllButton()->click();
    answerAlert(QStringLiteral("Remove All"));
    pump([&] { return finished.count() == 1; });
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(plainOnBoard(), 0);
    EXPECT_EQ(plainStored(), 0);
    EXPECT_EQ(log.count("Removed all plain text tasks"), 1);
    EXPECT_TRUE(pane->removeAllButton()->isEnabled());
}

TEST_F(PaneOverBoardTest, AFailedRemovalIsToldAndTheTasksStay) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: kept"));
    MessageCapture::expectInTest(QStringLiteral("Failed to remove some plain text tasks from the board database"));
    {
        // Another program holds the store in a state where deleting fails.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(PersistenceManager::shared().databasePath().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        // A row trigger fires only when a row is really deleted, so this relies on the tasks SetUp
        // stored. Positions are in another table and are not guarded by it.
        ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER keep BEFORE DELETE ON plainTextTasks BEGIN SELECT RAISE(ABORT, 'kept'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    QSignalSpy finished(pane.get(), &TaskManagerSettingsPane::removalFinished);
    pane->removeAllButton()->click();
    answerAlert(QStringLiteral("Remove All"));
    // Waits for at least one signal, then processes what is left, so that a second report of the
    // same failure would be caught by the count.
    pump([&] { return finished.count() >= 1; });
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    ASSERT_TRUE(pane->currentAlert());
    EXPECT_EQ(pane->currentAlert()->objectName(), QStringLiteral("removeFailed"));
    EXPECT_EQ(pane->currentAlert()->text(), QStringLiteral("The plain text tasks could not be removed."));
    EXPECT_EQ(plainOnBoard(), 5);
    EXPECT_EQ(plainStored(), 5);
    // The tasks that stayed keep their stored places.
    EXPECT_TRUE(PersistenceManager::shared().positionService().loadPosition("plaintext-1").value());
    EXPECT_EQ(log.count("Removed all plain text tasks"), 0);
    EXPECT_EQ(log.count("Failed to remove all plain text tasks"), 2);  // the board's line and the pane's
}

}  // namespace

#include "ui/onboarding/PermissionsHelpView.h"
#include "ui/settings/SettingsView.h"

#include <QDialog>

namespace {

// The permissions help is reached from the OmniFocus card while OmniFocus is
// on and its connection check fails; its Close closes it, its settings
// shortcut leaves this pane in place and nothing pending.
TEST_F(TaskManagerPaneTest, ConnectionHelpOpensThePermissionsHelpWhileOmniFocusIsNotConnected) {
    MessageCapture::expectInTest(QStringLiteral("Failed to create AppleScript for permission check"));
    // OmniFocus is on and its check refuses: a load of the tasks that runs
    // while the test does (on a busy machine it came in once) says so.
    MessageCapture::expectInTest(QStringLiteral("Permission check failed for OmniFocus"));
    storeSources(true, false, true);
    // An explicit refusal, unlike an empty answer, which would leave the check open until its
    // timeout.
    omniFocus.answer = false;
    open();
    TaskSourceCard* card = pane->sourceCard(TaskManagerType::omniFocus);
    QPushButton* help = card->helpButton();
    ASSERT_TRUE(help);
    EXPECT_FALSE(pane->sourceCard(TaskManagerType::reminders)->helpButton());
    // probes shows only that the check was asked; the events processed next let its answer reach
    // the card.
    pump([&] { return omniFocus.probes > 0; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(help->isHidden());
    EXPECT_EQ(help->accessibleName(), QStringLiteral("Show OmniFocus connection help"));

    QTest::mouseClick(help, Qt::LeftButton);
    QDialog* window = pane->permissionsHelpWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    auto* view = window->findChild<PermissionsHelpView*>();
    ASSERT_TRUE(view);
    // Called directly on the view. The pane it leads to is already open, so no tab may be left
    // pending in the settings and the help window stays.
    view->openTaskManagerSettings();
    EXPECT_FALSE(UserDefaults::standard().contains(Preferences::pendingSettingsTab.name()));
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Passes whether the closed window has been destroyed, with a null pointer, or is merely
    // hidden.
    EXPECT_FALSE(pane->permissionsHelpWindow() && pane->permissionsHelpWindow()->isVisible());

    // Switched off, or connected: no help offered.
    flip(TaskManagerType::omniFocus);
    EXPECT_TRUE(help->isHidden());
    flip(TaskManagerType::omniFocus);
    EXPECT_FALSE(help->isHidden());
    // Sets the state on the card itself, without another check, to show that being connected hides
    // the help even while OmniFocus is on.
    card->setConnected(true);
    EXPECT_TRUE(help->isHidden());
}

}  // namespace
