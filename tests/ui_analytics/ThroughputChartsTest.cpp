/*
 * Feeds made-up points to the line chart, the stacked column chart and the metric cards, and
 * checks what comes out: drawn items, selection, texts, announcements and accessibility values.
 * Small builders make the points, and pointer and key events sent straight to the plot drive the
 * selection. The selected point is recognised by its random id, which tells an old point from a
 * new one at the same date. A test that measures positions must show the chart and wait for its
 * layout first, because values are mapped to pixels through the plot area. Summaries, axis steps
 * and number texts are checked without any widget.
 */
#include "AnalyticsUiTestSupport.h"

#include "ui/analytics/ChartPoints.h"
#include "ui/analytics/MetricsCardsView.h"
#include "ui/analytics/StackedThroughputChart.h"
#include "ui/analytics/ThroughputChart.h"
#include "ui/common/AccessibleElement.h"
#include "ui/common/ChartPlotView.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QStackedBarSeries>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>

namespace {

// Spaces the points one hour, one day or seven days apart, starting at `first`. Weekly {5, 12, 7}
// thus gives 5 for March 1, 12 for March 8 and 7 for March 15. Each call makes new ids, so two
// lists with equal dates and counts still hold different points.
QList<ThroughputDataPoint> linePoints(ThroughputPeriod period, const QList<qint64>& counts,
                                      const QDateTime& first = utcAt("2025-03-01T14:37:00Z")) {
    QList<ThroughputDataPoint> points;
    for (int i = 0; i < counts.size(); ++i) {
        const QDateTime date = period == ThroughputPeriod::hourly ? first.addSecs(3600 * i)
                               : period == ThroughputPeriod::daily ? first.addDays(i)
                                                                   : first.addDays(7 * i);
        // The label is the month and day for hours too. A test that needs hour labels has to
        // overwrite it.
        points.append({QUuid::createUuid(), date, counts[i], period, date.toString("MMM d")});
    }
    return points;
}

// In each pair the OmniFocus count comes first and the Reminders count second. Only the weekly
// period widens the step; any other gets points a day apart, so tests of hours set the dates
// themselves.
QList<StackedThroughputDataPoint> stackedPoints(const QList<std::pair<qint64, qint64>>& counts,
                                                const QDateTime& first = utcAt("2025-03-01T14:37:00Z"),
                                                ThroughputPeriod period = ThroughputPeriod::daily) {
    QList<StackedThroughputDataPoint> points;
    for (int i = 0; i < counts.size(); ++i) {
        const QDateTime date = period == ThroughputPeriod::weekly ? first.addDays(7 * i) : first.addDays(i);
        points.append({QUuid::createUuid(), date, period, counts[i].first, counts[i].second, date.toString("MMM d")});
    }
    return points;
}

// The widget position over the plot at the given chart value.
QPoint positionOf(ChartPlotView* view, const QPointF& value) {
    // Goes from chart value to chart item, from there to the scene, and from the scene to the
    // view's viewport, which is the frame that `hover` expects. The first series supplies the axes
    // for the mapping, so the chart must have one, and its layout must be done.
    QChart* chart = view->chart();
    return view->mapFromScene(chart->mapToScene(chart->mapToPosition(value, chart->series().first())));
}

// The pointer moving to `pos` over the plot, delivered straight to it (a
// synthetic move to where the cursor already is would be dropped).
void hover(ChartPlotView* view, const QPoint& pos) {
    // A graphics view takes its mouse events through its viewport, so the event goes there with
    // viewport coordinates. No button is pressed, which makes it a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
}

// Before layout the plot area has no useful width, and values would map to meaningless pixels. The
// extra round of events lets work already queued by the layout finish. A failed wait returns from
// this helper only; the calling test goes on, already marked as failed.
void waitForLayout(ChartPlotView* view) {
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->chart()->plotArea().width() > 50; }, 5000));
    QCoreApplication::processEvents();
}

using ChartsTest = AnalyticsUiTest;

// The x-axis labels the chart shows: each text (without the invisible
// characters that keep labels apart), the value it is meant for, and where
// its drawn text and that value stand in the scene.
struct ShownLabel {
    QString text;
    double value;
    // Stays null when no visible text item in the scene carries this text.
    QRectF drawn;
    double pointX;
};

// Gathers the visible text items of the whole scene, then matches them to the axis's own labels by
// text. Other texts in the scene drop out because they match no label. The result follows the
// order of the axis.
QList<ShownLabel> shownAxisLabels(ChartPlotView* view, QCategoryAxis* axis) {
    QChart* chart = view->chart();
    QList<QGraphicsTextItem*> items;
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible()) items.append(text);
    QList<ShownLabel> shown;
    for (const QString& label : axis->categoriesLabels()) {
        // The end value has to be looked up with the label as the axis holds it, invisible
        // characters included. A category axis accepts each text only once, which is why
        // equal-looking labels need them. Only the copy used for comparing is stripped.
        ShownLabel entry{QString(label).remove(QChar(0x200B)), axis->endValue(label), {}, 0};
        entry.pointX = chart->mapToScene(chart->mapToPosition(QPointF(entry.value, 0), chart->series().first())).x();
        // The drawn label of that text nearest to its point (texts may repeat).
        double best = 1e9;
        // Several items can read alike once stripped, so the text alone does not settle the match.
        // Of the matching items, the one whose centre lies nearest to the point's x is kept.
        for (QGraphicsTextItem* item : items) {
            if (QString(item->toPlainText()).remove(QChar(0x200B)) != entry.text) continue;
            const QRectF r = item->sceneBoundingRect();
            if (std::abs(r.center().x() - entry.pointX) < best) {
                best = std::abs(r.center().x() - entry.pointX);
                entry.drawn = r;
            }
        }
        shown.append(entry);
    }
    return shown;
}

// Each label is drawn, centred under its point, and clear of its neighbour.
void expectLabelsUnderTheirPoints(const QList<ShownLabel>& labels) {
    // Starts far to the left so that the first label passes the neighbour check. The labels must
    // come in order from left to right, since each one has to begin beyond the right edge of the
    // one before it. The centre may be off by two pixels.
    double previousRight = -1e9;
    for (const ShownLabel& label : labels) {
        SCOPED_TRACE(label.text.toStdString());
        ASSERT_FALSE(label.drawn.isNull()) << "not drawn";
        EXPECT_NEAR(label.drawn.center().x(), label.pointX, 2.0);
        EXPECT_GT(label.drawn.left(), previousRight);
        previousRight = label.drawn.right();
    }
}

}  // namespace

// Every x-axis label names its own point's period and stands under it,
// thinned when they would overlap; hours over several days carry the day.
TEST_F(ChartsTest, AxisLabelsStandUnderTheirOwnPoints) {
    struct Case {
        const char* name;
        ThroughputPeriod period;
        int count;
        QString linePattern;
        QString stackedPattern;
    };
    // The counts decide whether hours need a day. Nine hours from 14:37 end at 22:37 on the same
    // day, so "HH:mm" is enough. 481 hours are 20 × 24 + 1 and run from March 1 14:37 to March 21
    // 14:37, so the day has to be added.
    const QList<Case> cases = {
        {"daily", ThroughputPeriod::daily, 21, "MMM d", "M/d"},
        {"weekly", ThroughputPeriod::weekly, 4, "MMM d", "M/d"},
        {"hourly, one day", ThroughputPeriod::hourly, 9, "HH:mm", "HH:mm"},
        {"hourly, twenty days", ThroughputPeriod::hourly, 481, "MMM d HH:mm", "M/d HH:mm"},
    };
    const QLocale english("en_US");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = linePoints(c.period, QList<qint64>(c.count, 1));
        ThroughputChart line(points, c.period, calendar());
        showAndWait(&line, {700, 460});
        waitForLayout(line.plotView());
        const QList<ShownLabel> lineLabels = shownAxisLabels(line.plotView(), line.xAxis());
        ASSERT_FALSE(lineLabels.isEmpty());
        // However much the labels are thinned, the first point keeps its own.
        EXPECT_EQ(lineLabels.first().value, double(points.first().date.toMSecsSinceEpoch()));
        // The line chart's x value is the date in milliseconds since the epoch, so a label belongs
        // to a point only if the two are equal. Thinning may leave points without a label, but a
        // label between two points fails here.
        for (const ShownLabel& label : lineLabels) {
            const auto point = std::find_if(points.begin(), points.end(), [&](const ThroughputDataPoint& p) {
                return double(p.date.toMSecsSinceEpoch()) == label.value;
            });
            ASSERT_NE(point, points.end()) << label.text.toStdString() << " stands at no point";
            EXPECT_EQ(label.text, english.toString(point->date.toUTC(), c.linePattern));
        }
        expectLabelsUnderTheirPoints(lineLabels);

        QList<std::pair<qint64, qint64>> counts(c.count, {1, 1});
        QList<StackedThroughputDataPoint> stacked = stackedPoints(counts);
        // The builder made these points a day apart. They take the dates of the line chart's
        // points, so both charts are checked over the same moments.
        for (int i = 0; i < stacked.size(); ++i) {
            stacked[i].date = points[i].date;
            stacked[i].period = c.period;
        }
        StackedThroughputChart bars(stacked, c.period, calendar());
        showAndWait(&bars, {700, 460});
        waitForLayout(bars.plotView());
        const QList<ShownLabel> barLabels = shownAxisLabels(bars.plotView(), bars.xAxis());
        ASSERT_FALSE(barLabels.isEmpty());
        QStringList texts;
        for (const ShownLabel& label : barLabels) {
            // The stacked chart's x value is the column's index, not a date. Converting to int and
            // comparing back catches a label that stands between two columns, before the index is
            // used to look up a point.
            const int index = int(label.value);
            ASSERT_EQ(double(index), label.value);
            EXPECT_EQ(label.text, english.toString(points[index].date.toUTC(), c.stackedPattern));
            texts.append(label.text);
        }
        // Hours alone would recur from day to day over the twenty-day range, so distinct texts
        // show that the day is really part of the label.
        texts.removeDuplicates();
        EXPECT_EQ(texts.size(), barLabels.size()) << "a label reads like another";
        expectLabelsUnderTheirPoints(barLabels);
    }
}

// Switching the period moves the read-out to the new point that holds the
// selected date: the tooltip shows the weekly count, not the daily one.
TEST_F(ChartsTest, ANewPeriodMovesTheSelectionToThePointThatHoldsItsDate) {
    QList<qint64> daily(21, 1);
    // Index 9 is March 10, nine days after March 1. Its count of 4 differs from the 1 of the other
    // days and from all the weekly counts, so the tooltip text shows which point it was filled
    // from.
    daily[9] = 4;
    ThroughputChart chart(linePoints(ThroughputPeriod::daily, daily), ThroughputPeriod::daily, calendar());
    showAndWait(&chart, {700, 460});
    chart.updateSelectionFromDate(utcAt("2025-03-10T14:37:00Z"));
    ASSERT_TRUE(chart.selectedDataPoint());
    EXPECT_EQ(chartPart<QLabel>(chart, "throughputTooltipCount")->text(), "4 tasks completed");
    const auto weekly = linePoints(ThroughputPeriod::weekly, {5, 12, 7});
    chart.setData(weekly, ThroughputPeriod::weekly);
    ASSERT_TRUE(chart.selectedDataPoint());
    // March 10 falls between the weekly points of March 8 and March 15, so the selection moves to
    // index 1 and its count of 12.
    EXPECT_EQ(chart.selectedDataPoint()->id, weekly[1].id);  // the week from March 8
    EXPECT_EQ(chartPart<QLabel>(chart, "throughputTooltipCount")->text(), "12 tasks completed");
    EXPECT_EQ(chart.readoutTitle()->text(), weekly[1].label);
    // New data of the same period keep the selection as it was.
    chart.setData(linePoints(ThroughputPeriod::weekly, {1, 1, 1}), ThroughputPeriod::weekly);
    // The new points have ids of their own. A match with the old id shows that the chart still
    // holds the earlier point, and has not picked the new one at the same date.
    EXPECT_EQ(chart.selectedDataPoint()->id, weekly[1].id);
}

TEST_F(ChartsTest, ANewPeriodMovesTheStackedSelectionToTheColumnThatHoldsItsDate) {
    QList<std::pair<qint64, qint64>> daily(21, {1, 0});
    // March 10 again, now split between the sources: 3 + 1 gives the total of 4 read below. After
    // the switch the week from March 8 gives 9 + 3 = 12.
    daily[9] = {3, 1};
    StackedThroughputChart chart(stackedPoints(daily), ThroughputPeriod::daily, calendar());
    showAndWait(&chart, {700, 460});
    chart.updateSelectionFromDate(utcAt("2025-03-10T14:37:00Z"));
    ASSERT_TRUE(chart.selectedDataPoint());
    EXPECT_EQ(chartPart<QLabel>(chart, "stackedDetailTotal")->text(), "4");
    const auto weekly = stackedPoints({{2, 3}, {9, 3}, {5, 2}}, utcAt("2025-03-01T14:37:00Z"), ThroughputPeriod::weekly);
    chart.setData(weekly, ThroughputPeriod::weekly);
    ASSERT_TRUE(chart.selectedDataPoint());
    EXPECT_EQ(chart.selectedDataPoint()->id, weekly[1].id);  // the week from March 8
    EXPECT_EQ(chart.readoutTitle()->text(), weekly[1].label);
    EXPECT_EQ(chartPart<QLabel>(chart, "stackedDetailTotal")->text(), "12");
    // New data of the same period keep the selection as it was.
    chart.setData(stackedPoints({{1, 1}, {1, 1}, {1, 1}}, utcAt("2025-03-01T14:37:00Z"), ThroughputPeriod::weekly),
                  ThroughputPeriod::weekly);
    EXPECT_EQ(chart.selectedDataPoint()->id, weekly[1].id);
}

TEST_F(ChartsTest, LineChartSummariesAndTexts) {
    struct Case {
        ThroughputPeriod period;
        QList<qint64> counts;
        QString summary;
    };
    QList<qint64> daily(21, 0);
    daily[3] = 6;
    // Index 3 holds 6 and indexes 4 to 15 hold 3 each, so the sum is 6 + 12 × 3 = 42. Over 21 days
    // that averages 2.0, and the range runs from 0 to 6.
    for (int i = 4; i < 21; ++i) daily[i] = i < 16 ? 3 : 0;
    daily[20] = 0;
    daily[19] = 0;
    // No points at all give a sentence of their own, while points that are all zero still give the
    // full summary with an average of 0.0. The weekly case shows the rounding: 5 / 3 = 1.67 is
    // written as 1.7.
    const QList<Case> cases = {
        {ThroughputPeriod::daily, {}, "No completed tasks in this time period"},
        {ThroughputPeriod::hourly, {0, 0, 0, 0, 0},
         "0 total tasks completed across 5 per hour periods. Average: 0.0 per hour. Range: 0 to 0 tasks."},
        {ThroughputPeriod::weekly, {1, 2, 2},
         "5 total tasks completed across 3 per week periods. Average: 1.7 per week. Range: 1 to 2 tasks."},
        {ThroughputPeriod::daily, daily,
         "42 total tasks completed across 21 per day periods. Average: 2.0 per day. Range: 0 to 6 tasks."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThroughputChart::chartSummary(linePoints(c.period, c.counts), c.period), c.summary)
            << c.summary.toStdString();

    // Only a count of exactly 1 takes the singular; zero is plural.
    EXPECT_EQ(ThroughputChart::completedText(0), "0 tasks completed");
    EXPECT_EQ(ThroughputChart::completedText(1), "1 task completed");
    EXPECT_EQ(ThroughputChart::completedText(7), "7 tasks completed");
    EXPECT_EQ(ThroughputChart::accessibilityHint(21),
              "Chart with 21 data points. Use screen reader rotor to explore chart data, or press Tab to navigate "
              "data points with keyboard.");
    EXPECT_EQ(ThroughputChart::accessibilityLabel(ThroughputPeriod::weekly),
              "Throughput chart showing completed tasks per week");
}

TEST_F(ChartsTest, SummaryNumbersIgnoreTheUsersNumberLocale) {
    // The application takes the user's C locale, whose decimal mark may be a comma.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // A null result means that the locale is not installed, and the current one is then left as it
    // was, so skipping here needs no restoring. The previous name was copied into a string because
    // a later setlocale call may overwrite the text its pointer refers to.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    const QString average = MetricsCardsView::averageText(0.46);
    const QString summary =
        ThroughputChart::chartSummary(linePoints(ThroughputPeriod::weekly, {1, 2, 2}), ThroughputPeriod::weekly);
    // Restored before the checks, so that neither a failed check nor a later test runs under the
    // German locale. A number formatted through that locale would have come out as "0,5".
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(average, "0.5");
    EXPECT_TRUE(summary.contains("Average: 1.7 per week")) << summary.toStdString();
}

TEST_F(ChartsTest, NearestPointTiesGoToTheEarlierPoint) {
    const QList<QDateTime> dates = {utcAt("2025-03-01T00:00:00Z"), utcAt("2025-03-02T00:00:00Z"),
                                    utcAt("2025-03-03T00:00:00Z")};
    // Noon is twelve hours from both March 1 and March 2, and the tie goes to index 0; one second
    // later index 1 is nearer. Dates outside the range go to the nearest end, and an empty list
    // gives -1, which callers must not use as an index.
    EXPECT_EQ(ChartPoints::nearestIndex(dates, utcAt("2025-03-01T12:00:00Z")), 0);
    EXPECT_EQ(ChartPoints::nearestIndex(dates, utcAt("2025-03-01T12:00:01Z")), 1);
    EXPECT_EQ(ChartPoints::nearestIndex(dates, utcAt("2025-02-01T00:00:00Z")), 0);
    EXPECT_EQ(ChartPoints::nearestIndex(dates, utcAt("2025-04-01T00:00:00Z")), 2);
    EXPECT_EQ(ChartPoints::nearestIndex({}, utcAt("2025-04-01T00:00:00Z")), -1);
    // A fractional index is a position between two dates: 1.5 lies halfway from March 2 to March
    // 3, at noon on March 2. Indexes below the first or beyond the last are held to the ends.
    EXPECT_EQ(ChartPoints::dateAtIndex(dates, 1.5), utcAt("2025-03-02T12:00:00Z"));
    EXPECT_EQ(ChartPoints::dateAtIndex(dates, -3), dates.first());
    EXPECT_EQ(ChartPoints::dateAtIndex(dates, 9), dates.last());
}

TEST_F(ChartsTest, LineChartDrawsTheSeriesAndThePointerSelectsTheNearestPeriod) {
    const auto points = linePoints(ThroughputPeriod::daily, {2, 0, 1, 4, 3});
    ThroughputChart chart(points, ThroughputPeriod::daily, calendar());
    showAndWait(&chart, {700, 420});
    waitForLayout(chart.plotView());
    auto* line = chartPart<QLineSeries>(chart, "throughputLine");
    auto* marks = chartPart<QScatterSeries>(chart, "throughputMarks");
    auto* selectedMark = chartPart<QScatterSeries>(chart, "throughputSelectedMark");
    auto* rule = chartPart<QLineSeries>(chart, "throughputRule");
    auto* count = chartPart<QLabel>(chart, "throughputTooltipCount");
    // Guards the pointers, which are looked up by object name and used without further checks
    // below.
    ASSERT_TRUE(line && marks && selectedMark && rule && count);

    ASSERT_EQ(line->count(), 5);
    ASSERT_EQ(marks->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(qint64(line->at(i).x()), points[i].date.toMSecsSinceEpoch());
        EXPECT_EQ(qint64(line->at(i).y()), points[i].completedCount);
    }
    EXPECT_EQ(chart.captionLabel()->text(), "Hover over the chart to see detailed values");
    EXPECT_FALSE(chart.readout()->isVisible());
    EXPECT_EQ(selectedMark->count(), 0);
    EXPECT_EQ(rule->count(), 0);
    EXPECT_FALSE(chart.emptyState()->isVisible());

    // A little right of the third point still selects it.
    const double x = double(points[2].date.addSecs(3 * 3600).toMSecsSinceEpoch());
    // The points are a day apart, so three hours past the third leaves 21 hours to the fourth. The
    // selection may follow the event with a delay, hence the wait after it.
    hover(chart.plotView(), positionOf(chart.plotView(), {x, 1}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.selectedDataPoint().has_value(); }, 5000));
    EXPECT_EQ(chart.selectedDataPoint()->id, points[2].id);
    EXPECT_EQ(chart.captionLabel()->text(), "Completed tasks per day");
    EXPECT_TRUE(chart.readout()->isVisible());
    EXPECT_EQ(chart.readoutTitle()->text(), points[2].label);
    EXPECT_EQ(count->text(), "1 task completed");
    ASSERT_EQ(selectedMark->count(), 1);
    EXPECT_EQ(qint64(selectedMark->at(0).x()), points[2].date.toMSecsSinceEpoch());
    EXPECT_GT(selectedMark->markerSize(), marks->markerSize());
    // The rule is a series of two points with the same x, which draws it as a vertical line.
    // Before the selection the series was empty.
    ASSERT_EQ(rule->count(), 2);
    EXPECT_EQ(rule->at(0).x(), rule->at(1).x());
    // Pinned to the plot's top-left corner, 8 in from either edge.
    const QPoint plotTopLeft = chart.plotView()->mapFromScene(
        chart.plotView()->chart()->mapToScene(chart.plotView()->chart()->plotArea().topLeft()));
    // The read-out's position is compared in the plot view's coordinates, so the corner of the
    // plot area is mapped through the scene first.
    EXPECT_EQ(chart.readout()->pos(), plotTopLeft + QPoint(8, 8));

    // Leaving the plot keeps the selection; new data keep it in the tooltip
    // although none of the new marks is it.
    hover(chart.plotView(), QPoint(1, 1));
    // Lets any queued handling of the pointer run, so that a selection cleared late would be
    // noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(chart.selectedDataPoint()->id, points[2].id);
    // The new points are March 1 and 2, while the selected one is March 3 with a count of 1. The
    // tooltip goes on showing that stored point, but the large mark goes, because the point is no
    // longer in the data.
    chart.setData(linePoints(ThroughputPeriod::daily, {5, 5}), ThroughputPeriod::daily);
    EXPECT_EQ(chart.selectedDataPoint()->id, points[2].id);
    EXPECT_EQ(count->text(), "1 task completed");
    EXPECT_EQ(selectedMark->count(), 0);
}

TEST_F(ChartsTest, LineChartKeysStepThroughThePointsAndAnnounceThem) {
    const auto points = linePoints(ThroughputPeriod::daily, {2, 1, 0});
    ThroughputChart chart(points, ThroughputPeriod::daily, calendar());
    showAndWait(&chart, {700, 420});
    ChartPlotView* plot = chart.plotView();
    EXPECT_EQ(plot->focusPolicy(), Qt::StrongFocus);

    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // With nothing selected, Right starts at the first point rather than stepping past it.
    QApplication::sendEvent(plot, &right);
    EXPECT_TRUE(right.isAccepted());
    EXPECT_EQ(chart.selectedDataPoint()->id, points[0].id);
    EXPECT_EQ(spoken().last(), points[0].label + ": 2 tasks completed");
    // Each press gets an event object of its own, because the event carries the accepted flag that
    // is checked after it is sent.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(plot, &left);
    EXPECT_FALSE(left.isAccepted()) << "at the first point Left goes on";
    EXPECT_EQ(chart.selectedDataPoint()->id, points[0].id);
    // Goes from index 0 to 1 to 2, the last point, whose count of 0 can be selected like any
    // other. A further Right is left unaccepted, so it can pass on to the parent widgets and the
    // user is not caught in the plot.
    for (int i = 0; i < 2; ++i) {
        QKeyEvent step(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(plot, &step);
        EXPECT_TRUE(step.isAccepted());
    }
    EXPECT_EQ(chart.selectedDataPoint()->id, points[2].id);
    EXPECT_EQ(chartPart<QLabel>(chart, "throughputTooltipCount")->text(), "0 tasks completed");
    QKeyEvent past(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(plot, &past);
    EXPECT_FALSE(past.isAccepted());
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(plot, &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(ChartsTest, LineChartIsOneAccessibleElementWithItsSummary) {
    const auto points = linePoints(ThroughputPeriod::weekly, {1, 2, 2});
    ThroughputChart chart(points, ThroughputPeriod::weekly, calendar());
    showAndWait(&chart, {700, 420});
    QAccessibleInterface* plot = accessible(chart.plotView());
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->role(), QAccessible::Chart);
    EXPECT_EQ(plot->childCount(), 0);
    EXPECT_EQ(plot->text(QAccessible::Name), "Throughput chart showing completed tasks per week");
    EXPECT_EQ(plot->text(QAccessible::Value),
              "5 total tasks completed across 3 per week periods. Average: 1.7 per week. Range: 1 to 2 tasks.");
    // The description is the summary followed by the hint. This summary already ends in a full
    // stop, so only a space joins them.
    EXPECT_EQ(plot->text(QAccessible::Description),
              "5 total tasks completed across 3 per week periods. Average: 1.7 per week. Range: 1 to 2 tasks. " +
                  ThroughputChart::accessibilityHint(3));

    // The interface fetched before is used again after the change, so its texts have to follow the
    // chart's current data. The empty summary has no full stop of its own, and the description
    // adds one before the hint.
    chart.setData({}, ThroughputPeriod::weekly);
    EXPECT_TRUE(chart.emptyState()->isVisible());
    EXPECT_TRUE(chart.plotView()->isVisible()) << "the empty plot stays above the empty state";
    EXPECT_EQ(plot->text(QAccessible::Value), "No completed tasks in this time period");
    EXPECT_EQ(plot->text(QAccessible::Description),
              "No completed tasks in this time period. " + ThroughputChart::accessibilityHint(0));
}

TEST_F(ChartsTest, StackedAxisMarksThinToAnEighth) {
    struct Case {
        qsizetype points;
        QList<int> marks;
    };
    // The table fits a step of one eighth of the count in whole numbers, and at least 1. Thus 15
    // points keep every mark (15 / 8 = 1), 16 and 20 take every second, and 24 every third. The
    // last point gets a mark only when the step happens to reach it, as with 17 but not with 16.
    const QList<Case> cases = {
        {0, {}},
        {1, {0}},
        {7, {0, 1, 2, 3, 4, 5, 6}},
        {15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {16, {0, 2, 4, 6, 8, 10, 12, 14}},
        {17, {0, 2, 4, 6, 8, 10, 12, 14, 16}},
        {20, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
        {24, {0, 3, 6, 9, 12, 15, 18, 21}},
    };
    for (const Case& c : cases) EXPECT_EQ(StackedThroughputChart::axisMarkIndexes(c.points), c.marks) << c.points;
}

TEST_F(ChartsTest, StackedSummariesShareOutTheSources) {
    // The shares are rounded to whole percents: 1 of 3 is 33% and 2 of 3 is 67%. Unlike the line
    // chart's tooltip, this text keeps "tasks" after a count of 1.
    EXPECT_EQ(StackedThroughputChart::chartSummary(stackedPoints({{1, 0}, {0, 2}}), ThroughputPeriod::daily),
              "3 total tasks completed across 2 per day periods. OmniFocus: 1 tasks (33%), Reminders: 2 tasks (67%).");
    QList<std::pair<qint64, qint64>> twenty(20, {0, 0});
    twenty[0] = {9, 3};
    EXPECT_EQ(StackedThroughputChart::chartSummary(stackedPoints(twenty), ThroughputPeriod::daily),
              "12 total tasks completed across 20 per day periods. OmniFocus: 9 tasks (75%), Reminders: 3 tasks (25%).");
    QList<StackedThroughputDataPoint> hourly = stackedPoints(QList<std::pair<qint64, qint64>>(5, {0, 0}));
    // These points are marked as daily, so "per hour" comes from the argument and not from the
    // points. With a total of zero both shares are given as 0%, the case where a plain division
    // would have no result.
    EXPECT_EQ(StackedThroughputChart::chartSummary(hourly, ThroughputPeriod::hourly),
              "0 total tasks completed across 5 per hour periods. OmniFocus: 0 tasks (0%), Reminders: 0 tasks (0%).");
}

TEST_F(ChartsTest, StackedChartDrawsBothSourcesAndThePointerSelectsAColumn) {
    const auto points = stackedPoints({{1, 0}, {0, 4}, {2, 2}, {0, 0}});
    StackedThroughputChart chart(points, ThroughputPeriod::daily, calendar());
    showAndWait(&chart, {700, 460});
    waitForLayout(chart.plotView());
    auto* omniFocus = chartPart<QBarSet>(chart, "omniFocusSet");
    auto* reminders = chartPart<QBarSet>(chart, "remindersSet");
    auto* total = chartPart<QLabel>(chart, "stackedDetailTotal");
    ASSERT_TRUE(omniFocus && reminders && total);

    ASSERT_EQ(omniFocus->count(), 4);
    ASSERT_EQ(reminders->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(qint64(omniFocus->at(i)), points[i].omniFocusCount);
        EXPECT_EQ(qint64(reminders->at(i)), points[i].remindersCount);
    }
    // Four columns are too few to be thinned, so each has its label.
    EXPECT_EQ(chart.xAxis()->categoriesLabels().size(), 4);
    EXPECT_EQ(chart.xAxis()->categoriesLabels().first(), "3/1");
    // Unselected columns are drawn faded and a selected one at full strength, so the selection
    // shows without a separate mark.
    EXPECT_NEAR(omniFocus->color().alphaF(), StackedThroughputChart::fadedOpacity, 0.01);
    EXPECT_NEAR(omniFocus->selectedColor().alphaF(), 1.0, 0.01);
    EXPECT_TRUE(chart.captionLabel()->isVisible());
    EXPECT_EQ(chart.captionLabel()->text(), "Hover over bars to see detailed breakdown");
    EXPECT_FALSE(chart.readout()->isVisible());
    EXPECT_TRUE(chart.selectedDataPoint() == std::nullopt);

    // Between columns 1 and 2, nearer to 1.
    hover(chart.plotView(), positionOf(chart.plotView(), {1.3, 0.5}));
    // At 1.3 the pointer is 0.3 from column 1 and 0.7 from column 2. The selection covers both bar
    // sets at that index, even the OmniFocus one, whose count there is 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.selectedDataPoint().has_value(); }, 5000));
    EXPECT_EQ(chart.selectedDataPoint()->id, points[1].id);
    EXPECT_TRUE(omniFocus->isBarSelected(1));
    EXPECT_TRUE(reminders->isBarSelected(1));
    EXPECT_FALSE(reminders->isBarSelected(0));
    // The read-out takes the caption's place here, whereas the line chart changes the caption's
    // text.
    EXPECT_FALSE(chart.captionLabel()->isVisible());
    EXPECT_TRUE(chart.readout()->isVisible());
    EXPECT_EQ(chart.readoutTitle()->text(), points[1].label);
    EXPECT_EQ(chartPart<QLabel>(chart, "stackedDetailOmniFocus")->text(), "0");
    EXPECT_EQ(chartPart<QLabel>(chart, "stackedDetailReminders")->text(), "4");
    EXPECT_EQ(total->text(), "4");

    // The keyboard moves on from the selected column and announces it.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(chart.plotView(), &right);
    EXPECT_TRUE(right.isAccepted());
    // The step starts from the column that the pointer chose, so pointer and keyboard share one
    // selection: 1 becomes 2.
    EXPECT_EQ(chart.selectedDataPoint()->id, points[2].id);
    EXPECT_EQ(spoken().last(), points[2].label + ": OmniFocus 2, Reminders 2, Total 4");

    QAccessibleInterface* plot = accessible(chart.plotView());
    EXPECT_EQ(plot->role(), QAccessible::Chart);
    EXPECT_EQ(plot->childCount(), 0);
    EXPECT_EQ(plot->text(QAccessible::Name),
              "Stacked bar chart showing task completion by source: OmniFocus in blue, Reminders in orange");
    EXPECT_EQ(plot->text(QAccessible::Value), StackedThroughputChart::chartSummary(points, ThroughputPeriod::daily));
    EXPECT_EQ(plot->text(QAccessible::Description),
              AccessibleElement::spokenDescription(StackedThroughputChart::chartSummary(points, ThroughputPeriod::daily),
                                                   StackedThroughputChart::accessibilityHint(4)));
    EXPECT_EQ(chartPart<QWidget>(chart, "chartLegend")->accessibleName(), "Chart legend");

    // New data keep the old selection in the box; no new column is it.
    chart.setData(stackedPoints({{3, 3}}), ThroughputPeriod::daily);
    // The box still shows column 1 of the old data, 0 + 4, and not the 6 of the new column.
    EXPECT_EQ(total->text(), "4");
    EXPECT_FALSE(omniFocus->isBarSelected(0));
}

TEST_F(ChartsTest, StackedChartShowsItsEmptyStateInPlaceOfThePlotAndLabelsHours) {
    StackedThroughputChart chart({}, ThroughputPeriod::daily, calendar());
    showAndWait(&chart, {700, 460});
    EXPECT_TRUE(chart.emptyState()->isVisible());
    // Unlike the line chart, which keeps its empty plot in view, this one hides the plot, and it
    // must show it again once data arrive.
    EXPECT_FALSE(chart.plotView()->isVisible());
    EXPECT_TRUE(chart.captionLabel()->isVisible());

    // Seventeen hours of one day: the labels give the hour alone.
    QList<StackedThroughputDataPoint> hourly;
    for (int i = 0; i < 17; ++i) {
        const QDateTime date = utcAt("2025-03-12T06:00:00Z").addSecs(3600 * i);
        hourly.append({QUuid::createUuid(), date, ThroughputPeriod::hourly, 0, 0, date.toString("HH:mm")});
    }
    chart.setData(hourly, ThroughputPeriod::hourly);
    EXPECT_FALSE(chart.emptyState()->isVisible());
    EXPECT_TRUE(chart.plotView()->isVisible());
    const QStringList labels = chart.xAxis()->categoriesLabels();
    // Seventeen columns are marked in steps of 17 / 8 = 2, at indexes 0, 2 and so on to 16, which
    // makes nine labels. The second is 08:00, two hours after the first, and the last stands at
    // index 16.
    ASSERT_EQ(labels.size(), 9);
    EXPECT_EQ(labels[0], "06:00");
    EXPECT_EQ(QString(labels[1]).remove(QChar(0x200B)), "08:00");
    EXPECT_EQ(chart.xAxis()->endValue(labels[8]), 16.0);
}

TEST_F(ChartsTest, MetricCardsFormatTheirValues) {
    struct Case {
        double average;
        QString text;
    };
    // Averages below 1 keep one decimal and those from 1 up are rounded to whole numbers. The
    // value itself decides, not its rounded text: 0.96 becomes "1.0", but 1.0 becomes "1".
    for (const Case& c : QList<Case>{{0.46, "0.5"}, {0.96, "1.0"}, {1.0, "1"}, {2.6, "3"}, {0.0, "0.0"}})
        EXPECT_EQ(MetricsCardsView::averageText(c.average), c.text) << c.average;

    struct TrendCase {
        ThroughputTrend trend;
        QString word, icon, value, hint;
        AnalyticsStyle::Hue color;
    };
    const QList<TrendCase> trends = {
        {ThroughputTrend::increasing, "Increasing", "arrow.up.right", "Throughput is increasing over time",
         "Your productivity is improving over time", AnalyticsStyle::Hue::green},
        {ThroughputTrend::decreasing, "Decreasing", "arrow.down.right", "Throughput is decreasing over time",
         "Your productivity is declining over time", AnalyticsStyle::Hue::red},
        {ThroughputTrend::stable, "Stable", "arrow.right", "Throughput is stable over time",
         "Your productivity remains consistent over time", AnalyticsStyle::Hue::orange},
    };
    for (const TrendCase& t : trends) {
        ThroughputMetrics metrics;
        metrics.trend = t.trend;
        // The trend is the fourth card, so reordering the cards would break this index.
        const MetricCard::Content trend = MetricsCardsView::cards(metrics, ThroughputPeriod::daily)[3];
        EXPECT_EQ(trend.value, t.word);
        EXPECT_EQ(trend.icon, t.icon);
        EXPECT_EQ(trend.color, t.color);
        EXPECT_EQ(trend.accessibilityValue, t.value);
        EXPECT_EQ(trend.accessibilityHint, t.hint);
    }
}

TEST_F(ChartsTest, MetricCardsSpeakAsOneElementEach) {
    ThroughputMetrics metrics;
    metrics.averageThroughput = 0.46;
    metrics.peakThroughput = 3;
    metrics.totalCompleted = 0;
    MetricsCardsView view(metrics, ThroughputPeriod::hourly);
    showAndWait(&view, {700, 420});

    EXPECT_EQ(view.averageCard()->valueLabel()->text(), "0.5");
    EXPECT_EQ(view.averageCard()->subtitleLabel()->text(), "per hour");
    EXPECT_EQ(view.peakCard()->subtitleLabel()->text(), "in one hour");
    EXPECT_EQ(view.totalCard()->valueLabel()->text(), "0");
    struct Expect {
        MetricCard* card;
        QString name, value, hint;
    };
    // The trend was not set above, so the last row also relies on stable being the default of the
    // metrics.
    const QList<Expect> expected = {
        {view.averageCard(), "Average throughput metric", "0.5 tasks completed on average per hour",
         "Shows your typical productivity level for the selected time period"},
        {view.peakCard(), "Peak throughput metric", "3 tasks completed in your most productive hour",
         "Shows your highest single-day productivity achievement"},
        {view.totalCard(), "Total completed tasks metric", "0 total tasks completed in the analyzed period",
         "Shows your overall task completion count"},
        {view.trendCard(), "Productivity trend metric", "Throughput is stable over time",
         "Your productivity remains consistent over time"},
    };
    for (const Expect& e : expected) {
        QAccessibleInterface* card = accessible(e.card);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->childCount(), 0);
        EXPECT_EQ(card->text(QAccessible::Name), e.name);
        EXPECT_EQ(card->text(QAccessible::Value), e.value);
        // Value and hint are joined into one description, because the card has no child elements
        // for a reader to visit.
        EXPECT_EQ(card->text(QAccessible::Description), e.value + ". " + e.hint);
    }
    EXPECT_EQ(view.grid()->accessibleName(), "Key productivity metrics for per hour analysis");
    // Two to a row: Average and Peak side by side, Total below Average.
    EXPECT_EQ(view.averageCard()->y(), view.peakCard()->y());
    EXPECT_LT(view.averageCard()->x(), view.peakCard()->x());
    EXPECT_GT(view.totalCard()->y(), view.averageCard()->y());

    // The pointer raises a card; leaving lowers it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(view.peakCard(), &enter);
    EXPECT_TRUE(view.peakCard()->isHovered());
    EXPECT_TRUE(view.peakCard()->isRaised());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.peakCard(), &leave);
    EXPECT_FALSE(view.peakCard()->isHovered());
}

// The vertical grid lines and x-axis ticks stand only at points (or at the
// plot's edges), whichever period came before: a label range kept from an
// earlier period drew a stray line and tick just after the first point.
TEST_F(ChartsTest, VerticalGridLinesAndTicksStandOnlyAtThePoints) {
    // `before` is the period the chart is built with before it switches to `period`. When it is
    // empty, the chart starts with the period under test and no switch takes place.
    struct Case {
        const char* name;
        std::optional<ThroughputPeriod> before;
        ThroughputPeriod period;
        int count;
    };
    const QList<Case> cases = {
        {"weekly", std::nullopt, ThroughputPeriod::weekly, 4},
        {"weekly after daily", ThroughputPeriod::daily, ThroughputPeriod::weekly, 4},
        {"daily after hourly", ThroughputPeriod::hourly, ThroughputPeriod::daily, 21},
        {"weekly after hourly", ThroughputPeriod::hourly, ThroughputPeriod::weekly, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each period's points end at the same moment, as the screen's do.
        const QDateTime end = utcAt("2025-03-22T14:37:00Z");
        // Counts back from the shared end to find the first date. Four weeks ending on March 22
        // start 3 × 7 days earlier, on March 1; 481 hours start 480 hours earlier, on March 2.
        const auto pointsOf = [&](ThroughputPeriod period, int count) {
            const qint64 step = period == ThroughputPeriod::hourly ? 3600
                                : period == ThroughputPeriod::daily ? 86400
                                                                    : 7 * 86400;
            return linePoints(period, QList<qint64>(count, 1), end.addSecs(-step * (count - 1)));
        };
        const auto points = pointsOf(c.period, c.count);
        ThroughputChart chart(c.before ? pointsOf(*c.before, *c.before == ThroughputPeriod::hourly ? 481 : 21)
                                       : points,
                              c.before.value_or(c.period), calendar());
        showAndWait(&chart, {700, 460});
        waitForLayout(chart.plotView());
        if (c.before) {
            // The switch comes after the first layout, so the axis has already held the earlier
            // period's labels when it gets the new ones.
            chart.setData(points, c.period);
            QCoreApplication::processEvents();
        }
        QChart* plot = chart.plotView()->chart();
        const QRectF area = plot->plotArea();
        // The permitted positions, in the chart's coordinates: the plot's two edges and the x of
        // every point, labelled or not.
        QList<double> allowed{area.left(), area.right()};
        for (const auto& point : points)
            allowed.append(plot->mapToPosition(QPointF(double(point.date.toMSecsSinceEpoch()), 0),
                                               plot->series().first())
                               .x());
        int vertical = 0;
        for (QGraphicsItem* item : chart.plotView()->scene()->items()) {
            auto* lineItem = dynamic_cast<QGraphicsLineItem*>(item);
            if (!lineItem || !lineItem->isVisible()) continue;
            // Line items have coordinates of their own, so both ends are taken to the scene before
            // the line is judged. Lines that are not exactly vertical, or that end above the
            // bottom of the plot, are left out, which drops the horizontal grid.
            const QLineF line(lineItem->mapToScene(lineItem->line().p1()), lineItem->mapToScene(lineItem->line().p2()));
            if (line.x1() != line.x2() || line.y2() < area.bottom() - 1) continue;  // not a grid line or tick
            ++vertical;
            const double x = plot->mapFromScene(QPointF(line.x1(), 0)).x();
            EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(), [x](double at) { return std::abs(at - x) < 1; }))
                << "a vertical line at " << x << " stands at no point";
        }
        // Without a minimum, the loop above would also pass if no vertical line were drawn at all.
        EXPECT_GE(vertical, chart.xAxis()->categoriesLabels().size()) << "the labelled points' grid lines are drawn";
    }
}

// Hundreds of hourly points side by side: a mark only where a point stands
// apart from both its neighbours (the peaks); days are each marked.
TEST_F(ChartsTest, MarksStandOnlyWherePointsStandApart) {
    // Over a chart 700 wide, 480 steps leave less than 1.5 pixels between neighbours, so the zeros
    // run together. Each peak of 3 stands between two zeros, and its height sets it apart.
    QList<qint64> hours(481, 0);
    for (int peak : {100, 250, 400}) hours[peak] = 3;
    const QDateTime first = utcAt("2025-03-01T00:37:00Z");
    const auto hourly = linePoints(ThroughputPeriod::hourly, hours, first);
    ThroughputChart chart(hourly, ThroughputPeriod::hourly, calendar());
    showAndWait(&chart, {700, 460});
    waitForLayout(chart.plotView());
    auto* marks = chartPart<QScatterSeries>(chart, "throughputMarks");
    ASSERT_TRUE(marks);
    QList<qint64> marked;
    for (const QPointF& mark : marks->points()) marked.append(qint64(mark.x()));
    // Compares the x values in order, so a mark on any zero, the first and last points included,
    // would fail.
    EXPECT_EQ(marked, (QList<qint64>{hourly[100].date.toMSecsSinceEpoch(), hourly[250].date.toMSecsSinceEpoch(),
                                     hourly[400].date.toMSecsSinceEpoch()}));

    chart.setData(linePoints(ThroughputPeriod::daily, QList<qint64>(21, 0)), ThroughputPeriod::daily);
    QCoreApplication::processEvents();
    // Twenty-one days leave ample room between the points, so all get a mark although every count
    // is the same.
    EXPECT_EQ(marks->count(), 21);
}

// An hour read out or spoken over a range of many days carries its day.
TEST_F(ChartsTest, HoursOverManyDaysAreReadOutWithTheirDate) {
    const QDateTime first = utcAt("2025-03-01T00:37:00Z");
    auto hourly = linePoints(ThroughputPeriod::hourly, QList<qint64>(481, 1), first);
    QList<StackedThroughputDataPoint> stacked = stackedPoints(QList<std::pair<qint64, qint64>>(481, {1, 0}));
    // Gives both lists the same hours and labels that name the hour only. A date in the read-out
    // can then come only from the chart itself.
    for (int i = 0; i < hourly.size(); ++i) {
        hourly[i].label = hourly[i].date.toUTC().toString("HH:mm");
        stacked[i].date = hourly[i].date;
        stacked[i].period = ThroughputPeriod::hourly;
        stacked[i].label = hourly[i].label;
    }
    ThroughputChart line(hourly, ThroughputPeriod::hourly, calendar());
    showAndWait(&line, {700, 460});
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(line.plotView(), &right);
    // The first Right selects the first point. The chart builds the title from the point's date,
    // as its label is just "00:37".
    EXPECT_EQ(line.readoutTitle()->text(), "Mar 1 00:37");
    EXPECT_EQ(spoken().last(), "Mar 1 00:37: 1 task completed");

    StackedThroughputChart bars(stacked, ThroughputPeriod::hourly, calendar());
    showAndWait(&bars, {700, 460});
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // With nothing selected, Left starts at the last column. Index 480 is twenty full days after
    // March 1 00:37, hence 3/21 at the same time of day.
    QApplication::sendEvent(bars.plotView(), &left);
    EXPECT_EQ(bars.readoutTitle()->text(), "3/21 00:37");
    EXPECT_EQ(spoken().last(), "3/21 00:37: OmniFocus 1, Reminders 0, Total 1");

    // Within one day the hour alone says it.
    const auto oneDay = linePoints(ThroughputPeriod::hourly, QList<qint64>(9, 1), first);
    line.setData(oneDay, ThroughputPeriod::hourly);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // The held selection is a point of the old data and not among the new ones, so Right starts
    // again at the first of them. That point's label reads "Mar 1", yet the title is "00:37",
    // because the nine hours all fall on one day.
    QApplication::sendEvent(line.plotView(), &again);
    EXPECT_EQ(line.readoutTitle()->text(), oneDay[0].date.toUTC().toString("HH:mm"));
}
