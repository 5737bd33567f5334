// The board's motion: the search panel and its dimming, the filter sidebar
// and filter bar, lane heights and isolation, and the cards' eased changes.
// Qt's animation clock is stepped frame by frame, so each move is looked at
// in its middle and at its end.

#include "BoardViewTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "support/SteppedAnimationClock.h"
#include "ui/board/BoardNavigator.h"
#include "ui/board/BoardSearchOverlay.h"
#include "ui/board/BoardStatusBars.h"
#include "ui/board/SwimLaneResizer.h"
#include "core/model/Project.h"
#include "core/model/Tag.h"
#include "ui/card/CardLayout.h"
#include "ui/card/CardMotion.h"
#include "ui/card/CardPart.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/Motion.h"
#include "ui/editors/SwimLaneHeaderView.h"

#include <QAnimationDriver>
#include <QBackingStore>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace {

class BoardMotionTest : public BoardViewTest {
protected:
    void TearDown() override {
        clock.reset();
        BoardViewTest::TearDown();
    }
    KanbanBoard& showStepped() {
        KanbanBoard& board = showBoard();
        clock = std::make_unique<SteppedAnimationClock>();
        return board;
    }
    bool settleAll() {
        return clock->stepUntil([] { return Motion::isSettled(); }) && Motion::isSettled();
    }
    // Steps the clock a frame at a time while the search panel moves; the
    // frames it took.
    int stepSearchFade(KanbanBoard& v) {
        int frames = 0;
        while (v.searchMotion()->isMoving() && frames < 50) {
            clock->step(16);
            ++frames;
        }
        return frames;
    }
    // Steps the clock a frame at a time while the sidebar moves; the frames
    // it took.
    // Three lanes, three cards in the first, in a window short enough that
    // the lanes scroll.
    KanbanBoard& showScrollingLanes() {
        placePlain(3);
        addLane(*board, QStringLiteral("Second"));
        addLane(*board, QStringLiteral("Third"));
        KanbanBoard& v = showStepped();
        v.resize(1400, 600);
        flushView();
        return v;
    }
    int stepSidebar(KanbanBoard& v) {
        int frames = 0;
        while (v.sidebarMotion()->isMoving() && frames < 60) {
            clock->step(16);
            ++frames;
        }
        return frames;
    }
    // The sidebar takes the keyboard a moment of real time after it opens,
    // in the middle of its move; a test that waits for that midway does not
    // depend on when a loaded machine gets to it.
    static bool awaitSidebarKeyboard(KanbanBoard& v) {
        return QTest::qWaitFor([&] {
            QWidget* focus = v.window()->focusWidget();
            return focus && v.filterSidebar()->isAncestorOf(focus);
        }, 5000);
    }
    // The sidebar's search field blinks its cursor in real time, which a
    // loaded machine may let pass between two frames of the stepped clock:
    // a steady cursor for as long as it lives.
    struct SteadyCursor {
        SteadyCursor() { QGuiApplication::styleHints()->setCursorFlashTime(0); }
        ~SteadyCursor() { QGuiApplication::styleHints()->setCursorFlashTime(was); }
        int was = QGuiApplication::styleHints()->cursorFlashTime();
    };
    static int lightness(const QImage& image, QPoint at) { return QColor(image.pixel(at)).lightness(); }
    // What the window shows now.
    static QImage onScreen(QWidget& v) {
        QBackingStore* store = v.backingStore();
        EXPECT_TRUE(store && store->paintDevice()->devType() == QInternal::Image);
        if (!store || store->paintDevice()->devType() != QInternal::Image)
            return {};
        return static_cast<const QImage*>(store->paintDevice())->copy();
    }
    // How many pixels two pictures of the window show otherwise.
    static int pixelsApart(const QImage& a, const QImage& b) {
        if (a.size() != b.size())
            return -1;
        int apart = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                apart += a.pixel(x, y) != b.pixel(x, y);
        return apart;
    }

    // A part of the board at rest seen in a frame under one veil: each of its
    // colours shows as one colour there. The pixels that break that, and the
    // colours seen.
    struct Veiled {
        int broken = 0;
        std::size_t colours = 0;
    };
    static Veiled underOneVeil(const QImage& atRest, const QRect& part, const QImage& frame, QPoint shownAt) {
        std::map<QRgb, QRgb> shows;
        Veiled veiled;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                const QRgb shown = frame.pixel(shownAt + QPoint(x, y) - part.topLeft());
                const auto [was, added] = shows.emplace(atRest.pixel(x, y), shown);
                veiled.broken += !added && was->second != shown;
            }
        veiled.colours = shows.size();
        return veiled;
    }

    std::unique_ptr<SteppedAnimationClock> clock;
};

}  // namespace

TEST(MotionCurveTest, EasedCurvesAndSpringsStartAtZeroAndLandOnTheirTarget) {
    struct Case {
        const char* name;
        MotionCurve curve;
        int minMs, maxMs;  // where the duration (the spring's settling time) lies
        bool overshoots;
    };
    const Case cases[] = {
        {"ease-in-out 0.18 s", MotionCurve::easeInOut(180), 180, 180, false},
        {"ease-out 0.3 s", MotionCurve::easeOut(300), 300, 300, false},
        {"spring 0.5 s, damping 1", MotionCurve::spring(0.5, 1.0), 650, 800, false},
        {"spring 0.15 s, damping 0.85", MotionCurve::spring(0.15, 0.85), 120, 260, true},
        {"spring 0.5 s, damping 0.7", MotionCurve::spring(0.5, 0.7), 500, 900, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int duration = c.curve.durationMs();
        EXPECT_GE(duration, c.minMs);
        EXPECT_LE(duration, c.maxMs);
        EXPECT_EQ(c.curve.progress(0), 0.0);
        EXPECT_EQ(c.curve.progress(duration), 1.0);
        double highest = 0.0, previous = 0.0;
        bool rising = true;
        for (int ms = 1; ms < duration; ++ms) {
            const double p = c.curve.progress(ms);
            highest = std::max(highest, p);
            if (p < previous - 1e-12)
                rising = false;
            previous = p;
        }
        EXPECT_EQ(highest > 1.0, c.overshoots);
        EXPECT_EQ(rising, !c.overshoots) << "a curve without overshoot only rises";
        // Half-way, an eased curve is half-way; the critically damped spring
        // is well past half-way by then.
        if (c.curve.kind() != MotionCurve::Kind::spring) {
            EXPECT_NEAR(c.curve.progress(duration / 2.0), c.curve.kind() == MotionCurve::Kind::easeInOut ? 0.5 : 0.7,
                        0.1);
        }
    }
}

TEST_F(BoardMotionTest, AValueTurnedMidwayStartsFromWhereItIsAndEndsAtTheLastTarget) {
    SteppedAnimationClock stepped;
    MotionValue value(0.0, MotionCurve::easeInOut(200));
    QList<double> seen;
    QObject::connect(&value, &MotionValue::valueChanged, [&](double v) { seen.append(v); });
    value.animateTo(100.0);
    EXPECT_FALSE(Motion::isSettled());
    for (int i = 0; i < 6; ++i)
        stepped.step(16);
    const double reached = value.value();
    EXPECT_GT(reached, 0.0);
    EXPECT_LT(reached, 100.0);
    // A second trigger: back to 0 from where it was, with no jump.
    seen.clear();
    value.animateTo(0.0);
    stepped.step(16);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_LE(seen.first(), reached);
    EXPECT_GT(seen.first(), reached - 20.0);
    EXPECT_TRUE(stepped.stepUntil([&] { return !value.isMoving(); }));
    EXPECT_EQ(value.value(), 0.0);
    EXPECT_TRUE(Motion::isSettled());
    // A held key: many targets in quick succession end at the last one.
    for (int target = 10; target <= 50; target += 10) {
        value.animateTo(target);
        stepped.step(16);
    }
    EXPECT_TRUE(stepped.stepUntil([&] { return !value.isMoving(); }));
    EXPECT_EQ(value.value(), 50.0);
}

// The frame painted right after the command already shows the move (Qt's
// clock ticks first a frame later); the curve and the end stay the same.
TEST_F(BoardMotionTest, AMoveShowsItsFirstFrameBeforeTheClockTicksAndKeepsItsCurveAndEnd) {
    SteppedAnimationClock stepped;
    const MotionCurve curve = MotionCurve::spring(0.5, 1.0);
    MotionValue value(0.0, curve);
    value.animateTo(100.0);
    const double first = value.value();
    EXPECT_NEAR(first, 100.0 * curve.progress(16), 1e-9);
    EXPECT_GT(first, 0.0);
    stepped.step(16);
    stepped.step(16);
    EXPECT_GT(value.value(), first);
    EXPECT_TRUE(stepped.stepUntil([&] { return !value.isMoving(); }));
    EXPECT_EQ(value.value(), 100.0);
}

// A value shown in steps (a pixel of a height or width) shows a new step at
// every frame of the second half of its way until it lands: a frame that
// showed nothing new, as in a spring's slow tail, would be seen as a dropped
// frame.
TEST_F(BoardMotionTest, AValueShownInStepsShowsANewStepEveryFrameOfItsEnd) {
    struct Case {
        const char* name;
        MotionCurve curve;
        double from, to, resolution;
        bool overshoots;
    };
    const Case cases[] = {
        {"a bar of 37 px opening", MotionCurve::spring(0.5, 1.0), 0.0, 1.0, 1.0 / 37, false},
        {"a bar of 37 px shutting", MotionCurve::spring(0.5, 1.0), 1.0, 0.0, 1.0 / 37, false},
        {"a panel of 281 px", MotionCurve::spring(0.5, 1.0), 0.0, 1.0, 1.0 / 281, false},
        {"an eased 40 px", MotionCurve::easeInOut(400), 300.0, 340.0, 1.0, false},
        {"a lane's spring past its height", MotionCurve::spring(0.15, 0.85), 300.0, 325.0, 1.0, true},
        // These swing well past the target (4.6 %) and must still show it.
        {"a lane opening on the isolation's spring", MotionCurve::spring(0.5, 0.7), 0.0, 300.0, 1.0, true},
        {"a lane shutting on the isolation's spring", MotionCurve::spring(0.5, 0.7), 420.0, 0.0, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SteppedAnimationClock stepped;
        MotionValue value(c.from, c.curve);
        value.setResolution(c.resolution);
        const auto shown = [&] { return std::lround(value.value() / c.resolution); };
        value.animateTo(c.to);
        QList<long> steps{shown()};
        while (value.isMoving() && steps.size() < 200) {
            stepped.step(16);
            steps.append(shown());
        }
        QStringList seen;
        for (long step : steps)
            seen.append(QString::number(step));
        ASSERT_FALSE(value.isMoving());
        EXPECT_EQ(value.value(), c.to);
        const long from = std::lround(c.from / c.resolution);
        const long to = std::lround(c.to / c.resolution);
        // From the first frame past half the way to the one where it lands
        // (past the target and back, for a spring that swings), a new step
        // every frame; then it rests there.
        const auto half = std::find_if(steps.begin(), steps.end(),
                                       [&](long s) { return 2 * std::abs(s - from) >= std::abs(to - from); });
        const auto landed =
            std::find_if(steps.rbegin(), steps.rend(), [&](long s) { return s != to; }).base();
        ASSERT_NE(landed, steps.end()) << seen.join(u' ').toStdString();
        ASSERT_LE(half, landed) << seen.join(u' ').toStdString();
        EXPECT_EQ(std::adjacent_find(half, landed + 1), landed + 1)
            << "a frame without a new step: " << seen.join(u' ').toStdString();
        const bool rising = to > from;
        const long swing = rising ? *std::max_element(steps.begin(), steps.end()) - to
                                  : to - *std::min_element(steps.begin(), steps.end());
        if (std::abs(to - from) >= 300 && c.overshoots) {
            EXPECT_GE(swing, std::lround(0.04 * std::abs(to - from))) << seen.join(u' ').toStdString();
        }
        if (!c.overshoots) {
            EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end(), [&](long a, long b) { return rising ? a < b : a > b; }))
                << "only toward the target: " << seen.join(u' ').toStdString();
        }
    }
}

namespace {
// A widget that notes, at its first paint, whether Qt's animation clock was
// running by then.
class ClockAtFirstPaint : public QWidget {
public:
    explicit ClockAtFirstPaint(const QAnimationDriver& clock) : m_clock(clock) {}
    std::optional<bool> runningAtFirstPaint;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!runningAtFirstPaint)
            runningAtFirstPaint = m_clock.isRunning();
    }

private:
    const QAnimationDriver& m_clock;
};
}  // namespace

// The clock starts with the command that starts a move, before the paint
// the command asked for: its first tick, and the move's second frame, come a
// frame after the first frame, not a frame after that paint.
TEST_F(BoardMotionTest, AMovesClockStartsBeforeThePaintOfItsFirstFrame) {
    SteppedAnimationClock stepped;
    ClockAtFirstPaint widget(stepped);
    widget.resize(40, 40);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    MotionValue value(0.0, MotionCurve::spring(0.5, 1.0));
    QObject::connect(&value, &MotionValue::valueChanged, &widget, [&] { widget.update(); });
    // Whatever ran before has ended, and the clock stands.
    ASSERT_TRUE(stepped.stepUntil([&] {
        QCoreApplication::sendPostedEvents();
        return !stepped.isRunning();
    }));
    widget.runningAtFirstPaint.reset();

    widget.update();
    value.animateTo(1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget.runningAtFirstPaint.has_value(); }));
    EXPECT_TRUE(*widget.runningAtFirstPaint);
    EXPECT_TRUE(stepped.stepUntil([&] { return !value.isMoving(); }));
    EXPECT_EQ(value.value(), 1.0);
}

TEST_F(BoardMotionTest, TheSearchPanelComesDownFromTheTopAsTheBoardDims) {
    placePlain(3);
    KanbanBoard& v = showStepped();
    const QPoint corner(v.width() - 20, v.height() - 20);
    const int bright = lightness(v.grab().toImage(), corner);

    board->setIsBoardSearchVisible(true);
    BoardSearchOverlay* panel = v.searchOverlay();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    clock->step(16);
    clock->step(64);
    const int restTop = std::min(80, std::max(8, v.height() / 8));
    EXPECT_LT(panel->y(), restTop) << "still on its way down";
    EXPECT_GT(panel->y(), -panel->height());
    const int halfDim = lightness(v.grab().toImage(), corner);
    EXPECT_LT(halfDim, bright);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(panel->y(), restTop);
    const int dimmed = lightness(v.grab().toImage(), corner);
    EXPECT_LT(dimmed, halfDim) << "the dimming deepens to its 35 %";

    // Closing: the panel goes back up and the dimming lifts; the board
    // takes clicks again at once.
    board->setIsBoardSearchVisible(false);
    clock->step(16);
    clock->step(48);
    EXPECT_EQ(v.searchOverlay(), panel) << "still leaving";
    EXPECT_LT(panel->y(), restTop);
    EXPECT_TRUE(v.dimmingLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Opened again midway: the same panel comes back down and stays.
    board->setIsBoardSearchVisible(true);
    ASSERT_TRUE(settleAll());
    ASSERT_EQ(v.searchOverlay(), panel);
    EXPECT_EQ(panel->y(), restTop);
    EXPECT_TRUE(v.dimmingLayer()->isVisible());
    EXPECT_FALSE(v.dimmingLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(lightness(v.grab().toImage(), corner), dimmed);

    // Closed to the end: gone, and the board as bright as before.
    board->setIsBoardSearchVisible(false);
    ASSERT_TRUE(settleAll());
    QApplication::processEvents();
    EXPECT_FALSE(v.searchOverlay());
    EXPECT_FALSE(v.dimmingLayer()->isVisible());
    EXPECT_EQ(lightness(v.grab().toImage(), corner), bright);
}

// The lanes make room for the search panel as it comes down, and take it
// back as it goes: on screen a frame at a time, never in one step, and only
// moving (the cards are not laid out again); at rest they lie where they
// were last drawn.
TEST_F(BoardMotionTest, TheLanesMoveDownWithTheSearchPanelAndBackUpAsItLeaves) {
    placePlain(3);
    KanbanBoard& v = showStepped();
    QWidget* lanes = v.lanesScrollArea();
    BoardColumnCell* cell = cellOf(todo, lane);
    const QRect firstCard = cell->cellView()->visualRect(cell->cellModel()->index(0));
    const auto lanesTop = [&] { return lanes->mapTo(&v, QPoint(0, 0)).y(); };
    const int top = lanesTop();
    // Down the middle of the first card, left of where the panel lies.
    const int x = cell->cellView()->viewport()->mapTo(&v, firstCard.center()).x();
    ASSERT_LT(x, (v.width() - std::min(440, v.width() - 32)) / 2);
    // Where the lanes are drawn: the first change of colour down that line
    // below their top at rest, dimmed or not.
    const auto drawnTop = [&] {
        const QImage image = v.grab().toImage();
        for (int y = top + 1; y < image.height(); ++y) {
            const QColor a = image.pixelColor(x, y - 1), b = image.pixelColor(x, y);
            if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) > 6)
                return y;
        }
        return -1;
    };
    const int edge = drawnTop() - top;
    ASSERT_GE(edge, 1);

    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "opening" : "closing");
        QList<int> tops{drawnTop()};
        board->setIsBoardSearchVisible(open);
        while (!Motion::isSettled() && tops.size() < 100) {
            clock->step(16);
            tops.append(drawnTop());
            EXPECT_EQ(cell->cellView()->visualRect(cell->cellModel()->index(0)), firstCard);
        }
        ASSERT_TRUE(Motion::isSettled());
        flushView();
        tops.append(drawnTop());
        QStringList seen;
        for (int y : tops)
            seen.append(QString::number(y));
        EXPECT_EQ(tops.last(), lanesTop() + edge) << "laid out where they were drawn";
        const int travel = std::abs(tops.last() - tops.first());
        EXPECT_GT(travel, 40) << seen.join(u' ').toStdString();
        int between = 0, largest = 0;
        for (qsizetype i = 1; i < tops.size(); ++i) {
            // Always the one way.
            EXPECT_TRUE(open ? tops.at(i) >= tops.at(i - 1) : tops.at(i) <= tops.at(i - 1)) << seen.join(u' ').toStdString();
            largest = std::max(largest, std::abs(tops.at(i) - tops.at(i - 1)));
            between += tops.at(i) != tops.first() && tops.at(i) != tops.last();
        }
        EXPECT_GE(between, 5) << seen.join(u' ').toStdString();
        EXPECT_LT(largest, travel / 3) << seen.join(u' ').toStdString();
    }
    EXPECT_EQ(lanesTop(), top);
}

namespace {
// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
};
}  // namespace

// The frames of the search panel's entrance are drawn from a picture: the
// cards and bars under the dimming are not painted again while it fades in,
// only once the window is live again at its end.
TEST_F(BoardMotionTest, TheSearchEntrancePaintsNothingUnderTheDimmingUntilItEnds) {
    placePlain(3);
    KanbanBoard& v = showStepped();
    PaintCount cards(cellOf(todo, lane)->cellView()->viewport());
    PaintCount bars(v.statusBars());
    board->setIsBoardSearchVisible(true);
    clock->step(16);
    cards.count = bars.count = 0;
    EXPECT_GE(stepSearchFade(v), 5);
    EXPECT_EQ(cards.count, 0) << "the cards painted again while it fades in";
    EXPECT_EQ(bars.count, 0);
    ASSERT_TRUE(settleAll());
    flushView();
    EXPECT_GT(cards.count, 0) << "the window live again at the end";
    board->setIsBoardSearchVisible(false);
    ASSERT_TRUE(settleAll());
    EXPECT_FALSE(v.searchOverlay());
}

// The entrance's last frame draws the panel from a picture, which is, to the
// pixel, the panel at rest; the panel is live once the move is over, and
// takes the keyboard.
TEST_F(BoardMotionTest, TheSearchEntranceEndsOnAPictureOfThePanelAtRestThatThenTurnsLive) {
    const SteadyCursor steady;
    placePlain(3);
    KanbanBoard& v = showStepped();
    v.prepareSearchPanel();
    auto* panel = v.findChild<BoardSearchOverlay*>();
    ASSERT_TRUE(panel);
    PaintCount field(panel->field());
    board->setIsBoardSearchVisible(true);
    int frames = 0;
    int paintsBeforeLast = 0;
    while (v.searchMotion()->isMoving() && frames++ < 50) {
        paintsBeforeLast = field.count;
        clock->step(16);
    }
    ASSERT_GE(frames, 5);
    EXPECT_EQ(field.count, paintsBeforeLast) << "the panel painted live in the last frame";
    const QImage last = onScreen(v);
    ASSERT_TRUE(settleAll());
    flushView();
    EXPECT_GT(field.count, paintsBeforeLast) << "the panel live at rest";
    EXPECT_EQ(pixelsApart(last, onScreen(v)), 0) << "the last frame";

    ASSERT_EQ(QApplication::focusWidget(), panel->field());
    const QImage before = onScreen(v);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zz"));
    flushView();
    EXPECT_EQ(board->searchQuery(), QStringLiteral("zz"));
    EXPECT_GT(pixelsApart(before, onScreen(v)), 0) << "the typing shown";
}

// The exit is drawn from a picture too: nothing under the dimming is painted
// while it fades out, and its last frame is, to the pixel, what the live
// window shows once it ends (the lanes' edge and their scroll bar included);
// so is the last frame of an entrance that turned back midway.
TEST_F(BoardMotionTest, TheSearchExitPaintsNothingUnderTheDimmingAndEndsOnTheLiveWindow) {
    placePlain(3);
    addLane(*board, QStringLiteral("Second"));
    addLane(*board, QStringLiteral("Third"));
    // Tall enough for all lanes, and short enough to scroll them.
    for (const int height : {1600, 600}) {
        SCOPED_TRACE(height);
        KanbanBoard& v = showStepped();
        v.resize(1400, height);
        flushView();
        ASSERT_EQ(v.lanesScrollArea()->verticalScrollBar()->isVisible(), height < 1000);
        const QImage closed = onScreen(v);
        board->setIsBoardSearchVisible(true);
        ASSERT_TRUE(settleAll());
        flushView();

        PaintCount cards(cellOf(todo, lane)->cellView()->viewport());
        PaintCount bars(v.lanesScrollArea()->verticalScrollBar());
        board->setIsBoardSearchVisible(false);
        QApplication::processEvents();
        cards.count = bars.count = 0;
        EXPECT_GE(stepSearchFade(v), 5);
        EXPECT_EQ(cards.count, 0) << "the cards painted again while it fades out";
        EXPECT_EQ(bars.count, 0);
        const QImage last = onScreen(v);
        ASSERT_TRUE(settleAll());
        flushView();
        EXPECT_FALSE(v.searchOverlay());
        EXPECT_GT(cards.count, 0) << "the window live again at the end";
        const QImage live = onScreen(v);
        EXPECT_EQ(pixelsApart(last, live), 0) << "the last frame of the exit";
        EXPECT_EQ(pixelsApart(live, closed), 0) << "the window as it was before the search";

        // Opened again while it leaves: the entrance then ends on the live
        // window too, its lanes and their scroll bar where they are laid out.
        board->setIsBoardSearchVisible(true);
        ASSERT_TRUE(settleAll());
        flushView();
        board->setIsBoardSearchVisible(false);
        for (int i = 0; i < 4; ++i)
            clock->step(16);
        board->setIsBoardSearchVisible(true);
        stepSearchFade(v);
        const QImage turned = onScreen(v);
        ASSERT_TRUE(settleAll());
        flushView();
        EXPECT_TRUE(v.searchOverlay());
        EXPECT_EQ(pixelsApart(turned, onScreen(v)), 0) << "the last frame of the turned entrance";
        board->setIsBoardSearchVisible(false);
        ASSERT_TRUE(settleAll());
        view.reset();
        clock.reset();
    }
}

// Lanes scrolled to their end while the search is open give back the
// room's scroll as the panel leaves a frame at a time, not at the key. (The
// keyboard goes back to a card in sight there, which scrolls nothing.)
TEST_F(BoardMotionTest, LanesScrolledToTheirEndGiveBackTheSearchRoomAFrameAtATime) {
    const QList<WorkItemPtr> tasks = placePlain(3);
    addLane(*board, QStringLiteral("Second"));
    const QUuid third = addLane(*board, QStringLiteral("Third"));
    put(tasks.last()->id(), todo, third);
    KanbanBoard& v = showStepped();
    v.resize(1400, 600);
    flushView();
    v.navigator().setFocusedTaskId(tasks.last()->id());
    QScrollBar* bar = v.lanesScrollArea()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int endAtRest = bar->maximum();
    board->setIsBoardSearchVisible(true);
    ASSERT_TRUE(settleAll());
    flushView();
    bar->setValue(bar->maximum());
    const int atKey = bar->value();
    ASSERT_GT(atKey, endAtRest + 40) << "the room the panel takes";

    board->setIsBoardSearchVisible(false);
    QApplication::processEvents();
    QList<int> values{atKey, bar->value()};
    while (v.searchMotion()->isMoving() && values.size() < 60) {
        clock->step(16);
        values.append(bar->value());
    }
    ASSERT_TRUE(settleAll());
    flushView();
    values.append(bar->value());
    QStringList seen;
    for (int value : values)
        seen.append(QString::number(value));
    EXPECT_EQ(values.last(), endAtRest);
    EXPECT_GE(values.size(), 8) << seen.join(u' ').toStdString();
    int largest = 0;
    for (qsizetype i = 1; i < values.size(); ++i) {
        EXPECT_LE(values.at(i), values.at(i - 1)) << seen.join(u' ').toStdString();
        largest = std::max(largest, values.at(i - 1) - values.at(i));
    }
    EXPECT_LT(largest, (atKey - endAtRest) / 3) << "a jump: " << seen.join(u' ').toStdString();
}

// The sidebar's move is drawn from pictures of the board with it open and
// closed: no card is painted again while it slides, and its last frame is,
// to the pixel, what the live window shows once it ends (the lanes' scroll
// bar included); so is the last frame of a move turned back midway. A resize
// midway leaves the rest of the move to the live widgets.
TEST_F(BoardMotionTest, TheSidebarsMovePaintsNoCardAndEndsOnTheLiveWindow) {
    const SteadyCursor steady;
    KanbanBoard& v = showScrollingLanes();
    ASSERT_TRUE(v.lanesScrollArea()->verticalScrollBar()->isVisible());
    BoardColumnCell* cell = cellOf(todo, lane);
    const int cellX = cell->mapTo(&v, QPoint(0, 0)).x();
    PaintCount cards(cell->cellView()->viewport());
    const QImage closed = onScreen(v);

    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "opening" : "closing");
        board->setTagSidebarVisible(open);
        QApplication::processEvents();
        cards.count = 0;
        if (open) {
            for (int i = 0; i < 6; ++i)
                clock->step(16);
            ASSERT_TRUE(awaitSidebarKeyboard(v));
        }
        EXPECT_GE(stepSidebar(v), 5);
        EXPECT_EQ(cards.count, 0) << "the cards painted again while it moves";
        const QImage last = onScreen(v);
        ASSERT_TRUE(settleAll());
        flushView();
        EXPECT_GT(cards.count, 0) << "the window live again at the end";
        EXPECT_EQ(pixelsApart(last, onScreen(v)), 0) << "the last frame";
        EXPECT_EQ(v.isFilterSidebarShown(), open);
        // The card lies where it shows: a click there lands on its list.
        const QRect card = cell->cellView()->visualRect(cell->cellModel()->index(0));
        const QPoint at = cell->cellView()->viewport()->mapTo(&v, card.center());
        EXPECT_EQ(v.childAt(at), cell->cellView()->viewport());
    }
    EXPECT_EQ(pixelsApart(onScreen(v), closed), 0) << "the board as it was before the sidebar";

    // The keyboard reaching the sidebar before the first frame, midway, or
    // once the move has ended while its last frame still shows from the
    // pictures: that frame shows it there as the live window does.
    for (const int framesBefore : {0, 6, 60}) {
        SCOPED_TRACE(testing::Message() << "the keyboard after " << framesBefore << " frames");
        board->setTagSidebarVisible(true);
        QApplication::processEvents();
        for (int i = 0; i < framesBefore && v.sidebarMotion()->isMoving(); ++i)
            clock->step(16);
        ASSERT_TRUE(awaitSidebarKeyboard(v));
        stepSidebar(v);
        QApplication::processEvents();
        const QImage last = onScreen(v);
        ASSERT_TRUE(settleAll());
        flushView();
        EXPECT_EQ(pixelsApart(last, onScreen(v)), 0) << "the last frame";
        board->setTagSidebarVisible(false);
        ASSERT_TRUE(settleAll());
        flushView();
    }

    // Turned back midway, each way.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "turned to close" : "turned to open");
        board->setTagSidebarVisible(open);
        for (int i = 0; i < 6; ++i)
            clock->step(16);
        board->setTagSidebarVisible(!open);
        if (!open) {
            ASSERT_TRUE(awaitSidebarKeyboard(v));
        }
        stepSidebar(v);
        const QImage turned = onScreen(v);
        ASSERT_TRUE(settleAll());
        flushView();
        EXPECT_EQ(v.isFilterSidebarShown(), !open);
        EXPECT_EQ(pixelsApart(turned, onScreen(v)), 0) << "the last frame of the turned move";
        if (!open)
            continue;
        // Back at the start of the next case: open.
        board->setTagSidebarVisible(true);
        ASSERT_TRUE(settleAll());
        ASSERT_TRUE(awaitSidebarKeyboard(v));
        flushView();
    }

    // Resized midway: the cards are painted live from there on, and the
    // move ends in place.
    board->setTagSidebarVisible(false);
    for (int i = 0; i < 4; ++i)
        clock->step(16);
    cards.count = 0;
    v.resize(1300, 600);
    clock->step(16);
    EXPECT_GT(cards.count, 0) << "live after the resize";
    const int movingX = cell->mapTo(&v, QPoint(0, 0)).x();
    EXPECT_GT(movingX, cellX) << "the lanes laid out where the move has them";
    clock->step(16);
    EXPECT_LT(cell->mapTo(&v, QPoint(0, 0)).x(), movingX);
    ASSERT_TRUE(settleAll());
    flushView();
    EXPECT_FALSE(v.isFilterSidebarShown());
    EXPECT_EQ(cell->mapTo(&v, QPoint(0, 0)).x(), cellX);
}

// Midway through the sidebar's move each way, the lanes keep their trailing
// margin before the scroll bar as at rest: their headers do not run on under
// the scroll bar.
TEST_F(BoardMotionTest, MidwayTheLanesKeepTheirMarginBeforeTheScrollBar) {
    const SteadyCursor steady;
    KanbanBoard& v = showScrollingLanes();
    QScrollBar* bar = v.lanesScrollArea()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QWidget* header = v.laneRow(lane)->header();
    const QWidget* lanes = v.lanesScrollArea()->viewport();
    const int marginLeft = header->mapTo(&v, QPoint(header->width(), 0)).x();
    const int barLeft = bar->mapTo(&v, QPoint(0, 0)).x();
    ASSERT_GT(barLeft, marginLeft);
    const QRect margin(marginLeft, lanes->mapTo(&v, QPoint(0, 0)).y(), barLeft - marginLeft, lanes->height());
    const QImage atRest = onScreen(v).copy(margin);
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "opening" : "closing");
        board->setTagSidebarVisible(open);
        QApplication::processEvents();
        for (int i = 0; i < 6; ++i)
            clock->step(16);
        ASSERT_TRUE(v.sidebarMotion()->isMoving());
        EXPECT_EQ(pixelsApart(onScreen(v).copy(margin), atRest), 0);
        ASSERT_TRUE(settleAll());
        if (open) {
            ASSERT_TRUE(awaitSidebarKeyboard(v));
        }
        flushView();
    }
}

// Closing, the keyboard goes back to the board before the sidebar moves: its
// first frame already shows the search field as it looks without it, not a
// field still taking keys until the move ends.
TEST_F(BoardMotionTest, TheSidebarsCloseShowsItsFieldWithoutTheKeyboardFromTheFirstFrame) {
    const SteadyCursor steady;
    KanbanBoard& v = showScrollingLanes();
    board->setTagSidebarVisible(true);
    ASSERT_TRUE(settleAll());
    ASSERT_TRUE(awaitSidebarKeyboard(v));
    flushView();
    QWidget* field = v.window()->focusWidget();
    QWidget* sidebar = v.filterSidebar();
    const QRect sidebarAt(sidebar->mapTo(&v, QPoint(0, 0)), sidebar->size());
    const QImage typing = onScreen(v).copy(sidebarAt);
    v.setFocus(Qt::OtherFocusReason);
    flushView();
    const QImage left = onScreen(v).copy(sidebarAt);
    ASSERT_NE(left, typing) << "the field shows the keyboard";
    field->setFocus(Qt::OtherFocusReason);
    flushView();
    ASSERT_EQ(onScreen(v).copy(sidebarAt), typing);

    board->setTagSidebarVisible(false);
    QApplication::processEvents();
    ASSERT_TRUE(v.sidebarMotion()->isMoving());
    ASSERT_FALSE(sidebar->isAncestorOf(v.window()->focusWidget()));
    // The first frame, the sidebar a few pixels on its way out under the
    // faintest veil: the field there shows as without the keyboard.
    const QImage first = onScreen(v);
    int out = 0;
    while (out < 20 && underOneVeil(left, QRect(out, 0, left.width() - out, left.height()), first, sidebarAt.topLeft())
                               .broken > 0)
        ++out;
    ASSERT_LT(out, 20) << "the first frame shows the sidebar without the keyboard";
    EXPECT_GT(underOneVeil(typing, QRect(out, 0, typing.width() - out, typing.height()), first, sidebarAt.topLeft())
                  .broken,
              0);
    ASSERT_TRUE(settleAll());
}

// A lane's height grip sits in the middle of the lane: each frame of the
// sidebar's move each way shows it once, moving steadily from where the
// board at rest has it at one end to where it has it at the other.
TEST_F(BoardMotionTest, EachFrameOfTheSidebarsMoveShowsALanesGripOnce) {
    const SteadyCursor steady;
    KanbanBoard& v = showScrollingLanes();
    const SwimLaneResizer* resizer = v.laneRow(lane)->resizer();
    const QRect gripAt(resizer->mapTo(&v, resizer->gripRect().topLeft()), resizer->gripRect().size());
    const QRect lanes(v.lanesScrollArea()->viewport()->mapTo(&v, QPoint(0, 0)),
                      v.lanesScrollArea()->viewport()->size());
    ASSERT_TRUE(lanes.contains(gripAt));
    const QImage grip = onScreen(v).copy(gripAt);
    // Where the grips in a frame are along the grip's rows.
    const auto gripsIn = [&](const QImage& frame) {
        QList<int> found;
        for (int x = 0; x + gripAt.width() <= frame.width(); ++x)
            if (frame.copy(QRect(QPoint(x, gripAt.y()), gripAt.size())) == grip)
                found.append(x);
        return found;
    };
    const int closedX = gripAt.x();
    const auto atRest = [&] { return resizer->mapTo(&v, resizer->gripRect().topLeft()).x(); };
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "opening" : "closing");
        int last = atRest();
        board->setTagSidebarVisible(open);
        QApplication::processEvents();
        if (open) {
            ASSERT_TRUE(awaitSidebarKeyboard(v));
        }
        QStringList seen;
        int frames = 0;
        while (v.sidebarMotion()->isMoving() && frames < 60) {
            clock->step(16);
            ++frames;
            const QList<int> found = gripsIn(onScreen(v));
            QStringList at;
            for (const int x : found)
                at << QString::number(x);
            seen << at.join(u'+');
            ASSERT_EQ(found.size(), 1) << seen.join(u' ').toStdString();
            EXPECT_TRUE(open ? found.first() >= last : found.first() <= last) << seen.join(u' ').toStdString();
            last = found.first();
        }
        EXPECT_GE(frames, 5);
        ASSERT_TRUE(settleAll());
        flushView();
        EXPECT_EQ(gripsIn(onScreen(v)), QList<int>{atRest()});
        EXPECT_EQ(last, atRest()) << "the last frame";
        EXPECT_EQ(atRest() == closedX, !open);
    }
}

// A board narrow enough that a lane's columns fit beside the closed sidebar
// but not beside the open one: the lane's scroll bar comes with the move's
// last frame, not a frame after it, and goes with the first frame of the
// close, each way.
TEST_F(BoardMotionTest, ALaneWhoseColumnsStopFittingBesideTheSidebarEndsItsMoveOnTheLiveWindow) {
    const SteadyCursor steady;
    placePlain(3);
    addLane(*board, QStringLiteral("Second"));
    KanbanBoard& v = showStepped();
    v.resize(1200, 600);
    flushView();
    auto* columns = qobject_cast<QAbstractScrollArea*>(v.laneRow(lane)->columnsArea());
    ASSERT_TRUE(columns);
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "opening" : "closing");
        EXPECT_EQ(columns->horizontalScrollBar()->isVisible(), !open);
        board->setTagSidebarVisible(open);
        QApplication::processEvents();
        if (open) {
            for (int i = 0; i < 6; ++i)
                clock->step(16);
            ASSERT_TRUE(awaitSidebarKeyboard(v));
        }
        EXPECT_GE(stepSidebar(v), 5);
        const QImage last = onScreen(v);
        ASSERT_TRUE(settleAll());
        flushView();
        EXPECT_EQ(columns->horizontalScrollBar()->isVisible(), open) << "the columns no longer fit beside it";
        EXPECT_EQ(pixelsApart(last, onScreen(v)), 0) << "the last frame";
    }
}

// Midway through its entrance the sidebar and its divider have come part of
// the way in from the leading edge under their veil, and the lanes have moved
// over by as much, drawn as they are at rest. Lanes that fit without a scroll
// bar move from pictures left to right (no card painted while they move) and
// live right to left; each way a move turned back midway ends open, and a
// close to the end gives the lanes the whole width back.
TEST_F(BoardMotionTest, TheSidebarAndItsDividerSlideInFromTheLeadingEdgeAndTheLanesOnlyMove) {
    const SteadyCursor steady;
    placePlain(3);
    KanbanBoard& v = showStepped();
    QWidget* sidebar = v.filterSidebar();
    ASSERT_TRUE(sidebar);
    BoardColumnCell* cell = cellOf(todo, lane);
    PaintCount cards(cell->cellView()->viewport());
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        v.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        flushView();
        ASSERT_FALSE(v.lanesScrollArea()->verticalScrollBar()->isVisible());
        const QRect firstCard = cell->cellView()->visualRect(cell->cellModel()->index(0));
        const QRect cardOnScreen(cell->cellView()->viewport()->mapTo(&v, firstCard.topLeft()), firstCard.size());
        const int cellX = cell->mapTo(&v, QPoint(0, 0)).x();
        const QImage closed = onScreen(v);

        board->setTagSidebarVisible(true);
        EXPECT_TRUE(v.isFilterSidebarShown());
        QApplication::processEvents();
        ASSERT_TRUE(awaitSidebarKeyboard(v));
        cards.count = 0;
        for (int i = 0; i < 8; ++i)
            clock->step(16);
        ASSERT_TRUE(v.sidebarMotion()->isMoving());
        const QImage frame = onScreen(v);
        EXPECT_EQ(cards.count == 0, !rightToLeft) << "drawn from pictures left to right, live right to left";
        // How far the card has moved towards the trailing edge, drawn to the
        // pixel as at rest.
        const int toTrailing = rightToLeft ? -1 : 1;
        int in = 0;
        for (int shift = 1; shift < v.width() / 2 && !in; ++shift)
            if (frame.copy(cardOnScreen.translated(toTrailing * shift, 0)) == closed.copy(cardOnScreen))
                in = shift;
        ASSERT_GT(in, 0) << "the card not moved over, or not as it was";

        ASSERT_TRUE(settleAll());
        flushView();
        const QImage open = onScreen(v);
        const QPoint sidebarAt = sidebar->mapTo(&v, QPoint(0, 0));
        // The sidebar and its divider.
        const int slot = sidebar->parentWidget()->width();
        ASSERT_LT(in, slot) << "midway, the lanes moved over by part of the sidebar's width";
        EXPECT_EQ(rightToLeft ? sidebarAt.x() + sidebar->width() : sidebarAt.x(), rightToLeft ? v.width() : 0);
        EXPECT_GE(toTrailing * (cell->mapTo(&v, QPoint(0, 0)).x() - cellX), sidebar->width());
        // Midway the sidebar's part next to the lanes (the divider and the
        // end of the sidebar) shows at the leading edge under one veil.
        const QRect part(rightToLeft ? v.width() - slot : slot - in, sidebarAt.y(), in, sidebar->height());
        const Veiled veiled = underOneVeil(open, part, frame, QPoint(rightToLeft ? v.width() - in : 0, sidebarAt.y()));
        EXPECT_EQ(veiled.broken, 0) << "the sidebar not slid in from the leading edge by as much as the lanes";
        EXPECT_GT(veiled.colours, 3u) << "the sidebar's text in view";

        // Closed, then opened again midway: it ends open.
        board->setTagSidebarVisible(false);
        for (int i = 0; i < 6; ++i)
            clock->step(16);
        EXPECT_TRUE(v.isFilterSidebarShown()) << "still leaving";
        board->setTagSidebarVisible(true);
        ASSERT_TRUE(settleAll());
        EXPECT_TRUE(v.isFilterSidebarShown());
        EXPECT_EQ(sidebar->mapTo(&v, QPoint(0, 0)), sidebarAt);

        // Closed to the end: the lanes have the whole width back.
        board->setTagSidebarVisible(false);
        ASSERT_TRUE(settleAll());
        flushView();
        EXPECT_FALSE(v.isFilterSidebarShown());
        EXPECT_EQ(cell->mapTo(&v, QPoint(0, 0)).x(), cellX);
    }
}

TEST_F(BoardMotionTest, TheFilterBarSpringsOpenAndShutWithTheFilter) {
    const QList<WorkItemPtr> tasks = placePlain(3);
    board->updateTaskFlagStatus(tasks.first()->id(), true);
    settle(*board);
    KanbanBoard& v = showStepped();
    QFrame* bar = v.statusBars()->filterBar();
    board->filterManager().toggleFlaggedFilter();
    EXPECT_TRUE(bar->isVisibleTo(&v));
    for (int i = 0; i < 5; ++i)
        clock->step(16);
    const int full = bar->sizeHint().height();
    EXPECT_GT(bar->height(), 0);
    EXPECT_LT(bar->height(), full);
    // Turned off midway: it shuts and goes.
    board->filterManager().toggleFlaggedFilter();
    ASSERT_TRUE(settleAll());
    EXPECT_FALSE(bar->isVisibleTo(&v));
    board->filterManager().toggleFlaggedFilter();
    ASSERT_TRUE(settleAll());
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisibleTo(&v));
    EXPECT_EQ(bar->height(), full);
}

// A flagged card is drawn turned, from images made at its first paint. The
// board makes those of the flagged cards the flagged filter would bring to
// the top of the lists on screen ahead, out of sight, so the filter's first
// move, also minutes later, makes none; at the width the list will have,
// also when the kept cards no longer need its scroll bar.
TEST_F(BoardMotionTest, TheFlaggedFiltersFirstMoveFindsTheImagesOfItsCardsMadeAhead) {
    // In each list unflagged cards fill the top, the flagged ones lie below:
    // six in To Do, which still fill it, one in Doing, which does not.
    const QList<WorkItemPtr> tasks = placePlain(60);
    for (int i = 30; i < 60; ++i)
        put(tasks.at(i)->id(), doing, lane);
    for (int i : {20, 21, 22, 23, 24, 25, 50})
        board->updateTaskFlagStatus(tasks.at(i)->id(), true);
    settle(*board);
    KanbanBoard& v = showStepped();
    BoardCellView* six = cellOf(todo, lane)->cellView();
    BoardCellView* one = cellOf(doing, lane)->cellView();
    for (BoardCellView* list : {six, one}) {
        ASSERT_EQ(list->cellModel()->rowCount(), 30);
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
        ASSERT_FALSE(list->viewport()->rect().intersects(list->visualRect(list->cellModel()->index(20))))
            << "the flagged cards start out of view";
    }
    TaskCardDelegate* delegate = v.cardDelegate();
    v.grab();
    const qint64 onScreen = delegate->cardImagesMade();

    v.prepareFlaggedCards();
    flushView();
    const qint64 ahead = delegate->cardImagesMade();
    EXPECT_GT(ahead, onScreen);
    m_clock->advance(5 * 60 * 1000);

    board->filterManager().toggleFlaggedFilter();
    flushView();
    ASSERT_TRUE(settleAll());
    ASSERT_EQ(six->cellModel()->rowCount(), 6);
    ASSERT_EQ(one->cellModel()->rowCount(), 1);
    EXPECT_TRUE(six->verticalScrollBar()->isVisible());
    EXPECT_FALSE(one->verticalScrollBar()->isVisible());
    v.grab();
    EXPECT_EQ(delegate->cardImagesMade(), ahead) << "the filter's frames made card images";
}

TEST_F(BoardMotionTest, ALanesHeightSpringsToItsNewHeightAndAHeldKeyEndsAtTheLastStep) {
    placePlain(2);
    KanbanBoard& v = showStepped();
    BoardLaneRow* row = v.laneRow(lane);
    ASSERT_TRUE(row);
    QWidget* area = row->columnsArea();
    const int bar = area->height() - row->columnsHeight();
    const int before = area->height();

    row->resizer()->setHeight(row->columnsHeight() + 200);
    clock->step(16);
    clock->step(32);
    EXPECT_GT(area->height(), before);
    EXPECT_LT(area->height(), before + 200);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(area->height(), row->columnsHeight() + bar);
    EXPECT_EQ(row->columnsHeight(), before - bar + 200);

    // Five steps of the resizer's key, a frame apart: the lane ends at the
    // height of the last one.
    for (int i = 0; i < 5; ++i) {
        row->resizer()->decrement();
        clock->step(16);
    }
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(row->columnsHeight(), before - bar + 200 - 5 * int(SwimLaneResizer::step));
    EXPECT_EQ(area->height(), row->columnsHeight() + bar);
}

TEST_F(BoardMotionTest, IsolationClosesTheOtherLanesOnItsSpringAndClearingMidwayRestoresThem) {
    placePlain(2);
    const QUuid second = addLane(*board, QStringLiteral("Second"));
    KanbanBoard& v = showStepped();
    BoardLaneRow* other = v.laneRow(lane);
    BoardLaneRow* isolated = v.laneRow(second);
    ASSERT_TRUE(other && isolated);
    const int otherHeight = other->columnsArea()->height();
    const int isolatedHeight = isolated->columnsArea()->height();
    const int bar = isolatedHeight - isolated->columnsHeight();

    board->isolateSwimLane(second);
    for (int i = 0; i < 8; ++i)
        clock->step(16);
    EXPECT_TRUE(other->columnsArea()->isVisibleTo(other)) << "still closing";
    EXPECT_LT(other->columnsArea()->height(), otherHeight);
    EXPECT_GT(isolated->columnsArea()->height(), isolatedHeight);
    ASSERT_TRUE(settleAll());
    EXPECT_FALSE(other->columnsArea()->isVisibleTo(other));
    EXPECT_FALSE(other->resizer()->isVisibleTo(other));
    EXPECT_EQ(isolated->columnsArea()->height(), isolated->columnsHeight() + bar);

    // Focus mode ended while the lanes move: every lane back as it was.
    board->clearSwimLaneIsolation();
    clock->step(16);
    board->isolateSwimLane(second);
    clock->step(16);
    board->clearSwimLaneIsolation();
    ASSERT_TRUE(settleAll());
    EXPECT_TRUE(other->columnsArea()->isVisibleTo(other));
    EXPECT_EQ(other->columnsArea()->height(), otherHeight);
    EXPECT_EQ(isolated->columnsArea()->height(), isolatedHeight);
}

namespace {

// Where each lane's header sits on the board, frame after frame.
struct LaneFrames {
    QList<QList<int>> tops;

    void record(KanbanBoard& v) {
        QList<int> frame;
        for (BoardLaneRow* row : v.laneRows())
            frame.append(row->header()->mapTo(&v, QPoint(0, 0)).y());
        tops.append(frame);
    }
    // How far the lanes moved from frame `f - 1` to frame `f`: the largest
    // step of any header.
    int step(qsizetype f) const {
        int largest = 0;
        for (qsizetype l = 0; l < tops.at(f).size(); ++l)
            largest = std::max(largest, std::abs(tops.at(f).at(l) - tops.at(f - 1).at(l)));
        return largest;
    }
    // The step of the first frame that moved: a move from rest starts slowly.
    int firstStep() const {
        for (qsizetype f = 1; f < tops.size(); ++f)
            if (step(f) > 0)
                return step(f);
        return 0;
    }
    // The largest step right after a frame in which nothing moved: a spring
    // turning at the end of its swing goes on a pixel at a time; a lane
    // put in its place at the end of a move jumps.
    int largestStepAfterAPause() const {
        int largest = 0;
        bool started = false;
        for (qsizetype f = 2; f < tops.size(); ++f) {
            started = started || step(f - 1) > 0;
            if (started && step(f - 1) == 0)
                largest = std::max(largest, step(f));
        }
        return largest;
    }
    QString text() const {
        QStringList lines;
        for (const QList<int>& frame : tops) {
            QStringList values;
            for (int y : frame)
                values.append(QString::number(y));
            lines.append(values.join(u' '));
        }
        return lines.join(u'\n');
    }
};

}  // namespace

// Isolation and the lanes' expanding and collapsing are one continuous move
// of every lane to its place: no lane moves again after the board has come
// to rest, and none jumps at the end.
TEST_F(BoardMotionTest, IsolationAndCollapseMoveEveryLaneInOneMotionThatEndsInPlace) {
    placePlain(4);
    const QUuid work = addLane(*board, QStringLiteral("Work"));
    const QUuid home = addLane(*board, QStringLiteral("Home"));
    KanbanBoard& v = showStepped();
    struct Move {
        const char* name;
        std::function<void()> start;
    };
    const Move moves[] = {
        {"isolate the middle lane", [&] { board->isolateSwimLane(work); }},
        {"end the isolation", [&] { board->clearSwimLaneIsolation(); }},
        {"collapse the first lane", [&] { board->swimLaneManager().toggleSwimLaneExpanded(lane); }},
        {"expand it again", [&] { board->swimLaneManager().toggleSwimLaneExpanded(lane); }},
        {"isolate the last lane", [&] { board->isolateSwimLane(home); }},
        {"and end it", [&] { board->clearSwimLaneIsolation(); }},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        LaneFrames frames;
        frames.record(v);
        move.start();
        // The frame the command paints, then every frame until nothing moves.
        frames.record(v);
        for (int ms = 0; ms < 3000 && !Motion::isSettled(); ms += 16) {
            clock->step(16);
            frames.record(v);
        }
        ASSERT_TRUE(Motion::isSettled());
        EXPECT_GT(frames.tops.size(), 3);
        EXPECT_NE(frames.tops.first(), frames.tops.last()) << "the lanes moved";
        EXPECT_LE(frames.firstStep(), 20) << frames.text().toStdString();
        EXPECT_LE(frames.largestStepAfterAPause(), 3) << frames.text().toStdString();
        // In place: laid out afresh, no lane moves.
        const QList<int> rest = frames.tops.last();
        flushView();
        frames.record(v);
        EXPECT_EQ(frames.tops.last(), rest);
    }
}

// A lane's height moves on its spring in a step every frame, the last one
// landing on the height asked for, and the board above and beside the lane
// stays where it is.
TEST_F(BoardMotionTest, ALanesHeightMovesEveryFrameToItsLastStepAndTheBoardHoldsStill) {
    placePlain(6);
    addLane(*board, QStringLiteral("Work"));
    KanbanBoard& v = showStepped();
    BoardLaneRow* row = v.laneRow(lane);
    ASSERT_TRUE(row);
    QWidget* area = row->columnsArea();
    const int bar = area->height() - row->columnsHeight();
    row->resizer()->setHeight(500.0);
    ASSERT_TRUE(settleAll());
    flushView();
    const int headerTop = row->header()->mapTo(&v, QPoint(0, 0)).y();
    const int areaTop = area->mapTo(&v, QPoint(0, 0)).y();

    struct Case {
        double from, to;
    };
    for (const Case c : {Case{500, 300}, Case{300, 500}, Case{300, 325}, Case{500, 150}}) {
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(QString::number(c.from), QString::number(c.to)).toStdString());
        row->resizer()->setHeight(c.from);
        ASSERT_TRUE(settleAll());
        QList<int> heights{area->height()};
        row->resizer()->setHeight(c.to);
        while (!Motion::isSettled() && heights.size() < 200) {
            clock->step(16);
            heights.append(area->height());
            // Painted in this frame: the lane in its place, its header and
            // columns where they were.
            EXPECT_EQ(row->header()->mapTo(&v, QPoint(0, 0)).y(), headerTop);
            EXPECT_EQ(area->mapTo(&v, QPoint(0, 0)).y(), areaTop);
        }
        ASSERT_TRUE(Motion::isSettled());
        QStringList seen;
        for (int h : heights)
            seen.append(QString::number(h));
        // A change in every frame of the move (the first frame only starts
        // the move's clock) until it rests: never a pause, then a late step.
        const auto rests = std::adjacent_find(heights.begin() + 1, heights.end());
        EXPECT_TRUE(std::all_of(rests, heights.end(), [&](int h) { return h == heights.last(); }))
            << seen.join(u' ').toStdString();
        EXPECT_EQ(heights.last(), int(c.to) + bar);
        const auto moved = std::adjacent_find(heights.rbegin(), heights.rend(), std::not_equal_to<>());
        ASSERT_NE(moved, heights.rend());
        EXPECT_LE(std::abs(*moved - *(moved + 1)), 3) << "the last step " << seen.join(u' ').toStdString();
        flushView();
        EXPECT_EQ(area->height(), int(c.to) + bar);
    }
}

TEST_F(BoardMotionTest, ACardsSelectionFlagAndSourceDotEaseAndRepaintOnlyThatCard) {
    const QList<WorkItemPtr> tasks = placePlain(3);
    KanbanBoard& v = showStepped();
    TaskCardDelegate* delegate = v.cardDelegate();
    CardMotion* motion = delegate->motion();
    BoardColumnCell* cell = cellOf(todo, lane);
    BoardCellView* list = cell->cellView();
    const QString id = tasks.first()->id();
    const QModelIndex index = cell->cellModel()->index(cell->cellModel()->rowOf(id));
    const QRect card = delegate->cardRect(list->visualRect(index));
    // A point on the card's outline, half-way down its leading edge.
    const QPoint edge(card.left() + 1, card.center().y());
    const auto outline = [&] { return QColor(list->viewport()->grab().toImage().pixel(edge)); };
    const QColor plain = outline();

    struct Change {
        const char* name;
        CardMotion::Channel channel;
        std::function<void(bool)> apply;
    };
    const Change changes[] = {
        {"selection", CardMotion::Channel::selection,
         [&](bool on) {
             if (on)
                 board->selectionManager().selectTask(id, false);
             else
                 board->selectionManager().deselectAllTasks();
         }},
        {"flag", CardMotion::Channel::flag, [&](bool on) { board->updateTaskFlagStatus(id, on); }},
        {"source dot hover", CardMotion::Channel::sourceDotHover,
         [&](bool on) {
             delegate->setHoveredPart(index, on ? std::optional(CardPart::sourceDot) : std::nullopt);
             list->viewport()->update(list->visualRect(index));
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        QSignalSpy frames(motion, &CardMotion::frameRequested);
        change.apply(true);
        // The lists learn of the change and paint it; the move starts there.
        flushView();
        clock->step(16);
        clock->step(48);
        const double mid = motion->shownLevel(id, change.channel, true);
        EXPECT_GT(mid, 0.0);
        EXPECT_LT(mid, 1.0);
        ASSERT_TRUE(settleAll());
        EXPECT_EQ(motion->shownLevel(id, change.channel, true), 1.0);
        // Only the changed card was asked to repaint.
        for (const QList<QVariant>& frame : std::as_const(frames))
            EXPECT_EQ(frame.at(0).toString(), id);
        EXPECT_GT(frames.count(), 1);

        // Back off midway, then on again, then off: it ends off.
        change.apply(false);
        clock->step(16);
        change.apply(true);
        clock->step(16);
        change.apply(false);
        ASSERT_TRUE(settleAll());
        EXPECT_EQ(motion->shownLevel(id, change.channel, false), 0.0);
    }
    EXPECT_EQ(outline(), plain) << "the card looks as it did before";

    // The selection's outline, seen on screen: part-way, then the accent.
    board->selectionManager().selectTask(id, false);
    flushView();
    clock->step(16);
    clock->step(40);
    const QColor partway = outline();
    ASSERT_TRUE(settleAll());
    const QColor selected = outline();
    EXPECT_NE(selected, plain);
    EXPECT_NE(partway, selected);
    EXPECT_NE(partway, plain);
}

// An OmniFocus card's chips (links to their project and tag) ease to their
// hover look, the project chip over 0.15 s and the tag chip over 0.2 s, and a
// card that starts to be dragged springs to its deeper shadow, passing it a
// little before it settles; only that card repaints.
TEST_F(BoardMotionTest, ChipsEaseUnderThePointerAndADraggedCardsShadowSprings) {
    auto task = BoardTest::omniTask(QStringLiteral("of-chips"), QStringLiteral("Send invoice"));
    task->setProject(std::make_shared<Project>(QStringLiteral("proj-1"), QStringLiteral("Finance"), std::nullopt));
    task->setTag(std::make_shared<Tag>(QStringLiteral("tag-1"), QStringLiteral("Office")));
    place({task});
    KanbanBoard& v = showStepped();
    TaskCardDelegate* delegate = v.cardDelegate();
    CardMotion* motion = delegate->motion();
    BoardColumnCell* cell = cellOf(todo, lane);
    BoardCellView* list = cell->cellView();
    const QString id = task->id();
    const QModelIndex index = cell->cellModel()->index(cell->cellModel()->rowOf(id));
    ASSERT_TRUE(index.isValid());
    const QRect row = list->visualRect(index);
    const CardLayout layout = delegate->layoutFor(index, row.width());
    ASSERT_TRUE(layout.has(CardPart::project));
    ASSERT_TRUE(layout.has(CardPart::tag));
    // Inside the tag chip's fill, left of its symbol.
    const QRect tag = layout.badgeRect(CardPart::tag).translated(delegate->cardRect(row).topLeft());
    const QPoint tagFill(tag.left() + 3, tag.center().y());
    const auto tagColour = [&] { return QColor(list->viewport()->grab().toImage().pixel(tagFill)); };
    const QColor tagAtRest = tagColour();

    const auto hover = [&](std::optional<CardPart> part) {
        delegate->setHoveredPart(index, part);
        list->viewport()->update(row);
    };
    struct Change {
        const char* name;
        CardMotion::Channel channel;
        int durationMs;
        std::function<void(bool)> apply;
    };
    const Change changes[] = {
        {"project chip", CardMotion::Channel::projectChipHover, 150,
         [&](bool on) { hover(on ? std::optional(CardPart::project) : std::nullopt); }},
        {"tag chip", CardMotion::Channel::tagChipHover, 200,
         [&](bool on) { hover(on ? std::optional(CardPart::tag) : std::nullopt); }},
        {"drag", CardMotion::Channel::drag, MotionCurve::spring(0.15, 0.85).durationMs(),
         [&](bool on) { delegate->setDraggingTask(on ? std::optional(id) : std::nullopt); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        EXPECT_EQ(CardMotion::curve(change.channel).durationMs(), change.durationMs);
        QSignalSpy frames(motion, &CardMotion::frameRequested);
        change.apply(true);
        flushView();
        clock->step(16);
        clock->step(48);
        const double mid = motion->shownLevel(id, change.channel, true);
        EXPECT_GT(mid, 0.0);
        EXPECT_LT(mid, 1.0);
        if (change.channel == CardMotion::Channel::tagChipHover) {
            const QColor partway = tagColour();
            EXPECT_NE(partway, tagAtRest);
            ASSERT_TRUE(settleAll());
            EXPECT_NE(tagColour(), partway);
            EXPECT_NE(tagColour(), tagAtRest);
        }
        // Up to its end: the spring passes its target, the eased curves never do.
        double highest = mid;
        for (int ms = 0; ms < 5000 && !Motion::isSettled(); ms += 8) {
            clock->step(8);
            highest = std::max(highest, motion->shownLevel(id, change.channel, true));
        }
        EXPECT_EQ(highest > 1.0, change.channel == CardMotion::Channel::drag) << highest;
        EXPECT_EQ(motion->shownLevel(id, change.channel, true), 1.0);
        for (const QList<QVariant>& frame : std::as_const(frames))
            EXPECT_EQ(frame.at(0).toString(), id);
        EXPECT_GT(frames.count(), 1);

        change.apply(false);
        flushView();
        clock->step(16);
        EXPECT_GT(motion->shownLevel(id, change.channel, false), 0.0) << "it leaves as it came, not at once";
        ASSERT_TRUE(settleAll());
        EXPECT_EQ(motion->shownLevel(id, change.channel, false), 0.0);
    }
    EXPECT_EQ(tagColour(), tagAtRest);
}

#include "support/ScreenshotFixture.h"
#include "support/MessageCapture.h"

namespace {
class BoardMotionScreenshots : public ScreenshotFixture<BoardMotionTest> {};
}  // namespace

// The start, middle and end of the search panel's entrance and of the filter
// sidebar's, and the middle of the search panel's exit, in both palettes.
TEST_F(BoardMotionScreenshots, SearchPanelAndSidebarAtTheStartMiddleAndEndOfTheirEntrance) {
    MessageCapture::expectInTest(QStringLiteral("Failed to update Plain Text for task "));
    MessageCapture::expectInTest(QStringLiteral("Plain Text did not complete the task"));
    placeScreenshotBoard();
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
        KanbanBoard& v = showBoard(QSize(1200, 700));
        // Alone on screen, the board paints the window's colour behind the
        // fading panels, as the main window does around it.
        v.setAutoFillBackground(true);
        clock = std::make_unique<SteppedAnimationClock>();
        struct Entrance {
            QString name;
            std::function<void(bool)> toggle;
            int middleMs;
            bool leavingToo;
        };
        const Entrance entrances[] = {
            {QStringLiteral("motion-search"), [&](bool on) { board->setIsBoardSearchVisible(on); }, 80, true},
            {QStringLiteral("motion-sidebar"), [&](bool on) { board->setTagSidebarVisible(on); }, 128, true},
        };
        for (const Entrance& entrance : entrances) {
            entrance.toggle(true);
            clock->step(0);
            save(&v, entrance.name + QStringLiteral("-start"), dark);
            for (int ms = 0; ms < entrance.middleMs; ms += 16)
                clock->step(16);
            save(&v, entrance.name + QStringLiteral("-middle"), dark);
            ASSERT_TRUE(settleAll());
            save(&v, entrance.name + QStringLiteral("-end"), dark);
            entrance.toggle(false);
            if (entrance.leavingToo) {
                for (int ms = 0; ms < entrance.middleMs; ms += 16)
                    clock->step(16);
                save(&v, entrance.name + QStringLiteral("-leaving"), dark);
            }
            ASSERT_TRUE(settleAll());
        }
        clock.reset();
    }
}
