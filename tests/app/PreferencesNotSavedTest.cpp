// Settings that cannot be saved once the window is up: each change takes
// effect for the run, and the user is told once, through the real window,
// which file could not be written and why. The faults are made by replacing
// what is on disk, which stops root as it stops anyone (a file's mode would not).

#include "app/RealMainWindowSupport.h"

#include "core/services/ToastManager.h"
#include "ui/common/ToastOverlay.h"
#include "support/MessageCapture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <functional>

namespace {

class PreferencesNotSavedTest : public RealMainWindowTest {
protected:
    QAction* viewCommand(const QString& title) const {
        for (QAction* action : mainWindow().findChildren<QAction*>())
            if (action->objectName() == title) return action;
        return nullptr;
    }
};

}  // namespace

TEST_F(PreferencesNotSavedTest, TheUserIsToldOnceWhichFileCannotBeWrittenAndWhy) {
    MessageCapture::expectInTest(QStringLiteral("Could not save preferences file"));
    struct Case {
        const char* name;
        std::function<void(const QString& path)> breakIt;
        QString reason;
    };
    const Case cases[] = {
        {"its folder replaced by a file",
         [](const QString& path) {
             const QString folder = QFileInfo(path).absolutePath();
             ASSERT_TRUE(QDir().rename(folder, folder + ".moved"));
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         QStringLiteral("Not a directory")},
        {"the file replaced by a folder",
         [](const QString& path) {
             ASSERT_TRUE(QFile::rename(path, path + ".moved"));
             ASSERT_TRUE(QDir().mkpath(path + "/inside"));
         },
         QStringLiteral("it is a folder, not a regular file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        openMainWindow({sourceTask(QStringLiteral("Water plants"))});
        mainWindow().resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        const QString path = UserDefaults::standard().filePath();
        ASSERT_TRUE(QFileInfo(path).isFile());
        c.breakIt(path);
        ToastManager::shared().resetForTesting();

        // Zoom In takes effect; the toast names the file and the reason.
        const double zoom = board().zoomLevel();
        ASSERT_NE(viewCommand(QStringLiteral("Zoom In")), nullptr);
        viewCommand(QStringLiteral("Zoom In"))->trigger();
        settle();  // the toast's time stands still
        EXPECT_GT(board().zoomLevel(), zoom);
        const QString told = QStringLiteral("Settings cannot be saved: the preferences file %1 could not be written "
                                            "(%2). Changes you make now last until Brevant quits.")
                                 .arg(path, c.reason);
        EXPECT_TRUE(ToastManager::shared().isShowing());
        EXPECT_EQ(ToastManager::shared().message(), told);
        EXPECT_EQ(ToastManager::shared().style(), ToastManager::ToastStyle::error);
        auto* toast = mainWindow().findChild<ToastOverlay*>();
        ASSERT_NE(toast, nullptr);
        EXPECT_TRUE(toast->isVisible());
        EXPECT_EQ(toast->messageLabel()->text(), told);

        // Further changes take effect without a word.
        ToastManager::shared().dismiss();
        const bool projects = BrevantApp::showProjectInfo();
        ASSERT_NE(viewCommand(QStringLiteral("Toggle Project Display")), nullptr);
        viewCommand(QStringLiteral("Toggle Project Display"))->trigger();
        viewCommand(QStringLiteral("Zoom In"))->trigger();
        settle();
        EXPECT_NE(BrevantApp::showProjectInfo(), projects);
        EXPECT_FALSE(ToastManager::shared().isShowing()) << ToastManager::shared().message().toStdString();
    }
}

// A store whose writes work tells nothing.
TEST_F(PreferencesNotSavedTest, SavedSettingsTellNothing) {
    openMainWindow({sourceTask(QStringLiteral("Water plants"))});
    ToastManager::shared().resetForTesting();
    viewCommand(QStringLiteral("Zoom In"))->trigger();
    settle();
    EXPECT_FALSE(ToastManager::shared().isShowing());
    EXPECT_FALSE(UserDefaults::standard().saveProblem());
}
