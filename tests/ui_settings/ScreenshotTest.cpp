#include "SettingsTestSupport.h"
#include "support/ScreenshotFixture.h"

#include "core/services/FileLogger.h"
#include "ui/app/SettingsWindow.h"
#include "ui/settings/LogViewer.h"
#include "ui/settings/SettingsView.h"
#include "support/MessageCapture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

// Pictures of every settings pane and the log viewer under the Fusion style
// with a light and a dark palette, for a person to look at. Runs only when
// BREVANT_SCREENSHOT_DIR names a folder to write them to.
namespace {

class SettingsScreenshots : public ScreenshotFixture<SettingsTest> {
};

TEST_F(SettingsScreenshots, EveryPaneAndTheLogViewerInLightAndDark) {
    MessageCapture::expectInTest(QStringLiteral("Failed to create AppleScript for permission check"));
    FileLogger::waitUntilIdle();
    const QString log = *FileLogger::fileURL();
    QDir().mkpath(QFileInfo(log).absolutePath());
    const QByteArray lines(
        "[2025-01-01 09:00:00.000] [INFO] [General] [BrevantApp.cpp:42 init] Brevant 1.0 starting\n"
        "[2025-01-01 09:00:00.120] [DEBUG] [Columns] [ColumnManager.cpp:88 loadColumns] Loaded 3 columns\n"
        "[2025-01-01 09:00:01.004] [WARNING] [General] [TaskManagerFactory.cpp:51 make] No sources enabled - "
        "re-enabling Plain Text\n");
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
        LogManager::shared().setFileLoggingEnabled(true);
        for (const SettingsView::Pane& pane : SettingsView::settingsPanes()) {
            SettingsWindow window;
            window.resize(960, 860);
            window.show();
            auto* view = window.findChild<SettingsView*>();
            view->setSelectedPane(pane.id);
            save(&window, "settings-" + pane.id, dark);
            if (pane.id == "general" || pane.id == "logging") {
                auto* scroll = qobject_cast<QScrollArea*>(view->currentPaneWidget());
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                save(&window, "settings-" + pane.id + "-end", dark);
            }
        }
        {
            SettingsWindow window;
            window.resize(960, 860);
            window.show();
            auto* view = window.findChild<SettingsView*>();
            view->setSelectedPane(std::nullopt);
            save(&window, "settings-no-selection", dark);
        }
        // Only the pictured lines in the file.
        LogManager::shared().setFileLoggingEnabled(false);
        FileLogger::waitUntilIdle();
        {
            QFile out(log);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(lines);
        }
        LogViewer viewer;
        viewer.show();
        pump([&] { return !viewer.isLoading(); });
        save(&viewer, "log-viewer", dark);
        {
            QFile out(log);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        viewer.refreshLogContent();
        pump([&] { return !viewer.isLoading(); });
        save(&viewer, "log-viewer-empty", dark);
    }
}

}  // namespace
