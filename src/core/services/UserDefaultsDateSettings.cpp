#include "core/services/UserDefaultsDateSettings.h"

#include "platform/UserDefaults.h"

#include <cmath>
#include <limits>

UserDefaults& UserDefaultsDateSettings::defaults() const {
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

qint64 UserDefaultsDateSettings::dueSoonDays() const {
    const UserDefaults& store = defaults();
    if (const auto whole = store.integerValue(dueSoonDaysKey); whole) return *whole;
    if (const auto real = store.realValue(dueSoonDaysKey); real) {
        // The whole part, kept within range (a stored NaN or huge number is not a day count).
        const double days = std::trunc(*real);
        if (std::isnan(days)) return 0;
        if (days >= double(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
        if (days <= double(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
        return qint64(days);
    }
    if (const auto flag = store.boolValue(dueSoonDaysKey); flag) return *flag ? 1 : 0;
    return 0;
}

QString UserDefaultsDateSettings::dueSoonTime() const {
    return defaults().stringValue(dueSoonTimeKey).value_or(QStringLiteral("17:00:00"));
}
