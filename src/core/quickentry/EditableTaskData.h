#pragma once

#include "core/quickentry/ParsedTask.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The confirmation form's editable copy of a parsed task. An absent project,
// tag or note is held as empty text; absent dates stay absent. The form edits
// exactly one tag: the first one typed.
struct EditableTaskData {
    QString name;
    QString note;
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> deferDate;
    QString project;
    QString tag;
    // None stands for the picker's "Default".
    std::optional<TaskManagerType> taskManager;

    static EditableTaskData fromParsedTask(const ParsedTask& task);
    // Back into a task to create: the name as typed (not trimmed); an empty
    // note or project becomes none; an empty tag gives no tags, any other a
    // list of that one tag. Blanks count as text.
    ParsedTask toParsedTask() const;

    friend bool operator==(const EditableTaskData&, const EditableTaskData&) = default;
};

// "Task details - Due Date: …, Project: …, Tags: […], TaskManager: …", with
// "nil" for an absent value; the debug line of a parsed or edited task.
QString taskDetailsLine(const ParsedTask& task);
