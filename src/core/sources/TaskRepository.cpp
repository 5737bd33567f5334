/*
 * Runs numbered loads over the enabled sources and publishes how the newest one stands.
 * fetchTasks() takes the next number, fetchTasksFromAllManagers() starts one chain per source and
 * joins their results, and settleNewest() publishes the outcome and ends the waiting futures.
 * Loads may overlap: an overtaken load runs on to its end, but isNewest() keeps it from
 * publishing, and its caller gets the newest load's outcome instead. The steps are continued with
 * the repository as their context, which is how the counters and lists they share do without a
 * lock.
 */
#include "core/sources/TaskRepository.h"

#include "core/services/NotificationNames.h"

#include "core/model/MainThreadAffinity.h"
#include "core/sources/ReloadableTaskSource.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/ContextContinuation.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {
// Compared with a source's taskManagerName() to choose the reload path; a source of another name
// is fetched the ordinary way even when it could reload.
const QString plainTextName = QStringLiteral("Plain Text");
}

TaskRepository& TaskRepository::shared() {
    // The object is never deleted, so it stays valid while other statics are destroyed at exit.
    // The initializer runs once even when threads race for it, and the move is part of it, so no
    // caller gets the repository before it has been moved.
    static TaskRepository* repository = [] {
        auto* made = new TaskRepository();
        moveToApplicationThread(made);
        return made;
    }();
    return *repository;
}

// The signal emitted from here reaches nobody, as nothing can be connected yet; a reader takes the
// first description from the getter.
TaskRepository::TaskRepository(QObject* parent) : QObject(parent) {
    info(QStringLiteral("TaskRepository initialized"));
    m_taskManagers = TaskManagerFactory::enabledManagers();
    updateTaskManagersDescription();
}

// The member is assigned before the signal, here and in the two setters below, so a slot that
// reads the getter finds the value it was told of.
void TaskRepository::setLoadingState(const TaskRepositoryLoadingState& state) {
    m_loadingState = state;
    emit loadingStateChanged(m_loadingState);
}

void TaskRepository::setLoadingProgress(double progress) {
    m_loadingProgress = progress;
    emit loadingProgressChanged(m_loadingProgress);
}

void TaskRepository::setLoadingStatusMessage(const QString& message) {
    m_loadingStatusMessage = message;
    emit loadingStatusMessageChanged(m_loadingStatusMessage);
}

// Has to follow every assignment to m_taskManagers, since the text is stored and not made on
// demand. No managers give an empty text.
void TaskRepository::updateTaskManagersDescription() {
    QStringList names;
    for (TaskManagerProtocol* manager : m_taskManagers) names.append(manager->taskManagerName());
    m_taskManagersDescription = names.join(QStringLiteral(", "));
    emit taskManagersDescriptionChanged(m_taskManagersDescription);
}

// Completeness is asked of each source at the time of the call, while the failures come from the
// last finished fetch. When A listed everything, B failed and C listed only a part, the result is
// A alone.
QList<TaskManagerProtocol*> TaskRepository::lastFullyListedManagers() const {
    QList<TaskManagerProtocol*> listed;
    for (TaskManagerProtocol* source : m_taskManagers)
        if (!m_lastFailedManagers.contains(source) && source->lastFetchWasComplete()) listed.append(source);
    return listed;
}

// A load already running is not affected: it works on the copy of the list it took at its start.
void TaskRepository::refreshTaskManagers() {
    m_taskManagers = TaskManagerFactory::enabledManagers();
    updateTaskManagersDescription();
}

// An empty list does not survive a load: the plain text fallback then replaces it with the
// factory's managers.
void TaskRepository::setTaskManagersForTesting(const QList<TaskManagerProtocol*>& managers) {
    m_taskManagers = managers;
    updateTaskManagersDescription();
}

bool TaskRepository::enablePlainTextAsFallback() {
    // False here means that nothing had to be switched on, not that there is no manager, so a
    // caller tests the list first, as fetchTasksFromAllManagers() does.
    if (!m_taskManagers.isEmpty()) return false;
    info(QStringLiteral("No task sources enabled - enabling Plain Text as fallback"));
    TaskSourceConfiguration configuration = TaskManagerFactory::getTaskSourceConfiguration();
    configuration.isPlainTextEnabled = true;
    // The other two flags go back as they were read. The change is made in the factory's
    // configuration and not just for this load, and it comes before the managers are asked for
    // again.
    TaskManagerFactory::setTaskSourceConfiguration(configuration);
    m_taskManagers = TaskManagerFactory::enabledManagers();
    updateTaskManagersDescription();
    return !m_taskManagers.isEmpty();
}

void TaskRepository::readFilesAhead() {
    // Asks the factory and not m_taskManagers: being static, this can run before any repository
    // exists.
    if (!TaskManagerFactory::getTaskSourceConfiguration().isRemindersEnabled) return;
    if (TaskManagerProtocol* reminders = TaskManagerFactory::manager(TaskManagerType::reminders)) reminders->readAhead();
}

void TaskRepository::readAhead() {
    // The sources the next load reads: it takes them from the factory anew.
    for (TaskManagerProtocol* manager : TaskManagerFactory::enabledManagers()) manager->readAhead();
}

QFuture<WorkItemList> TaskRepository::fetchTasks() {
    // From this increment on, each earlier load fails isNewest() and stops publishing, so the
    // values set below are not overwritten by it.
    const quint64 load = ++m_loads;
    ++m_running;
    info(QStringLiteral("Starting fetch from all task managers"));
    setLoadingState(TaskRepositoryLoadingState::loading());
    setLoadingProgress(0);
    setLoadingStatusMessage(QStringLiteral("Initializing..."));

    // Held by the continuation: when the repository goes first, the caller's
    // future ends cancelled.
    auto caller = std::make_shared<QPromise<WorkItemList>>();
    // The promise is shared because it may outlive the step below: an overtaken load leaves it in
    // m_overtaken until the newest load ends.
    caller->start();
    QFuture<WorkItemList> result = caller->future();
    thenIn(fetchTasksFromAllManagers(load), this, [this, load, caller](QFuture<WorkItemList> fetched) {
        --m_running;
        Outcome outcome{load, {}, {}};
        try {
            // Rethrows what the load failed with. It is kept as an exception_ptr so that the same
            // failure can be given to several callers.
            outcome.tasks = fetched.result();
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        if (!isNewest(load)) {
            // What a newer load began reading after this one is what counts:
            // this one's tasks, or its failure (a source cancelled under it),
            // are stale, and not shown.
            info(QStringLiteral("A newer load started meanwhile: this load's %1 is not used")
                     .arg(outcome.failure ? QStringLiteral("failure") : QStringLiteral("result")));
            followNewest(caller);
        } else {
            settleNewest(std::move(outcome), caller);
        }
        // Kept only for the loads it overtook that have not ended yet.
        if (m_running == 0) m_newestOutcome.reset();
    });
    return result;
}

// Ends a caller once, with either the failure or one result. An empty task list is added as a
// result too, because a future that finished without one has nothing to read.
void TaskRepository::settle(QPromise<WorkItemList>& caller, const Outcome& outcome) {
    if (outcome.failure)
        caller.setException(outcome.failure);
    else
        caller.addResult(outcome.tasks);
    caller.finish();
}

// Say load 2 starts while load 1 runs. If 1 ends first, there is no outcome of load 2 yet, and its
// caller waits in m_overtaken. If 2 ends first, its outcome is kept because m_running is still 1,
// and the caller of 1 is ended with it at once. The number is compared because a kept outcome may
// itself be overtaken: once load 3 has started, that of load 2 no longer counts.
void TaskRepository::followNewest(const std::shared_ptr<QPromise<WorkItemList>>& caller) {
    if (m_newestOutcome && isNewest(m_newestOutcome->load))
        settle(*caller, *m_newestOutcome);
    else
        m_overtaken.append(caller);
}

// Called only for the newest load. State, progress and text are set before any future is ended, so
// a continuation of fetchTasks() finds them final.
void TaskRepository::settleNewest(Outcome outcome, const std::shared_ptr<QPromise<WorkItemList>>& caller) {
    if (outcome.failure) {
        const AppErrorPtr failure = AppError::fromException(outcome.failure);
        error(QStringLiteral("Error fetching tasks: ") + failure->message());
        error(QStringLiteral("Error type: ") + failure->typeName());
        error(QStringLiteral("NSError domain: %1, code: %2")
                  .arg(logging::argText(failure->domain()), logging::argText(failure->code())));
        if (!failure->userInfo().isEmpty()) {
            QStringList entries;
            for (auto it = failure->userInfo().cbegin(); it != failure->userInfo().cend(); ++it)
                entries.append(it.key() + QStringLiteral(": ") + it.value().toString());
            error(QStringLiteral("Error userInfo: [") + entries.join(QStringLiteral(", ")) + QLatin1Char(']'));
        }
        // The progress is 1.0 after a failure as well: it tells that the load has ended, while the
        // state tells how.
        setLoadingProgress(1.0);
        setLoadingStatusMessage(QStringLiteral("Error loading tasks: ") + failure->message());
        setLoadingState(TaskRepositoryLoadingState::failed(failure));
        // m_loads is still this load's own number here, so the captured copy identifies it when
        // the delay is over.
        Scheduler::shared().schedule(notificationDelayMs, this, [this, failure, load = m_loads] {
            // A load begun meanwhile tells its own outcome: the board is not
            // covered by a failure it has already put behind it.
            if (!isNewest(load)) {
                info(QStringLiteral("A newer load began before the failure was told; it is not posted"));
                return;
            }
            info(QStringLiteral("Posting TaskLoadingError notification"));
            NotificationCenter::defaultCenter().post(NotificationNames::taskLoadingError, QVariant::fromValue(failure));
        });
    } else {
        const qsizetype n = outcome.tasks.size();
        info(QStringLiteral("Fetch complete - updating UI with %1 tasks").arg(n));
        setLoadingProgress(1.0);
        // No tasks still counts as loaded. An empty result that came with source errors does not
        // get here, as such a load ends in an exception.
        setLoadingStatusMessage(n == 0 ? QStringLiteral("No tasks available") : QStringLiteral("Loading complete!"));
        setLoadingState(TaskRepositoryLoadingState::loaded());
        // Not tied to the load's number: a newer load begun during the delay does not hold this
        // notification back.
        Scheduler::shared().schedule(notificationDelayMs, this, [] {
            info(QStringLiteral("Posting TaskLoadingComplete notification"));
            NotificationCenter::defaultCenter().post(NotificationNames::taskLoadingComplete);
        });
        info(QStringLiteral("UI update complete for %1 tasks").arg(n));
    }
    // Stored before the callers are ended, and kept afterwards for overtaken loads that are still
    // running.
    m_newestOutcome = std::move(outcome);
    settle(*caller, *m_newestOutcome);
    // The callers of the loads it overtook meet what its own caller meets.
    const QList<std::shared_ptr<QPromise<WorkItemList>>> overtaken = std::exchange(m_overtaken, {});
    // m_overtaken was emptied before this loop, so a caller whose continuation starts another load
    // can add to it without disturbing the list walked here.
    for (const std::shared_ptr<QPromise<WorkItemList>>& waiting : overtaken) settle(*waiting, *m_newestOutcome);
}

void TaskRepository::tellStatus(quint64 load, const QString& message) {
    if (isNewest(load)) setLoadingStatusMessage(message);
}

QFuture<WorkItemList> TaskRepository::fetchTasksFromAllManagers(quint64 loadNumber) {
    // A successful fallback has refilled m_taskManagers, so the list is not empty below and the
    // division by its size is sound.
    if (m_taskManagers.isEmpty() && !enablePlainTextAsFallback()) {
        warning(QStringLiteral("No task managers available after trying to enable Plain Text"));
        // No source was asked, so none failed; otherwise lastFailedManagers() would go on naming
        // those of an earlier fetch.
        if (isNewest(loadNumber)) m_lastFailedManagers.clear();
        return readyFuture(WorkItemList{});
    }
    // A copy, since m_taskManagers may be replaced while the sources load, and `total` and `step`
    // must match the sources started.
    const QList<TaskManagerProtocol*> managers = m_taskManagers;
    info(QStringLiteral("Fetching tasks from %1 managers: %2").arg(logging::argText(managers.size()),
                                                                   logging::argText(m_taskManagersDescription)));

    // Each load has its own, held by the steps of its sources, so overlapping loads do not mix
    // tasks or progress. A source is in `partial` while it is under way and is counted in
    // `finished` afterwards, never in both.
    struct Load {
        QPromise<WorkItemList> promise;
        WorkItemList tasks;
        QStringList errorLines;
        QList<TaskManagerProtocol*> failed;
        // How far each source still loading has told it is.
        QHash<TaskManagerProtocol*, double> partial;
        int finished = 0;
        int total = 0;
        double step = 0;
        double published = 0;
    };
    auto load = std::make_shared<Load>();
    load->total = int(managers.size());
    // The share of one whole source: 0.9 / 3 = 0.3 with three of them.
    load->step = sourcesLoadedProgress / double(managers.size());
    load->promise.start();
    QFuture<WorkItemList> result = load->promise.future();

    // Results are taken in the order the sources finish, on the main thread.
    // Whole sources finished and parts of those under way; never less than shown.
    const auto publishProgress = [this, load, loadNumber] {
        if (!isNewest(loadNumber)) return;
        double parts = 0;
        for (const double part : std::as_const(load->partial)) parts += part;
        // With three sources, one finished, one half done and one at 0, this is 0.3 * (1 + 0.5) =
        // 0.45. Should the second then report 0.3, the new value of 0.39 is not shown.
        const double progress = load->step * (load->finished + parts);
        if (progress < load->published) return;
        load->published = progress;
        setLoadingProgress(progress);
    };
    // A source may outlive this repository and tell its progress after it is
    // gone: what it tells then goes nowhere.
    const QPointer<TaskRepository> alive(this);
    for (TaskManagerProtocol* manager : managers) {
        const auto loading = [alive, load, manager, publishProgress](double part) {
            // A report that comes after the source's result finds no entry and is dropped; the
            // assignment below would otherwise insert the source again and count it twice.
            if (!alive || !load->partial.contains(manager)) return;
            load->partial[manager] = std::clamp(part, 0.0, 1.0);
            publishProgress();
        };
        // Entered before loadSource() is called, so that a report made during that call already
        // finds its entry.
        load->partial.insert(manager, 0.0);
        // Relies on loadSource() turning refusals, failures and cancellations into a SourceResult.
        // A source that delivered none would leave `finished` below `total`, and the load would
        // never end.
        thenIn(loadSource(loadNumber, manager, loading), this,
               [this, load, loadNumber, manager, publishProgress](const SourceResult& source) {
                   load->partial.remove(manager);
                   load->finished += 1;
                   publishProgress();
                   if (source.error) {
                       load->errorLines.append(source.name + QStringLiteral(": ") + *source.error);
                       load->failed.append(source.manager);
                       tellStatus(loadNumber, QStringLiteral("Error loading from ") + source.name);
                   } else {
                       tellStatus(loadNumber,
                                  QStringLiteral("Loaded %1 tasks from %2")
                                      .arg(QString::number(source.tasks.size()), source.name));
                   }
                   load->tasks.append(source.tasks);
                   // Only the last source to answer goes on from here: with three sources, the
                   // first two return at 1 and 2.
                   if (load->finished < load->total) return;

                   const qsizetype total = load->tasks.size();
                   if (isNewest(loadNumber)) {
                       // Replaced before the promise is finished, so whoever receives the tasks
                       // reads the failures that belong to them.
                       m_lastFailedManagers = load->failed;
                       setLoadingStatusMessage(total > 0 ? QStringLiteral("Loaded %1 total tasks").arg(total)
                                                         : QStringLiteral("No tasks available"));
                       // Between the 0.9 of the loaded sources and the 1.0 set by settleNewest().
                       setLoadingProgress(0.95);
                   }
                   if (total > 0) {
                       info(QStringLiteral("Completed loading %1 total tasks from %2 sources")
                                .arg(logging::argText(total), logging::argText(load->total)));
                   } else {
                       info(QStringLiteral("Completed loading with ZERO tasks - confirmed empty database"));
                   }
                   // If A fails and B delivers 5 tasks, the load succeeds with those 5 and A is
                   // only noted as failed. If B delivers none, the load fails with one entry for
                   // each failed source.
                   if (!load->errorLines.isEmpty() && total == 0) {
                       load->promise.setException(AppError(QStringLiteral("TaskRepositoryError"), 1,
                                                           load->errorLines.join(QLatin1Char('\n'))));
                   } else {
                       load->promise.addResult(load->tasks);
                   }
                   load->promise.finish();
               });
    }
    return result;
}

QFuture<TaskRepository::SourceResult> TaskRepository::loadSource(quint64 load, TaskManagerProtocol* manager,
                                                                 const SourceProgress& loading) {
    const QString name = manager->taskManagerName();
    debug(QStringLiteral("Checking permissions for ") + name);
    tellStatus(load, QStringLiteral("Checking permissions for ") + name + QStringLiteral("..."));
    // A check that runs a script answers from a worker thread; the window
    // keeps running meanwhile and the load goes on here with the answer.
    // What the step hands back ends on this thread too, so Qt may unwrap.
    QFuture<SourceResult> loaded =
        thenIn(manager->checkPermissionsAsync(), this, [this, load, manager, name, loading](QFuture<bool> check) {
            bool permitted = false;
            try {
                permitted = check.result();
            } catch (...) {
                // A check that fails answers no.
            }
            if (!permitted) {
                const QString guidance = manager->getPermissionsGuidance();
                warning(QStringLiteral("Permission check failed for ") + name);
                // A refusal is an ordinary result that carries an error, so the other sources go
                // on. The guidance becomes the failure text if no source delivers a task.
                return readyFuture(SourceResult{manager, name, {}, guidance});
            }
            return loadPermittedSource(load, manager, name, loading);
        }).unwrap();
    // Gives a cancelled chain a result as well, so the source still counts as finished and the
    // load can end.
    return onCanceledIn(loaded, this, [manager, name] {
        return SourceResult{manager, name, {}, QStringLiteral("The load was cancelled")};
    });
}

QFuture<TaskRepository::SourceResult> TaskRepository::loadPermittedSource(quint64 load, TaskManagerProtocol* manager,
                                                                          const QString& name,
                                                                          const SourceProgress& loading) {
    info(QStringLiteral("Fetching due soon settings for ") + name);
    tellStatus(load, QStringLiteral("Fetching due soon settings for ") + name + QStringLiteral("..."));
    // Null also when the plain text source cannot reload; the step below then uses fetchTasks().
    auto* reloadable = name == plainTextName ? dynamic_cast<ReloadableTaskSource*>(manager) : nullptr;

    // Each fetch's own step ends on this thread, so Qt may unwrap.
    QFuture<WorkItemList> fetching =
        thenIn(manager->fetchDueSoonSettings(), this,
               [this, load, manager, name, reloadable, loading] {
                   // Runs once the due-soon refresh has ended, so the fetch does not overlap it.
                   info(QStringLiteral("Fetching tasks from ") + name);
                   tellStatus(load, QStringLiteral("Loading tasks from ") + name + QStringLiteral("..."));
                   if (reloadable) {
                       // Only this path passes `loading` on. The other sources stay at 0 until
                       // they finish and then add their whole share at once.
                       return thenIn(reloadable->forceReloadTasksTelling(loading), this, [](const WorkItemList& tasks) {
                           if (!tasks.isEmpty())
                               info(QStringLiteral("Loaded %1 tasks from Plain Text (force reload)").arg(tasks.size()));
                           return tasks;
                       });
                   }
                   return thenIn(manager->fetchTasks(), this, [name](const WorkItemList& tasks) {
                       info(QStringLiteral("Loaded %1 tasks from %2").arg(logging::argText(tasks.size()),
                                                                          logging::argText(name)));
                       return tasks;
                   });
               })
            .unwrap();
    // Takes the future and not its value, so a failure of the steps before is caught here and
    // becomes this source's error instead of ending the whole load.
    QFuture<SourceResult> loaded = thenIn(fetching, this, [manager, name](QFuture<WorkItemList> fetched) {
        try {
            return SourceResult{manager, name, fetched.result(), std::nullopt};
        } catch (...) {
            const AppErrorPtr failure = AppError::fromException(std::current_exception());
            error(QStringLiteral("Error loading tasks from ") + name + QStringLiteral(": ") + failure->message());
            return SourceResult{manager, name, {}, failure->message()};
        }
    });
    // The catch above deals with failures; a cancelled fetch is given its result here.
    return onCanceledIn(loaded, this, [manager, name] {
        return SourceResult{manager, name, {}, QStringLiteral("The load was cancelled")};
    });
}
