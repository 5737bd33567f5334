#pragma once

#include "core/sources/reminders/ReminderList.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One reminder as a store delivers it: a value the caller may change and hand
// back to ReminderStore::saveReminder. The store remembers what it delivered
// (readState) so a save writes only the fields that were changed and leaves
// everything else in the stored reminder as it is.
struct Reminder {
    // A due date as separate components. Without an hour the due date is a
    // whole day. Without a time zone the date is read in the local zone.
    struct DueComponents {
        int year = 0;
        int month = 0;
        int day = 0;
        std::optional<int> hour;
        std::optional<int> minute;
        std::optional<int> second;
        std::optional<QByteArray> timeZoneId;
        // Components that name no calendar denote no date.
        bool hasCalendar = true;

        // The moment the components denote, or none.
        std::optional<QDateTime> date() const;
        // Year, month, day, hour and minute of a moment in the local zone;
        // seconds are dropped.
        static DueComponents fromDate(const QDateTime& moment);

        friend bool operator==(const DueComponents&, const DueComponents&) = default;
    };

    // How often a repeating reminder repeats: frequency 0 daily, 1 weekly,
    // 2 monthly, 3 yearly; other values are finer units (hourly, ...).
    struct RecurrenceRule {
        static constexpr int daily = 0;
        static constexpr int weekly = 1;
        static constexpr int monthly = 2;
        static constexpr int yearly = 3;
        static constexpr int hourly = 4;
        static constexpr int minutely = 5;
        static constexpr int secondly = 6;

        int frequency = daily;
        int interval = 1;

        friend bool operator==(const RecurrenceRule&, const RecurrenceRule&) = default;
    };

    QString calendarItemIdentifier;
    std::optional<QString> title;
    std::optional<ReminderList> calendar;
    bool isCompleted = false;
    // Closed without being done (STATUS:CANCELLED, as another client
    // cancels a task); never completed at once.
    bool isCancelled = false;
    // 0 none, 1 highest to 9 lowest.
    int priority = 0;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> lastModifiedDate;
    std::optional<DueComponents> dueDateComponents;
    std::optional<QString> notes;
    std::optional<QDateTime> completionDate;
    QList<RecurrenceRule> recurrenceRules;

    // Set by the store that delivered the reminder: the values it had then and
    // where the store keeps it. A reminder made by newReminder() has none.
    std::shared_ptr<const Reminder> readState;
    QString storeLocation;
    // Set by a save that completed one occurrence of a repeating reminder:
    // that occurrence, stored as a completed reminder of its own, while this
    // reminder holds the series at its next occurrence.
    std::shared_ptr<const Reminder> completedOccurrence;

    bool isNew() const { return readState == nullptr; }
};
