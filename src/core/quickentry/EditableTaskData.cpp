/*
 * Converts a parsed task to the form's flat fields and back, and writes a task as one debug line.
 * The round trip can lose detail: tags after the first are dropped, and a project or note that was
 * present but empty comes back as none.
 */
#include "core/quickentry/EditableTaskData.h"

#include <Qt>

EditableTaskData EditableTaskData::fromParsedTask(const ParsedTask& task) {
    EditableTaskData data;
    data.name = task.name;
    data.note = task.note.value_or(QString());
    data.dueDate = task.dueDate;
    data.deferDate = task.deferDate;
    data.project = task.project.value_or(QString());
    // The emptiness check must come first, because first() requires a non-empty list.
    data.tag = task.tags.isEmpty() ? QString() : task.tags.first();
    data.taskManager = task.taskManager;
    return data;
}

ParsedTask EditableTaskData::toParsedTask() const {
    ParsedTask task;
    task.name = name;
    if (!note.isEmpty()) task.note = note;
    task.dueDate = dueDate;
    task.deferDate = deferDate;
    if (!project.isEmpty()) task.project = project;
    if (!tag.isEmpty()) task.tags = QStringList{tag};
    task.taskManager = taskManager;
    return task;
}

namespace {
// The quotes keep an empty text, shown as "", distinct from an absent one, shown as nil.
QString optionalText(const std::optional<QString>& value) {
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("nil");
}
QString optionalDate(const std::optional<QDateTime>& value) {
    return value ? value->toString(Qt::ISODate) : QStringLiteral("nil");
}
}  // namespace

QString taskDetailsLine(const ParsedTask& task) {
    QStringList quoted;
    // Two tags come out as ["home", "work"], no tags as [].
    for (const QString& tag : task.tags) quoted.append(QLatin1Char('"') + tag + QLatin1Char('"'));
    const QString source = task.taskManager ? taskManagerTypeText(*task.taskManager) : QStringLiteral("nil");
    return QStringLiteral("Task details - Due Date: ") + optionalDate(task.dueDate) + QStringLiteral(", Project: ") +
           optionalText(task.project) + QStringLiteral(", Tags: [") + quoted.join(QStringLiteral(", ")) +
           QStringLiteral("], TaskManager: ") + source;
}
