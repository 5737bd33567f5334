/*
 * Drives the import and export sheets through their states by setting text and clicking buttons,
 * and saves a picture at each one. A single test runs the whole sequence twice, once per palette,
 * and each sheet is built after the palette is set and destroyed at the end of its own block. The
 * board is shared by both runs, so tasks imported in the light run are still there in the dark
 * one. The clipboard stays on the test store except in one block, which points it at a private X
 * display and then puts it back.
 */
#include "ui_importexport/ImportExportTestSupport.h"
#include "support/ScreenshotFixture.h"
#include "support/X11Clipboard.h"

#include "core/board/SelectionManager.h"
#include "core/plaintext/PlainTextTaskParser.h"
#include "ui/importexport/TaskExportView.h"
#include "ui/importexport/TaskImportView.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

// Pictures of the import sheet (input and preview) and the export sheet under
// the Fusion style with a light and a dark palette, for a person to look at.
// Runs only when BREVANT_SCREENSHOT_DIR names a folder to write them to.
namespace {

class ImportExportScreenshots : public ScreenshotFixture<ImportExportTest> {
protected:
    void SetUp() override {
        ScreenshotFixture::SetUp();
        // A skip raised in the base SetUp() only returns from that function, so this override has
        // to leave by itself before it builds a board.
        if (IsSkipped()) return;
        makeBoard();
        const QStringList lines{QStringLiteral("- [ ] Draft the budget #work"), QStringLiteral("- [x] Book flights #travel"),
                                QStringLiteral("- [ ] Water the plants")};
        const QStringList columns{QStringLiteral("To Do"), QStringLiteral("Done"), QStringLiteral("Doing")};
        for (int i = 0; i < lines.size(); ++i) {
            // first() needs a non-empty list, so each sample line must carry both a checkbox and a
            // name.
            auto task = PlainTextTaskParser().createWorkItem(PlainTextTaskParser().parseTaskList(lines[i]).first());
            PersistenceManager::shared().taskService().saveTask(*task);
            board->importPlainTextTasks({task}, columnId(columns[i]));
        }
    }
    // settle() waits for the thread pool; a read still on its way is drawn
    // without it.
    void save(QWidget* sheet, const QString& name, bool dark, bool settleFirst = true) {
        if (settleFirst) settle();
        // The qualification matters: this overload hides the base one, and its default argument
        // would make a plain three-argument call recurse without end.
        ScreenshotFixture::save(sheet, name, dark);
    }
};

TEST_F(ImportExportScreenshots, BothSheetsInLightAndDark) {
    // The list of 27 tasks below passes the import limit of 25, which logs this message; it is
    // announced before the loop, for both palettes.
    MessageCapture::expectInTest(QStringLiteral("Task import limited: Processing "));
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
        // With nothing on the clipboard the sheet opens on its input page; a copied list would
        // open it on the preview.
        Pasteboard::shared().clear();
        {
            TaskImportView sheet(*board);
            sheet.show();
            sheet.inputEditor()->setPlainText(QStringLiteral("- [ ] Review quarterly reports #urgent #work\n"));
            save(&sheet, QStringLiteral("import-input"), dark);
            QStringList many;
            for (int i = 1; i <= 27; ++i) many.append(QStringLiteral("- [ ] Task %1 #batch").arg(i));
            // Replacing entries keeps the total at 27, so the preview lists 25 tasks and notes 2
            // ignored.
            many[1] = QStringLiteral("- [x] Call dentist #health");
            many[2] = QStringLiteral("- [ ] <b>Not bold</b> stays as written");
            sheet.inputEditor()->setPlainText(many.join(QLatin1Char('\n')));
            QTest::mouseClick(sheet.previewButton(), Qt::LeftButton);
            save(&sheet, QStringLiteral("import-preview"), dark);
            sheet.inputEditor()->setPlainText(QStringLiteral("Dear Anna,\nthe meeting moved to Friday."));
            QTest::mouseClick(sheet.backButton(), Qt::LeftButton);
            QTest::mouseClick(sheet.previewButton(), Qt::LeftButton);
            save(&sheet, QStringLiteral("import-no-checkbox"), dark);
            QTest::mouseClick(sheet.backButton(), Qt::LeftButton);
            // 17 characters times 7000 make 119,000, past the sheet's input limit, so Preview is
            // refused and the picture shows the input page with its message.
            sheet.inputEditor()->setPlainText(QStringLiteral("- [ ] Short task\n").repeated(7000));
            QTest::mouseClick(sheet.previewButton(), Qt::LeftButton);
            save(&sheet, QStringLiteral("import-too-long"), dark);
        }
        {
            // Opening over another program's clipboard that has not answered yet.
            XvfbDisplay display;
            ASSERT_FALSE(display.name().isEmpty()) << "could not start Xvfb: " << display.problem().constData();
            X11ClipboardOwner owner(display.name(), "- [ ] Water the plants\n", {.holdAnswers = true});
            ASSERT_TRUE(owner.owns());
            Pasteboard::shared().useTestStore(false);
            Pasteboard::shared().useX11Display(QString::fromLatin1(display.name()));
            // A failed ASSERT returns early, so the clipboard is put back by a guard. It is
            // declared after the display and the owner but before the sheet, so the sheet goes
            // first and the display last.
            const auto restore = qScopeGuard([] {
                Pasteboard::shared().useX11Display(QString());
                Pasteboard::shared().useTestStore(true);
            });
            TaskImportView sheet(*board);
            sheet.show();
            ASSERT_TRUE(sheet.isReadingClipboard());
            // Settling here would wait for a read that cannot end before release() is called
            // below.
            save(&sheet, QStringLiteral("import-reading"), dark, false);
            owner.release();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isReadingClipboard(); }, 10000));
        }
        {
            TaskImportView sheet(*board);
            sheet.show();
            sheet.inputEditor()->setPlainText(QStringLiteral("- [ ] Draft the budget #work\n- [ ] Call the bank"));
            QTest::mouseClick(sheet.previewButton(), Qt::LeftButton);
            // This is a real import: with the three tasks from SetUp() the board now holds five,
            // and the export pictures include the new ones.
            QTest::mouseClick(sheet.importButton(), Qt::LeftButton);
            ASSERT_TRUE(sheet.confirmation());
            settle();
            save(sheet.confirmation(), QStringLiteral("import-done"), dark);
            sheet.confirmation()->close();
        }
        // The selected-column scope used below depends on the board having a selection.
        board->selectionManager().selectTask(board->getAllPlainTextTasks().first()->id(), false);
        {
            TaskExportView sheet(*board);
            sheet.show();
            QTest::mouseClick(sheet.formatButton(ExportFormat::columnOrganized), Qt::LeftButton);
            save(&sheet, QStringLiteral("export-grouped"), dark);
            QTest::mouseClick(sheet.scopeButton(ExportScope::selectedColumn), Qt::LeftButton);
            QTest::mouseClick(sheet.formatButton(ExportFormat::plainCheckbox), Qt::LeftButton);
            save(&sheet, QStringLiteral("export-column"), dark);
        }
    }
}

}  // namespace
