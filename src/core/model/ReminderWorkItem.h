#pragma once

#include "core/model/StoredWorkItem.h"
#include "core/services/Loggable.h"

// One reminder of the reminders store; its id is "reminder_" followed by the
// reminder's identifier. Changes are written back by the reminders source,
// not by this model.
class ReminderWorkItem : public StoredWorkItem, public Loggable<ReminderWorkItem> {
    Q_OBJECT
public:
    ReminderWorkItem(const QString& id, const QString& name, const OptionalText& note, const OptionalDate& dueDate,
                     const OptionalDate& completionDate, const QDateTime& creationDate,
                     const OptionalDate& modificationDate, bool isFlagged, const ProjectPtr& project,
                     const TagPtr& tag, bool isComplete, bool isBlocked, const OptionalText& blockReason,
                     const OptionalDate& deferDate, std::optional<EisenhowerPriority> eisenhowerPriority,
                     qint64 reminderPriority, const QString& listName, const OptionalText& reminderID);

    // The store's priority number, as the store gives it.
    qint64 reminderPriority() const { return m_reminderPriority; }
    void setReminderPriority(qint64 priority);
    // Name of the list that holds the reminder.
    QString listName() const { return m_listName; }
    void setListName(const QString& name);
    // The reminder's identifier in the store, without "reminder_".
    OptionalText reminderID() const { return m_reminderID; }
    void setReminderID(const OptionalText& reminderID);

    // The only writer of the repeat fields; the reminders source calls it for
    // a reminder with a recurrence rule.
    using StoredWorkItem::setRecurrenceInfo;

    // The same fixed link for every reminder: "x-apple-reminderkit://".
    std::optional<QUrl> appSpecificLink() const override;
    QString debugDescription() const override;

signals:
    void reminderPriorityChanged();
    void listNameChanged();
    void reminderIDChanged();

private:
    qint64 m_reminderPriority;
    QString m_listName;
    OptionalText m_reminderID;
};
