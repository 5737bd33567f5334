#pragma once

#include "core/app/TimeManager.h"
#include "core/app/ViewMode.h"
#include "core/services/Loggable.h"
#include "platform/NotificationCenter.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppError;
class BoardState;
class TaskManagerProtocol;
class TaskRepository;
class WorkItem;
using WorkItemPtr = std::shared_ptr<WorkItem>;

// The main window's state: reloads the tasks of the enabled sources into the
// board, turns a failed load into a message or the permission flag, reloads
// after a change of the sources, and holds the window's view mode.
// Main thread only.
class TaskListViewModel : public QObject, public Loggable<TaskListViewModel> {
    Q_OBJECT
public:
    // How a reload fetches; by default the repository's fetch. Tests make it
    // fail with the errors of their choosing.
    using Fetcher = std::function<QFuture<QList<WorkItemPtr>>()>;

    TaskListViewModel(BoardState& board, std::optional<QList<TaskManagerProtocol*>> taskManagers = std::nullopt,
                      TaskRepository* repository = nullptr, QObject* parent = nullptr);
    ~TaskListViewModel() override;

    const QList<TaskManagerProtocol*>& taskManagers() const { return m_taskManagers; }
    const QList<WorkItemPtr>& tasks() const { return m_tasks; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool needsTaskManagerPermissions() const { return m_needsTaskManagerPermissions; }
    QString currentTaskSources() const { return m_currentTaskSources; }
    ViewMode currentViewMode() const { return m_currentViewMode; }
    BoardState& board() const { return m_board; }
    bool forceRefresh() const { return m_forceRefresh; }
    TaskRepository& repository() const { return *m_repository; }
    // The application's minute clock, which the screens' cards follow.
    TimeManager* timeManager() const { return m_timeManager; }
    void setTimeManager(TimeManager* timeManager) { m_timeManager = timeManager; }

    void setFetcher(Fetcher fetcher) { m_fetcher = std::move(fetcher); }

    // Starts the board's own load (start-up, and the error screen's Retry)
    // unless one is running; returns at once.
    void loadBoard();
    // Reloads when the board is loaded; returns at once.
    void loadTasks();
    void switchToViewMode(ViewMode mode);
    // Makes the screen host compute its content again (on the next turn).
    void refreshUI();

    // The observers of "TaskLoadingComplete", "TaskLoadingError" and
    // "TaskSourceConfigurationChanged".
    void handleTaskLoadingComplete();
    void handleTaskLoadingError(const Notification& notification);
    void handleTaskSourceConfigurationChanged(const Notification& notification);

    // The message shown for a configuration with no source at all.
    static QString noSourcesMessage();
    static QString omniFocusNotRunningMessage();
    static QString omniFocusProRequiredMessage();

signals:
    void tasksChanged();
    void errorMessageChanged();
    void needsTaskManagerPermissionsChanged();
    void currentTaskSourcesChanged();
    void currentViewModeChanged(ViewMode mode);
    void forceRefreshChanged();
    // A reload finished (its outcome is published).
    void loadFinished();

private:
    void refreshRepositorySources();
    void updateCurrentTaskSources();
    void refreshAfterConfigChange();
    void handleError(const QString& message);
    void setupTaskLoadingObservers();
    void runLoad();
    // Treats a failed fetch; answers whether it was a permission issue.
    bool mapFailure(const AppError& failure);

    void setTasks(const QList<WorkItemPtr>& tasks);
    void setErrorMessage(const std::optional<QString>& message);
    void setNeedsPermissions(bool needs);

    BoardState& m_board;
    TaskRepository* m_repository;
    QList<TaskManagerProtocol*> m_taskManagers;
    QList<WorkItemPtr> m_tasks;
    std::optional<QString> m_errorMessage;
    bool m_needsTaskManagerPermissions = false;
    QString m_currentTaskSources = QStringLiteral("Task Sources");
    ViewMode m_currentViewMode = ViewMode::visualize;
    bool m_forceRefresh = false;
    bool m_loadWhenBoardLoaded = false;
    // The number of the newest reload; an older one's outcome is dropped.
    quint64 m_loads = 0;
    Fetcher m_fetcher;
    QPointer<TimeManager> m_timeManager;
};
