#pragma once

#include "core/app/ModelContainer.h"
#include "core/services/Loggable.h"
#include "core/sources/TaskSourceConfiguration.h"
#include "core/updates/UpdateCheckResult.h"

#include <QMetaObject>
#include <QObject>

#include <memory>

class BoardState;
class Bundle;
class TaskListViewModel;
class TaskRepository;
class TimeManager;
class UpdateDialogPresenter;

// The application object: makes the process-wide state of the main window in
// a fixed order (task-source configuration, keyboard preferences, the model
// container, the start banner, the board with its first load, the view
// model), takes the first-run decision, runs the update checks and relays
// task-source changes. The windows, menus and views are built over it.
class BrevantApp : public QObject, public Loggable<BrevantApp> {
    Q_OBJECT
public:
    // Whether the start writes its banner, or the program already did, first
    // of all its log lines.
    enum class StartBanner { write, alreadyWritten };

    // The board and the view model load through `repository` (none: the shared one).
    explicit BrevantApp(TaskRepository* repository = nullptr, QObject* parent = nullptr,
                        StartBanner banner = StartBanner::write);
    ~BrevantApp() override;

    // The minute clock, made the first time it is read.
    TimeManager& timeManager();
    // The main window's board, made once the database is open.
    BoardState& board() const { return *m_board; }
    TaskListViewModel& taskListViewModel() const { return *m_viewModel; }
    TaskSourceConfiguration taskSourceConfiguration() const { return m_taskSourceConfiguration; }
    bool showFirstRun() const { return m_showFirstRun; }
    void setShowFirstRun(bool show);

    // The preferences behind two Organize items; absent reads true.
    static bool enableSpaceToMoveNext();
    static bool enableCmdShiftEnterToComplete();
    // The cards' project chip; absent reads true.
    static bool showProjectInfo();

    // Each time the main window's content comes on screen: the first-run
    // decision on a later turn, and the automatic update check at once.
    void mainWindowAppeared();
    // The main window is about to show: the board's first load waits for its
    // first painted frame (mainWindowPainted()), so the loading screen is on
    // screen before the load keeps the main thread busy; a window that paints
    // nothing within firstFrameWaitMs does not hold the load longer.
    void holdFirstLoadForWindow();
    void mainWindowPainted();
    static constexpr qint64 firstFrameWaitMs = 100;
    // How long after the first load ends the sounds are loaded.
    static constexpr qint64 soundsAfterFirstLoadMs = 500;
    void checkOnboardingStatus();
    void checkForUpdatesOnStartupIfEnabled();
    void checkForUpdates();
    void checkForUpdatesFromSettings();
    void handleUpdateResult(const UpdateCheckResult& result);
    // Starts the feedback command on a later turn and returns.
    void sendFeedbackEmail();

    // The listeners of the main window's content ("CheckForUpdatesRequested",
    // "TaskSourceConfigurationChanged"); they end with `context`.
    void attachMainWindowListeners(QObject* context);

    // The outcome dialogs of the update check (not owned).
    void setUpdatePresenter(UpdateDialogPresenter* presenter) { m_updatePresenter = presenter; }

    // The three banner lines of a start.
    static void writeStartBanner(const Bundle& bundle);

    // What the user is told, once per run, when a setting cannot be saved.
    static QString preferencesNotSavedMessage(const QString& path, const QString& reason);

signals:
    void showFirstRunChanged(bool show);
    void taskSourceConfigurationChanged();
    // "enableSpaceToMoveNext" or "enableCmdShiftEnterToComplete" changed.
    void keyboardPreferencesChanged();

private:
    UpdateDialogPresenter& updatePresenter();
    void tellPreferencesNotSaved(const QString& reason);
    void startFirstLoad();

    std::unique_ptr<TimeManager> m_timeManager;
    TaskSourceConfiguration m_taskSourceConfiguration;
    bool m_showFirstRun = false;
    ModelContainer m_modelContainer;
    BoardState* m_board = nullptr;
    std::unique_ptr<TaskListViewModel> m_viewModel;
    UpdateDialogPresenter* m_updatePresenter = nullptr;
    bool m_toldPreferencesNotSaved = false;
    bool m_firstLoadStarted = false;
    bool m_firstLoadHeld = false;
    QMetaObject::Connection m_soundsAfterFirstLoad;
    // While the first-run check waits for the board to load.
    QMetaObject::Connection m_onboardingAwaitsLoad;
};
