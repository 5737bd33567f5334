/*
 * Takes one sheet per palette through five states, empty, typed, form, open suggestion list and
 * failed creation, and writes a PNG for each, ten in all. Each state grows out of the one before,
 * so the steps cannot be reordered freely. The test checks that the windows open and the files are
 * written; the pictures themselves are compared with nothing.
 */
#include "ui_quickentry/QuickEntryUiTestSupport.h"
#include "support/ScreenshotFixture.h"

#include "core/quickentry/TaskConfirmationState.h"
#include "ui/quickentry/AutocompleteTextField.h"
#include "ui/quickentry/GrowingTextEdit.h"
#include "ui/quickentry/QuickTaskEntryView.h"
#include "ui/quickentry/TaskConfirmationView.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

// Pictures of the quick-add sheet and the confirmation form under the Fusion
// style with a light and a dark palette, for a person to look at. Runs only
// when BREVANT_SCREENSHOT_DIR names a folder to write them to.
namespace {

class QuickEntryScreenshots : public ScreenshotFixture<QuickEntryUiTest> {
protected:
    // The palette applies to the whole application, so it is set before the sheet is built.
    void usePalette(bool dark) { QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette()); }
    // The window, with an open suggestion list drawn where it stands.
    void save(QWidget* window, const QString& name, bool dark, QWidget* popup = nullptr) {
        settle();
        QPixmap shot = window->grab();
        // grab() renders the window and its child widgets, so a list standing in a window of its
        // own has to be painted on separately.
        if (popup && popup->isVisible()) {
            // Both corners are taken in screen coordinates and subtracted: a list at (150, 420)
            // over a window at (100, 200) lands at (50, 220) in the picture.
            const QPoint at = popup->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint());
            // The canvas grows to hold a list that hangs out below. A 400 by 300 window with a 200
            // by 160 list at (50, 220) needs 400 by 380, and the part neither covers stays
            // transparent.
            QRect canvas = QRect(QPoint(), shot.size()).united(QRect(at, popup->size()));
            QPixmap combined(canvas.size());
            combined.fill(Qt::transparent);
            QPainter painter(&combined);
            painter.drawPixmap(0, 0, shot);
            painter.drawPixmap(at, popup->grab());
            // Painting has to end before the pixmap is handed on.
            painter.end();
            shot = combined;
        }
        // The suffix keeps the dark pass from overwriting the light one, as in
        // "quick-add-empty-dark.png".
        const QString path = m_dir + "/" + name + (dark ? "-dark" : "-light") + ".png";
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
    }
};

}  // namespace

TEST_F(QuickEntryScreenshots, SheetAndFormInBothPalettes) {
    // Announced ahead of the creation that fails, which happens once in each palette.
    MessageCapture::expectInTest(QStringLiteral("Failed to create task: Status 1: execution error: The task could not be saved."));
    enable(true, true, true);
    // Two of these names contain "err", "Errands" and "Garden errands", so the second Down further
    // on has a second row to reach.
    omniFocus.projects = {{"p1", "Errands", true}, {"p2", "Home Renovation", true}, {"p3", "Health & Fitness", true},
                          {"p4", "Work", true}, {"p5", "Garden errands", true}};
    omniFocus.tags = {{"t1", "health", true}, {"t2", "phone", true}, {"t3", "errand", true}};
    for (bool dark : {false, true}) {
        usePalette(dark);
        {
            // Lives inside the block, so each palette gets a new sheet and the old one is gone
            // before the palette changes.
            QuickTaskEntryView sheet;
            ASSERT_TRUE(activate(&sheet));
            // Moves the test clock past the short delay after which the input field takes the
            // keyboard.
            m_clock->advance(100);
            save(&sheet, QStringLiteral("quick-add-empty"), dark);
            QTest::keyClicks(sheet.inputField(), QStringLiteral("Call the dentist tomorrow #health [Errands]"));
            save(&sheet, QStringLiteral("quick-add-typed"), dark);

            QTest::mouseClick(sheet.continueButton(), Qt::LeftButton);
            TaskConfirmationView* form = sheet.confirmationView();
            ASSERT_TRUE(form);
            ASSERT_TRUE(activate(form));
            settle();
            save(form, QStringLiteral("confirmation-form"), dark);

            // The project field with "err" typed and the second row taken by keyboard.
            AutocompleteTextField* project = form->projectField();
            project->lineEdit()->setFocus();
            // The typed line has already filled in "Errands"; selecting it lets "err" replace it.
            project->lineEdit()->selectAll();
            QTest::keyClicks(project->lineEdit(), QStringLiteral("err"));
            QTest::keyClick(project->lineEdit(), Qt::Key_Down);
            QTest::keyClick(project->lineEdit(), Qt::Key_Down);
            save(form, QStringLiteral("confirmation-autocomplete"), dark, project->suggestionPanel());
            // Closes the list so that it is not open when the next picture is taken.
            QTest::keyClick(project->lineEdit(), Qt::Key_Escape);

            // A failed creation, shown in the form.
            omniFocus.createError = AppError(QStringLiteral("AppleScriptError"), 4,
                                             QStringLiteral("Status 1: execution error: The task could not be saved. (-2700)"));
            QTest::mouseClick(form->createButton(), Qt::LeftButton);
            settle();
            save(form, QStringLiteral("confirmation-error"), dark);
            // The error is held by the fixture and not by the sheet, so it would otherwise carry
            // over into the next palette's pass.
            omniFocus.createError.reset();
            // A failed creation leaves the form open, so it is dismissed here before the sheet
            // goes out of scope.
            form->reject();
            settle();
        }
    }
}
