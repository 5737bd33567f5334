/*
 * Serves a fetch from a short-lived cache or walks the sources in a chain. fetchCompletedTasks
 * sets up a shared run, askSource asks one source and moves to the next when it has finished, and
 * finishRun filters, sorts, caches and publishes. A failing source is only noted in the run, so
 * the others still deliver; the fetch as a whole fails when no source is enabled or all of them
 * fail. Either way the state is published before the future finishes, so code waiting on it finds
 * the new list or message in place.
 */
#include "core/analytics/CompletedTasksManager.h"

#include "core/analytics/CompletedTasksError.h"
#include "core/model/WorkItem.h"
#include "core/services/AppError.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskManagerProtocol.h"
#include "platform/Announcer.h"

#include <QFutureWatcher>
#include <QPromise>

#include <algorithm>

// One fetch that asked the sources: its window, its sources and what they gave.
struct CompletedTasksManager::Run {
    int lookbackDays = 0;
    // Must not change during the run: askSource indexes into it, and finishRun compares its size
    // with the number of failures.
    SourceList sources;
    WorkItemList gathered;
    QStringList failedNames;
    std::optional<QString> firstError;
    // Finished at every end of a run. If the manager goes away first, the last reference to the
    // run drops and QPromise's destructor cancels the future, so waiters are not left hanging.
    QPromise<void> done;
};

namespace {
// The factory's shared managers live for the whole run; hold them without owning.
CompletedTasksManager::SourceList enabledSources() {
    CompletedTasksManager::SourceList sources;
    for (TaskManagerProtocol* manager : TaskManagerFactory::enabledManagers())
        sources.append(std::shared_ptr<TaskManagerProtocol>(manager, [](TaskManagerProtocol*) {}));
    return sources;
}
}  // namespace

// An empty provider is replaced here because calling an empty std::function would throw in every
// fetch.
CompletedTasksManager::CompletedTasksManager(SourceProvider sources, QObject* parent)
    : QObject(parent), m_sources(sources ? std::move(sources) : SourceProvider(enabledSources)) {}

CompletedTasksManager::~CompletedTasksManager() = default;

QFuture<void> CompletedTasksManager::fetchCompletedTasks(int lookbackDays) {
    const QDateTime now = m_calendar.now();
    // An age of 299.9 seconds is a hit, 300.0 is not. An empty result never counts as a hit, so
    // the sources are asked again.
    if (m_cacheTimestamp && double(m_cacheTimestamp->msecsTo(now)) / 1000.0 < cacheExpiryInterval &&
        !m_cachedTasks.isEmpty()) {
        debug(QStringLiteral("Using cached completed tasks (%1 tasks)").arg(m_cachedTasks.size()));
        setCompletedTasks(m_cachedTasks);
        QPromise<void> hit;
        hit.start();
        hit.finish();
        return hit.future();
    }

    setLoading(true);
    setErrorMessage(std::nullopt);
    info(QStringLiteral("Fetching completed tasks with %1 day lookback").arg(lookbackDays));

    // Shared because the run outlives this call: the callback of each pending source holds it.
    auto run = std::make_shared<Run>();
    run->lookbackDays = lookbackDays;
    run->done.start();
    QFuture<void> future = run->done.future();

    run->sources = m_sources();
    // Nulls go before the empty check, so a provider giving only nulls counts as having no sources
    // and askSource can dereference every entry.
    run->sources.removeAll(nullptr);
    if (run->sources.isEmpty()) {
        fail(CompletedTasksError::noEnabledManagers());
        run->done.finish();
        return future;
    }
    askSource(run, 0);
    return future;
}

// One source at a time keeps the gathered tasks in source order. The next step starts from the
// watcher's finished signal, which arrives through the event loop, so the stack does not grow with
// the number of sources.
void CompletedTasksManager::askSource(const std::shared_ptr<Run>& run, qsizetype index) {
    if (index >= run->sources.size()) {
        finishRun(run);
        return;
    }
    const std::shared_ptr<TaskManagerProtocol> source = run->sources[index];
    QFuture<WorkItemList> pending;
    // A source that throws before returning a future is turned into a failed future, so the
    // callback below handles both kinds of failure.
    try {
        pending = source->fetchCompletedTasks(run->lookbackDays);
    } catch (...) {
        pending = failedFuture<WorkItemList>(std::current_exception());
    }
    // The watcher is ours: if this manager goes away, so does the callback,
    // and the source's work runs to its end touching nothing of ours.
    auto* watcher = new QFutureWatcher<WorkItemList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run, index, source] {
        // Deferred, because the watcher is still emitting the signal that runs this code.
        watcher->deleteLater();
        QFuture<WorkItemList> result = watcher->future();
        try {
            // Taking a result that is not there is not allowed, so the count is checked first. If
            // waitForFinished returns without throwing, the future was cancelled or ended empty,
            // and the throw after it sends that case to the same catch.
            if (result.resultCount() == 0) {
                result.waitForFinished();  // rethrows the source's failure
                throw AppError(QStringLiteral("CompletedTasksManager"), 0, QStringLiteral("The request was cancelled"));
            }
            const WorkItemList tasks = result.result();
            run->gathered.append(tasks);
            debug(QStringLiteral("Fetched %1 completed tasks from %2").arg(logging::argText(tasks.size()),
                                                                           source->taskManagerName()));
        } catch (...) {
            const auto error = AppError::fromException(std::current_exception());
            warning(QStringLiteral("Failed to fetch completed tasks from %1: %2")
                        .arg(source->taskManagerName(), error->message()));
            run->failedNames.append(source->taskManagerName());
            if (!run->firstError) run->firstError = error->message();
        }
        // Reached after success and failure alike, so one bad source cannot stop the chain.
        askSource(run, index + 1);
    });
    // Set after connecting, so that a future that has already finished cannot signal before the
    // callback is attached.
    watcher->setFuture(pending);
}

// The run has at least one source here, since fetchCompletedTasks returns early otherwise; with
// none, 0 failures of 0 sources would pass for a total failure.
void CompletedTasksManager::finishRun(const std::shared_ptr<Run>& run) {
    // Every source failed: that is an error, not an empty history.
    if (run->failedNames.size() == run->sources.size()) {
        fail(CompletedTasksError::allSourcesFailed(run->failedNames, run->firstError.value_or(QString())));
        run->done.finish();
        return;
    }
    const WorkItemList ordered =
        sortTasksByCompletionDate(filterValidCompletedTasks(run->gathered, run->lookbackDays, m_calendar));
    m_cachedTasks = ordered;
    // Stamped after the gathering, so slow sources do not use up the cache's lifetime.
    m_cacheTimestamp = m_calendar.now();
    setCompletedTasks(ordered);
    // A fetch that failed meanwhile must not leave its message over this list.
    setErrorMessage(std::nullopt);
    info(QStringLiteral("Successfully fetched %1 completed tasks").arg(ordered.size()));
    if (!ordered.isEmpty())
        announce(QStringLiteral("Analytics data loaded successfully with %1 completed tasks.").arg(ordered.size()));
    else
        announce(QStringLiteral("Analytics data loaded. No completed tasks found in the last %1 days.")
                     .arg(run->lookbackDays));
    // Comes after the list and message are set, so a listener reacting to the end of loading reads
    // the final state.
    setLoading(false);
    run->done.finish();
}

void CompletedTasksManager::fail(const AppError& failure) {
    error(QStringLiteral("Failed to fetch completed tasks: ") + failure.message());
    setErrorMessage(failure.message());
    setCompletedTasks({});
    announce(QStringLiteral("Failed to load analytics data. ") + failure.message());
    setLoading(false);
}

// The published list stays as it is; only the copy for later fetches goes.
void CompletedTasksManager::clearCache() {
    m_cachedTasks.clear();
    m_cacheTimestamp.reset();
    debug(QStringLiteral("Completed tasks cache cleared"));
}

CompletedTasksManager::WorkItemList CompletedTasksManager::filterValidCompletedTasks(
    const WorkItemList& tasks, int lookbackDays, const AnalyticsCalendar& calendar) {
    const QDateTime now = calendar.local(calendar.now());
    // Steps by calendar days rather than 24-hour blocks: with 7 days at 15:00 on 10 March, the
    // cutoff is 15:00 on 3 March, even if the clocks changed between.
    QDateTime cutoff = now.addDays(-lookbackDays);
    if (!cutoff.isValid()) cutoff = now;
    WorkItemList kept;
    for (const auto& task : tasks) {
        if (!task) continue;
        const OptionalDate completed = task->completionDate();
        if (completed && *completed >= cutoff && task->isComplete()) kept.append(task);
    }
    return kept;
}

CompletedTasksManager::WorkItemList CompletedTasksManager::sortTasksByCompletionDate(const WorkItemList& tasks) {
    // Read each date once; the sort then compares plain values.
    QList<std::pair<OptionalDate, std::shared_ptr<WorkItem>>> keyed;
    keyed.reserve(tasks.size());
    for (const auto& task : tasks) keyed.append({task ? task->completionDate() : std::nullopt, task});
    // Tasks without a date (none pass the filter) go last, so the order stays total.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // A missing date never sorts ahead of anything, and two missing dates count as equal. The
        // dates 3 May, none, 5 May come out as 5 May, 3 May, none.
        return a.first && (!b.first || *a.first > *b.first);
    });
    WorkItemList ordered;
    ordered.reserve(keyed.size());
    for (const auto& entry : keyed) ordered.append(entry.second);
    return ordered;
}

void CompletedTasksManager::announce(const QString& text) {
    if (m_announce)
        m_announce(text);
    else
        Announcer::shared().announce(text, Announcer::Priority::High);
}

void CompletedTasksManager::setLoading(bool loading) {
    if (m_isLoading == loading) return;
    m_isLoading = loading;
    emit isLoadingChanged(loading);
}

// Signals even when the list is the same as before, unlike the other two setters, which stay quiet
// without a change.
void CompletedTasksManager::setCompletedTasks(const WorkItemList& tasks) {
    m_completedTasks = tasks;
    emit completedTasksChanged();
}

void CompletedTasksManager::setErrorMessage(const std::optional<QString>& message) {
    if (m_errorMessage == message) return;
    m_errorMessage = message;
    emit errorMessageChanged();
}
