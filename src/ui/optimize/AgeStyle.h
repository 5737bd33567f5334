#pragma once

#include "core/analytics/AgeBucket.h"
#include "core/analytics/AgeZone.h"

#include <QColor>
#include <QPalette>

class WorkItem;

// Colours of the age zones and of the source badges on the Optimize screen:
// fixed hues, one shade lighter on a dark palette so they keep their contrast.
namespace AgeStyle {

QColor zoneColor(AgeZone zone, const QPalette& palette);
inline QColor bucketColor(AgeBucket bucket, const QPalette& palette) { return zoneColor(zone(bucket), palette); }

// The badge naming a task's source: "TXT", "OF", "REM", or none (empty text).
struct SourceBadge {
    QString text;
    QColor background;
};
SourceBadge sourceBadge(const WorkItem& task, const QPalette& palette);

}  // namespace AgeStyle
