/*
 * Builds the English sentence for a repeat unit and interval, picking a word pair first and then
 * its singular or plural.
 */
#include "core/model/RepeatFrequency.h"

QString detailedDescription(RepeatFrequency frequency, qint64 interval) {
    const char* singular = nullptr;
    const char* plural = nullptr;
    switch (frequency) {
    case RepeatFrequency::daily: singular = "day"; plural = "days"; break;
    case RepeatFrequency::weekly: singular = "week"; plural = "weeks"; break;
    case RepeatFrequency::monthly: singular = "month"; plural = "months"; break;
    case RepeatFrequency::yearly: singular = "year"; plural = "years"; break;
    case RepeatFrequency::custom: return QStringLiteral("Repeats with custom pattern");
    }
    // Only exactly 1 takes the singular; 0 and negative intervals fall to the plural, as in
    // "Repeats every 0 days".
    if (interval == 1) return QStringLiteral("Repeats every %1").arg(QLatin1String(singular));
    return QStringLiteral("Repeats every %1 %2").arg(interval).arg(QLatin1String(plural));
}
