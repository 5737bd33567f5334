#pragma once

#include "core/services/Loggable.h"
#include "core/sources/TaskManagerProtocol.h"
#include "core/sources/TaskManagerType.h"
#include "core/sources/TaskSourceConfiguration.h"

#include <QList>

#include <functional>

class PlainTextTaskManager;

// Decides which task sources are in use. The enabled flags live only in the
// preferences ("isOmniFocusEnabled", "isRemindersEnabled",
// "isPlainTextEnabled"); the factory hands out the shared managers of the
// enabled sources in a fixed order, cleans up the board positions of a
// source the user switches off, and announces every configuration change.
// Everything is static and used on the main thread.
class TaskManagerFactory : public Loggable<TaskManagerFactory> {
public:
    using Provider = std::function<TaskManagerProtocol*()>;

    static TaskSourceConfiguration getTaskSourceConfiguration();
    // A source switched off loses its saved board positions unless
    // `cleanUpSwitchedOffSources` is false (a source turned off because its
    // load failed keeps them).
    static void setTaskSourceConfiguration(const TaskSourceConfiguration& configuration,
                                           bool cleanUpSwitchedOffSources = true);

    // The shared managers of the enabled sources: OmniFocus, Reminders, Plain
    // Text, in that order. With every source off, the plain-text manager: the
    // one source that needs nothing outside the program.
    static QList<TaskManagerProtocol*> enabledManagers();
    // The shared manager of one kind (none when that source is not available).
    static TaskManagerProtocol* manager(TaskManagerType type);
    // The plain-text manager the board loads its plain-text tasks from; the
    // shared one when the kind's provider hands out another source.
    static PlainTextTaskManager& plainTextManager();

    // Removes the saved board positions of a switched-off source's tasks.
    static void cleanupDisabledTaskSource(TaskManagerType type);

    static bool isFirstRun();
    static bool hasEmptyDatabase();
    static bool shouldShowOnboardingMainActor();

    // Where each kind's shared manager comes from. Tests (and sources that
    // arrive with their own module) install a provider; an empty one
    // restores the default.
    static void setManagerProvider(TaskManagerType type, Provider provider);
    // Tests replace what the factory does with the board database.
    struct Storage {
        std::function<void(TaskManagerType)> deletePositions;
        std::function<int()> plainTextTaskCount;
        std::function<bool()> hasAnyTaskPositions;
        std::function<bool()> databaseExistedBeforeThisStart;
    };
    static void setStorage(Storage storage);
    static void resetForTesting();
};
