#pragma once

#include "app/ShellTestSupport.h"

#include "ui/app/MainWindow.h"

// The main window as the application shows it to a returning user, over
// AppShellTest's application; the automatic update check stays off. (The
// first-run guide is window-modal: the window's shortcuts wait behind it.)
class MainWindowShellTest : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        // A returning user: the guide is done and the board's database is
        // there before this start (made here and closed again).
        UserDefaults::standard().setBool(QStringLiteral("brevant_first_run_completed"), true);
        PersistenceManager::shared();
        PersistenceManager::resetShared();
        UpdateService::setShared(&updates);
        makeApp();
        window = std::make_unique<MainWindow>(*app, *repository);
        window->show();
        settle();
    }
    void TearDown() override {
        window.reset();
        UpdateService::setShared(nullptr);
        AppShellTest::TearDown();
    }
    // The board's own first load, run to its end.
    void load() {
        runAll();
        ASSERT_EQ(board().loadingState().kind(), BoardLoadingState::Case::loaded);
    }

    NoAutomaticUpdates updates;
    std::unique_ptr<MainWindow> window;
};
