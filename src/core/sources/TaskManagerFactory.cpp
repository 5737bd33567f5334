/*
 * Turns the stored source switches into the list of managers that supply tasks, and acts on
 * changes to those switches. Managers come through replaceable providers and board data through a
 * set of replaceable functions; both sit in one process-wide state that falls back to the real
 * singletons. A configuration change runs in a fixed order: compare with the stored flags, clean
 * up, store the new flags, then schedule the reload and the announcement. The first-run checks
 * combine a preference with what the database reports.
 */
#include "core/sources/TaskManagerFactory.h"

#include "core/services/NotificationNames.h"

#include "core/omnifocus/OmniFocusTaskManager.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/TaskService.h"
#include "core/services/Preferences.h"
#include "core/sources/PlainTextTaskManager.h"
#include "core/sources/TaskRepository.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "platform/ContextContinuation.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QMutex>

namespace {


struct FactoryState {
    // Holds only installed overrides; a type without an entry here gets its provider from
    // defaultProvider().
    QHash<TaskManagerType, TaskManagerFactory::Provider> providers;
    // Starts with empty functions and is filled by storage() on first use, unless setStorage()
    // came earlier.
    TaskManagerFactory::Storage storage;
};

// The function-local static is built on the first call, so use during static initialization
// elsewhere does not depend on the order of source files.
FactoryState& state() {
    static FactoryState shared;
    return shared;
}

// Each lambda calls shared() only when it is run, so choosing a provider does not yet touch the
// manager's singleton.
TaskManagerFactory::Provider defaultProvider(TaskManagerType type) {
    switch (type) {
    case TaskManagerType::omniFocus: return [] { return static_cast<TaskManagerProtocol*>(&OmniFocusTaskManager::shared()); };
    case TaskManagerType::reminders: return [] { return static_cast<TaskManagerProtocol*>(&RemindersTaskManager::shared()); };
    case TaskManagerType::plainText: return [] { return static_cast<TaskManagerProtocol*>(&PlainTextTaskManager::shared()); };
    }
    // Reached only for a value outside the enumerators; manager() turns the empty provider into a
    // null pointer.
    return {};
}

TaskManagerFactory::Storage defaultStorage() {
    TaskManagerFactory::Storage storage;
    // The deletions run later on the database executor; nobody waits for them.
    storage.deletePositions = [](TaskManagerType type) {
        // Plain text matches neither test, so a call with that type deletes nothing.
        if (type == TaskManagerType::omniFocus) PersistenceManager::shared().deleteTaskPositionsForOmniFocus();
        if (type == TaskManagerType::reminders)
            PersistenceManager::shared().deleteTaskPositionsForSource(QStringLiteral("reminder_"));
    };
    // A failed read counts as no task; the answer then rests on the positions.
    storage.plainTextTaskCount = [] { return PersistenceManager::shared().taskService().countTasks().value_or(0); };
    storage.hasAnyTaskPositions = [] { return PersistenceManager::shared().hasAnyTaskPositions(); };
    storage.databaseExistedBeforeThisStart = [] { return PersistenceManager::shared().existedBeforeOpen(); };
    return storage;
}

// An empty deletePositions marks the whole set as not installed. A replacement that leaves it out
// is therefore overwritten in full by the defaults, including the functions it did supply.
const TaskManagerFactory::Storage& storage() {
    FactoryState& s = state();
    if (!s.storage.deletePositions) s.storage = defaultStorage();
    return s.storage;
}


}  // namespace

TaskSourceConfiguration TaskManagerFactory::getTaskSourceConfiguration() {
    // A stored value that is not a Boolean counts as absent.
    TaskSourceConfiguration configuration;
    configuration.isOmniFocusEnabled = Preferences::isOmniFocusEnabled.value();
    configuration.isRemindersEnabled = Preferences::isRemindersEnabled.value();
    configuration.isPlainTextEnabled = Preferences::isPlainTextEnabled.value();
    return configuration;
}

void TaskManagerFactory::setTaskSourceConfiguration(const TaskSourceConfiguration& configuration,
                                                    bool cleanUpSwitchedOffSources) {
    // Must be read before the set() calls below: afterwards old and new would be equal, and
    // neither the cleanup nor the OmniFocus reload would see a change.
    const TaskSourceConfiguration old = getTaskSourceConfiguration();
    if (cleanUpSwitchedOffSources && old.isOmniFocusEnabled && !configuration.isOmniFocusEnabled) {
        info(QStringLiteral("OmniFocus was just disabled, cleaning up OmniFocus tasks"));
        cleanupDisabledTaskSource(TaskManagerType::omniFocus);
    }
    if (cleanUpSwitchedOffSources && old.isRemindersEnabled && !configuration.isRemindersEnabled) {
        cleanupDisabledTaskSource(TaskManagerType::reminders);
    }
    // Switching plain text off removes nothing: its tasks live only here.

    Preferences::isOmniFocusEnabled.set(configuration.isOmniFocusEnabled);
    Preferences::isRemindersEnabled.set(configuration.isRemindersEnabled);
    Preferences::isPlainTextEnabled.set(configuration.isPlainTextEnabled);

    // Only the step from off to on reloads here; saving a configuration in which OmniFocus was
    // already on skips this.
    if (!old.isOmniFocusEnabled && configuration.isOmniFocusEnabled) {
        info(QStringLiteral("OmniFocus was just enabled, forcing immediate repository refresh"));
        Scheduler::shared().schedule(0, [] {
            TaskRepository& repository = TaskRepository::shared();
            // Runs before the fetch so that the repository can take up the newly stored flags,
            // which are written before this callback is scheduled.
            repository.refreshTaskManagers();
            thenIn(repository.fetchTasks(), &repository, [](QFuture<WorkItemList> load) {
                try {
                    // The list itself is not used. The call is there because result() rethrows a
                    // failure stored in the future, which sends control to the catch block instead
                    // of the success notification.
                    load.result();
                    info(QStringLiteral("OmniFocus task fetch complete - posting notification"));
                    NotificationCenter::defaultCenter().post(NotificationNames::taskLoadingComplete);
                } catch (...) {
                    const AppErrorPtr failure = AppError::fromException(std::current_exception());
                    error(QStringLiteral("Error during fetch: ") + failure->message());
                    NotificationCenter::defaultCenter().post(NotificationNames::taskLoadingError,
                                                             QVariant::fromValue(failure));
                }
            });
        });
    }

    // Scheduled on every call, even when no flag changed. The configuration is captured by value
    // because the caller's reference may no longer be valid when the callback runs.
    Scheduler::shared().schedule(0, [configuration] {
        NotificationCenter::defaultCenter().post(NotificationNames::taskSourceConfigurationChanged,
                                                 QVariant::fromValue(configuration));
    });
}

TaskManagerProtocol* TaskManagerFactory::manager(TaskManagerType type) {
    FactoryState& s = state();
    // value() gives an empty function for a type without an override, which leads to the default.
    // The provider is run on each call and its result is not cached, so a newly installed one
    // takes effect at the next lookup.
    Provider provider = s.providers.value(type);
    if (!provider) provider = defaultProvider(type);
    return provider ? provider() : nullptr;
}

PlainTextTaskManager& TaskManagerFactory::plainTextManager() {
    // The cast also yields null when manager() returns null, so both a missing and a foreign
    // source end at the shared instance.
    if (auto* plainText = dynamic_cast<PlainTextTaskManager*>(manager(TaskManagerType::plainText))) return *plainText;
    return PlainTextTaskManager::shared();
}

QList<TaskManagerProtocol*> TaskManagerFactory::enabledManagers() {
    const TaskSourceConfiguration configuration = getTaskSourceConfiguration();
    QList<TaskManagerProtocol*> managers;
    for (TaskManagerType type : configuration.enabledTypes()) {
        if (TaskManagerProtocol* source = manager(type)) managers.append(source);
    }
    // Tests the managers found, not the flags: with only Reminders enabled and its provider
    // returning null, the list is empty here and plain text steps in. If that provider returns
    // null too, the result stays empty.
    if (managers.isEmpty()) {
        if (TaskManagerProtocol* fallback = manager(TaskManagerType::plainText)) managers.append(fallback);
    }
    return managers;
}

void TaskManagerFactory::cleanupDisabledTaskSource(TaskManagerType type) {
    info(QStringLiteral("Cleaning up tasks from disabled source: ") + taskManagerTypeText(type));
    switch (type) {
    case TaskManagerType::omniFocus:
        info(QStringLiteral("Cleaning up OmniFocus task positions"));
        storage().deletePositions(type);
        break;
    case TaskManagerType::reminders: storage().deletePositions(type); break;
    case TaskManagerType::plainText: break;  // plain-text tasks keep their places
    }
}

bool TaskManagerFactory::isFirstRun() {
    const bool firstRun = !Preferences::firstRunCompleted.value();
    debug(QStringLiteral("First run status: isFirstRun = ") + logging::boolText(firstRun));
    return firstRun;
}

// Tasks are counted first, and positions are looked up only when the count is 0. With 0 tasks but
// some saved positions the answer is false, so a board filled only from other sources does not
// count as empty.
bool TaskManagerFactory::hasEmptyDatabase() {
    const int tasks = storage().plainTextTaskCount();
    if (tasks > 0) {
        debug(QStringLiteral("Database not empty: %1 plain text tasks found").arg(tasks));
        return false;
    }
    const bool anyPositions = storage().hasAnyTaskPositions();
    debug(QStringLiteral("Database task status: plain text tasks = %1, any task positions = %2")
              .arg(logging::argText(tasks), logging::argText(logging::boolText(anyPositions))));
    return !anyPositions;
}

bool TaskManagerFactory::shouldShowOnboardingMainActor() {
    // A finished guide stays finished while the board is still empty (a
    // user with no tasks yet); only a board database made by this very
    // start (a new or lost one) brings it back.
    const std::function<bool()>& existed = storage().databaseExistedBeforeThisStart;
    // Without a function to ask, the database is taken as an existing one, so the guide is not
    // brought back on that ground.
    const bool newDatabase = !(existed ? existed() : true);
    // Preferences that could not be read have lost the guide's flag, not
    // its answer: a board kept from an earlier start had the guide done.
    const bool preferencesLost = UserDefaults::standard().loadProblem().has_value();
    // With the flag unset, unreadable preferences and an existing database, this is true && (false
    // || false), so the guide stays away. With readable preferences the same case gives true and
    // the guide is shown.
    const bool firstRun = isFirstRun() && (newDatabase || !preferencesLost);
    const bool result = firstRun || newDatabase;
    debug(QStringLiteral("shouldShowOnboardingMainActor calculation: isFirstRun = %1, newDatabase = %2, result = %3")
              .arg(logging::boolText(firstRun), logging::boolText(newDatabase), logging::boolText(result)));
    return result;
}

void TaskManagerFactory::setManagerProvider(TaskManagerType type, Provider provider) {
    if (provider) state().providers.insert(type, std::move(provider));
    else state().providers.remove(type);
}

// Replaces the whole set; functions are not merged one by one with those already there.
void TaskManagerFactory::setStorage(Storage replacement) {
    state().storage = std::move(replacement);
}

// Clears only the overrides, so the next lookups use the defaults again; the stored preferences
// keep their values.
void TaskManagerFactory::resetForTesting() {
    state().providers.clear();
    state().storage = {};
}
