#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The three kinds of task source a user can switch on. Their texts are stored
// in the preferences and shown in the settings, so they never change.
enum class TaskManagerType { omniFocus, reminders, plainText };

// "OmniFocus", "Reminders", "Plain Text".
QString taskManagerTypeText(TaskManagerType type);
// Only an exact match of one of the three texts gives a value.
std::optional<TaskManagerType> taskManagerTypeFromText(const QString& text);
// omniFocus, reminders, plainText: the fixed order of every list of kinds.
QList<TaskManagerType> allTaskManagerTypes();

inline size_t qHash(TaskManagerType type, size_t seed = 0) { return qHash(taskManagerTypeText(type), seed); }
