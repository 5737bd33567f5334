#pragma once

#include "core/sources/TaskManagerType.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One line of quick entry, read into its parts. The confirmation form shows it
// for editing and may add a note before the task is created.
struct ParsedTask {
    QString name;
    std::optional<QString> note;
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> deferDate;
    std::optional<QString> project;
    // Distinct tag names in the order they were typed.
    QStringList tags;
    // The source the line names; the parser never yields plainText.
    std::optional<TaskManagerType> taskManager;

    friend bool operator==(const ParsedTask&, const ParsedTask&) = default;
};
