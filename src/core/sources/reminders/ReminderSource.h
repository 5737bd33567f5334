#pragma once

#include <QString>

// An account that holds Reminders lists. Type 0 is a local account.
struct ReminderSource {
    static constexpr int localSourceType = 0;

    QString sourceIdentifier;
    QString title;
    int sourceType = localSourceType;

    friend bool operator==(const ReminderSource&, const ReminderSource&) = default;
};
