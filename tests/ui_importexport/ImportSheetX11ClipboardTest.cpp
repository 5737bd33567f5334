#include "ui_importexport/ImportExportTestSupport.h"

#include "support/X11Clipboard.h"
#include "platform/X11SelectionReader.h"
#include "ui/importexport/TaskImportView.h"
#include "ui/quickentry/GrowingTextEdit.h"
#include "ui/quickentry/QuickTaskEntryView.h"
#include "support/MessageCapture.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// The sheet reading another program's clipboard over a real X server: the
// sheet runs on the test's platform while its clipboard reads go to an Xvfb
// of the test's own, where an owner on a second connection serves the text.
class ImportSheetX11Clipboard : public ImportExportTest {
protected:
    static void SetUpTestSuite() { display = std::make_unique<XvfbDisplay>(); }
    static void TearDownTestSuite() { display.reset(); }
    void SetUp() override {
        ImportExportTest::SetUp();
        // CI has Xvfb: a display that cannot be started is a failure, not a skip.
        ASSERT_FALSE(display->name().isEmpty()) << "could not start Xvfb: " << display->problem().constData();
        makeBoard();
        Pasteboard::shared().useTestStore(false);
        Pasteboard::shared().useX11Display(QString::fromLatin1(display->name()), 400);
    }
    void TearDown() override {
        Pasteboard::shared().useX11Display(QString());
        ImportExportTest::TearDown();
    }
    static bool waitForRead(TaskImportView& sheet) {
        return QTest::qWaitFor([&] { return !sheet.isReadingClipboard(); }, 10000);
    }
    static void expectReading(TaskImportView& sheet) {
        EXPECT_TRUE(sheet.isReadingClipboard());
        EXPECT_FALSE(sheet.pasteButton()->isEnabled());
        EXPECT_TRUE(sheet.readingStatus()->isVisible());
        EXPECT_EQ(sheet.readingStatus()->accessibleName(), "Reading the clipboard…");
        EXPECT_EQ(sheet.pasteButton()->accessibleDescription(), "Reading the clipboard…");
    }
    static std::unique_ptr<XvfbDisplay> display;
};
std::unique_ptr<XvfbDisplay> ImportSheetX11Clipboard::display;

QByteArray list(int lines) {
    QString text;
    for (int i = 1; i <= lines; ++i) text += QStringLiteral("- [ ] Café 日本 task %1 #home\n").arg(i);
    return text.toUtf8();
}

// The sheet opens at once and says it is reading; the list read in parts
// reaches the preview as a paste would.
TEST_F(ImportSheetX11Clipboard, OpensWhileTheTextIsOnItsWayThenPreviewsIt) {
    X11ClipboardOwner owner(display->name(), list(20), {.partSize = 37, .holdAnswers = true});
    ASSERT_TRUE(owner.owns());
    auto sheet = openImportSheet();
    expectReading(*sheet);
    EXPECT_FALSE(sheet->isPreviewMode());
    EXPECT_TRUE(sheet->inputEditor()->hasFocus());

    owner.release();
    ASSERT_TRUE(waitForRead(*sheet));
    EXPECT_FALSE(sheet->readingStatus()->isVisible());
    EXPECT_TRUE(sheet->pasteButton()->isEnabled());
    EXPECT_TRUE(sheet->pasteButton()->accessibleDescription().isEmpty());
    ASSERT_TRUE(sheet->isPreviewMode());
    EXPECT_EQ(sheet->inputEditor()->toPlainText(), QString::fromUtf8(list(20)));
    EXPECT_EQ(sheet->summaryLabel()->text(), "20 tasks found");
    EXPECT_GE(owner.partsSent(), list(20).size() / 37);  // read in parts

    // Paste from Clipboard reads again, the same way.
    QTest::mouseClick(sheet->backButton(), Qt::LeftButton);
    X11ClipboardOwner next(display->name(), list(3), {.holdAnswers = true});
    ASSERT_TRUE(next.owns());
    QTest::mouseClick(sheet->pasteButton(), Qt::LeftButton);
    expectReading(*sheet);
    next.release();
    ASSERT_TRUE(waitForRead(*sheet));
    ASSERT_TRUE(sheet->isPreviewMode());
    EXPECT_EQ(sheet->summaryLabel()->text(), "3 tasks found");
}

// 10 MB: the read keeps nothing past the sheet's limit and says the text is
// too long; the editor stays empty and usable, and the owner's transfer is
// ended for it.
TEST_F(ImportSheetX11Clipboard, AHugeClipboardIsRefusedAtTheLimit) {
    const int partSize = 256 * 1024;
    const QByteArray huge = QByteArray("- [ ] ") + QByteArray(10 * 1024 * 1024, 'a');
    X11ClipboardOwner owner(display->name(), huge, {.partSize = partSize});
    ASSERT_TRUE(owner.owns());
    auto sheet = openImportSheet();
    ASSERT_TRUE(waitForRead(*sheet));
    EXPECT_FALSE(sheet->isPreviewMode());
    ASSERT_TRUE(sheet->inputMessage()->isVisible());
    EXPECT_TRUE(
        sheet->inputMessage()->text().startsWith("This text is too long to import (more than 100,000 characters)"))
        << sheet->inputMessage()->text().toStdString();
    EXPECT_TRUE(sheet->inputEditor()->toPlainText().isEmpty());
    EXPECT_TRUE(sheet->pasteButton()->isEnabled());
    EXPECT_EQ(owner.partsSent(), (huge.size() + partSize - 1) / partSize + 1);
}

// A megabyte held by another program (xclip, which serves one transfer at a
// time): the sheet's own read at opening, its Paste button and Ctrl+V in the
// quick-entry field each say the text is too long, never that the program
// did not answer.
TEST_F(ImportSheetX11Clipboard, AMegabyteHeldByAnotherProgramIsTooLongInEveryPastePath) {
    const XclipOwner xclip(display->name(), QByteArray("- [ ] ") + QByteArray(1024 * 1024, 'a'));
    ASSERT_TRUE(xclip.started()) << "xclip could not be run";
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return X11SelectionReader::read(display->name(), "CLIPBOARD", 1, 400).status == ClipboardRead::Status::tooLong; },
        5000));

    const QString tooLong = QStringLiteral("This text is too long to import (more than 100,000 characters). A list can "
                                           "hold at most 100,000 characters; import it in smaller parts.");
    auto sheet = openImportSheet();
    ASSERT_TRUE(waitForRead(*sheet));
    EXPECT_EQ(sheet->inputMessage()->text(), tooLong);
    QTest::mouseClick(sheet->pasteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForRead(*sheet));
    ASSERT_TRUE(sheet->inputMessage()->isVisible());
    EXPECT_EQ(sheet->inputMessage()->text(), tooLong);
    sheet->close();

    QuickTaskEntryView entry;
    entry.show();
    QApplication::setActiveWindow(&entry);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&entry));
    entry.inputField()->setFocus();
    QTest::keyClick(entry.inputField(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry.messageLabel()->isVisible(); }, 10000));
    EXPECT_EQ(entry.messageLabel()->text(), QuickTaskEntryView::tooLongMessage());
    EXPECT_TRUE(entry.inputField()->toPlainText().isEmpty());
}

// What the user typed while the text was on its way is kept; an owner that
// never answers ends the wait with a message, not a frozen sheet.
TEST_F(ImportSheetX11Clipboard, TypingWhileReadingWinsAndASilentOwnerIsReported) {
    MessageCapture::expectInTest(QStringLiteral("Could not read the clipboard: the program holding the clipboard"));
    {
        X11ClipboardOwner owner(display->name(), list(5), {.holdAnswers = true});
        ASSERT_TRUE(owner.owns());
        auto sheet = openImportSheet();
        expectReading(*sheet);
        QTest::keyClicks(sheet->inputEditor(), QStringLiteral("- [ ] Mine"));
        EXPECT_TRUE(sheet->previewButton()->isEnabled());
        owner.release();
        ASSERT_TRUE(waitForRead(*sheet));
        EXPECT_EQ(sheet->inputEditor()->toPlainText(), "- [ ] Mine");
        EXPECT_FALSE(sheet->isPreviewMode());
        EXPECT_TRUE(sheet->pasteButton()->isEnabled());
    }
    {
        X11ClipboardOwner silent(display->name(), list(5), {.holdAnswers = true});
        ASSERT_TRUE(silent.owns());
        auto sheet = openImportSheet();
        ASSERT_TRUE(waitForRead(*sheet));
        ASSERT_TRUE(sheet->inputMessage()->isVisible());
        EXPECT_TRUE(sheet->inputMessage()->text().startsWith("The clipboard could not be read"))
            << sheet->inputMessage()->text().toStdString();
        EXPECT_TRUE(sheet->pasteButton()->isEnabled());
        EXPECT_FALSE(sheet->readingStatus()->isVisible());
    }
}

}  // namespace
