#pragma once

#include <QString>

#include <optional>

// One Reminders list (a calendar of reminders). In the folder store it is one
// sub-folder of the store's root; its identifier is the folder's name.
struct ReminderList {
    QString calendarIdentifier;
    QString title;
    bool allowsContentModifications = true;
    // Identifier of the account source that holds the list, when it has one.
    std::optional<QString> sourceIdentifier;

    friend bool operator==(const ReminderList&, const ReminderList&) = default;
};
