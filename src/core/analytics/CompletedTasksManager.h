#pragma once

#include "core/analytics/AnalyticsCalendar.h"
#include "core/services/Loggable.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class TaskManagerProtocol;
class WorkItem;
class AppError;

// Gathers the tasks the enabled sources report as completed within a window
// of whole days: asks the sources one after another, keeps complete tasks
// completed since the cutoff, orders them newest first and keeps the result
// for 300 seconds. Lives on the main thread; its state is published through
// the change signals. A fetch whose manager is destroyed ends silently.
class CompletedTasksManager : public QObject, public Loggable<CompletedTasksManager> {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
public:
    using WorkItemList = QList<std::shared_ptr<WorkItem>>;
    using SourceList = QList<std::shared_ptr<TaskManagerProtocol>>;
    // The enabled sources, read anew for every fetch; by default the
    // factory's enabled managers.
    using SourceProvider = std::function<SourceList()>;
    using Announce = std::function<void(const QString& text)>;

    static constexpr double cacheExpiryInterval = 300.0;  // seconds

    explicit CompletedTasksManager(SourceProvider sources = {}, QObject* parent = nullptr);
    ~CompletedTasksManager() override;

    bool isLoading() const { return m_isLoading; }
    WorkItemList completedTasks() const { return m_completedTasks; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // Never fails; the outcome is published, logged and announced. The future
    // finishes once this fetch has published (at once on a cache hit).
    QFuture<void> fetchCompletedTasks(int lookbackDays);
    // The next fetch asks the sources again.
    void clearCache();

    // Seams: the calendar and clock of the cutoff, and where announcements go
    // (the shared announcer, at high priority, unless replaced).
    void setCalendar(const AnalyticsCalendar& calendar) { m_calendar = calendar; }
    void setAnnouncer(Announce announce) { m_announce = std::move(announce); }

    // Complete tasks completed at or after now minus the window's calendar days.
    static WorkItemList filterValidCompletedTasks(const WorkItemList& tasks, int lookbackDays,
                                                  const AnalyticsCalendar& calendar);
    // Newest completion first; equal dates keep their order.
    static WorkItemList sortTasksByCompletionDate(const WorkItemList& tasks);

signals:
    void isLoadingChanged(bool isLoading);
    void completedTasksChanged();
    void errorMessageChanged();

private:
    struct Run;

    void askSource(const std::shared_ptr<Run>& run, qsizetype index);
    void finishRun(const std::shared_ptr<Run>& run);
    void fail(const AppError& error);
    void announce(const QString& text);

    void setLoading(bool loading);
    void setCompletedTasks(const WorkItemList& tasks);
    void setErrorMessage(const std::optional<QString>& message);

    SourceProvider m_sources;
    AnalyticsCalendar m_calendar;
    Announce m_announce;

    bool m_isLoading = false;
    WorkItemList m_completedTasks;
    std::optional<QString> m_errorMessage;
    WorkItemList m_cachedTasks;
    std::optional<QDateTime> m_cacheTimestamp;
};
