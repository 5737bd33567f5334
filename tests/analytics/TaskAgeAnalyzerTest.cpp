/*
 * Pins down how an age in seconds becomes one of six age buckets, and what is built on that: size
 * factors, histogram points, percentage texts, index groups and colour zones. The ages are plain
 * numbers, so no clock or task object is involved. Much of the weight lies on the edges, where a
 * second more or less, a negative age or a value that is not finite decides the bucket.
 */
#include "core/analytics/TaskAgeAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// Seconds in 24 hours, as a double so that products such as 3 * day match the parameter type.
constexpr double day = 86400.0;
}

TEST(TaskAgeAnalyzer, BucketEdges) {
    struct Case {
        double seconds;
        AgeBucket bucket;
        double factor;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A bucket includes its lower edge and excludes its upper one: 3 * day - 1 is still two whole
    // days and falls in day1To3, while 3 * day opens day3To7. Negative ages and NaN count as
    // fresh, and positive infinity lands in the oldest bucket.
    const Case cases[] = {
        {0, AgeBucket::day0To1, 1.0},
        {86399, AgeBucket::day0To1, 1.0},
        {86399.999, AgeBucket::day0To1, 1.0},
        {86400, AgeBucket::day1To3, 1.1},
        {3 * day - 1, AgeBucket::day1To3, 1.1},
        {3 * day, AgeBucket::day3To7, 1.3},
        {7 * day - 1, AgeBucket::day3To7, 1.3},
        {7 * day, AgeBucket::week1To2, 1.5},
        {10 * day, AgeBucket::week1To2, 1.5},
        {14 * day, AgeBucket::week2To4, 1.7},
        {27 * day + 23 * 3600, AgeBucket::week2To4, 1.7},
        {28 * day, AgeBucket::month1Plus, 2.2},
        {30 * day, AgeBucket::month1Plus, 2.2},
        {-5 * day, AgeBucket::day0To1, 1.0},
        {-1, AgeBucket::day0To1, 1.0},
        {std::nan(""), AgeBucket::day0To1, 1.0},
        {inf, AgeBucket::month1Plus, 2.2},
        {-inf, AgeBucket::day0To1, 1.0},
        {1e300, AgeBucket::month1Plus, 2.2},
        {-1e300, AgeBucket::day0To1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const AgeBucket b = TaskAgeAnalyzer::bucketForAge(c.seconds);
        EXPECT_EQ(b, c.bucket);
        EXPECT_DOUBLE_EQ(sizeFactor(b), c.factor);
    }
    // NaN becomes 0, and infinities stop at the limits of qint64, because converting such doubles
    // directly to an integer is undefined.
    EXPECT_EQ(TaskAgeAnalyzer::wholeDays(std::nan("")), 0);
    EXPECT_EQ(TaskAgeAnalyzer::wholeDays(inf), std::numeric_limits<qint64>::max());
    EXPECT_EQ(TaskAgeAnalyzer::wholeDays(-inf), std::numeric_limits<qint64>::min());
    // Fractions are cut towards zero: -86399 s is not yet a full day and gives 0, and only -86400
    // s gives -1. Rounding down would give -1 for both.
    EXPECT_EQ(TaskAgeAnalyzer::wholeDays(-86399), 0);
    EXPECT_EQ(TaskAgeAnalyzer::wholeDays(-86400), -1);
    EXPECT_EQ(TaskAgeAnalyzer::bucketFor(std::numeric_limits<qint64>::min()), AgeBucket::day0To1);
}

TEST(TaskAgeAnalyzer, HistogramOfFourTasks) {
    // Age 0 falls in the first bucket, both ages of about two days in the second and 40 days in
    // the last, so the counts are 1, 2 and 1 out of 4. The three empty buckets still get a point.
    const auto points = TaskAgeAnalyzer::generateAgeHistogramData({0, 2 * day, 2 * day + 5, 40 * day});
    ASSERT_EQ(points.size(), 6);
    const QList<qint64> counts{1, 2, 0, 0, 0, 1};
    const QList<double> shares{0.25, 0.5, 0, 0, 0, 0.25};
    const QStringList texts{"25%", "50%", "0%", "0%", "0%", "25%"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].ageBucket, AgeBucket(i));
        EXPECT_EQ(points[i].count, counts[i]);
        EXPECT_DOUBLE_EQ(points[i].percentage, shares[i]);
        EXPECT_EQ(points[i].totalTasks, 4);
        EXPECT_EQ(points[i].formattedPercentage(QLocale("en_US")), texts[i]);
    }
    // Points carry distinct ids even within one histogram.
    EXPECT_NE(points[0].id, points[1].id);
}

TEST(TaskAgeAnalyzer, FormattedPercentages) {
    struct Case {
        qint64 count;
        qint64 total;
        const char* text;
    };
    // At most one decimal is shown, and a trailing zero is dropped. The two sixteenths are exact
    // ties that go to the even digit: 6.25 becomes 6.2, and 18.75 becomes 18.8.
    const Case cases[] = {{3, 3, "100%"}, {1, 3, "33.3%"}, {2, 3, "66.7%"}, {1, 16, "6.2%"},
                          {3, 16, "18.8%"}, {0, 5, "0%"},   {1, 8, "12.5%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AgeHistogramDataPoint p;
        p.count = c.count;
        p.totalTasks = c.total;
        p.percentage = double(c.count) / double(c.total);
        EXPECT_EQ(p.formattedPercentage(QLocale("en_US")), c.text);
    }
    AgeHistogramDataPoint bad;
    // A share that is not a number is shown as 0%, so "nan" does not reach the text.
    bad.percentage = std::nan("");
    EXPECT_EQ(bad.formattedPercentage(QLocale("en_US")), "0%");
}

TEST(TaskAgeAnalyzer, EmptyInputAndGrouping) {
    // The two functions treat empty input differently: the histogram has no points at all, while
    // the grouping below keeps its six buckets, each with an empty list.
    EXPECT_TRUE(TaskAgeAnalyzer::generateAgeHistogramData(QList<double>{}).isEmpty());
    const auto empty = TaskAgeAnalyzer::categorizeByAge(QList<double>{});
    EXPECT_EQ(empty.size(), 6);
    for (const auto& list : empty) EXPECT_TRUE(list.isEmpty());

    // The groups hold positions in the input, not ages. Positions 1 and 3 (ages 0 and minus one
    // day) share the first bucket, 2 and 4 the second, and each list keeps input order.
    const auto groups = TaskAgeAnalyzer::categorizeByAge({40 * day, 0, 2 * day, -day, 2 * day});
    EXPECT_EQ(groups.size(), 6);
    EXPECT_EQ(groups[AgeBucket::day0To1], (QList<qsizetype>{1, 3}));
    EXPECT_EQ(groups[AgeBucket::day1To3], (QList<qsizetype>{2, 4}));
    EXPECT_EQ(groups[AgeBucket::month1Plus], (QList<qsizetype>{0}));
    EXPECT_TRUE(groups[AgeBucket::week1To2].isEmpty());
}

TEST(AgeBucket, LabelsZonesAndRawValues) {
    const QStringList labels{"0-1 days", "1-3 days", "3-7 days", "1-2 weeks", "2-4 weeks", "1+ months"};
    const QList<AgeZone> zones{AgeZone::fresh, AgeZone::fresh, AgeZone::aging,
                               AgeZone::aging, AgeZone::stale, AgeZone::ancient};
    // Raw values 0 to 5 follow the order of the buckets, which the histogram test also relies on
    // when it casts an index to AgeBucket.
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(ageBucketFromRawValue(i), AgeBucket(i));
        EXPECT_EQ(label(AgeBucket(i)), labels[i]);
        EXPECT_EQ(zone(AgeBucket(i)), zones[i]);
    }
    EXPECT_FALSE(ageBucketFromRawValue(6).has_value());
    EXPECT_FALSE(ageBucketFromRawValue(-1).has_value());
    EXPECT_EQ(displayName(AgeZone::ancient), "Ancient");
    EXPECT_EQ(colorName(AgeZone::aging), "yellow");
    EXPECT_EQ(ageZoneFromRawValue("stale"), AgeZone::stale);
    // Raw values are case-sensitive: "Stale" is refused although "stale" is accepted.
    EXPECT_FALSE(ageZoneFromRawValue("Stale").has_value());
}
