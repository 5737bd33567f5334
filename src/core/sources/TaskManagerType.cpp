/*
 * Converts between source kinds and their texts; the reverse lookup goes through the forward one,
 * so the two directions cannot disagree.
 */
#include "core/sources/TaskManagerType.h"

QString taskManagerTypeText(TaskManagerType type) {
    switch (type) {
    case TaskManagerType::omniFocus: return QStringLiteral("OmniFocus");
    case TaskManagerType::reminders: return QStringLiteral("Reminders");
    case TaskManagerType::plainText: return QStringLiteral("Plain Text");
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

std::optional<TaskManagerType> taskManagerTypeFromText(const QString& text) {
    // A kind left out of allTaskManagerTypes() would not be found.
    for (TaskManagerType type : allTaskManagerTypes()) {
        if (taskManagerTypeText(type) == text) return type;
    }
    return std::nullopt;
}

QList<TaskManagerType> allTaskManagerTypes() {
    return {TaskManagerType::omniFocus, TaskManagerType::reminders, TaskManagerType::plainText};
}
