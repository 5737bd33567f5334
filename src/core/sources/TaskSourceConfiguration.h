#pragma once

#include "core/sources/TaskManagerType.h"

#include <QList>
#include <QMetaType>

// The enabled flags of the three sources.
struct TaskSourceConfiguration {
    bool isOmniFocusEnabled = false;
    bool isRemindersEnabled = false;
    bool isPlainTextEnabled = true;

    // The kinds whose flag is on, always in the order OmniFocus, Reminders,
    // Plain Text; empty when all three are off.
    QList<TaskManagerType> enabledTypes() const {
        QList<TaskManagerType> types;
        if (isOmniFocusEnabled) types.append(TaskManagerType::omniFocus);
        if (isRemindersEnabled) types.append(TaskManagerType::reminders);
        if (isPlainTextEnabled) types.append(TaskManagerType::plainText);
        return types;
    }

    friend bool operator==(const TaskSourceConfiguration&, const TaskSourceConfiguration&) = default;
};
Q_DECLARE_METATYPE(TaskSourceConfiguration)
