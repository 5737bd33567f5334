/*
 * Turns a bar's fraction into percent text with the locale's digits and sign.
 */
#include "core/analytics/AgeHistogramDataPoint.h"

#include <cmath>

QString AgeHistogramDataPoint::formattedPercentage(const QLocale& locale) const {
    if (!std::isfinite(percentage)) return QStringLiteral("0%");
    // Tenths of a percent, rounded half to even (6.25% shows as 6.2%).
    const double tenths = std::nearbyint(percentage * 1000.0);
    QString number;
    // 0.25 gives 250 tenths, shown as 25; 0.333 gives 333, shown as 33.3.
    if (std::fmod(tenths, 10.0) == 0.0)
        number = locale.toString(qint64(tenths / 10.0));
    else
        number = locale.toString(tenths / 10.0, 'f', 1);
    return number + locale.percent();
}
