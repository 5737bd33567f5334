/*
 * Gives each age zone its raw text, display name and colour name, and finds a zone again from its
 * raw text.
 */
#include "core/analytics/AgeZone.h"

QString rawValue(AgeZone zone) {
    switch (zone) {
    case AgeZone::fresh: return QStringLiteral("fresh");
    case AgeZone::aging: return QStringLiteral("aging");
    case AgeZone::stale: return QStringLiteral("stale");
    case AgeZone::ancient: return QStringLiteral("ancient");
    }
    return {};
}

// Compares against rawValue for each zone, so both directions share one spelling. The match is
// exact: "Fresh" or an empty text gives no zone, and a zone left out of allAgeZones would never be
// found.
std::optional<AgeZone> ageZoneFromRawValue(const QString& raw) {
    for (AgeZone z : allAgeZones())
        if (rawValue(z) == raw) return z;
    return std::nullopt;
}

QString displayName(AgeZone zone) {
    switch (zone) {
    case AgeZone::fresh: return QStringLiteral("Fresh");
    case AgeZone::aging: return QStringLiteral("Aging");
    case AgeZone::stale: return QStringLiteral("Stale");
    case AgeZone::ancient: return QStringLiteral("Ancient");
    }
    return {};
}

QString colorName(AgeZone zone) {
    switch (zone) {
    case AgeZone::fresh: return QStringLiteral("green");
    case AgeZone::aging: return QStringLiteral("yellow");
    case AgeZone::stale: return QStringLiteral("orange");
    case AgeZone::ancient: return QStringLiteral("red");
    }
    return {};
}
