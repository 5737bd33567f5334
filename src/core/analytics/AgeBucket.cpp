/*
 * Maps an age bucket to its label, zone and card size through switches that name every bucket and
 * have no default. A value outside the enum falls past the switch and gets an empty label, the
 * fresh zone or a factor of 1.0.
 */
#include "core/analytics/AgeBucket.h"

std::optional<AgeBucket> ageBucketFromRawValue(int raw) {
    // The range is tested before the cast, because AgeBucket(6) would compile and name no bucket.
    // The 5 has to follow the last enumerator.
    if (raw < 0 || raw > 5) return std::nullopt;
    return AgeBucket(raw);
}

QString label(AgeBucket bucket) {
    switch (bucket) {
    case AgeBucket::day0To1: return QStringLiteral("0-1 days");
    case AgeBucket::day1To3: return QStringLiteral("1-3 days");
    case AgeBucket::day3To7: return QStringLiteral("3-7 days");
    case AgeBucket::week1To2: return QStringLiteral("1-2 weeks");
    case AgeBucket::week2To4: return QStringLiteral("2-4 weeks");
    case AgeBucket::month1Plus: return QStringLiteral("1+ months");
    }
    return {};
}

AgeZone zone(AgeBucket bucket) {
    switch (bucket) {
    case AgeBucket::day0To1:
    case AgeBucket::day1To3: return AgeZone::fresh;
    case AgeBucket::day3To7:
    case AgeBucket::week1To2: return AgeZone::aging;
    case AgeBucket::week2To4: return AgeZone::stale;
    case AgeBucket::month1Plus: return AgeZone::ancient;
    }
    return AgeZone::fresh;
}

double sizeFactor(AgeBucket bucket) {
    switch (bucket) {
    case AgeBucket::day0To1: return 1.0;
    case AgeBucket::day1To3: return 1.1;
    case AgeBucket::day3To7: return 1.3;
    case AgeBucket::week1To2: return 1.5;
    case AgeBucket::week2To4: return 1.7;
    case AgeBucket::month1Plus: return 2.2;
    }
    return 1.0;
}
