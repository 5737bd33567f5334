#include "TaskSourceTestSupport.h"
#include "core/services/Preferences.h"
#include "support/ScreenshotFixture.h"

#include "core/board/BoardState.h"
#include "core/board/WIPGaugeSettings.h"
#include "core/services/AppError.h"
#include "ui/settings/OmniFocusConfigurationView.h"
#include "ui/settings/TaskManagerSettingsPane.h"
#include "ui/settings/WIPGaugePreferencesPane.h"
#include "support/MessageCapture.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTreeWidget>

// Pictures of the Task Manager and WIP Gauge panes and the OmniFocus import
// filter in their main states, Fusion style, light and dark. Runs only when
// BREVANT_SCREENSHOT_DIR names a folder to write them to.
namespace {

class SettingsPanesScreenshots : public ScreenshotFixture<TaskSourceSettingsTest> {
protected:
    static void scrollTo(QScrollArea& pane, double fraction) {
        QCoreApplication::processEvents();
        pane.verticalScrollBar()->setValue(int(pane.verticalScrollBar()->maximum() * fraction));
    }
};

TEST_F(SettingsPanesScreenshots, TaskManagerWipGaugeAndImportFilter) {
    MessageCapture::expectInTest(QStringLiteral("Successfully reset positions for 0 OmniFocus tasks."));
    BoardState board;
    settle();
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
        storeSources(true, true, true);
        {
            TaskManagerSettingsPane pane(&board);
            pane.resize(720, 860);
            pane.show();
            pump([&] { return pane.remindersConnected(); });
            save(&pane, "taskmanager-all-on", dark);
            scrollTo(pane, 0.55);
            save(&pane, "taskmanager-middle", dark);
            // A reset waiting for the OmniFocus folder list: every reset button is a spinner.
            auto folders = std::make_shared<QPromise<QList<FolderInfo>>>();
            folders->start();
            BoardState::setFolderFetcher([folders] { return folders->future(); });
            pane.resetButton("omnifocus")->click();
            for (QAbstractButton* button : pane.currentAlert()->buttons())
                if (button->text() == "Reset Positions") button->click();
            pump([&] { return pane.isResetting(); });
            save(&pane, "taskmanager-resetting", dark);
            folders->addResult(QList<FolderInfo>{});
            folders->finish();
            pump([&] { return !pane.isResetting(); });
            BoardState::setFolderFetcher({});
            pane.currentAlert()->close();
            scrollTo(pane, 1.0);
            save(&pane, "taskmanager-end", dark);
        }
        storeSources(false, false, false);
        UserDefaults::standard().setString(Preferences::defaultTaskManagerForQuickEntry.name(), QStringLiteral("Reminders"));
        {
            TaskManagerSettingsPane pane(&board);
            pane.resize(720, 860);
            pane.show();
            save(&pane, "taskmanager-none-on", dark);
            scrollTo(pane, 1.0);
            save(&pane, "taskmanager-none-on-end", dark);
        }
        UserDefaults::standard().removeObject(Preferences::defaultTaskManagerForQuickEntry.name());

        WIPGaugeSettings settings;
        settings.setIsEnabled(false);
        {
            WIPGaugePreferencesPane pane(settings);
            pane.resize(720, 860);
            pane.show();
            save(&pane, "wipgauge-off", dark);
        }
        settings.setIsEnabled(true);
        {
            WIPGaugePreferencesPane pane(settings);
            pane.resize(720, 860);
            pane.show();
            save(&pane, "wipgauge-on", dark);
            scrollTo(pane, 1.0);
            save(&pane, "wipgauge-on-end", dark);
        }

        const QList<FolderInfo> folders{
            {"w", "Work", std::nullopt},       {"c", "Clients <b>A</b>", QString("w")},
            {"i", "Internal", QString("w")},   {"h", "Home", std::nullopt},
            {"g", "Garden", QString("h")},     {"x", "Someday", std::nullopt},
        };
        UserDefaults::standard().removeObject(Preferences::omniFocusConfiguration.name());
        {
            OmniFocusConfigurationView sheet([folders] { return readyFuture(folders); });
            sheet.show();
            pump([&] { return !sheet.isLoading(); });
            sheet.tree()->expandAll();
            sheet.toggleFolder("i", false);
            save(&sheet, "import-filter-tree", dark);
        }
        {
            OmniFocusConfigurationView sheet([] { return readyFuture(QList<FolderInfo>{}); });
            sheet.show();
            pump([&] { return !sheet.isLoading(); });
            save(&sheet, "import-filter-empty", dark);
        }
        {
            OmniFocusConfigurationView sheet(
                [] { return failedFuture<QList<FolderInfo>>(AppError("test", 1, "OmniFocus is not running")); });
            sheet.show();
            pump([&] { return !sheet.isLoading(); });
            save(&sheet, "import-filter-error", dark);
        }
        {
            auto promise = std::make_shared<QPromise<QList<FolderInfo>>>();
            promise->start();
            OmniFocusConfigurationView sheet([promise] { return promise->future(); });
            sheet.show();
            save(&sheet, "import-filter-loading", dark);
            promise->addResult(QList<FolderInfo>{});
            promise->finish();
        }
    }
}

}  // namespace
