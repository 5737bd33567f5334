#pragma once

#include "core/services/Loggable.h"
#include "core/sources/TaskManagerProtocol.h"
#include "core/sources/TaskRepositoryLoadingState.h"

#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Loads the tasks of every enabled source in one operation: all sources at
// once, each through its permission check, its due-soon refresh and its
// fetch. A failing source does not stop the others; the load fails only when
// a source failed and none delivered a task. The state, progress and status
// text of the load are published for the main window.
class TaskRepository : public QObject, public Loggable<TaskRepository> {
    Q_OBJECT
    Q_PROPERTY(double loadingProgress READ loadingProgress NOTIFY loadingProgressChanged)
    Q_PROPERTY(QString loadingStatusMessage READ loadingStatusMessage NOTIFY loadingStatusMessageChanged)
    Q_PROPERTY(QString taskManagersDescription READ taskManagersDescription NOTIFY taskManagersDescriptionChanged)
public:
    // Made on first use (on the main thread) with the factory's enabled managers.
    static TaskRepository& shared();

    explicit TaskRepository(QObject* parent = nullptr);

    QFuture<WorkItemList> fetchTasks();
    // Lets every source the factory has enabled start reading ahead of the
    // next load (which takes its sources from the factory).
    static void readAhead();
    // Lets the reminders source, when enabled, start reading its files
    // before the board database is open: a start without their read cache
    // parses every file, which then runs while the database opens and the
    // window is made. readAhead() later adds what needs the database.
    static void readFilesAhead();

    bool hasTaskManagers() const { return !m_taskManagers.isEmpty(); }
    // With no manager at all, switches plain text on; true when there is a manager afterwards.
    bool enablePlainTextAsFallback();
    void refreshTaskManagers();

    TaskRepositoryLoadingState loadingState() const { return m_loadingState; }
    double loadingProgress() const { return m_loadingProgress; }
    QString loadingStatusMessage() const { return m_loadingStatusMessage; }
    QString taskManagersDescription() const { return m_taskManagersDescription; }
    QList<TaskManagerProtocol*> taskManagers() const { return m_taskManagers; }
    // The sources whose load failed in the last finished fetch. Their tasks
    // are missing from its result, so the board keeps what it has of them.
    QList<TaskManagerProtocol*> lastFailedManagers() const { return m_lastFailedManagers; }
    // The sources the last finished fetch listed in full: a task of theirs
    // it did not list is gone. What is stored for the others' tasks stays.
    QList<TaskManagerProtocol*> lastFullyListedManagers() const;

    // Tests load a chosen set of sources.
    void setTaskManagersForTesting(const QList<TaskManagerProtocol*>& managers);

    static constexpr qint64 notificationDelayMs = 100;
    // The progress once every source has answered; the fetch is at 1.0 when
    // it hands its tasks over. Below this the sources are still loading.
    static constexpr double sourcesLoadedProgress = 0.9;

signals:
    // Each emitted on every assignment, as the values are published.
    void loadingStateChanged(const TaskRepositoryLoadingState& state);
    void loadingProgressChanged(double progress);
    void loadingStatusMessageChanged(const QString& message);
    void taskManagersDescriptionChanged(const QString& description);

private:
    struct SourceResult {
        TaskManagerProtocol* manager = nullptr;
        QString name;
        WorkItemList tasks;
        std::optional<QString> error;
    };

    // What the newest load ended in: its tasks, or the failure that ended it.
    struct Outcome {
        quint64 load = 0;
        WorkItemList tasks;
        std::exception_ptr failure;
    };

    bool isNewest(quint64 load) const { return load == m_loads; }
    // Ends `caller` in the outcome of the newest load, now when it has ended.
    void followNewest(const std::shared_ptr<QPromise<WorkItemList>>& caller);
    // Ends the newest load, and every load it overtook, in `outcome`.
    void settleNewest(Outcome outcome, const std::shared_ptr<QPromise<WorkItemList>>& caller);
    static void settle(QPromise<WorkItemList>& caller, const Outcome& outcome);

    QFuture<WorkItemList> fetchTasksFromAllManagers(quint64 load);
    // `loading` is told how far a source that reports it is, from 0 to 1.
    using SourceProgress = std::function<void(double)>;
    QFuture<SourceResult> loadSource(quint64 load, TaskManagerProtocol* manager, const SourceProgress& loading);
    QFuture<SourceResult> loadPermittedSource(quint64 load, TaskManagerProtocol* manager, const QString& name,
                                              const SourceProgress& loading);
    // The status text of load `load`, shown only while it is the newest.
    void tellStatus(quint64 load, const QString& message);
    void updateTaskManagersDescription();
    void setLoadingState(const TaskRepositoryLoadingState& state);
    void setLoadingProgress(double progress);
    void setLoadingStatusMessage(const QString& message);

    TaskRepositoryLoadingState m_loadingState;
    double m_loadingProgress = 0;
    QString m_loadingStatusMessage;
    QList<TaskManagerProtocol*> m_taskManagers;
    QList<TaskManagerProtocol*> m_lastFailedManagers;
    QString m_taskManagersDescription;
    // The number of the newest load (loads are numbered from 1 as they start).
    quint64 m_loads = 0;
    // Loads started and not ended yet.
    int m_running = 0;
    std::optional<Outcome> m_newestOutcome;
    // The callers of overtaken loads, waiting for the newest one to end.
    QList<std::shared_ptr<QPromise<WorkItemList>>> m_overtaken;
};
