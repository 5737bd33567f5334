#pragma once

#include <QList>
#include <QString>

#include <optional>

// The four colour zones the age buckets fall into.
enum class AgeZone { fresh, aging, stale, ancient };

inline QList<AgeZone> allAgeZones() { return {AgeZone::fresh, AgeZone::aging, AgeZone::stale, AgeZone::ancient}; }

// "fresh", "aging", "stale", "ancient"
QString rawValue(AgeZone zone);
std::optional<AgeZone> ageZoneFromRawValue(const QString& raw);
// "Fresh", "Aging", "Stale", "Ancient"
QString displayName(AgeZone zone);
// The standard named colour of the zone: "green", "yellow", "orange", "red".
QString colorName(AgeZone zone);
