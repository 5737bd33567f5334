/*
 * Runs the export sheet over a real board, from the choice of scope and format to the text, its
 * preview, the clipboard and the closing of the sheet. Tests mostly fill the board with add(),
 * show a sheet with open(), then click segments or run their accessibility actions and compare the
 * results. The clipboard and the user defaults are shared state outside the sheet, so tests put
 * them into a known state before the step they check.
 */
#include "ui_importexport/ImportExportTestSupport.h"

#include "core/board/FilterManager.h"
#include "core/board/SelectionManager.h"
#include "core/plaintext/PlainTextTaskParser.h"
#include "core/services/NotificationNames.h"
#include "platform/Pasteboard.h"
#include "support/AccessibleActions.h"
#include "ui/app/TextInputShortcutGuard.h"
#include "ui/importexport/TaskExportView.h"

#include <QDeadlineTimer>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>

namespace {

class ExportSheet : public ImportExportTest {
protected:
    // The board has to exist before a test body runs, since add() and open() both dereference it.
    void SetUp() override {
        ImportExportTest::SetUp();
        makeBoard();
    }
    // Saves the task first, then places it in the named column. Only the first task parsed from
    // the line is used, and the line must yield one, because first() may not be called on an empty
    // list. The returned task gives the caller its id, for example to select it.
    std::shared_ptr<PlainTextWorkItem> add(const QString& line, const QString& column) {
        auto parsed = PlainTextTaskParser().parseTaskList(line);
        auto task = PlainTextTaskParser().createWorkItem(parsed.first());
        EXPECT_TRUE(PersistenceManager::shared().taskService().saveTask(*task));
        board->importPlainTextTasks({task}, columnId(column));
        return task;
    }
    // Waits until the sheet is the active window, as the tests send it keys and check the focus.
    // The caller owns the sheet. In "sheet = open()" the new sheet is built and shown before the
    // assignment destroys the old one.
    std::unique_ptr<TaskExportView> open() {
        auto sheet = std::make_unique<TaskExportView>(*board);
        sheet->show();
        sheet->activateWindow();
        QApplication::setActiveWindow(sheet.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet;
    }
};

// A preview too long for one turn fills in over several; a format chosen
// meanwhile leaves only its own text in the preview.
TEST_F(ExportSheet, ALongPreviewFillsInWithTheLastChosenText) {
    // 120 lines of a little over 300 characters each give a text of more than 36,000 characters.
    const QString filler(300, QLatin1Char('w'));
    QList<std::shared_ptr<PlainTextWorkItem>> tasks;
    for (int i = 0; i < 120; ++i) {
        auto parsed =
            PlainTextTaskParser().parseTaskList(QStringLiteral("- [ ] Task %1 %2").arg(QString::number(i), filler));
        tasks.append(PlainTextTaskParser().createWorkItem(parsed.first()));
        ASSERT_TRUE(PersistenceManager::shared().taskService().saveTask(*tasks.last()));
    }
    board->importPlainTextTasks(tasks, columnId(QStringLiteral("To Do")));
    auto sheet = open();
    QTest::mouseClick(sheet->formatButton(ExportFormat::columnOrganized), Qt::LeftButton);
    const QString grouped = sheet->exportText();
    EXPECT_TRUE(grouped.startsWith(QStringLiteral("# To Do\n\n- [ ] Task 0 ")));
    QDeadlineTimer deadline(10000);
    // characterCount() includes the document's closing paragraph separator, so a text of n
    // characters counts n + 1: "abc" gives 4. The loop therefore goes on while the count is at
    // most the length of the text, and the deadline ends it if the preview never fills.
    while (sheet->preview()->document()->characterCount() <= grouped.size() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Gives pieces still waiting from the earlier format time to arrive; if they were added, the
    // comparison below would find them.
    QTest::qWait(100);
    EXPECT_EQ(sheet->preview()->toPlainText(), grouped);
    // Filling in piece by piece must leave the view at the top of the text.
    EXPECT_EQ(sheet->preview()->verticalScrollBar()->value(), 0);
}

// Return on the focused "Cancel" cancels, as Space does: nothing is copied.
TEST_F(ExportSheet, ReturnOnTheFocusedCancelClosesTheSheetWithoutCopying) {
    add(QStringLiteral("- [ ] Alpha #work"), QStringLiteral("To Do"));
    // Declared before the sheet, so it outlives it; its destruction at the end of the test also
    // takes the filter off the application.
    TextInputShortcutGuard keys;  // as the application installs it
    qApp->installEventFilter(&keys);
    // A marker: had Return copied, the clipboard would hold the Alpha line instead.
    ASSERT_TRUE(Pasteboard::shared().setText(QStringLiteral("before")));
    auto sheet = open();
    sheet->cancelButton()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), sheet->cancelButton());
    QTest::keyClick(sheet->cancelButton(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_EQ(Pasteboard::shared().text(), QStringLiteral("before"));
}

TEST_F(ExportSheet, GroupedByColumnSkipsEmptyColumnsAndEndsWithoutABreak) {
    add(QStringLiteral("- [ ] Alpha #work"), QStringLiteral("To Do"));
    add(QStringLiteral("- [x] Beta"), QStringLiteral("Done"));
    auto sheet = open();
    EXPECT_EQ(sheet->exportScope(), ExportScope::plainTextTasks);
    EXPECT_TRUE(sheet->scopeButton(ExportScope::plainTextTasks)->isChecked());
    EXPECT_FALSE(sheet->scopeButton(ExportScope::selectedTasks)->isVisible());
    QTest::mouseClick(sheet->formatButton(ExportFormat::columnOrganized), Qt::LeftButton);
    // "Doing" holds no task and gets no heading. A blank line follows each heading and separates
    // the groups, but nothing follows the last task.
    EXPECT_EQ(sheet->preview()->toPlainText(), "# To Do\n\n- [ ] Alpha #work\n\n# Done\n\n- [x] Beta");
    EXPECT_TRUE(sheet->preview()->isReadOnly());
    // QFontInfo describes the font actually in use, which may differ from the one requested.
    EXPECT_TRUE(QFontInfo(sheet->preview()->font()).fixedPitch());
}

TEST_F(ExportSheet, SelectedColumnPicksTheFirstColumnAndKeepsTheChoice) {
    add(QStringLiteral("- [ ] Alpha"), QStringLiteral("To Do"));
    add(QStringLiteral("- [ ] Gamma"), QStringLiteral("Doing"));
    auto sheet = open();
    QTest::mouseClick(sheet->scopeButton(ExportScope::selectedColumn), Qt::LeftButton);
    EXPECT_TRUE(sheet->columnPicker()->isVisible());
    EXPECT_EQ(sheet->columnPicker()->currentText(), "To Do");
    EXPECT_EQ(sheet->exportText(), "- [ ] Alpha");
    ASSERT_TRUE(choose(sheet->columnPicker(), QStringLiteral("Doing")));
    EXPECT_EQ(sheet->exportText(), "- [ ] Gamma");
    // Leaving the scope hides the picker, and coming back must find "Doing" still chosen, not the
    // first column again.
    QTest::mouseClick(sheet->scopeButton(ExportScope::allTasks), Qt::LeftButton);
    EXPECT_FALSE(sheet->columnPicker()->isVisible());
    QTest::mouseClick(sheet->scopeButton(ExportScope::selectedColumn), Qt::LeftButton);
    EXPECT_EQ(sheet->columnPicker()->currentText(), "Doing");
    EXPECT_EQ(sheet->exportText(), "- [ ] Gamma");
}

TEST_F(ExportSheet, FallsBackToAllTasksWhenPlainTextGoesOffAndShowsSelectedOnlyWithASelection) {
    auto task = add(QStringLiteral("- [ ] Alpha"), QStringLiteral("To Do"));
    // Selected before the sheet opens, so the segment for selected tasks is there from the start.
    board->selectionManager().selectTask(task->id(), false);
    auto sheet = open();
    EXPECT_TRUE(sheet->scopeButton(ExportScope::selectedTasks)->isVisible());
    QTest::mouseClick(sheet->scopeButton(ExportScope::visibleTasks), Qt::LeftButton);
    // The notification on another scope changes nothing.
    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), false);
    NotificationCenter::defaultCenter().post(NotificationNames::taskSourceAvailabilityChanged);
    EXPECT_EQ(sheet->exportScope(), ExportScope::visibleTasks);
    // The first sheet goes before the setting is turned back on, so the rest concerns only a sheet
    // opened with plain text available.
    sheet.reset();

    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), true);
    sheet = open();
    EXPECT_EQ(sheet->exportScope(), ExportScope::plainTextTasks);
    // The notification is posted with nothing but its name, so the setting has to be changed
    // before it.
    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), false);
    NotificationCenter::defaultCenter().post(NotificationNames::taskSourceAvailabilityChanged);
    EXPECT_EQ(sheet->exportScope(), ExportScope::allTasks);
    EXPECT_TRUE(sheet->scopeButton(ExportScope::allTasks)->isChecked());
    EXPECT_FALSE(sheet->scopeButton(ExportScope::plainTextTasks)->isVisible());
    // Turning the source off removes its scope, not its tasks: Alpha is still on the board and in
    // the text.
    EXPECT_EQ(sheet->exportText(), "- [ ] Alpha");
}

// A refused copy says so and keeps the sheet; a taken one shows the alert,
// whose OK closes the sheet. An empty scope copies its placeholder text.
TEST_F(ExportSheet, CopyReportsARefusalAndConfirmsSuccess) {
    auto sheet = open();
    EXPECT_EQ(sheet->exportText(), "No tasks to export");
    EXPECT_TRUE(sheet->copyButton()->isEnabled());
    Pasteboard::shared().setTestStoreRefusesWrites(true);
    QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
    // No alert may appear for a refused copy; the error shows in the sheet itself.
    EXPECT_FALSE(sheet->confirmation());
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_EQ(sheet->errorLabel()->text(), "The text could not be copied to the clipboard. Please try again.");
    EXPECT_TRUE(sheet->isVisible());

    Pasteboard::shared().setTestStoreRefusesWrites(false);
    // Ctrl+Return copies as the button does, and the success also takes away the error left by the
    // refusal.
    QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_FALSE(sheet->errorLabel()->isVisible());
    EXPECT_EQ(Pasteboard::shared().text(), "No tasks to export");
    EXPECT_EQ(sheet->confirmation()->windowTitle(), "Copied to Clipboard");
    // The sheet stays behind the alert until OK is pressed.
    EXPECT_TRUE(sheet->isVisible());
    pressOk(sheet->confirmation());
    EXPECT_FALSE(sheet->isVisible());

    // Escape alone leaves it open; Ctrl+Esc closes without copying.
    Pasteboard::shared().clear();
    sheet = open();
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet.get(), Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(sheet->isVisible());
    // The clipboard was emptied before this sheet opened, so a copy made on closing would show
    // here.
    EXPECT_FALSE(Pasteboard::shared().text());
}

// The lane scope lists the lanes of the board as they are when it is chosen.
TEST_F(ExportSheet, SwimlaneScopeAndGroupingFollowTheBoardsLanes) {
    auto sheet = open();
    // The lane is added after the sheet has opened, so a list read only at opening would lack
    // "Errands".
    board->swimLaneManager().addSwimLane(lane(QStringLiteral("Errands")));
    add(QStringLiteral("- [ ] Alpha"), QStringLiteral("To Do"));
    QTest::mouseClick(sheet->scopeButton(ExportScope::selectedSwimLane), Qt::LeftButton);
    EXPECT_EQ(sheet->swimLanePicker()->currentText(), board->swimLanes().first().name);
    ASSERT_TRUE(choose(sheet->swimLanePicker(), QStringLiteral("Errands")));
    // Alpha went to the first lane, so "Errands" exports the placeholder.
    EXPECT_EQ(sheet->exportText(), "No tasks to export");
    QTest::mouseClick(sheet->scopeButton(ExportScope::allTasks), Qt::LeftButton);
    QTest::mouseClick(sheet->formatButton(ExportFormat::swimLaneOrganized), Qt::LeftButton);
    // The empty "Errands" lane gets no heading, just as empty columns get none.
    EXPECT_EQ(sheet->exportText(), QStringLiteral("# %1\n\n- [ ] Alpha").arg(board->swimLanes().first().name));
    EXPECT_TRUE(sheet->copyButton()->isEnabled());
}

// A choice made through a segment's accessibility action is the one used:
// the preview and the copied text follow it, as after a click.
TEST_F(ExportSheet, TheScreenReadersToggleChoosesTheFormatAndTheScope) {
    add(QStringLiteral("- [ ] Alpha"), QStringLiteral("To Do"));
    add(QStringLiteral("- [ ] Gamma"), QStringLiteral("Doing"));
    auto sheet = open();
    const QString lane = board->swimLanes().first().name;
    struct Case {
        ExportFormat format;
        QString text;
    };
    // Neighbouring cases differ in format, so each step has to change the text. The last one is
    // the format that the copy after the loop must use.
    const QList<Case> cases{
        {ExportFormat::columnOrganized, QStringLiteral("# To Do\n\n- [ ] Alpha\n\n# Doing\n\n- [ ] Gamma")},
        {ExportFormat::plainCheckbox, QStringLiteral("- [ ] Alpha\n- [ ] Gamma")},
        {ExportFormat::swimLaneOrganized, QStringLiteral("# %1\n\n- [ ] Alpha\n- [ ] Gamma").arg(lane)},
        {ExportFormat::plainCheckbox, QStringLiteral("- [ ] Alpha\n- [ ] Gamma")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.format).toStdString());
        QToolButton* segment = sheet->formatButton(c.format);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(segment)->text(QAccessible::Name), rawValue(c.format));
        // Runs the action the segment offers to assistive technology, without a mouse click, so
        // the checks below fail if only clicks update the sheet.
        ASSERT_TRUE(runOfferedAction(segment, QAccessibleActionInterface::toggleAction()));
        EXPECT_TRUE(segment->isChecked());
        EXPECT_EQ(sheet->exportFormat(), c.format);
        EXPECT_EQ(sheet->preview()->toPlainText(), c.text);
    }
    QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_EQ(Pasteboard::shared().text(), QStringLiteral("- [ ] Alpha\n- [ ] Gamma"));
    pressOk(sheet->confirmation());

    sheet = open();
    ASSERT_TRUE(runOfferedAction(sheet->scopeButton(ExportScope::selectedColumn), QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(sheet->exportScope(), ExportScope::selectedColumn);
    EXPECT_TRUE(sheet->columnPicker()->isVisible());
    // The first column is preselected here too, so of the two tasks only the one in "To Do" is
    // exported.
    EXPECT_EQ(sheet->exportText(), "- [ ] Alpha");
}

}  // namespace
