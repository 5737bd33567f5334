#pragma once

#include <QString>
#include <QtGlobal>

// The user's due-soon preferences as the due-date helpers read them.
class DateSettingsProvider {
public:
    virtual ~DateSettingsProvider() = default;
    // How many days ahead a due date counts as due soon.
    virtual qint64 dueSoonDays() const = 0;
    // The time of day "HH:mm:ss" up to which a task due on the last due-soon day counts.
    virtual QString dueSoonTime() const = 0;
};
