#include "ui_importexport/ImportExportTestSupport.h"

#include "ui/importexport/TaskImportView.h"
#include "support/MessageCapture.h"

#include <QLabel>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

class ImportSheet : public ImportExportTest {
protected:
    void SetUp() override {
        ImportExportTest::SetUp();
        makeBoard();
    }
    static QString lines(int n, const QString& separator = QStringLiteral("\n")) {
        QStringList list;
        for (int i = 1; i <= n; ++i) list.append(QStringLiteral("- [ ] Task %1").arg(i));
        return list.join(separator);
    }
};

TEST_F(ImportSheet, OpensOnThePreviewWithTheClipboardListAndOnTheInputWithout) {
    auto empty = openImportSheet();
    EXPECT_FALSE(empty->isPreviewMode());
    EXPECT_FALSE(empty->pasteButton()->isEnabled());
    EXPECT_FALSE(empty->previewButton()->isEnabled());
    empty->inputEditor()->setPlainText(QStringLiteral("  \n \t"));
    EXPECT_FALSE(empty->previewButton()->isEnabled());
    QTest::keyClicks(empty->inputEditor(), QStringLiteral("x"));
    EXPECT_TRUE(empty->previewButton()->isEnabled());
    empty.reset();

    Pasteboard::shared().setText(QStringLiteral("- [ ] <b>Review</b> reports #urgent #work\n- [x] Call dentist #health"));
    auto sheet = openImportSheet();
    ASSERT_TRUE(sheet->isPreviewMode());
    EXPECT_EQ(sheet->inputEditor()->toPlainText(), Pasteboard::shared().text());
    EXPECT_EQ(sheet->summaryLabel()->text(), "2 tasks found");
    EXPECT_EQ(sheet->figuresLabel()->text(), "1 completed   3 tags");
    EXPECT_FALSE(sheet->limitNote()->isVisible());
    EXPECT_EQ(sheet->importButton()->text(), "Import 2 Tasks");
    // Task text is shown as written, markup and all.
    auto* name = sheet->taskList()->itemWidget(sheet->taskList()->item(0))->findChildren<QLabel*>().at(1);
    EXPECT_EQ(name->text(), "<b>Review</b> reports");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    // The no-choice rows read apart from the board's own lane named "Default".
    EXPECT_EQ(sheet->columnPicker()->currentText(), "Default");
    EXPECT_EQ(sheet->swimLanePicker()->currentText(), "Default (automatic)");
    EXPECT_FALSE(sheet->swimLanePicker()->currentData().isValid());
    EXPECT_EQ(sheet->swimLanePicker()->itemText(1), "Default");
    EXPECT_TRUE(sheet->swimLanePicker()->itemData(1).isValid());
}

// The note appears exactly when tasks were dropped, with how many.
TEST_F(ImportSheet, TheLimitNoteCountsTheTasksLeftOut) {
    MessageCapture::expectInTest(QStringLiteral("Task import limited: Processing"));
    struct Case {
        QString text;
        int tasks;
        QString button;
        QString note;  // empty: no note
    };
    const QString blankAfterEach = lines(20).replace(QStringLiteral("\n"), QStringLiteral("\n\n"));
    const QList<Case> cases{
        {lines(1), 1, "Import 1 Task", {}},
        {lines(25), 25, "Import 25 Tasks", {}},
        {lines(30), 25, "Import 25 Tasks (Limited)", "Note: Import limited to 25 tasks (5 additional tasks ignored)"},
        {blankAfterEach, 20, "Import 20 Tasks", {}},
        {lines(30, QStringLiteral("\r\n")), 25, "Import 25 Tasks (Limited)",
         "Note: Import limited to 25 tasks (5 additional tasks ignored)"},
    };
    auto sheet = openImportSheet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        sheet->inputEditor()->setPlainText(c.text);
        QTest::mouseClick(sheet->previewButton(), Qt::LeftButton);
        ASSERT_TRUE(sheet->isPreviewMode());
        EXPECT_EQ(sheet->parsedTasks().size(), c.tasks);
        EXPECT_EQ(sheet->taskList()->count(), c.tasks);
        EXPECT_EQ(sheet->importButton()->text(), c.button);
        EXPECT_EQ(sheet->limitNote()->isVisible(), !c.note.isEmpty());
        if (!c.note.isEmpty()) { EXPECT_EQ(sheet->limitNote()->text(), c.note); }
        QTest::mouseClick(sheet->backButton(), Qt::LeftButton);
        ASSERT_FALSE(sheet->isPreviewMode());
    }
}

// Input that is no task list is refused with a message; nothing reaches the board.
TEST_F(ImportSheet, BadInputGivesAClearMessageAndImportsNothing) {
    const int before = int(plainTextTasks().size());

    // No checkbox line: explained, and the preview agrees with the greyed
    // button that there is nothing to import.
    std::unique_ptr<TaskImportView> sheet;
    for (const QString& text : {QStringLiteral("Dear Anna,\nthe meeting moved to Friday.\nBest, Tom"),
                                QStringLiteral("* Milk\n* Bread\n* Eggs\n* Call the bank")}) {
        SCOPED_TRACE(text.toStdString());
        Pasteboard::shared().setText(text);
        sheet = openImportSheet();
        ASSERT_TRUE(sheet->isPreviewMode());
        EXPECT_TRUE(sheet->previewMessage()->isVisible());
        EXPECT_TRUE(sheet->previewMessage()->text().startsWith("No checkbox lines found."));
        EXPECT_EQ(sheet->summaryLabel()->text(), "0 tasks found");
        EXPECT_EQ(sheet->figuresLabel()->text(), "0 completed   0 tags");
        EXPECT_EQ(sheet->taskList()->count(), 0);
        EXPECT_EQ(sheet->importButton()->text(), "Import 0 Tasks");
        EXPECT_FALSE(sheet->importButton()->isEnabled());
        QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(sheet->importedCount(), 0);
        EXPECT_FALSE(sheet->confirmation());
        sheet.reset();
    }

    // 10 MB and text that was not UTF-8: refused before the editor, on the input page.
    const QByteArray notUtf8("- [ ] Caf\xc3\x28 menu\n- [ ] \xff\xfe Pay rent\n");
    const QList<std::pair<QString, QString>> refused{
        {QString(10 * 1024 * 1024, QLatin1Char('a')).prepend(QStringLiteral("- [ ] ")), "This text is too long to import"},
        {QString::fromUtf8(notUtf8), "This text contains characters that could not be read"},
    };
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(message.toStdString());
        Pasteboard::shared().setText(text);
        const int readsBefore = Pasteboard::shared().testStoreReads();
        sheet = openImportSheet();
        // Opening reads the clipboard once: each read of a large text costs.
        EXPECT_EQ(Pasteboard::shared().testStoreReads() - readsBefore, 1);
        EXPECT_FALSE(sheet->isPreviewMode());
        EXPECT_TRUE(sheet->inputMessage()->isVisible());
        EXPECT_TRUE(sheet->inputMessage()->text().startsWith(message)) << sheet->inputMessage()->text().toStdString();
        EXPECT_TRUE(sheet->inputEditor()->toPlainText().isEmpty());
        // Text typed (or dropped) into the editor is refused by Preview too;
        // a long list stands in for the 10 MB line, which would only slow
        // the editor down.
        sheet->inputEditor()->setPlainText(text.size() > TaskImportView::maxInputLength
                                               ? QStringLiteral("- [ ] Short task\n").repeated(7000)
                                               : text);
        QTest::mouseClick(sheet->previewButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet->isPreviewMode());
        EXPECT_TRUE(sheet->inputMessage()->isVisible());
        // Under the message there is nothing to preview until the text changes.
        EXPECT_FALSE(sheet->previewButton()->isEnabled());
        sheet->inputEditor()->setPlainText(QStringLiteral("- [ ] Short task"));
        EXPECT_FALSE(sheet->inputMessage()->isVisible());
        EXPECT_TRUE(sheet->previewButton()->isEnabled());
        sheet.reset();
    }
    EXPECT_EQ(int(plainTextTasks().size()), before);
}

// One import per sheet however often Import is pressed; the chosen column
// and lane reach the board; the alert's OK closes the sheet.
TEST_F(ImportSheet, ImportRunsOnceIntoTheChosenColumnAndLane) {
    board->swimLaneManager().addSwimLane(lane(QStringLiteral("Errands")));
    settle();
    Pasteboard::shared().setText(QStringLiteral("- [ ] Buy milk #home\n- [ ] Buy milk #home"));
    auto sheet = openImportSheet();
    ASSERT_TRUE(sheet->isPreviewMode());
    ASSERT_TRUE(choose(sheet->columnPicker(), QStringLiteral("Doing")));
    ASSERT_TRUE(choose(sheet->swimLanePicker(), QStringLiteral("Errands")));
    // Back to Edit and Preview again keep the choice.
    QTest::mouseClick(sheet->backButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->previewButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->columnPicker()->currentText(), "Doing");

    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    sheet->importTasks();
    settle();
    EXPECT_EQ(sheet->importedCount(), 2);
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_EQ(sheet->confirmation()->windowTitle(), "Tasks Imported");
    EXPECT_EQ(sheet->confirmation()->text(), "2 tasks have been imported successfully.");
    const QList<WorkItemPtr> tasks = plainTextTasks();
    ASSERT_EQ(tasks.size(), 2);  // two identical lines, two tasks, each once
    for (const WorkItemPtr& task : tasks) {
        EXPECT_EQ(task->name(), "Buy milk");
        EXPECT_EQ(board->findTaskLocation(task->id()),
                  std::make_optional(std::make_pair(columnId(QStringLiteral("Doing")), laneId(QStringLiteral("Errands")))));
    }
    pressOk(sheet->confirmation());
    EXPECT_FALSE(sheet->isVisible());
}

// A task whose row is not written is not placed, and the alert says so.
TEST_F(ImportSheet, AFailedSaveIsReportedAndThatTaskIsNotPlaced) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Could not store imported task"));
    PersistenceManager& store = PersistenceManager::shared();
    store.dbQueue().sync([&] {
        ASSERT_TRUE(store.executeSQL(QStringLiteral(
            "CREATE TEMP TRIGGER refuseBroken BEFORE INSERT ON plainTextTasks WHEN NEW.name = 'Broken' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    });
    Pasteboard::shared().setText(QStringLiteral("- [ ] Fine one\n- [ ] Broken\n- [ ] Fine two"));
    auto sheet = openImportSheet();
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(sheet->importedCount(), 2);
    EXPECT_EQ(sheet->failedCount(), 1);
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_EQ(sheet->confirmation()->text(),
              "2 tasks have been imported successfully.\n\n1 task could not be saved and was not imported. "
              "Check the log for details.");
    QStringList names;
    for (const WorkItemPtr& task : plainTextTasks()) names.append(task->name());
    names.sort();
    EXPECT_EQ(names, (QStringList{"Fine one", "Fine two"}));
}

TEST_F(ImportSheet, CancelAndCtrlEscCloseWithoutImportingAndEscapeAloneDoesNot) {
    Pasteboard::shared().setText(QStringLiteral("- [ ] One"));
    auto sheet = openImportSheet();
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet.get(), Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(sheet->isVisible());
    sheet = openImportSheet();
    QTest::mouseClick(sheet->previewCancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(plainTextTasks().isEmpty());
}

// Ctrl+Return from the editor previews, and from the preview imports.
TEST_F(ImportSheet, CtrlReturnPreviewsFromTheEditorThenImports) {
    auto sheet = openImportSheet();
    sheet->inputEditor()->setFocus();
    QTest::keyClicks(sheet->inputEditor(), QStringLiteral("- [ ] Typed task #home"));
    QTest::keyClick(sheet->inputEditor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(sheet->isPreviewMode());
    EXPECT_EQ(sheet->inputEditor()->toPlainText(), "- [ ] Typed task #home");
    QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_EQ(sheet->importedCount(), 1);
    ASSERT_EQ(plainTextTasks().size(), 1);
    EXPECT_EQ(plainTextTasks().first()->name(), "Typed task");

    // The alert stays for its own key: neither Ctrl+Return pressed again nor
    // a held key's repeat closes it (or the sheet) before it is read.
    ASSERT_TRUE(sheet->confirmation());
    QAbstractButton* ok = sheet->confirmation()->button(QMessageBox::Ok);
    ASSERT_TRUE(ok);
    QTest::keyClick(ok, Qt::Key_Return, Qt::ControlModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(ok, &repeat);
    settle();
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_TRUE(sheet->confirmation()->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(ok, Qt::Key_Return);
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(plainTextTasks().size(), 1);
}


// A line without a name makes no task, whatever marks it carries.
TEST_F(ImportSheet, LinesWithoutANameAreSkipped) {
    struct Case {
        const char* text;
        int tasks;
    };
    const Case cases[] = {{"- [ ]", 0}, {"- [x]   ", 0}, {"- [ ] #only", 0}, {"- [ ]\n- [ ] Real one\n-", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Pasteboard::shared().setText(QString::fromUtf8(c.text));
        auto sheet = openImportSheet();
        ASSERT_TRUE(sheet->isPreviewMode());
        EXPECT_EQ(sheet->summaryLabel()->text(), QStringLiteral("%1 tasks found").arg(c.tasks));
        EXPECT_EQ(sheet->importButton()->isEnabled(), c.tasks > 0);
        if (c.tasks == 0) continue;
        QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(sheet->importedCount(), c.tasks);
        const QList<WorkItemPtr> tasks = plainTextTasks();
        ASSERT_EQ(tasks.size(), c.tasks);
        EXPECT_EQ(tasks.first()->name(), "Real one");
        pressOk(sheet->confirmation());
    }
}

// Ctrl+V in the text area reads the clipboard bounded, off the editor: a
// text past the limit is refused with the sheet's message, the editor keeps
// what it had, and the clipboard's text is never inserted in part.
TEST_F(ImportSheet, CtrlVOfAnOverLongTextIsRefusedBeforeTheEditor) {
    auto sheet = openImportSheet();
    ASSERT_FALSE(sheet->isPreviewMode());
    sheet->inputEditor()->setFocus();
    sheet->inputEditor()->setPlainText(QStringLiteral("- [ ] Kept\n"));
    sheet->inputEditor()->moveCursor(QTextCursor::End);
    Pasteboard::shared().setText(QString(TaskImportView::maxInputLength + 1, QLatin1Char('a')));
    QTest::keyClick(sheet->inputEditor(), Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(sheet->inputEditor()->toPlainText(), "- [ ] Kept\n");
    EXPECT_TRUE(sheet->inputMessage()->isVisible());
    EXPECT_TRUE(sheet->inputMessage()->text().startsWith("This text is too long to import"))
        << sheet->inputMessage()->text().toStdString();

    Pasteboard::shared().setText(QStringLiteral("- [ ] Pasted"));
    QTest::keyClick(sheet->inputEditor(), Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(sheet->inputEditor()->toPlainText(), "- [ ] Kept\n- [ ] Pasted");
}

}  // namespace
