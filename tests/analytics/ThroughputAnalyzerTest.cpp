/*
 * Checks how completed-task samples are counted into hourly, daily and weekly points, and how
 * those points become averages, trends and a most productive day. The series tests share one
 * hand-placed set of tasks and a clock at 14:37 UTC on 12 March 2025, and compare the points with
 * counts worked out by hand. Locale and time zone come in through the calendar, which decides
 * where weeks begin and how days behave when clocks change. The metrics tests feed in bare counts
 * or samples and need no series.
 */
#include "core/analytics/ThroughputAnalyzer.h"
#include "support/FakeClock.h"

#include <QMap>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using Source = CompletedTaskSample::Source;

QDateTime utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

CompletedTaskSample sample(const char* iso, Source source) { return {utc(iso), source}; }

// Wednesday 12 March 2025, 14:37 UTC, in a UTC calendar.
class ThroughputFixture : public ::testing::Test {
protected:
    FakeClock clock{utc("2025-03-12T14:37:00Z")};

    // The calendar gets a pointer to the fixture's clock, so a later setNow() also applies to
    // calendars made earlier.
    AnalyticsCalendar calendar(const char* locale = "en_US", const char* zone = "UTC") {
        return AnalyticsCalendar::forLocale(QLocale(QString::fromLatin1(locale)), QTimeZone(zone), &clock);
    }

    // Tasks from three sources around the window, hand-placed.
    const QList<CompletedTaskSample> tasks{
        sample("2025-03-12T09:00:00Z", Source::omniFocus),  // today, before now
        sample("2025-03-12T20:00:00Z", Source::reminders),  // later today
        sample("2025-03-12T00:00:00Z", Source::other),      // today's midnight
        sample("2025-03-11T23:59:59Z", Source::omniFocus),  // last second of yesterday
        sample("2025-03-11T14:05:00Z", Source::omniFocus),  // yesterday, hour of the first hourly point
        sample("2025-02-20T00:30:00Z", Source::reminders),  // first day of the window, before its start time
        sample("2025-02-19T23:00:00Z", Source::omniFocus),  // day before the window
        sample("2025-03-13T10:00:00Z", Source::reminders),  // tomorrow
        {std::nullopt, Source::other},                      // never completed
        sample("2025-03-02T12:00:00Z", Source::omniFocus),  // a Sunday
        sample("2025-03-08T23:30:00Z", Source::reminders),  // a Saturday night
        sample("2025-03-09T00:15:00Z", Source::other),      // the Sunday after it
    };
};

// Index → count for the points that are not zero.
template <typename Point, typename Count>
QMap<int, qint64> nonZero(const QList<Point>& points, Count count) {
    // Zero counts are left out, so comparing with an expected map also proves that the points it
    // does not list are zero.
    QMap<int, qint64> out;
    for (int i = 0; i < points.size(); ++i)
        if (count(points[i]) != 0) out.insert(i, count(points[i]));
    return out;
}

}  // namespace

TEST_F(ThroughputFixture, DailySeriesCountsEachCalendarDay) {
    const auto points = ThroughputAnalyzer::generateThroughputData(tasks, ThroughputPeriod::daily, 20, calendar());
    // Both ends are included: 20 days back plus today makes 21 points. Point i stands for 20
    // February plus i days and keeps the clock's 14:37.
    ASSERT_EQ(points.size(), 21);
    EXPECT_EQ(points.first().date, utc("2025-02-20T14:37:00Z"));
    EXPECT_EQ(points.last().date, utc("2025-03-12T14:37:00Z"));
    EXPECT_EQ(points.first().label, "Feb 20");
    EXPECT_EQ(points[9].label, "Mar 1");  // across the end of February
    EXPECT_EQ(points.last().label, "Mar 12");
    // Tasks are counted by calendar day, not by the 14:37 of the points. So 00:30 on 20 February
    // counts in point 0, and all three tasks of 12 March count in point 20, even the one at 20:00,
    // after now. 19 February and 13 March fall outside.
    const QMap<int, qint64> expected{{0, 1}, {10, 1}, {16, 1}, {17, 1}, {19, 2}, {20, 3}};
    EXPECT_EQ(nonZero(points, [](const auto& p) { return p.completedCount; }), expected);

    const auto stacked =
        ThroughputAnalyzer::generateStackedThroughputData(tasks, ThroughputPeriod::daily, 20, calendar());
    ASSERT_EQ(stacked.size(), 21);
    const QMap<int, qint64> of{{10, 1}, {19, 2}, {20, 1}};
    const QMap<int, qint64> rem{{0, 1}, {16, 1}, {20, 1}};
    EXPECT_EQ(nonZero(stacked, [](const auto& p) { return p.omniFocusCount; }), of);
    EXPECT_EQ(nonZero(stacked, [](const auto& p) { return p.remindersCount; }), rem);
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(stacked[i].date, points[i].date);
        // The sum can be smaller than the total, because samples with Source::other are in neither
        // stacked count. Point 20 has 1 + 1 against a total of 3.
        EXPECT_LE(stacked[i].omniFocusCount + stacked[i].remindersCount, points[i].completedCount);
    }
}

TEST_F(ThroughputFixture, HourlySeriesCountsEachHour) {
    const auto day = ThroughputAnalyzer::generateThroughputData(tasks, ThroughputPeriod::hourly, 1, calendar());
    // The 24 hours back plus the current hour make 25 points, each at minute 37 but standing for
    // its whole clock hour.
    ASSERT_EQ(day.size(), 25);
    EXPECT_EQ(day.first().label, "14:37");
    EXPECT_EQ(day.last().label, "14:37");
    // 14:05 yesterday → first point; 23:59:59 → 23:37; midnight → 00:37; 09:00 → 09:37.
    const QMap<int, qint64> expected{{0, 1}, {9, 1}, {10, 1}, {19, 1}};
    EXPECT_EQ(nonZero(day, [](const auto& p) { return p.completedCount; }), expected);

    const auto window = ThroughputAnalyzer::generateThroughputData(tasks, ThroughputPeriod::hourly, 20, calendar());
    // 20 days of 24 hours plus the current hour give 481 points.
    ASSERT_EQ(window.size(), 481);
    qint64 total = 0;
    for (const auto& p : window) total += p.completedCount;
    // The daily series finds nine tasks. The hourly one loses two of them: 00:30 on 20 February
    // lies before the first hour, and 20:00 today lies after the last.
    EXPECT_EQ(total, 7);  // every task from 14:00 on the first day through the current hour

    const auto stacked =
        ThroughputAnalyzer::generateStackedThroughputData(tasks, ThroughputPeriod::hourly, 1, calendar());
    const QMap<int, qint64> of{{0, 1}, {9, 1}, {19, 1}};
    EXPECT_EQ(nonZero(stacked, [](const auto& p) { return p.omniFocusCount; }), of);
    // The only reminder within the 24 hours of the lookback is due at 20:00 today, past the final
    // point, so its series stays empty.
    EXPECT_TRUE(nonZero(stacked, [](const auto& p) { return p.remindersCount; }).isEmpty());
}

TEST_F(ThroughputFixture, WeeklyPointsStartTheirWeekAndCoverTheCurrentOne) {
    struct Case {
        const char* locale;
        QList<QDateTime> dates;
        QList<qint64> totals;
        QList<qint64> omniFocus;
        QList<qint64> reminders;
    };
    // Weeks are counted whole, even where they reach beyond the lookback. The task of 19 February
    // lies before the 20-day window but in its first week, and the one of 13 March is tomorrow but
    // in the current week; both are counted.
    const Case cases[] = {
        // Sunday-first: weeks from Sun 16 Feb; the current week holds Sun 9 .. Sat 15 Mar.
        {"en_US",
         {utc("2025-02-16T00:00:00Z"), utc("2025-02-23T00:00:00Z"), utc("2025-03-02T00:00:00Z"),
          utc("2025-03-09T00:00:00Z")},
         {2, 0, 2, 7},
         {1, 0, 1, 3},
         {1, 0, 1, 2}},
        // Monday-first: weeks from Mon 17 Feb.
        {"de_DE",
         {utc("2025-02-17T00:00:00Z"), utc("2025-02-24T00:00:00Z"), utc("2025-03-03T00:00:00Z"),
          utc("2025-03-10T00:00:00Z")},
         {2, 1, 2, 6},
         {1, 1, 0, 3},
         {1, 0, 1, 2}},
    };
    // The same tasks run through both locales. Sunday 2 March opens a week in en_US but closes one
    // in de_DE, which moves its count from the third point to the second; Sunday 9 March moves
    // from the last point to the third.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const auto points =
            ThroughputAnalyzer::generateThroughputData(tasks, ThroughputPeriod::weekly, 20, calendar(c.locale));
        const auto stacked = ThroughputAnalyzer::generateStackedThroughputData(tasks, ThroughputPeriod::weekly, 20,
                                                                               calendar(c.locale));
        ASSERT_EQ(points.size(), c.dates.size());
        ASSERT_EQ(stacked.size(), c.dates.size());
        for (int i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(points[i].date, c.dates[i]);
            EXPECT_EQ(points[i].completedCount, c.totals[i]);
            EXPECT_EQ(stacked[i].omniFocusCount, c.omniFocus[i]);
            EXPECT_EQ(stacked[i].remindersCount, c.reminders[i]);
        }
    }
    const auto points = ThroughputAnalyzer::generateThroughputData(tasks, ThroughputPeriod::weekly, 20, calendar());
    EXPECT_EQ(points.first().label, "Feb 16");
}

TEST_F(ThroughputFixture, WeekAcrossTheNewYearIsOneWeek) {
    // 20 days back is Saturday 13 December, whose Sunday-first week begins on the 7th. The weeks
    // of 7, 14, 21 and 28 December give the four points.
    clock.setNow(utc("2026-01-02T10:00:00Z"));  // a Friday
    const QList<CompletedTaskSample> yearEnd{sample("2025-12-30T08:00:00Z", Source::omniFocus),
                                             sample("2026-01-02T08:00:00Z", Source::reminders),
                                             sample("2025-12-27T08:00:00Z", Source::other)};
    const auto points = ThroughputAnalyzer::generateThroughputData(yearEnd, ThroughputPeriod::weekly, 20, calendar());
    ASSERT_EQ(points.size(), 4);
    EXPECT_EQ(points.last().date, utc("2025-12-28T00:00:00Z"));
    // 30 December and 2 January share the week of 28 December, so the change of year does not
    // split them. 27 December is the last day of the week before.
    EXPECT_EQ(points.last().completedCount, 2);
    EXPECT_EQ(points[2].completedCount, 1);
}

TEST_F(ThroughputFixture, EmptyInputAndUnusualLookbacks) {
    const auto daily = ThroughputAnalyzer::generateThroughputData(QList<CompletedTaskSample>{}, ThroughputPeriod::daily, 20, calendar());
    // Without tasks the series still has its full length, with zero in each point.
    ASSERT_EQ(daily.size(), 21);
    for (const auto& p : daily) EXPECT_EQ(p.completedCount, 0);
    const auto stacked = ThroughputAnalyzer::generateStackedThroughputData(QList<CompletedTaskSample>{}, ThroughputPeriod::daily, 20, calendar());
    ASSERT_EQ(stacked.size(), 21);

    for (ThroughputPeriod period : allThroughputPeriods()) {
        SCOPED_TRACE(rawValue(period).toStdString());
        // A negative lookback puts the start after the end and gives no points; zero gives just
        // the current hour, day or week.
        EXPECT_TRUE(ThroughputAnalyzer::generateThroughputData(tasks, period, -1, calendar()).isEmpty());
        EXPECT_EQ(ThroughputAnalyzer::generateThroughputData(tasks, period, 0, calendar()).size(), 1);
    }
    EXPECT_EQ(ThroughputAnalyzer::generateThroughputData(tasks, ThroughputPeriod::daily, 0, calendar()).first().date,
              clock.now());
}

TEST_F(ThroughputFixture, PointsGetFreshIds) {
    const auto a = ThroughputAnalyzer::generateThroughputData(tasks, ThroughputPeriod::daily, 20, calendar());
    const auto b = ThroughputAnalyzer::generateThroughputData(tasks, ThroughputPeriod::daily, 20, calendar());
    QSet<QUuid> ids;
    for (const auto& p : a) ids.insert(p.id);
    for (const auto& p : b) ids.insert(p.id);
    // A set drops duplicates, so the sizes match only if no id repeats within a series or between
    // two runs on the same input.
    EXPECT_EQ(ids.size(), a.size() + b.size());
}

TEST_F(ThroughputFixture, DaylightSavingChangesInTheWindow) {
    // Spring: Berlin moved from 02:00 to 03:00 on 30 March 2025; the window loses one hour.
    clock.setNow(utc("2025-03-31T10:00:00Z"));  // 12:00 CEST
    const auto cal = calendar("en_US", "Europe/Berlin");
    const auto spring = ThroughputAnalyzer::generateThroughputData(QList<CompletedTaskSample>{}, ThroughputPeriod::hourly, 20, cal);
    // From 11:00 UTC on 11 March to 10:00 UTC on 31 March is 479 hours, which with both ends makes
    // 480 points in place of 481.
    EXPECT_EQ(spring.size(), 480);
    const auto springDays = ThroughputAnalyzer::generateThroughputData(QList<CompletedTaskSample>{}, ThroughputPeriod::daily, 20, cal);
    ASSERT_EQ(springDays.size(), 21);
    for (const auto& p : springDays) EXPECT_EQ(p.label.size() > 0, true);
    // Daily steps keep the local time: each point is at 12:00 in Berlin although the UTC offset
    // changes on the way. Steps of 86,400 seconds would drift to 13:00.
    for (const auto& p : springDays) EXPECT_EQ(p.date.toTimeZone(QTimeZone("Europe/Berlin")).time(), QTime(12, 0));

    // Autumn: 02:00-03:00 happened twice on 26 October 2025; the window gains one hour,
    // and a task in each of the two hours is counted once, in its own point.
    clock.setNow(utc("2025-10-27T11:00:00Z"));  // 12:00 CET
    const QList<CompletedTaskSample> repeated{sample("2025-10-26T00:30:00Z", Source::omniFocus),   // 02:30 CEST
                                              sample("2025-10-26T01:30:00Z", Source::reminders)};  // 02:30 CET
    // `cal` was made before the clock moved; it is reused because it reads the clock when asked.
    const auto autumn = ThroughputAnalyzer::generateThroughputData(repeated, ThroughputPeriod::hourly, 20, cal);
    // From 10:00 UTC on 7 October to 11:00 UTC on 27 October is 481 hours, so there are 482
    // points.
    EXPECT_EQ(autumn.size(), 482);
    QList<int> hit;
    for (int i = 0; i < autumn.size(); ++i)
        if (autumn[i].completedCount) {
            EXPECT_EQ(autumn[i].completedCount, 1);
            hit.append(i);
        }
    ASSERT_EQ(hit.size(), 2);
    // Both tasks read 02:30 local time, so an hour matched by local time alone would mix them up.
    // By elapsed hours they are points 446 and 447.
    EXPECT_EQ(hit[1], hit[0] + 1);
    const auto autumnDays = ThroughputAnalyzer::generateThroughputData(repeated, ThroughputPeriod::daily, 20, cal);
    ASSERT_EQ(autumnDays.size(), 21);
    // Point 19 is 7 October plus 19 days. The 25-hour day is a single point and holds both tasks.
    EXPECT_EQ(autumnDays[19].completedCount, 2);  // 26 October, local day
}

TEST_F(ThroughputFixture, TimePeriodsEndWhenTheCalendarCannotStep) {
    const QDateTime end = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());
    // An invalid end makes every step fail; the list must still end.
    EXPECT_TRUE(ThroughputAnalyzer::generateTimePeriods(end, QDateTime(), ThroughputPeriod::daily, calendar())
                    .isEmpty());
    const auto one = ThroughputAnalyzer::generateTimePeriods(end, end, ThroughputPeriod::weekly, calendar());
    // 1 January 2025 is a Wednesday, yet it comes back unchanged: this function does not move a
    // weekly start to the beginning of its week.
    EXPECT_EQ(one, QList<QDateTime>{end});
    // Near the last representable moment, the step past it fails; the end closes the list.
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max(), QTimeZone::utc());
    // Whether so late a moment is a valid QDateTime is left to Qt; if it is not, this part is
    // skipped.
    if (last.isValid()) {
        const auto tail = ThroughputAnalyzer::generateTimePeriods(last.addSecs(-7200), last, ThroughputPeriod::hourly,
                                                                  calendar());
        EXPECT_FALSE(tail.isEmpty());
        // The start is two hours before the end, so three points is the most there can be. The
        // check is loose because the step that first fails may differ.
        EXPECT_LE(tail.size(), 3);
    }
}

TEST(ThroughputMetrics, TableOfSeries) {
    struct Case {
        QList<qint64> counts;
        double average;
        qint64 peak;
        qint64 total;
        ThroughputTrend trend;
        double consistency;
    };
    // Built to have a fitted slope of exactly 0.1. With positions centred on 10, the counts
    // contribute 7 × 1 + 10 × 7 = 77, and the squared distances add up to 770.
    QList<qint64> slopeTenth(21, 0);
    slopeTenth[17] = 1;
    slopeTenth[20] = 7;
    QList<qint64> slopeAbove = slopeTenth;
    // One more task on the last day raises the slope to 87 / 770, about 0.113, just past the
    // limit. The pair shows that 0.1 itself still counts as stable.
    slopeAbove[20] = 8;
    // Consistency is 100 × (1 - deviation / average), using the population deviation and never
    // below 0. For {1, 2, 3} that is 0.8165 / 2 = 0.408, so 59.175. {0, 0, 3} deviates by more
    // than its average and stops at 0. A single point and an all-zero series also score 0, though
    // neither varies.
    const Case cases[] = {
        {{1, 2, 3}, 2.0, 3, 6, ThroughputTrend::increasing, 59.175},
        {{3, 2, 1}, 2.0, 3, 6, ThroughputTrend::decreasing, 59.175},
        {{2, 2, 2}, 2.0, 2, 6, ThroughputTrend::stable, 100.0},
        {{0, 0, 3}, 1.0, 3, 3, ThroughputTrend::increasing, 0.0},
        {{2, 4}, 3.0, 4, 6, ThroughputTrend::increasing, 66.667},
        {slopeTenth, 8.0 / 21.0, 7, 8, ThroughputTrend::stable, 0.0},
        {slopeAbove, 9.0 / 21.0, 8, 9, ThroughputTrend::increasing, 0.0},
        {{5}, 5.0, 5, 5, ThroughputTrend::stable, 0.0},
        {{0, 0, 0, 0}, 0.0, 0, 0, ThroughputTrend::stable, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<qint64>(c.counts.begin(), c.counts.end())));
        QList<ThroughputDataPoint> points;
        // Only the count is filled in with meaning, since these metrics are computed from the
        // counts alone.
        for (qint64 n : c.counts) points.append(ThroughputDataPoint{QUuid::createUuid(), {}, n, {}, {}});
        const ThroughputMetrics m = ThroughputAnalyzer::calculateMetrics(points, QList<CompletedTaskSample>{});
        EXPECT_NEAR(m.averageThroughput, c.average, 1e-9);
        EXPECT_EQ(m.peakThroughput, c.peak);
        EXPECT_EQ(m.totalCompleted, c.total);
        EXPECT_EQ(m.trend, c.trend);
        EXPECT_NEAR(m.consistencyScore, c.consistency, 0.01);
        // The productive day comes from the task list, which is empty here, and not from the
        // points.
        EXPECT_FALSE(m.mostProductiveDay.has_value());
    }
}

TEST(ThroughputMetrics, EmptySeriesIgnoresTasks) {
    const QList<CompletedTaskSample> tasks{sample("2025-03-10T10:00:00Z", Source::omniFocus)};
    // The task has a valid date, a Monday, but with no points the result is all defaults, and no
    // productive day is looked up.
    const ThroughputMetrics m = ThroughputAnalyzer::calculateMetrics(QList<ThroughputDataPoint>{}, tasks);
    EXPECT_EQ(m.totalCompleted, 0);
    EXPECT_EQ(m.averageThroughput, 0.0);
    EXPECT_EQ(m.trend, ThroughputTrend::stable);
    EXPECT_EQ(m.consistencyScore, 0.0);
    EXPECT_FALSE(m.mostProductiveDay.has_value());
}

TEST(ThroughputMetrics, MostProductiveDayWithFixedTieBreak) {
    FakeClock clock(utc("2025-03-12T12:00:00Z"));
    const auto us = AnalyticsCalendar::forLocale(QLocale("en_US"), QTimeZone("UTC"), &clock);
    const auto de = AnalyticsCalendar::forLocale(QLocale("de_DE"), QTimeZone("UTC"), &clock);

    // 3 and 10 March are Mondays and 7 March is a Friday, so Monday wins 2 to 1. The sample
    // without a date is passed over.
    const QList<CompletedTaskSample> mondays{sample("2025-03-03T10:00:00Z", Source::other),
                                             sample("2025-03-10T10:00:00Z", Source::other),
                                             sample("2025-03-07T10:00:00Z", Source::other),
                                             {std::nullopt, Source::other}};
    EXPECT_EQ(ThroughputAnalyzer::findMostProductiveDay(mondays, us), (MostProductiveDay{"Monday", 2}));
    // The day's name is in the calendar's language.
    EXPECT_EQ(ThroughputAnalyzer::findMostProductiveDay(mondays, de), (MostProductiveDay{"Montag", 2}));

    // One Sunday, one Monday: the earlier day of the locale's week wins.
    const QList<CompletedTaskSample> tie{sample("2025-03-10T10:00:00Z", Source::other),
                                         sample("2025-03-09T10:00:00Z", Source::other)};
    EXPECT_EQ(ThroughputAnalyzer::findMostProductiveDay(tie, us), (MostProductiveDay{"Sunday", 1}));
    EXPECT_EQ(ThroughputAnalyzer::findMostProductiveDay(tie, de), (MostProductiveDay{"Montag", 1}));

    // Weekdays are those of the calendar's zone: 23:30 UTC Sunday is Monday in Berlin.
    const auto berlin = AnalyticsCalendar::forLocale(QLocale("en_US"), QTimeZone("Europe/Berlin"), &clock);
    EXPECT_EQ(ThroughputAnalyzer::findMostProductiveDay({sample("2025-03-09T23:30:00Z", Source::other)}, berlin),
              (MostProductiveDay{"Monday", 1}));

    // With samples but not one completion date there is no day to name, so the result is empty.
    EXPECT_FALSE(ThroughputAnalyzer::findMostProductiveDay({{std::nullopt, Source::other}}, us).has_value());
}

TEST(ThroughputPeriod, NamesAndRawValues) {
    // The order of this list is part of the contract checked here: from the shortest period to the
    // longest.
    EXPECT_EQ(allThroughputPeriods(),
              (QList<ThroughputPeriod>{ThroughputPeriod::hourly, ThroughputPeriod::daily, ThroughputPeriod::weekly}));
    EXPECT_EQ(displayName(ThroughputPeriod::hourly), "Per Hour");
    EXPECT_EQ(displayName(ThroughputPeriod::weekly), "Per Week");
    EXPECT_EQ(unitWord(ThroughputPeriod::daily), "day");
    EXPECT_EQ(throughputPeriodFromRawValue("weekly"), ThroughputPeriod::weekly);
    // Raw values must match exactly; the capitalised form is refused and not converted.
    EXPECT_FALSE(throughputPeriodFromRawValue("Weekly").has_value());
}
