#pragma once

#include "core/services/DateSettingsProvider.h"

class UserDefaults;

// The due-soon preferences from the user defaults.
class UserDefaultsDateSettings : public DateSettingsProvider {
public:
    static inline const QString dueSoonDaysKey = QStringLiteral("dueSoonDays");
    static inline const QString dueSoonTimeKey = QStringLiteral("dueSoonTime");

    // Reads the standard user defaults (whichever store is standard at the time of the read).
    UserDefaultsDateSettings() = default;
    // Reads the given store, which must outlive this object.
    explicit UserDefaultsDateSettings(UserDefaults& defaults) : m_defaults(&defaults) {}

    // The whole-number reading of "dueSoonDays" (a real counts by its whole
    // part); 0 when nothing usable is stored.
    qint64 dueSoonDays() const override;
    // The text under "dueSoonTime"; "17:00:00" when no text is stored there.
    QString dueSoonTime() const override;

private:
    UserDefaults& defaults() const;
    UserDefaults* m_defaults = nullptr;
};
