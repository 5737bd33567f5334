/*
 * Passes the common task fields unchanged to StoredWorkItem and adds the link and the age rule of
 * this kind of task. The link is rebuilt from the id on each call.
 */
#include "core/model/OmniFocusTask.h"

OmniFocusTask::OmniFocusTask(const QString& id, const QString& name, const OptionalText& note,
                             const OptionalDate& dueDate, const OptionalDate& completionDate,
                             const QDateTime& creationDate, const QDateTime& modificationDate, bool isFlagged,
                             const ProjectPtr& project, const TagPtr& tag, bool isComplete, bool isBlocked,
                             const OptionalText& blockReason, const OptionalDate& deferDate,
                             std::optional<EisenhowerPriority> eisenhowerPriority)
    : StoredWorkItem({id, name, note, dueDate, completionDate, creationDate, modificationDate, isFlagged, project,
                      tag, isComplete, isBlocked, blockReason, deferDate, eisenhowerPriority}) {}

QString OmniFocusTask::omniFocusLink() const { return QStringLiteral("omnifocus:///task/") + id(); }

// Created on the 1st and deferred to the 10th, a task read on the 12th is two days old, not
// eleven.
double OmniFocusTask::age() const {
    const OptionalDate defer = deferDate();
    const QDateTime created = creationDate();
    return secondsSince(defer && *defer > created ? *defer : created);
}

std::optional<QUrl> OmniFocusTask::appSpecificLink() const {
    // Strict parsing refuses an id with a space, which the default tolerant mode would encode.
    const QUrl url(omniFocusLink(), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

QString OmniFocusTask::debugDescription() const { return debugText(QStringLiteral("OmniFocusTask"), {}, {}); }
