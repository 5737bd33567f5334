// The highlight behind a painted card's name while the pointer is over it:
// it eases out over 0.2 s, or comes and goes at once when the desktop asks
// for reduced motion (here KDE Plasma's animation speed set to instant).
#include "CardTestSupport.h"

#include "platform/ReducedMotion.h"
#include "support/FakeClock.h"
#include "support/ScreenshotPalette.h"
#include "support/SteppedAnimationClock.h"
#include "ui/card/CardInteraction.h"
#include "ui/card/CardLayout.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/Motion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMouseEvent>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace cardtest;

namespace {

// Judges the highlight by the colour of a painted pixel. Animations run on a clock the test steps
// by hand, so a fade can be stopped partway; the usual order is to move the pointer, paint, step,
// and paint again.
class CardNameHoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_clock.install();
        view = std::make_unique<QListView>();
        view->setItemDelegate(&delegate);
        view->setModel(&model);
        view->resize(360, 300);
        interaction = new CardInteraction(view.get(), &delegate);
        appendCard(model, plain(QStringLiteral("plaintext-1"), QStringLiteral("Tea")));
        view->show();
        view->doItemsLayout();
        QApplication::processEvents();
        // Made last, once the card has been shown and the first events have run.
        animations = std::make_unique<SteppedAnimationClock>();
    }
    // The animation clock goes before the view. Reduced motion is switched off again because the
    // environment variable, the settings file and the shared ReducedMotion object all outlive this
    // fixture.
    void TearDown() override {
        animations.reset();
        view.reset();
        setReducedMotion(false);
    }
    // The desktop's setting as Plasma keeps it: the animation speed in kdeglobals.
    static void setReducedMotion(bool on) {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Opening a file for writing does not create its folder, which may not exist yet.
        QDir().mkpath(config);
        QFile file(config + QStringLiteral("/kdeglobals"));
        if (on) {
            // The setting is Plasma's own, so the process has to look like a Plasma session for it
            // to count.
            qputenv("XDG_CURRENT_DESKTOP", "KDE");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[KDE]\nAnimationDurationFactor=0\n");
        } else {
            qunsetenv("XDG_CURRENT_DESKTOP");
            file.remove();
        }
        // Closing writes the buffered text to disk, so it must come before refresh() reads the
        // setting again.
        file.close();
        ReducedMotion::shared().refresh();
        ASSERT_EQ(ReducedMotion::shared().isOn(), on);
    }
    // Layout rectangles are relative to the card, and the card sits inside its row. A name at (8,
    // 8) in a card at (10, 6) is therefore at (18, 14) in the viewport.
    QRect nameRect() const {
        const QModelIndex index = model.index(0, 0);
        const QRect row = view->visualRect(index);
        return delegate.layoutFor(index, row.width()).rect(CardPart::name).translated(delegate.cardRect(row).topLeft());
    }
    // A point behind the name but clear of its short text.
    QPoint behindName() const { return QPoint(nameRect().right() - 4, nameRect().center().y()); }
    void pointer(const QPoint& pos) {
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QApplication::processEvents();
    }
    // grab() paints the viewport, so this is more than a reading: painting is also what sets a
    // pending fade going. Calls whose result is not used are there for that paint.
    QColor shown() const { return view->viewport()->grab().toImage().pixelColor(behindName()); }

    FakeClock m_clock{QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate)};
    QStandardItemModel model;
    TaskCardDelegate delegate;
    std::unique_ptr<QListView> view;
    CardInteraction* interaction = nullptr;
    std::unique_ptr<SteppedAnimationClock> animations;
};

}  // namespace

TEST_F(CardNameHoverTest, TheNamesHighlightEasesInAndOutUnderThePointer) {
    // With reduced motion on there would be no colour partway to find, so the test stops here if
    // the setting is wrong.
    ASSERT_FALSE(ReducedMotion::shared().isOn());
    const QColor plainLook = shown();
    pointer(nameRect().center());
    ASSERT_EQ(delegate.hoveredPart(model.index(0, 0)), CardPart::name);
    shown();  // the paint that starts the move
    // The two steps add up to 50 ms, a quarter of the 0.2 s fade, so the colour must lie between
    // its two ends.
    animations->step(16);
    animations->step(34);
    const QColor partway = shown();
    ASSERT_TRUE(animations->stepUntil([] { return Motion::isSettled(); }));
    const QColor lit = shown();
    EXPECT_NE(lit, plainLook);
    EXPECT_NE(partway, lit);
    EXPECT_NE(partway, plainLook);
    // The secondary colour at 10 % over the card: darker on the light card.
    EXPECT_LT(lit.lightness(), plainLook.lightness());
    // An upper limit as well: the highlight has to stay a faint tint and not turn into a solid
    // block.
    EXPECT_GT(lit.lightness(), plainLook.lightness() - 40);

    // Off the name (onto the card's empty lower part): gone 0.2 s later.
    pointer(QPoint(nameRect().center().x(), view->visualRect(model.index(0, 0)).bottom() - 2));
    shown();
    // 16 + 84 = 100 ms is half of the fade, so some colour must be left. Another 110 ms makes 210,
    // just past its end.
    animations->step(16);
    animations->step(84);
    EXPECT_NE(shown(), plainLook) << "still fading at 0.1 s";
    animations->step(110);
    EXPECT_EQ(shown(), plainLook);
    // The right colour alone is not enough; the animation must also have come to rest.
    EXPECT_TRUE(animations->stepUntil([] { return Motion::isSettled(); }, 100));
}

// Runs once with normal motion to learn the two end colours, then switches the setting on and
// expects the same colours at the first paint, with no step of the animation clock between moving
// the pointer and painting.
TEST_F(CardNameHoverTest, WithReducedMotionTheHighlightComesAndGoesAtOnce) {
    const QColor plainLook = shown();
    pointer(nameRect().center());
    shown();
    ASSERT_TRUE(animations->stepUntil([] { return Motion::isSettled(); }));
    const QColor lit = shown();
    ASSERT_NE(lit, plainLook);
    pointer(QPoint(nameRect().center().x(), view->visualRect(model.index(0, 0)).bottom() - 2));
    ASSERT_TRUE(animations->stepUntil([] { return Motion::isSettled(); }));
    ASSERT_EQ(shown(), plainLook);

    // Changed while the view is alive, so the new setting has to take effect without building the
    // card again.
    setReducedMotion(true);
    pointer(nameRect().center());
    EXPECT_EQ(shown(), lit) << "fully shown at the first paint";
    EXPECT_TRUE(Motion::isSettled()) << "nothing moves";
    pointer(QPoint(nameRect().center().x(), view->visualRect(model.index(0, 0)).bottom() - 2));
    EXPECT_EQ(shown(), plainLook) << "gone at the first paint";
    EXPECT_TRUE(Motion::isSettled());
}

// The highlight shows on the light and the dark palette alike (with
// BREVANT_SCREENSHOT_DIR set, both are saved for a person to look at).
TEST_F(CardNameHoverTest, TheHighlightShowsInLightAndDark) {
    ScreenshotSession session;
    // The light turn must come first: it uses the palette already in force, and the dark turn
    // replaces the application's palette.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark) QApplication::setPalette(darkScreenshotPalette());
        view->setPalette(QApplication::palette());
        const QPoint away(nameRect().center().x(), view->visualRect(model.index(0, 0)).bottom() - 2);
        // The previous turn left the pointer on the name with the highlight lit, so the pointer
        // goes away and the fade finishes before the plain colour is taken.
        pointer(away);
        shown();
        ASSERT_TRUE(animations->stepUntil([] { return Motion::isSettled(); }));
        const QColor plainLook = shown();
        pointer(nameRect().center());
        shown();
        ASSERT_TRUE(animations->stepUntil([] { return Motion::isSettled(); }));
        const QColor lit = shown();
        // The absolute difference is used because the tint may darken a light card and lighten a
        // dark one.
        EXPECT_GE(std::abs(lit.lightness() - plainLook.lightness()), 6) << "the highlight is hard to see";
        if (session.isActive()) {
            EXPECT_TRUE(view->viewport()->grab().save(session.path(QStringLiteral("card-name-hover"), dark)));
        }
    }
}
