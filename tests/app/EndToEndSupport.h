#pragma once

#include "app/ShellTestSupport.h"

#include "core/app/BrevantApp.h"
#include "core/board/BoardState.h"
#include "core/sources/PlainTextTaskManager.h"
#include "ui/app/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

// The application as a new user meets it: the real main window over the
// real board, a board database in a temporary folder and the plain-text
// source (a test adds its other sources in makeSources()). start() runs the
// first load and puts the first-run guide away; stop() quits as main does,
// after a reload still under way. `Base` is the area's own fixture.
template <typename Base = ShellTest>
class EndToEndTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        UpdateService::setShared(&updates);
    }
    void TearDown() override {
        stop();
        UpdateService::setShared(nullptr);
        Base::TearDown();
    }

    // The sources of one run.
    virtual void makeSources() {
        plainText = std::make_unique<PlainTextTaskManager>();
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return plainText.get(); });
    }
    // One run of the app: fresh sources, repository, application and window,
    // its first load run to its end, loaded or not.
    void open() {
        makeSources();
        repository = std::make_unique<TaskRepository>();
        app = std::make_unique<BrevantApp>(repository.get());
        window = std::make_unique<MainWindow>(*app, *repository);
        window->show();
        activateWindow();
        this->runAll();
    }
    // The same, the board loaded and the first-run guide put away.
    void start() {
        open();
        ASSERT_EQ(liveBoard().loadingState().kind(), BoardLoadingState::Case::loaded);
        // A new user first meets the guide, which Escape does not dismiss on its
        // first screen; put it away as its window's close button would.
        if (auto* welcome = window->findChild<QDialog*>(QStringLiteral("FirstRunViewSheet")); welcome && welcome->isVisible()) {
            welcome->reject();
            this->runAll();
        }
        activateWindow();
    }
    // Quits: windows, application and database go, as at the end of main.
    void stop() {
        // A reload the test asked for finishes first, as it would before a quit.
        if (repository) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    this->runAll();
                    return repository->loadingState().kind != TaskRepositoryLoadingState::Kind::loading &&
                           liveBoard().loadingState().kind() != BoardLoadingState::Case::loading;
                },
                30000));
        }
        window.reset();
        app.reset();
        repository.reset();
        this->settle();
        stopSources();
        plainText.reset();
        PersistenceManager::resetShared();
    }
    // The sources a test added go with the run.
    virtual void stopSources() {}
    void activateWindow() {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    BoardState& liveBoard() const { return app->board(); }

    NoAutomaticUpdates updates;
    std::unique_ptr<PlainTextTaskManager> plainText;
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<BrevantApp> app;
    std::unique_ptr<MainWindow> window;
};
