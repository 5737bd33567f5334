#pragma once

#include "core/analytics/AgeZone.h"

#include <QList>
#include <QString>

#include <optional>

// Six age ranges in whole days, ordered by raw value.
enum class AgeBucket : int { day0To1 = 0, day1To3 = 1, day3To7 = 2, week1To2 = 3, week2To4 = 4, month1Plus = 5 };

inline QList<AgeBucket> allAgeBuckets() {
    return {AgeBucket::day0To1, AgeBucket::day1To3,  AgeBucket::day3To7,
            AgeBucket::week1To2, AgeBucket::week2To4, AgeBucket::month1Plus};
}

inline int rawValue(AgeBucket bucket) { return int(bucket); }
// 0..5; anything else gives no bucket.
std::optional<AgeBucket> ageBucketFromRawValue(int raw);
// "0-1 days", "1-3 days", "3-7 days", "1-2 weeks", "2-4 weeks", "1+ months"
QString label(AgeBucket bucket);
AgeZone zone(AgeBucket bucket);
// How much larger an old task's card is drawn: 1.0 .. 2.2.
double sizeFactor(AgeBucket bucket);
