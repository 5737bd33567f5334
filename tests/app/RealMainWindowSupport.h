#pragma once

#include "app/ShellTestSupport.h"

#include "core/app/BrevantApp.h"
#include "core/board/BoardState.h"
#include "core/model/Project.h"
#include "core/persistence/PersistenceManager.h"
#include "core/updates/UpdateService.h"
#include "ui/app/AppScenes.h"
#include "ui/app/MainWindow.h"

#include <QApplication>
#include <QTest>

// The application's main window over the real board (its database in the
// test's folder, made by an earlier start), fed by the in-memory test source
// standing in for the plain-text tasks, with no update check and the
// first-run guide already done.
class RealMainWindowTest : public ShellTest {
protected:
    class NoUpdateCheck : public UpdateService {
    public:
        bool shouldCheckAutomatically() const override { return false; }
        UpdateCheck checkForUpdates(Completion) override {
            ++checks;
            return {};
        }
        int checks = 0;
    };

    void TearDown() override {
        closeMainWindow();
        UpdateService::setShared(nullptr);
        WorkItem::setClockForTesting({});
        ShellTest::TearDown();
    }

    void openMainWindow(const QList<std::shared_ptr<BaseWorkItem>>& tasks) {
        startApp(tasks);
        window = std::make_unique<MainWindow>(*app, *repository);
        showLoaded(*window);
    }
    // The application's own windows (the main window, and the settings
    // window it asks for) in place of the bare main window.
    void openAppScenes(const QList<std::shared_ptr<BaseWorkItem>>& tasks) {
        startApp(tasks);
        scenes = std::make_unique<AppScenes>(*app, *repository);
        showLoaded(*scenes->mainWindow());
    }
    MainWindow& mainWindow() const { return scenes ? *scenes->mainWindow() : *window; }

    void startApp(const QList<std::shared_ptr<BaseWorkItem>>& tasks) {
        UpdateService::setShared(&updates);
        UserDefaults::standard().setBool(QStringLiteral("brevant_first_run_completed"), true);
        // A returning user's board database is there before this start: made
        // here and closed again, as an earlier start would have left it.
        PersistenceManager::shared();
        PersistenceManager::resetShared();
        UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isRemindersEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), true);
        plainText.tasks = tasks;
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return &plainText; });
        repository = std::make_unique<TaskRepository>();
        app = std::make_unique<BrevantApp>(repository.get());
    }
    void showLoaded(MainWindow& shown) {
        shown.resize(1400, 900);
        shown.show();
        shown.activateWindow();
        QApplication::setActiveWindow(&shown);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        runAll();
        ASSERT_EQ(app->board().loadingState().kind(), BoardLoadingState::Case::loaded);
        runAll();
    }
    void closeMainWindow() {
        scenes.reset();
        window.reset();
        app.reset();
        repository.reset();
        settle();
    }
    BoardState& board() const { return app->board(); }

    // A task of the test source made 2025-01-01 09:00.
    static std::shared_ptr<BaseWorkItem> sourceTask(const QString& name, bool flagged = false, const QString& project = {}) {
        return std::make_shared<BaseWorkItem>(
            QStringLiteral("Plain Text-") + name, name, std::nullopt, std::nullopt, std::nullopt,
            QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, flagged,
            project.isEmpty() ? ProjectPtr() : std::make_shared<Project>(QStringLiteral("p-") + project, project, std::nullopt),
            TagPtr(), false, false, std::nullopt, std::nullopt, std::nullopt, QStringList(), std::nullopt);
    }

    NoUpdateCheck updates;
    MockTaskManager plainText;
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<BrevantApp> app;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AppScenes> scenes;
};
