/*
 * Checks the throughput and age figures computed from work items, against fixed times so that the
 * results do not depend on the day of the run. The first test passes one task list to the totals,
 * the stacked shares and the metrics, and the metrics also take the totals just made. The second
 * replaces the clock behind the ages of the work items, sorts four tasks into age buckets, and
 * clears that clock at its end.
 */
#include "AnalyticsTestSupport.h"

#include "core/analytics/TaskAgeAnalyzer.h"
#include "core/analytics/ThroughputAnalyzer.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

TEST(WorkItemAnalysis, StackedSharesFollowTheTaskModel) {
    FakeClock clock(utcAt("2025-03-12T14:37:00Z"));
    const auto calendar = AnalyticsCalendar::forLocale(QLocale("en_US"), QTimeZone("UTC"), &clock);
    const QDateTime today = utcAt("2025-03-12T08:00:00Z");
    const QList<WorkItemPtr> tasks{makeTask(Model::omniFocus, "of", today), makeTask(Model::reminder, "rem", today),
                                   makeTask(Model::plainText, "pt", today)};
    const auto totals = ThroughputAnalyzer::generateThroughputData(tasks, ThroughputPeriod::daily, 20, calendar);
    const auto stacked = ThroughputAnalyzer::generateStackedThroughputData(tasks, ThroughputPeriod::daily, 20, calendar);
    EXPECT_EQ(totals.last().completedCount, 3);
    EXPECT_EQ(stacked.last().omniFocusCount, 1);
    EXPECT_EQ(stacked.last().remindersCount, 1);
    const auto metrics = ThroughputAnalyzer::calculateMetrics(totals, tasks, calendar);
    EXPECT_EQ(metrics.totalCompleted, 3);
    // 12 March 2025, the day all three tasks are dated, is a Wednesday.
    EXPECT_EQ(metrics.mostProductiveDay, (MostProductiveDay{"Wednesday", 3}));
}

TEST(WorkItemAnalysis, AgesAreReadFromTheTasks) {
    const QDateTime now = utcAt("2025-03-12T12:00:00Z");
    WorkItem::setClockForTesting([now] { return now; });
    const QList<WorkItemPtr> tasks{
        makeTask(Model::plainText, "ten", std::nullopt, false, now.addDays(-10)),
        makeTask(Model::omniFocus, "new", std::nullopt, false, now.addSecs(-86399)),
        makeTask(Model::reminder, "thirty", std::nullopt, true, now.addDays(-30)),
        makeTask(Model::plainText, "future", std::nullopt, false, now.addDays(2)),
    };
    EXPECT_DOUBLE_EQ(TaskAgeAnalyzer::scalingFactorFor(*tasks[0]), 1.5);
    EXPECT_EQ(zone(TaskAgeAnalyzer::bucketForAge(tasks[0]->age())), AgeZone::aging);
    EXPECT_DOUBLE_EQ(TaskAgeAnalyzer::scalingFactorFor(*tasks[2]), 2.2);
    EXPECT_DOUBLE_EQ(TaskAgeAnalyzer::scalingFactorFor(*tasks[3]), 1.0);

    const auto groups = TaskAgeAnalyzer::categorizeTasksByAge(tasks);
    EXPECT_EQ(groups.size(), 6);
    // A creation date two days ahead counts as youngest, and the group keeps the order of the
    // input list.
    EXPECT_EQ(groups[AgeBucket::day0To1], (QList<WorkItemPtr>{tasks[1], tasks[3]}));
    EXPECT_EQ(groups[AgeBucket::week1To2], QList<WorkItemPtr>{tasks[0]});
    EXPECT_EQ(groups[AgeBucket::month1Plus], QList<WorkItemPtr>{tasks[2]});

    const auto histogram = TaskAgeAnalyzer::generateAgeHistogramData(tasks);
    ASSERT_EQ(histogram.size(), 6);
    EXPECT_EQ(histogram[0].count, 2);
    // The share is a fraction: 2 of the 4 tasks give 0.5.
    EXPECT_DOUBLE_EQ(histogram[0].percentage, 0.5);
    EXPECT_TRUE(TaskAgeAnalyzer::generateAgeHistogramData(QList<WorkItemPtr>{}).isEmpty());
    WorkItem::setClockForTesting({});
}
