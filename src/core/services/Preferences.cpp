#include "core/services/Preferences.h"

namespace Preferences {
namespace {
template <typename T>
Entry entry(const Preference<T>& preference) {
    return {preference.name(), Preference<T>::type, QVariant::fromValue(preference.defaultValue())};
}
}  // namespace

QList<Entry> all() {
    return {entry(showProjectInfo),
            entry(showFlaggedEffects),
            entry(useColumnHeaderColorAsBackground),
            entry(excludeDoneTasksFromFilter),
            entry(workAgeWarningDays),
            entry(retrievalDays),
            entry(dueSoonDays),
            entry(dueSoonTime),
            entry(wipGaugeSettings),
            entry(enableSpaceToMoveNext),
            entry(enableCmdShiftEnterToComplete),
            entry(soundsEnabled),
            entry(isOmniFocusEnabled),
            entry(isRemindersEnabled),
            entry(isPlainTextEnabled),
            entry(defaultTaskManagerForQuickEntry),
            entry(remindersStorePath),
            entry(omniFocusScriptRunnerPath),
            entry(omniFocusConfiguration),
            entry(firstRunCompleted),
            entry(checkUpdatesOnStartup),
            entry(lastUpdateCheck),
            entry(updateManifestAddress),
            entry(pendingSettingsTab),
            entry(minimumLogLevel),
            entry(fileLogLevel),
            entry(fileLoggingEnabled),
            entry(appConfiguration),
            entry(devAppConfiguration)};
}

}  // namespace Preferences
