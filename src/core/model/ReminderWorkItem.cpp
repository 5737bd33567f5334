/*
 * Adds a priority number, a list name and the store's identifier to the common task fields. Those
 * common fields go to StoredWorkItem at construction, and later changes to the three extra ones go
 * through writeField with their own signal and Field value.
 */
#include "core/model/ReminderWorkItem.h"

// A missing modification date becomes the time of construction. The priority is stored as given,
// with no range check.
ReminderWorkItem::ReminderWorkItem(const QString& id, const QString& name, const OptionalText& note,
                                   const OptionalDate& dueDate, const OptionalDate& completionDate,
                                   const QDateTime& creationDate, const OptionalDate& modificationDate,
                                   bool isFlagged, const ProjectPtr& project, const TagPtr& tag, bool isComplete,
                                   bool isBlocked, const OptionalText& blockReason, const OptionalDate& deferDate,
                                   std::optional<EisenhowerPriority> eisenhowerPriority, qint64 reminderPriority,
                                   const QString& listName, const OptionalText& reminderID)
    : StoredWorkItem({id, name, note, dueDate, completionDate, creationDate,
                      modificationDate ? modificationDate : OptionalDate(currentTime()), isFlagged, project, tag,
                      isComplete, isBlocked, blockReason, deferDate, eisenhowerPriority}),
      m_reminderPriority(reminderPriority),
      m_listName(listName),
      m_reminderID(reminderID) {
    // A load builds thousands: the text is put together only when it is written.
    if (logging::isLogged(LogOperation::debug))
        debug(QStringLiteral("Creating ReminderWorkItem with id: ") + id + QStringLiteral(", name: ") + name +
              QStringLiteral(", listName: ") + listName);
}

void ReminderWorkItem::setReminderPriority(qint64 priority) {
    writeField(m_reminderPriority, priority, &ReminderWorkItem::reminderPriorityChanged, Field::reminderPriority);
}

void ReminderWorkItem::setListName(const QString& name) {
    writeField(m_listName, name, &ReminderWorkItem::listNameChanged, Field::listName);
}

// Passes on only the store identifier. The constructor takes id and reminderID as separate
// arguments and does not compare them, so the caller has to keep the two in agreement.
void ReminderWorkItem::setReminderID(const OptionalText& reminderID) {
    writeField(m_reminderID, reminderID, &ReminderWorkItem::reminderIDChanged, Field::reminderID);
}

// The link names no reminder and is present even when reminderID is absent, so having a link says
// nothing about the identifier.
std::optional<QUrl> ReminderWorkItem::appSpecificLink() const { return QUrl(QStringLiteral("x-apple-reminderkit://")); }

QString ReminderWorkItem::debugDescription() const {
    // The list "Home" with priority 5 gives: , listName: "Home", priority: 5. The leading comma
    // lets it continue text already begun.
    const QString afterName = QStringLiteral(", listName: \"") + m_listName + QStringLiteral("\", priority: ") +
                              QString::number(m_reminderPriority);
    return debugText(QStringLiteral("ReminderWorkItem"), afterName, {});
}
