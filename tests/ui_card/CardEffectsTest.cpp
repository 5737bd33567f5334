// The painted effects and the completion animations on a list of cards over
// a real board: animation states on the stepped animation clock (the
// announcements' delays on the fake clock beside it), announcements in order,
// task focus mode, static effects, the source dot, frames of each animation
// (written as PNGs when BREVANT_CARD_FRAMES names a folder), and input that
// keeps working while cards move.
#include "CardTestSupport.h"

#include "board/TaskOperationsTestSupport.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "ui/card/CardAnimation.h"
#include "ui/card/CardEffects.h"
#include "ui/card/CardFocus.h"
#include "ui/card/CardInteraction.h"
#include "ui/card/CardPopover.h"
#include "ui/card/CardStyle.h"
#include "ui/common/EditableTaskName.h"
#include "ui/card/TaskCardDelegate.h"
#include "support/SteppedAnimationClock.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

using cardtest::appendCard;

// Builds one mouse event and hands it straight to the viewport, so the handler has run by the time
// this returns. The button fields follow Qt's convention: a press names the left button and
// reports it as held, a release names it but reports nothing held, and a move carries neither. The
// global position is mapped from the same point, so both positions agree.
void sendMouseAt(QWidget* viewport, QEvent::Type type, const QPoint& pos) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Fixture with three plain-text cards whose differences the tests rely on: row 0 is plain, row 1
// has a note, row 2 is flagged. Changing the order or these traits breaks tests that address cards
// by row number.
class CardEffectsTest : public TaskOperationsTest {
protected:
    // The order matters: the tasks are loaded on the board and the rows filled before the view is
    // shown, and the layout is forced so that part rectangles can be asked for right away. The
    // stepped clock comes last, once the view is up.
    void SetUp() override {
        TaskOperationsTest::SetUp();
        first = plainTask("plaintext-1", "Write the quarterly report");
        middle = plainTask("plaintext-2", "Call the printer about the invoices");
        middle->setNote(QStringLiteral("Ask for the March copy"));
        last = plainTask("plaintext-3", "Book the meeting room");
        last->setIsFlagged(true);
        loadUserTasks({first, middle, last});
        for (const WorkItemPtr& t : {WorkItemPtr(first), WorkItemPtr(middle), WorkItemPtr(last)})
            appendCard(model, t);
        delegate.setBoardState(board.get());
        view = std::make_unique<QListView>();
        view->resize(380, 480);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setItemDelegate(&delegate);
        view->setModel(&model);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        interaction = new CardInteraction(view.get(), &delegate, board.get());
        view->show();
        view->doItemsLayout();
        QApplication::processEvents();
        // Drops whatever was announced while the cards were set up, so a test that reads the
        // recent texts sees what it caused itself.
        Announcer::shared().clearRecent();
        animations = std::make_unique<SteppedAnimationClock>();
    }
    // Undoes SetUp roughly backwards. The popover is closed while the view still exists, and the
    // view goes while the model and the delegate, which a QListView does not own, are still alive.
    // Pending events are then run before the base fixture takes its own state down.
    void TearDown() override {
        animations.reset();
        CardPopover::closeCurrent();
        view.reset();
        QApplication::processEvents();
        TaskOperationsTest::TearDown();
    }
    CardAnimator& animator() { return *delegate.animator(); }
    // Time passes for the animations and for what waits on the scheduler alike.
    void advance(qint64 ms) {
        // The scheduler's clock moves first and the animations follow by the same amount. A test
        // that needs only one of the two steps that clock directly.
        m_clock->advance(ms);
        animations->step(int(ms));
    }
    // The row's rectangle in viewport coordinates. It reflects the last layout, so after a zoom
    // change the view must be laid out again before this is called.
    QRect row(int r) const { return view->visualRect(model.index(r, 0)); }

    std::shared_ptr<PlainTextWorkItem> first, middle, last;
    QStandardItemModel model;
    TaskCardDelegate delegate;
    std::unique_ptr<QListView> view;
    CardInteraction* interaction = nullptr;
    std::unique_ptr<SteppedAnimationClock> animations;
};

}  // namespace

TEST_F(CardEffectsTest, EachAnimationReturnsToRestAndAnnouncesItself) {
    // restMs is the moment the animator accepts a new request for the card again, which can come
    // before the drawn values have settled.
    struct Case {
        CompletionAnimationType type;
        const char* announced;
        qint64 restMs;
    };
    const Case cases[] = {
        {CompletionAnimationType::spinAndPulse, "Task spins", 800},
        {CompletionAnimationType::bounceAndGlow, "Task glows", 800},
        {CompletionAnimationType::particleBurst, "Task bursts into confetti", 800},
        {CompletionAnimationType::checkmarkConfetti, "Task checked off", 1000},
        {CompletionAnimationType::glowPulse, "Task glows", 1200},
    };
    // The same card is used for each type, so a pass must leave it free again or the next play()
    // would be refused. Clearing the announcements first lets the size check at the end count this
    // pass alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(CardAnimation::typeName(c.type).toStdString());
        Announcer::shared().clearRecent();
        ASSERT_TRUE(animator().play(middle->id(), c.type));
        EXPECT_FALSE(animator().values(middle->id()).atRest());
        // A second request while it plays is dropped and says nothing.
        EXPECT_FALSE(animator().play(middle->id(), CompletionAnimationType::glowPulse));
        EXPECT_FALSE(animator().playCompletion(middle->id()));
        advance(CardAnimator::announcementDelayMs);
        EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{QString::fromUtf8(c.announced)});
        // Brings the time since the start to restMs - 1, because the announcement delay has
        // already passed. For the spin that is 799 ms, still playing; the next single millisecond
        // reaches 800 and frees the card.
        advance(c.restMs - CardAnimator::announcementDelayMs - 1);
        EXPECT_TRUE(animator().isPlaying(middle->id()));
        advance(1);
        EXPECT_FALSE(animator().isPlaying(middle->id())) << "the start guard is released at the end";
        // The values may go on moving after the card is free. The spin, for example, is released
        // at 800 ms but is still turning back at 950; 400 ms more brings it to 1200, where it must
        // be at rest.
        advance(400);
        EXPECT_TRUE(animator().values(middle->id()).atRest());
        // Still one text: neither of the two refused requests left an announcement waiting on the
        // scheduler.
        EXPECT_EQ(Announcer::shared().recentTexts().size(), 1);
    }
    // The completion entry: the animation's own key, then the completion.
    animator().setTypeChooser([] { return CompletionAnimationType::checkmarkConfetti; });
    Announcer::shared().clearRecent();
    ASSERT_TRUE(animator().playCompletion(middle->id()));
    // One at a time: a second text at the same moment would replace the first
    // before a screen reader read it.
    advance(CardAnimator::announcementDelayMs);
    EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{"Task checked off"});
    // Only the difference is added, since the first delay has already passed; the total is then
    // exactly the completion delay.
    advance(CardAnimator::completionAnnouncementDelayMs - CardAnimator::announcementDelayMs);
    EXPECT_EQ(Announcer::shared().recentTexts(), (QStringList{"Task checked off", "Task completed"}));
    // Brings the total to 300 ms after the start, well inside the 1000 ms for which this type
    // holds the card. It relies on the completion delay being no longer than 300 ms, as the fake
    // clock would otherwise be asked to go back.
    advance(300 - CardAnimator::completionAnnouncementDelayMs);
    EXPECT_FALSE(animator().playCompletion(middle->id())) << "a second completion 0.3 s later is dropped";
    // Long enough for the animation to end and for a text queued by the refused completion to show
    // up, if there were one.
    advance(2000);
    EXPECT_EQ(Announcer::shared().recentTexts(), (QStringList{"Task checked off", "Task completed"}));
    for (const auto& a : Announcer::shared().recent())
        EXPECT_EQ(a.priority, Announcer::Priority::High);
    // Once at rest, the next request plays.
    EXPECT_TRUE(animator().play(middle->id(), CompletionAnimationType::spinAndPulse));
}

// The completion animations and the breathing keep the animation clock's
// time: a step of it alone moves them by that much and repaints the card.
TEST_F(CardEffectsTest, AnimationsAndBreathingMoveWithTheAnimationClock) {
    const QString id = middle->id();
    constexpr auto type = CompletionAnimationType::spinAndPulse;
    int frames = 0;
    // Counts repaint requests for the middle card alone; requests naming another task must not
    // make the check pass.
    QObject::connect(&animator(), &CardAnimator::frameRequested, &animator(), [&](const QString& taskId) {
        if (taskId == id)
            ++frames;
    });
    ASSERT_TRUE(animator().play(id, type));
    for (int frame = 1; frame <= 4; ++frame) {
        const int before = frames;
        // Steps the animation clock without touching the scheduler's clock, so progress here
        // cannot come from a scheduled timer. After frame 3 the elapsed time is three intervals,
        // and the live rotation must equal what the pure sample function gives for that time.
        animations->step(int(CardAnimator::frameIntervalMs));
        const qint64 at = frame * CardAnimator::frameIntervalMs;
        EXPECT_DOUBLE_EQ(animator().values(id).rotation, CardAnimation::sample(type, at).rotation) << at << " ms";
        EXPECT_GT(frames, before) << at << " ms";
    }
    // Steps on until the values settle, with 2000 as the limit so that an animation that never
    // settles fails instead of hanging. Once at rest, the card must also be free for a new
    // request.
    EXPECT_TRUE(animations->stepUntil([&] { return animator().values(id).atRest(); }, 2000));
    EXPECT_FALSE(animator().isPlaying(id));

    // Breathing counts its time from this call and not from the start of the clock, which has
    // already run through a whole spin. That is why one step of 1000 must match
    // breathingScale(1000).
    animator().setBreathingTask(first->id());
    animations->step(1000);
    EXPECT_DOUBLE_EQ(animator().breathingScale(first->id()), CardAnimation::breathingScale(1000));
    EXPECT_GT(animator().breathingScale(first->id()), 1.0);
    // Without a breathing task the scale is exactly 1.0 at once, with no step of the clock needed.
    animator().setBreathingTask(std::nullopt);
    EXPECT_DOUBLE_EQ(animator().breathingScale(first->id()), 1.0);
}

TEST_F(CardEffectsTest, AnimationValuesAtFixedTimes) {
    using T = CompletionAnimationType;
    // Samples the curves directly by type and elapsed time, so these checks need neither an
    // animator nor a clock.
    const auto at = [](T type, qint64 ms) { return CardAnimation::sample(type, ms); };
    // The turn is complete at 500 ms and held at 360 through 700. At 950 it is on its way back, so
    // the angle lies strictly between the two ends.
    EXPECT_DOUBLE_EQ(at(T::spinAndPulse, 500).rotation, 360.0);
    EXPECT_DOUBLE_EQ(at(T::spinAndPulse, 700).rotation, 360.0);
    EXPECT_GT(at(T::spinAndPulse, 950).rotation, 0.0);
    EXPECT_LT(at(T::spinAndPulse, 950).rotation, 360.0) << "turns back from 360 to 0 within 0.3 s";
    EXPECT_NEAR(at(T::spinAndPulse, 300).pulseScale, 1.15, 1e-9);
    EXPECT_EQ(at(T::bounceAndGlow, 100).state, CompletionAnimationState::bouncing);
    EXPECT_EQ(at(T::bounceAndGlow, 500).state, CompletionAnimationState::completed);
    // The tolerance of 0.01 asks for a value close to the target, while the 1e-9 used elsewhere
    // asks for the exact point of the curve apart from rounding.
    EXPECT_NEAR(at(T::bounceAndGlow, 700).stateScale, 0.95, 0.01);
    EXPECT_EQ(at(T::checkmarkConfetti, 0).checkmarkScale, 0.0) << "inserted invisible";
    EXPECT_EQ(at(T::checkmarkConfetti, 0).checkmarkOpacity, 0.0);
    EXPECT_GT(at(T::checkmarkConfetti, 250).checkmarkScale, 1.0) << "springs toward 1.2";
    // One millisecond before the end the checkmark is still drawn at about 0.8, and at 1000 its
    // scale is 0: it disappears in one step and does not shrink away. The same 1000 ms is when the
    // animator frees the card.
    EXPECT_NEAR(at(T::checkmarkConfetti, 999).checkmarkScale, 0.8, 0.01);
    EXPECT_EQ(at(T::checkmarkConfetti, 1000).checkmarkScale, 0.0);
    EXPECT_DOUBLE_EQ(at(T::glowPulse, 1100).glowIntensity, 15.0);
    EXPECT_TRUE(at(T::particleBurst, 300).showParticles);
    EXPECT_DOUBLE_EQ(at(T::particleBurst, 600).particleProgress, 1.0);

    // Targets are offsets from the burst's centre, so their length is the distance a particle
    // flies. Each must land in the ring from 20 to 60; the 1e-9 allows for rounding when the
    // length is computed back from x and y.
    const QList<CardAnimation::Particle> particles = CardAnimation::makeParticles(CardAnimation::particleCount);
    ASSERT_EQ(particles.size(), 200);
    for (const auto& p : particles) {
        const double d = std::hypot(p.target.x(), p.target.y());
        EXPECT_GE(d, 20.0 - 1e-9);
        EXPECT_LE(d, 60.0 + 1e-9);
        EXPECT_GE(p.hue, 0.0);
        EXPECT_LE(p.hue, 1.0);
    }
    EXPECT_TRUE(CardAnimation::makeParticles(0).isEmpty());

    // Breathing: 1.0 to 1.03 in 2 s and back.
    EXPECT_DOUBLE_EQ(CardAnimation::breathingScale(0), 1.0);
    EXPECT_NEAR(CardAnimation::breathingScale(2000), 1.03, 1e-9);
    EXPECT_NEAR(CardAnimation::breathingScale(4000), 1.0, 1e-9);
    EXPECT_GT(CardAnimation::breathingScale(1000), 1.0);
}

TEST_F(CardEffectsTest, StaticEffectsAndTaskFocusMode) {
    // At rest: the flagged card is tilted 2 degrees against the clock and larger.
    auto fx = delegate.effectsFor(*last);
    EXPECT_DOUBLE_EQ(fx.rotation, -2.0);
    EXPECT_DOUBLE_EQ(fx.scale, 1.05);
    EXPECT_TRUE(fx.flagShadow);
    EXPECT_TRUE(delegate.effectsFor(*first).plain());
    // The delegate picks the setting up on its next effectsFor() call, without being rebuilt. It
    // governs the tilt; the larger scale of a flagged card stays at 1.05.
    UserDefaults::standard().setBool(QStringLiteral("showFlaggedEffects"), false);
    EXPECT_DOUBLE_EQ(delegate.effectsFor(*last).rotation, 0.0) << "no tilt without flagged effects";
    EXPECT_DOUBLE_EQ(delegate.effectsFor(*last).scale, 1.05);
    // The defaults are shared beyond this test, so the key is removed again and the standard value
    // applies from here on.
    UserDefaults::standard().removeObject(QStringLiteral("showFlaggedEffects"));
    const auto rest = CardEffects::restingShadow(1, false);
    EXPECT_EQ(std::make_tuple(rest.opacity, rest.radius, rest.offset), std::make_tuple(0.1, 2.0, QPointF(0, 1)));
    const auto dragged = CardEffects::restingShadow(2, true);
    EXPECT_EQ(std::make_tuple(dragged.opacity, dragged.radius, dragged.offset), std::make_tuple(0.2, 8.0, QPointF(0, 4)));

    // Task focus mode on the middle card: the others ease to blurred and 0.95
    // over 0.4 s, and it breathes.
    board->focusTask(middle->id());
    ASSERT_TRUE(board->isTaskFocusActive());
    // Half of the transition must give values strictly between the two ends. The unflagged card is
    // used because it starts from 1.0; the flagged one starts from 1.05 and could still be above
    // 1.0 here.
    advance(TaskCardDelegate::focusModeTransitionMs / 2);
    fx = delegate.effectsFor(*first);
    EXPECT_GT(fx.dimming, 0.0);
    EXPECT_LT(fx.dimming, 1.0);
    EXPECT_GT(fx.scale, 0.95);
    EXPECT_LT(fx.scale, 1.0);
    const QImage midway = view->grab().toImage();
    advance(TaskCardDelegate::focusModeTransitionMs / 2);
    // The flagged card is included on purpose: its resting scale of 1.05 must give way to 0.95 and
    // not be multiplied into it.
    for (const WorkItemPtr& other : {WorkItemPtr(first), WorkItemPtr(last)}) {
        fx = delegate.effectsFor(*other);
        EXPECT_TRUE(fx.dimmed);
        EXPECT_DOUBLE_EQ(fx.dimming, 1.0);
        EXPECT_DOUBLE_EQ(fx.blur, 8.0);
        EXPECT_NEAR(fx.scale, 0.95, 1e-9) << "flagged or not";
        EXPECT_FALSE(fx.breathing);
    }
    fx = delegate.effectsFor(*middle);
    EXPECT_FALSE(fx.dimmed);
    EXPECT_EQ(fx.dimming, 0.0);
    EXPECT_TRUE(fx.breathing);
    // Breathing starts together with focus mode, so after the two halves above its phase equals
    // the transition time. Waiting for the rest of the 2000 ms then puts it at its peak of 1.03.
    EXPECT_NEAR(fx.scale, CardAnimation::breathingScale(TaskCardDelegate::focusModeTransitionMs), 1e-9);
    advance(2000 - TaskCardDelegate::focusModeTransitionMs);
    EXPECT_NEAR(delegate.effectsFor(*middle).scale, 1.03, 1e-9);
    const QImage focusMode = view->grab().toImage();
    // Compares the painted pictures, so the effects must really reach the screen and not just the
    // values returned by effectsFor().
    EXPECT_NE(midway, focusMode);

    // Off again: no blur, no breathing once the cards have eased back.
    board->clearTaskFocus();
    // Leaving focus mode is eased as well, so the full transition has to pass before the cards can
    // be plain. The flagged card is left out of the loop because its tilt and scale keep it from
    // ever being plain.
    advance(TaskCardDelegate::focusModeTransitionMs);
    for (const WorkItemPtr& t : {WorkItemPtr(first), WorkItemPtr(middle)}) {
        fx = delegate.effectsFor(*t);
        EXPECT_EQ(fx.blur, 0.0);
        EXPECT_FALSE(fx.breathing);
        EXPECT_DOUBLE_EQ(fx.scale, 1.0);
        EXPECT_TRUE(fx.plain());
    }
    EXPECT_NE(view->grab().toImage(), focusMode);

    const QString folder = qEnvironmentVariable("BREVANT_CARD_FRAMES");
    // Files are written only when a folder is named. The view is grabbed anew for the last
    // picture, as focus mode is over by now.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(focusMode.save(QDir(folder).filePath(QStringLiteral("focus-mode.png"))));
        EXPECT_TRUE(midway.save(QDir(folder).filePath(QStringLiteral("focus-mode-midway.png"))));
        EXPECT_TRUE(view->grab().save(QDir(folder).filePath(QStringLiteral("at-rest.png"))));
    }

    // The source dot: 6 px in from the bottom and trailing edges at every zoom.
    for (double zoom : {0.5, 1.0, 2.0}) {
        delegate.setZoomLevel(zoom);
        // A new zoom changes the row sizes, and the view keeps its old rectangles until it is laid
        // out again.
        view->doItemsLayout();
        const QRect card = delegate.cardRect(row(0));
        const QRect dot = interaction->partRect(model.index(0, 0), CardPart::sourceDot);
        EXPECT_EQ(dot.size(), QSize(8, 8)) << zoom;
        // QRect::right() is the last column inside the rectangle, for both card and dot, so the
        // difference is the true gap: a card ending at column 379 has its dot ending at 373. The
        // gap and the 8 px size do not grow with the zoom.
        EXPECT_EQ(card.right() - dot.right(), 6) << zoom;
        EXPECT_EQ(card.bottom() - dot.bottom(), 6) << zoom;
    }
}

TEST_F(CardEffectsTest, SourceDotNamesTheSourceOnHoverOrClick) {
    struct Case {
        WorkItemPtr task;
        const char* label;
        QColor color;
    };
    // The id begins like that of a plain-text task, yet the expected label is the internal one:
    // the label must follow the kind of item, not its id.
    auto generic = cardtest::base(QStringLiteral("plaintext-g"), QStringLiteral("Generic"));
    const Case cases[] = {
        {cardtest::omni(QStringLiteral("o"), QStringLiteral("O")), "OmniFocus Task", CardStyle::orange()},
        {cardtest::reminder(QStringLiteral("r"), QStringLiteral("R")), "Reminders Task", QColor(175, 82, 222)},
        {first, "Plain Text Task", CardStyle::blue()},
        {generic, "Internal Task", CardStyle::blue()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardEffects::sourceLabel(*c.task), QString::fromUtf8(c.label));
        EXPECT_EQ(CardEffects::sourceColor(*c.task), c.color);
        EXPECT_FALSE(CardEffects::sourceDescription(*c.task).isEmpty());
    }

    const QPoint dot = interaction->partRect(model.index(0, 0), CardPart::sourceDot).center();
    const QPoint away = interaction->partRect(model.index(0, 0), CardPart::name).center();
    // Resting less than 0.5 s opens nothing.
    sendMouseAt(view->viewport(), QEvent::MouseMove, dot);
    // Stops 100 ms short of the delay, then moves away. The further second shows that leaving
    // cancelled the wait; a timer left running would open the popover within it.
    advance(CardInteraction::sourceHoverDelayMs - 100);
    sendMouseAt(view->viewport(), QEvent::MouseMove, away);
    advance(1000);
    EXPECT_FALSE(CardPopover::current());
    // Resting 0.5 s opens it; leaving closes it.
    sendMouseAt(view->viewport(), QEvent::MouseMove, dot);
    advance(CardInteraction::sourceHoverDelayMs);
    ASSERT_TRUE(CardPopover::current());
    EXPECT_EQ(CardPopover::current()->kind(), CardPopover::Kind::source);
    EXPECT_EQ(CardPopover::current()->findChild<QLabel*>(QStringLiteral("sourceLabel"))->text(), "Plain Text Task");
    sendMouseAt(view->viewport(), QEvent::MouseMove, away);
    // Lets pending events run first, since closing may need the event loop before there is no
    // current popover.
    QApplication::processEvents();
    EXPECT_FALSE(CardPopover::current());
    // A click opens it at once; a second click closes it.
    sendMouseAt(view->viewport(), QEvent::MouseMove, dot);
    // No time passes between the move onto the dot and the press, so the hover delay cannot have
    // opened the popover; the click did.
    sendMouseAt(view->viewport(), QEvent::MouseButtonPress, dot);
    sendMouseAt(view->viewport(), QEvent::MouseButtonRelease, dot);
    ASSERT_TRUE(CardPopover::current());
    EXPECT_EQ(CardPopover::current()->kind(), CardPopover::Kind::source);
    // Checks the whole press and release: if the press closed the popover and the release opened
    // it again, this would fail.
    sendMouseAt(view->viewport(), QEvent::MouseButtonPress, dot);
    sendMouseAt(view->viewport(), QEvent::MouseButtonRelease, dot);
    QApplication::processEvents();
    EXPECT_FALSE(CardPopover::current());
}

TEST_F(CardEffectsTest, InfoPopoverValues) {
    using cardtest::base;
    // Both items come from the same builder and differ in id and name. The id "plaintext-9" gives
    // "plaintext" while "g-1" gives "Task", and a real plain-text task gives "Task" in spite of
    // its id.
    auto generic = base(QStringLiteral("g-1"), QStringLiteral("Generic"));
    auto plainIdGeneric = base(QStringLiteral("plaintext-9"), QStringLiteral("Generic plain"));
    EXPECT_EQ(CardPopover::infoSourceType(*cardtest::omni("o", "O")), "OmniFocus");
    EXPECT_EQ(CardPopover::infoSourceType(*cardtest::reminder("r", "R")), "Reminders");
    EXPECT_EQ(CardPopover::infoSourceType(*first), "Task");
    EXPECT_EQ(CardPopover::infoSourceType(*generic), "Task");
    EXPECT_EQ(CardPopover::infoSourceType(*plainIdGeneric), "plaintext");

    // One task is changed step by step and keeps its earlier state, which tests the precedence: it
    // is still blocked when the due date passes. A defer date counts only while it lies in the
    // future.
    auto t = base(QStringLiteral("s"), QStringLiteral("Status"));
    EXPECT_EQ(CardPopover::infoStatusSymbol(*t), "play.circle");
    t->setDeferDate(cardtest::now().addDays(1));
    EXPECT_EQ(CardPopover::infoStatusSymbol(*t), "pause.circle");
    t->setDeferDate(cardtest::now().addDays(-1));
    EXPECT_EQ(CardPopover::infoStatusSymbol(*t), "play.circle");
    t->setIsBlocked(true);
    EXPECT_EQ(CardPopover::infoStatusSymbol(*t), "xmark.circle");
    t->setDueDate(cardtest::hoursAgo(1));
    EXPECT_EQ(CardPopover::infoStatusSymbol(*t), "exclamationmark.triangle.fill") << "overdue wins over blocked";

    auto young = base(QStringLiteral("y"), QStringLiteral("Young"));
    // Age counts full 24-hour periods and rounds down: 23 hours give 0 days, and 47 hours give 1,
    // although almost two days have passed.
    young->setCreationDate(cardtest::hoursAgo(23));
    EXPECT_EQ(CardPopover::infoAgeDays(*young), 0);
    young->setCreationDate(cardtest::hoursAgo(47));
    EXPECT_EQ(CardPopover::infoAgeDays(*young), 1);

    // The grid: the id is selectable; "-" without a defer date; the recurring row only when repeating.
    CardPopover info(CardPopover::Kind::info, *first, false);
    auto* id = info.findChild<QLabel*>(QStringLiteral("infoTaskId"));
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(info.findChild<QLabel*>(QStringLiteral("infoDeferred"))->text(), "-");
    EXPECT_FALSE(info.findChild<QLabel*>(QStringLiteral("infoRecurring")));
    auto weekly = cardtest::omni(QStringLiteral("w"), QStringLiteral("Weekly"));
    // The expected text is taken from the task itself, with a fixed fallback when it has no
    // pattern, so the check does not depend on how a pattern is worded.
    weekly->setRecurrenceInfo(RepeatFrequency::weekly, 1, std::nullopt);
    CardPopover repeating(CardPopover::Kind::info, *weekly, false);
    ASSERT_TRUE(repeating.findChild<QLabel*>(QStringLiteral("infoRecurring")));
    EXPECT_EQ(repeating.findChild<QLabel*>(QStringLiteral("infoRecurring"))->text(),
              weekly->repeatPattern().value_or(QStringLiteral("Repeating task")));
}

TEST_F(CardEffectsTest, EffectsNeverBlockInput) {
    // Cards in motion everywhere: focus mode, a spin and a burst.
    board->focusTask(last->id());
    animator().play(first->id(), CompletionAnimationType::spinAndPulse);
    animator().play(middle->id(), CompletionAnimationType::particleBurst);
    advance(250);
    // Compared again further down, after a popover has come and gone; that must leave no extra
    // child in the viewport either.
    const int childrenBefore = int(view->viewport()->children().size());

    // A click on the note icon of a bursting card still opens its note.
    const QPoint note = interaction->partRect(model.index(1, 0), CardPart::noteIcon).center();
    sendMouseAt(view->viewport(), QEvent::MouseButtonPress, note);
    sendMouseAt(view->viewport(), QEvent::MouseButtonRelease, note);
    ASSERT_TRUE(CardPopover::current());
    EXPECT_EQ(CardPopover::current()->kind(), CardPopover::Kind::note);
    CardPopover::closeCurrent();

    // A click on a spinning card's name reaches the view: it becomes current.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, interaction->partRect(model.index(0, 0), CardPart::name).center());
    EXPECT_EQ(view->currentIndex().row(), 0);
    // Keys are still handled: part focus moves on a card that animates.
    CardPartFocusController focus;
    EXPECT_TRUE(focus.tab(first.get(), true, false));
    EXPECT_EQ(focus.part(), CardPart::name);
    // Nothing was laid over the cards to draw the effects.
    EXPECT_EQ(int(view->viewport()->children().size()), childrenBefore);
    EXPECT_FALSE(QApplication::activePopupWidget());
    advance(2000);
    EXPECT_TRUE(animator().values(first->id()).atRest());
}

TEST_F(CardEffectsTest, FramesOfEachCompletionAnimation) {
    const QString folder = qEnvironmentVariable("BREVANT_CARD_FRAMES");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    // Times since the start, not steps. The loop advances by the difference to the previous entry,
    // so going from 300 to 450 adds 150 ms.
    const QList<qint64> times{0, 100, 200, 300, 450, 600, 800, 950, 1250};
    // Takes in 40 px above and below the middle row, since glow and particles may spill over the
    // neighbouring cards.
    const QRect band = row(1).adjusted(0, -40, 0, 40);
    for (CompletionAnimationType type : CardAnimation::allTypes()) {
        SCOPED_TRACE(CardAnimation::typeName(type).toStdString());
        // Lets the previous type finish completely; otherwise the picture taken as rest could show
        // the end of it, or play() could be refused.
        advance(3000);
        const QImage rest = view->grab(band).toImage();
        ASSERT_TRUE(animator().play(middle->id(), type));
        // Three by three frames with 4 px between them, hence two gaps in the width. Frame 5 goes
        // to column 2, row 1.
        QImage sheet(band.width() * 3 + 8, (band.height() + 4) * 3, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::gray);
        QPainter painter(&sheet);
        qint64 clock = 0;
        int moved = 0;
        for (int i = 0; i < times.size(); ++i) {
            advance(times[i] - clock);
            clock = times[i];
            const QImage frame = view->grab(band).toImage();
            // The raw frame is compared before the time is written on the sheet, so the label
            // cannot count as movement. Five of nine are enough because the frames at the very
            // start and end may look like rest.
            if (frame != rest)
                ++moved;
            painter.drawImage(QPoint((i % 3) * (band.width() + 4), (i / 3) * (band.height() + 4)), frame);
            painter.setPen(Qt::red);
            painter.drawText(QPoint((i % 3) * (band.width() + 4) + 4, (i / 3) * (band.height() + 4) + 14),
                             QStringLiteral("%1 ms").arg(times[i]));
        }
        painter.end();
        EXPECT_GE(moved, 5) << "the card is seen moving";
        // The animation clock, unlike the fake one, never runs back.
        advance(std::max<qint64>(0, CardAnimation::settledMs(type) + CardAnimator::frameIntervalMs - clock));
        // An exact comparison of pixels: a leftover particle, glow or fraction of a degree would
        // fail here.
        EXPECT_EQ(view->grab(band).toImage(), rest) << "and at rest again at the end";
        if (!folder.isEmpty()) {
            EXPECT_TRUE(sheet.save(
                QDir(folder).filePath(QStringLiteral("completion-%1.png").arg(CardAnimation::typeName(type)))));
        }
    }
}

TEST_F(CardEffectsTest, CompletionNotificationsPlayOnTheNamedCardOnly) {
    // Fixes the type, so the announcement expected at the end is known.
    animator().setTypeChooser([] { return CompletionAnimationType::spinAndPulse; });
    // Neither an id without a card nor a number instead of an id may start anything. The exact
    // list of announcements at the end also shows that these two posts stayed silent.
    NotificationCenter::defaultCenter().post(NotificationNames::taskCompletionAnimation, QStringLiteral("not-on-screen"));
    NotificationCenter::defaultCenter().post(NotificationNames::taskCompletionAnimation, QVariant(42));
    EXPECT_FALSE(animator().isPlaying(QStringLiteral("not-on-screen")));
    NotificationCenter::defaultCenter().post(NotificationNames::taskCompletionAnimation, middle->id());
    EXPECT_TRUE(animator().isPlaying(middle->id()));
    EXPECT_FALSE(animator().isPlaying(first->id()));
    advance(2000);
    EXPECT_EQ(Announcer::shared().recentTexts(), (QStringList{"Task spins", "Task completed"}));
}

TEST_F(CardEffectsTest, AFlaggedCardsTiltStaysWithinItsRow) {
    // A tall flagged card (a long blocked reason) at every zoom: no opaque
    // pixel of the turned card lies outside its row.
    last->setIsBlocked(true);
    last->setBlockReason(QStringLiteral("Waiting for the landlord to confirm the date, the caterer, the room and "
                                        "the projector, and then for the finance team to sign off the budget"));
    for (double zoom : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        delegate.setZoomLevel(zoom);
        QStyleOptionViewItem option;
        option.palette = QApplication::palette();
        // The row sits 40 px inside an image that is 80 px larger each way, which leaves a margin
        // to catch pixels painted beyond it. The height of 10 is a placeholder until sizeHint()
        // gives the real one for this width.
        option.rect = QRect(40, 40, int(300 * zoom), 10);
        option.rect.setHeight(delegate.sizeHint(option, model.index(2, 0)).height());
        QImage image(option.rect.size() + QSize(80, 80), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(2, 0));
        }
        // Only nearly opaque pixels count, with alpha above 230 of 255, so a soft shadow or a
        // smoothed edge may cross the row's border. The check on inside keeps an empty image from
        // passing.
        int outside = 0, inside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 230)
                    ++(option.rect.contains(x, y) ? inside : outside);
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
    }
}
