// The toast in the application's window at its default size: a message
// longer than a line (the board's notice about a configuration it could not
// read, naming the database file) is shown whole, wrapped, never cut.

#include "app/RealMainWindowSupport.h"

#include "core/app/TaskListViewModel.h"
#include "core/services/ToastManager.h"
#include "support/ScreenshotPalette.h"
#include "ui/common/ToastOverlay.h"
#include "ui/common/Motion.h"
#include "support/MessageCapture.h"

#include <QLabel>

namespace {

class ToastTextTest : public RealMainWindowTest {
protected:
    // The board's configuration found unreadable, then a refresh: the board tells.
    void tellHeldPlaces() {
        PersistenceManager::shared().holdStoredPlaces(QStringLiteral("columns and swim lanes"));
        app->taskListViewModel().loadTasks();
        for (int i = 0; i < 100 && !ToastManager::shared().isShowing(); ++i) {
            settle();
            m_clock->advance(50);
        }
        ASSERT_TRUE(ToastManager::shared().isShowing());
    }
    ToastOverlay* toast() const { return mainWindow().findChild<ToastOverlay*>(); }
};

}  // namespace

TEST_F(ToastTextTest, ALongMessageIsShownWholeAtTheDefaultWindowSize) {
    MessageCapture::expectInTest(QStringLiteral("The board's columns and swim lanes could not be read; stored task"));
    MessageCapture::expectInTest(QStringLiteral("Task positions not re-saved: the board configuration could not be"));
    openMainWindow({sourceTask(QStringLiteral("Water plants"))});
    mainWindow().resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    settle();
    tellHeldPlaces();
    const QString message = ToastManager::shared().message();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The board's columns and swim lanes could not be read from ")))
        << message.toStdString();

    ToastOverlay* shown = toast();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->isVisible());
    // Risen into its place.
    ASSERT_TRUE(Motion::settle());
    QLabel* label = shown->messageLabel();
    EXPECT_EQ(label->text(), message);
    // Every line has room: the label is as tall as its wrapped text needs.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().lineSpacing());
    // Inside the window's centre, resting on its bottom edge.
    const QWidget* host = shown->parentWidget();
    EXPECT_GE(shown->y(), 0);
    EXPECT_EQ(shown->geometry().bottom(), host->height() - 16 - 1);
    EXPECT_EQ(shown->width(), host->width() - 32);

    // A one-line message keeps the usual height.
    ToastManager::shared().show(QStringLiteral("Cannot block a completed task"), ToastManager::ToastStyle::error);
    settle();
    ASSERT_TRUE(Motion::settle());
    EXPECT_EQ(shown->height(), 40);
    EXPECT_EQ(shown->geometry().bottom(), host->height() - 16 - 1);
}

TEST_F(ToastTextTest, ScreenshotsOfAWrappedToast) {
    MessageCapture::expectInTest(QStringLiteral("The board's columns and swim lanes could not be read; stored task positions are left unchanged"));
    MessageCapture::expectInTest(QStringLiteral("Task positions not re-saved: the board configuration could not be read at start"));
    const ScreenshotSession session;
    if (!session.isActive()) GTEST_SKIP() << "set BREVANT_SCREENSHOT_DIR to write the pictures";
    openMainWindow({sourceTask(QStringLiteral("Water plants"))});
    mainWindow().resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    tellHeldPlaces();
    for (const bool dark : {false, true}) {
        session.usePalette(dark);
        settle();
        ASSERT_TRUE(mainWindow().grab().save(session.path(QStringLiteral("toast-wrapped"), dark)));
    }
}
