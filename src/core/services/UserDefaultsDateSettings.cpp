#include "core/services/UserDefaultsDateSettings.h"

#include "core/services/Preferences.h"
#include "platform/UserDefaults.h"

#include <cmath>
#include <limits>

UserDefaults& UserDefaultsDateSettings::defaults() const {
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

qint64 UserDefaultsDateSettings::dueSoonDays() const {
    // A whole number, a real (its whole part) or a flag; anything else is
    // ignored by the typed read, which logs it.
    const UserDefaults& store = defaults();
    const Preference<double>& preference = Preferences::dueSoonDays;
    const auto fallback = qint64(preference.defaultValue());
    const std::optional<QVariant> stored = store.objectForKey(preference.name());
    if (!stored) return fallback;
    switch (stored->metaType().id()) {
    case QMetaType::LongLong: return stored->toLongLong();
    case QMetaType::Double: {
        // The whole part, kept within range (a stored NaN or huge number is not a day count).
        const double days = std::trunc(stored->toDouble());
        if (std::isnan(days)) return fallback;
        if (days >= double(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
        if (days <= double(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
        return qint64(days);
    }
    case QMetaType::Bool: return stored->toBool() ? 1 : 0;
    // Read as a number, which it is not: the typed read logs what it holds
    // and that a number is expected.
    default: return qint64(store.realValue(preference.name()).value_or(double(fallback)));
    }
}

QString UserDefaultsDateSettings::dueSoonTime() const {
    return Preferences::dueSoonTime.value(defaults());
}
