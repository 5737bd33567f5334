/*
 * Tests the age histogram widget by itself, with no board behind it: hand-made data points go in
 * through the constructor, then presses, drags and keys are sent to its chart view. The fixture
 * swaps the announcer's delivery for one that does nothing, so spoken texts are only recorded and
 * are read back from the recent list. That announcer is one shared object, which is why SetUp
 * clears its list and TearDown puts the delivery back.
 */
#include "OptimizeTestSupport.h"

#include <QChart>
#include <QLabel>
#include <QStyle>

#include <cmath>
#include <limits>

namespace {
// The share is a fraction from 0 to 1: 5 of 20 gives 0.25. A total of zero gives 0.0 instead of
// dividing by zero.
AgeHistogramDataPoint point(AgeBucket bucket, qint64 count, qint64 total) {
    return {QUuid::createUuid(), bucket, count, total ? double(count) / double(total) : 0.0, total};
}
// 20 tasks: 2, 5, 1, 0, 4, 8.
QList<AgeHistogramDataPoint> series() {
    const QList<qint64> counts = {2, 5, 1, 0, 4, 8};
    QList<AgeHistogramDataPoint> points;
    // The index is cast straight to a bucket, so this relies on the six buckets having the values
    // 0 to 5 in age order.
    for (int i = 0; i < 6; ++i) points.append(point(AgeBucket(i), counts[i], 20));
    return points;
}
}  // namespace

class AgeHistogramTest : public ::testing::Test {
protected:
    void SetUp() override {
        Announcer::shared().clearRecent();
        Announcer::shared().setDelivery([](const QString&, Announcer::Priority) {});
    }
    void TearDown() override { Announcer::shared().resetDelivery(); }

    AgeHistogram& show(const QList<AgeHistogramDataPoint>& points) {
        // A second call destroys the widget of the first, so a reference returned earlier must not
        // be used after it.
        histogram = std::make_unique<AgeHistogram>(points);
        histogram->resize(800, 420);
        histogram->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(histogram.get()));
        histogram->activateWindow();
        // A widget gets keyboard focus only in the active window, so the focus tests depend on
        // this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(histogram.get()));
        return *histogram;
    }
    // Fraction 0 is the plot's left edge and 1 its right. Six equal bars take about 0.167 each, so
    // 0.01 lands on the first bar and 0.2 on the second.
    QPoint plotPoint(double fraction) const {
        const QRectF plot = histogram->plotRectInView();
        return QPointF(plot.left() + fraction * plot.width(), plot.center().y()).toPoint();
    }
    // The result tells whether the key was used. Qt offers an ignored key to the parent widgets
    // too, so false means that none of them took it either.
    static bool press(QWidget* target, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    std::unique_ptr<AgeHistogram> histogram;
};

// pressAt works on plain numbers, so no widget is shown here. With 600 across 6 bars each is 100
// wide: 99.9 gives bar 0 and 100 gives bar 1. Exactly 600 keeps the selection, while a position
// outside either end clears it. A zero width, a zero count or a NaN position also keeps it.
TEST_F(AgeHistogramTest, PressPositionsMapOntoEvenlyDividedBars) {
    using R = AgeHistogram::PressResult;
    struct Case {
        double x, width;
        qsizetype count;
        R::Kind kind;
        int index;
    };
    const QList<Case> cases = {
        {0, 600, 6, R::select, 0},      {99.9, 600, 6, R::select, 0}, {100, 600, 6, R::select, 1},
        {599.9, 600, 6, R::select, 5},  {600, 600, 6, R::keep, -1},   {600.1, 600, 6, R::clear, -1},
        {-0.1, 600, 6, R::clear, -1},   {10, 0, 6, R::keep, -1},      {0, 0, 6, R::keep, -1},
        {std::nan(""), 600, 6, R::keep, -1}, {10, 600, 0, R::keep, -1},
    };
    for (const Case& c : cases) {
        const R r = AgeHistogram::pressAt(c.x, c.width, c.count);
        EXPECT_EQ(r.kind, c.kind) << c.x << " of " << c.width;
        // Only a select carries an index; the -1 in the other rows is a filler and is not
        // compared.
        if (c.kind == R::select) {
            EXPECT_EQ(r.index, c.index) << c.x;
        }
    }
}

TEST_F(AgeHistogramTest, PressShowsTheBarsLabelUntilReleased) {
    AgeHistogram& h = show(series());
    QWidget* plot = h.plotView()->viewport();
    QTest::mousePress(plot, Qt::LeftButton, {}, plotPoint(0.01));
    EXPECT_EQ(h.selectedBucket(), AgeBucket::day0To1);
    // NoButton is the button that caused the event, none for a move. LeftButton is the one still
    // held, which makes this a drag.
    QMouseEvent move(QEvent::MouseMove, plotPoint(0.2), plot->mapToGlobal(plotPoint(0.2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    EXPECT_EQ(h.selectedBucket(), AgeBucket::day1To3);
    EXPECT_TRUE(h.annotation()->isVisible());
    EXPECT_EQ(h.annotation()->text(), "5\n25%");
    QTest::mouseRelease(plot, Qt::LeftButton, {}, plotPoint(0.2));
    EXPECT_FALSE(h.selectedBucket().has_value());
    // The press put focus on the chart at the pressed bar.
    EXPECT_EQ(h.focusedBucket(), AgeBucket::day0To1);
}

TEST_F(AgeHistogramTest, FocusSeedsTheFirstBucketAndArrowsStepInBucketOrderWithoutWrap) {
    // Bars in another order than the buckets.
    QList<AgeHistogramDataPoint> points = series();
    // With the bars reversed, stepping by bar position would go the wrong way, so the checks below
    // hold only for steps in bucket order.
    std::reverse(points.begin(), points.end());
    AgeHistogram& h = show(points);
    EXPECT_FALSE(h.focusedBucket().has_value());
    h.plotView()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(h.focusedBucket(), AgeBucket::day0To1);
    EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{"0-1 days: 2 tasks, 10% of total"});

    EXPECT_FALSE(press(h.plotView(), Qt::Key_Left));
    EXPECT_TRUE(press(h.plotView(), Qt::Key_Right));
    EXPECT_EQ(h.focusedBucket(), AgeBucket::day1To3);
    EXPECT_EQ(h.selectedBucket(), AgeBucket::day1To3);
    EXPECT_EQ(Announcer::shared().recentTexts().last(), "1-3 days: 5 tasks, 25% of total");
    EXPECT_TRUE(press(h.plotView(), Qt::Key_Right));
    EXPECT_EQ(Announcer::shared().recentTexts().last(), "3-7 days: 1 task, 5% of total");
    // Three steps from the third bucket reach the sixth and last.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(press(h.plotView(), Qt::Key_Right));
    EXPECT_EQ(h.focusedBucket(), AgeBucket::month1Plus);
    EXPECT_FALSE(press(h.plotView(), Qt::Key_Right)) << "no wrap at the end";
    EXPECT_EQ(h.focusedBucket(), AgeBucket::month1Plus);

    // Leaving clears the focused bucket silently.
    const int said = int(Announcer::shared().recentTexts().size());
    h.plotView()->clearFocus();
    EXPECT_FALSE(h.focusedBucket().has_value());
    EXPECT_EQ(Announcer::shared().recentTexts().size(), said);
}

TEST_F(AgeHistogramTest, EmptySeriesShowsTheEmptyStateAndAZeroSizePlotIsHarmless) {
    AgeHistogram& empty = show({});
    EXPECT_TRUE(empty.emptyStateView()->isVisible());
    // An empty series has neither chart view nor legend, so both accessors return null and callers
    // must check.
    EXPECT_EQ(empty.plotView(), nullptr);
    EXPECT_EQ(empty.legend(), nullptr);

    AgeHistogram& h = show(series());
    EXPECT_TRUE(h.legend()->isVisible());
    h.resize(0, 0);
    h.plotView()->resize(0, 0);
    // The resize is processed before the press, so the press meets the zero-size plot. The test
    // has no value to compare here and passes by getting through.
    QApplication::processEvents();
    QTest::mousePress(h.plotView()->viewport(), Qt::LeftButton, {}, QPoint(0, 0));
    QTest::mouseRelease(h.plotView()->viewport(), Qt::LeftButton, {}, QPoint(0, 0));
    SUCCEED();
}
