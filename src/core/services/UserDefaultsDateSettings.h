#pragma once

#include "core/services/DateSettingsProvider.h"

class UserDefaults;

// The due-soon preferences from the user defaults.
class UserDefaultsDateSettings : public DateSettingsProvider {
public:
    // Reads the standard user defaults (whichever store is standard at the time of the read).
    UserDefaultsDateSettings() = default;
    // Reads the given store, which must outlive this object.
    explicit UserDefaultsDateSettings(UserDefaults& defaults) : m_defaults(&defaults) {}

    // The whole-number reading of the due-soon days (a real counts by its
    // whole part); the default when nothing usable is stored.
    qint64 dueSoonDays() const override;
    // The due-soon time as stored; the default when no text is stored.
    QString dueSoonTime() const override;

private:
    UserDefaults& defaults() const;
    UserDefaults* m_defaults = nullptr;
};
