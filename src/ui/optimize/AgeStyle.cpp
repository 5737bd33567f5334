/*
 * Picks zone colours and source badges by plain lookup and keeps no state. The palette comes in
 * with each call, so callers must ask again after a palette change.
 */
#include "ui/optimize/AgeStyle.h"

#include "core/model/OmniFocusTask.h"
#include "core/model/ReminderWorkItem.h"
#include "ui/common/AnalyticsStyle.h"

namespace AgeStyle {

QColor zoneColor(AgeZone zone, const QPalette& palette) {
    using AnalyticsStyle::Hue;
    switch (zone) {
    case AgeZone::fresh: return AnalyticsStyle::color(Hue::green, palette);
    case AgeZone::aging:
        return AnalyticsStyle::isDark(palette) ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xE0, 0xB0, 0x00);
    case AgeZone::stale: return AnalyticsStyle::color(Hue::orange, palette);
    case AgeZone::ancient: return AnalyticsStyle::color(Hue::red, palette);
    }
    // Reached only by a value outside the four zones above.
    return palette.color(QPalette::Mid);
}

SourceBadge sourceBadge(const WorkItem& task, const QPalette& palette) {
    using AnalyticsStyle::Hue;
    // The id prefix is tested before the types, so it decides the badge whatever the task's class.
    if (task.id().startsWith(QLatin1String("plaintext-"))) return {QStringLiteral("TXT"), AnalyticsStyle::color(Hue::gray, palette)};
    if (qobject_cast<const OmniFocusTask*>(&task)) return {QStringLiteral("OF"), AnalyticsStyle::color(Hue::purple, palette)};
    if (qobject_cast<const ReminderWorkItem*>(&task)) return {QStringLiteral("REM"), AnalyticsStyle::color(Hue::blue, palette)};
    return {};
}

}  // namespace AgeStyle
