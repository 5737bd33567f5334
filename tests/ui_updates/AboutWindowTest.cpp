/*
 * Opens the real About window and checks its texts, size, link, keys and lifetime, then checks the
 * logo's motion through static functions that take a time. The windows are not owned by the tests:
 * closing one posts its deletion, which the tests carry out by flushing deferred deletes, with
 * QPointer showing when the object is gone. Clicks on the link end in the workspace, which records
 * addresses that can be compared. The website address is a shared override, so it is reset after
 * each test.
 */
#include "app/ShellTestSupport.h"

#include "core/updates/UpdateConfig.h"
#include "platform/IconMap.h"
#include "ui/app/AboutWindow.h"
#include "ui/updates/AboutLink.h"
#include "ui/updates/AboutLogo.h"
#include "ui/updates/AboutView.h"
#include "ui/updates/FeatureRow.h"
#include "ui/updates/GradientTitle.h"
#include "ui/updates/StyledLabel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

class AboutWindowTest : public ShellTest {
protected:
    void TearDown() override {
        // Tests may leave their windows open, as this closes whatever About windows remain.
        // topLevelWidgets() returns a list of its own, so closing windows during the walk does not
        // disturb it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<AboutWindow*>(w)) w->close();
        // Asking for this event type by name makes Qt carry out deletions that a plain
        // processEvents() at the same level would leave waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UpdateConfig::overrideWebsiteAddress({});
        ShellTest::TearDown();
    }
};

// Collects the texts of labels at any depth, in the order of the object tree, so a comparison also
// catches labels that changed places. Labels without text, such as one showing just a picture, are
// left out.
QStringList labelTexts(QWidget* root) {
    QStringList out;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty()) out << label->text();
    return out;
}

}  // namespace

TEST_F(AboutWindowTest, ShowsTheTextsAndTheVersionOfTheBuild) {
    QPointer<AboutWindow> window = AboutWindow::open();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "About Brevant");
    EXPECT_EQ(window->size(), QSize(500, 700));
    EXPECT_TRUE(window->isVisible());
    auto* view = window->findChild<AboutView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->size(), QSize(500, 700));

    EXPECT_EQ(view->title()->text(), "Brevant");
    // The two macros are string literals joined at compile time, so the expected line follows the
    // build's own numbers.
    EXPECT_EQ(view->versionLabel()->text(),
              QStringLiteral("Version " BREVANT_VERSION " (build " BREVANT_BUILD_NUMBER ")"));
    EXPECT_EQ(view->link()->text(), "Find out more");
    // The title is missing from this list and checked on its own above, since labelTexts() picks
    // up just QLabel objects that have text.
    EXPECT_EQ(labelTexts(view), (QStringList{
                                    "Version " BREVANT_VERSION " (build " BREVANT_BUILD_NUMBER ")",
                                    "Visualize your task management workflow",
                                    "See and manage your tasks like never before...",
                                    "Find out more",
                                    "See your tasks in a whole new light",
                                    "Drag-and-drop task management",
                                    "WIP limits and visual indicators",
                                    "Seamless OmniFocus integration",
                                    "OmniFocus\u00AE is a registered trademark of the Omni Group. Brevant is not "
                                    "affiliated with, endorsed by, or sponsored by the Omni Group.",
                                }));
    QStringList icons;
    for (FeatureRow* row : view->featureRows()) icons << row->icon();
    EXPECT_EQ(icons, (QStringList{"rectangle.and.text.magnifyingglass", "cursorarrow.and.square.on.square.dashed",
                                  "exclamationmark.triangle.fill", "arrow.left.and.right.square"}));
    // A row whose symbol has no entry in the icon map is caught here by name.
    for (const QString& icon : icons) EXPECT_TRUE(IconMap::shared().contains(icon)) << icon.toStdString();

    // Nothing is cut off: every child lies inside the fixed frame.
    for (QWidget* child : view->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        // A nested widget's position is relative to its own parent, so it is mapped into the view
        // before the comparison.
        const QRect box(child->mapTo(view, QPoint(0, 0)), child->size());
        EXPECT_TRUE(view->rect().contains(box)) << child->metaObject()->className();
    }
    // The logo starts moving as soon as it is on screen.
    EXPECT_TRUE(view->logo()->isAnimating());
}

TEST_F(AboutWindowTest, VersionLineReadsTheBundle) {
    struct Case {
        QVariantMap info;
        const char* line;
    };
    // The last two rows are the fallbacks: a missing key gives 1.0 and 0, and so does a value that
    // is not a string. The numbers 2.1 and 57 are therefore not converted to text.
    const Case cases[] = {
        {{{"CFBundleShortVersionString", QString("2.1.0")}, {"CFBundleVersion", QString("57")}},
         "Version 2.1.0 (build 57)"},
        {{{"CFBundleShortVersionString", QString("3.0")}, {"CFBundleVersion", QString("120")}},
         "Version 3.0 (build 120)"},
        {{}, "Version 1.0 (build 0)"},
        {{{"CFBundleShortVersionString", 2.1}, {"CFBundleVersion", 57}}, "Version 1.0 (build 0)"},
    };
    for (const Case& c : cases) {
        // Checked twice per row, through the static function and through a view built on the same
        // bundle, so the label cannot drift from the function.
        EXPECT_EQ(AboutView::versionLine(Bundle(c.info)), c.line);
        AboutView view{Bundle(c.info)};
        EXPECT_EQ(view.versionLabel()->text(), c.line);
    }
    EXPECT_EQ(AboutView::versionLine(Bundle()), "Version 1.0 (build 0)");
}

TEST_F(AboutWindowTest, TheLinkOpensTheSitesAboutSectionThroughTheWorkspace) {
    UpdateConfig::overrideWebsiteAddress("https://site.brevant.example");
    // The section is joined to the overridden address as "/#why-brevant".
    const QUrl expected("https://site.brevant.example/#why-brevant");
    AboutWindow* window = AboutWindow::open();
    auto* view = window->findChild<AboutView*>();

    // The introduction's own text is not part of the link.
    QTest::mouseClick(view->introLabel(), Qt::LeftButton);
    EXPECT_TRUE(Workspace::shared().recordedUrls().isEmpty());

    QTest::mouseClick(view->link(), Qt::LeftButton);
    EXPECT_EQ(Workspace::shared().recordedUrls(), QList<QUrl>{expected});

    // From the keyboard and from a screen reader as well.
    view->link()->setFocus();
    // keyClick() delivers the key straight to the link, so this step does not need the window to
    // be active.
    QTest::keyClick(view->link(), Qt::Key_Space);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view->link());
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Link);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Find out more");
    ASSERT_TRUE(accessible->actionInterface());
    // Performs the press action through the accessibility interface, the way a screen reader
    // would.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The record was not cleared in between, so the three equal entries are the mouse click, the
    // Space key and the accessible press, one each.
    EXPECT_EQ(Workspace::shared().recordedUrls(), (QList<QUrl>{expected, expected, expected}));

    // Only a web address goes to the browser.
    Workspace::shared().clearRecorded();
    // Overridden after the window was built: the link has to read the address when it is
    // activated. Had it kept the earlier one, a web address would be recorded and the check below
    // would fail.
    UpdateConfig::overrideWebsiteAddress("file:///etc");
    view->link()->activate();
    EXPECT_TRUE(Workspace::shared().recordedUrls().isEmpty());
}

TEST_F(AboutWindowTest, EachChoiceOpensANewWindowThatIsFreedWhenClosed) {
    QPointer<AboutWindow> first = AboutWindow::open();
    QPointer<AboutWindow> second = AboutWindow::open();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_TRUE(first->findChild<AboutLogo*>()->isAnimating());
    EXPECT_TRUE(second->findChild<AboutLogo*>()->isAnimating());

    first->close();
    // close() only hides the window and posts its deletion; the pointer turns null once that is
    // carried out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
}

// Escape and Ctrl+W close the About window, with the keyboard on its link
// as after a Tab into it; the window is freed.
TEST_F(AboutWindowTest, EscapeAndCtrlWCloseTheWindow) {
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        QPointer<AboutWindow> window = AboutWindow::open();
        ASSERT_TRUE(window);
        // Qt reports a focus widget only for the active window, so without this step and the wait
        // the focusWidget() call below could return null.
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto* view = window->findChild<AboutView*>();
        ASSERT_TRUE(view);
        view->link()->setFocus();
        QWidget* inside = QApplication::focusWidget();
        ASSERT_TRUE(inside);
        EXPECT_TRUE(window->isAncestorOf(inside));
        // Sent to the widget that holds the focus, not to the window, so the key has to work from
        // inside the window.
        QTest::keyClick(inside, keys.key(), keys.keyboardModifiers());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << "the window is still open";
    }
}

// The functions under test are static and take the time in seconds, so exact moments can be
// checked without timers or painting.
TEST_F(AboutWindowTest, LogoGeometry) {
    constexpr double pi = std::numbers::pi;
    // At rest every ring stands at scale 0.8 and opacity 0.8, and nothing turns.
    for (int i = 0; i < AboutLogo::ringCount; ++i) {
        // The time of 5.0 must have no effect while the animation flag is false.
        const AboutLogo::RingState ring = AboutLogo::ringState(i, false, 5.0);
        EXPECT_DOUBLE_EQ(ring.scale, 0.8);
        EXPECT_DOUBLE_EQ(ring.opacity, 0.8);
    }
    EXPECT_DOUBLE_EQ(AboutLogo::centralRotation(false, 5.0), 0.0);

    // Animating: ring i grows towards 1 + 0.2 i while fading, 0.3 i s late, every 1.5 s.
    EXPECT_NEAR(AboutLogo::ringState(0, true, 0.75).scale, 0.9, 1e-9);
    // Half way through, 0.75 of 1.5 s, ring 0 has gone half the way from 0.8 to 1.0, so its scale
    // is 0.9, and its opacity has halved from 0.8 to 0.4. Likewise ring 1 stands half way to 1.2,
    // at 1.0, and ring 2 half way to 1.4, at 1.1.
    EXPECT_NEAR(AboutLogo::ringState(0, true, 0.75).opacity, 0.4, 1e-9);
    EXPECT_NEAR(AboutLogo::ringState(1, true, 0.3 + 0.75).scale, 1.0, 1e-9);
    EXPECT_NEAR(AboutLogo::ringState(2, true, 0.6 + 0.75).scale, 1.1, 1e-9);
    EXPECT_DOUBLE_EQ(AboutLogo::ringState(2, true, 0.5).scale, 0.8);  // not started yet
    // Taken just short of the full 1.5 s, because at exactly 1.5 s a ring is back at 0.8. The
    // tolerance is wider here for that small gap.
    EXPECT_NEAR(AboutLogo::ringState(2, true, 0.6 + 1.4999).scale, 1.4, 1e-3);
    EXPECT_NEAR(AboutLogo::ringState(2, true, 0.6 + 1.4999).opacity, 0.0, 1e-3);
    EXPECT_NEAR(AboutLogo::ringState(0, true, 1.5).scale, 0.8, 1e-9);  // starts over
    // The widest ring (radius 99 x 1.4, a 2-point pen) is drawn whole.
    const AboutLogo logo;
    // The radius of 99 is half the logo size less 1. At a scale of about 1.4 it becomes about
    // 138.6, and with half the pen's width 139.6, so the widget must be at least about 279.2 wide
    // and high.
    const double outer = (AboutLogo::logoSize / 2.0 - 1.0) * AboutLogo::ringState(2, true, 0.6 + 1.4999).scale + 1.0;
    EXPECT_GE(logo.width(), 2 * outer);
    EXPECT_GE(logo.height(), 2 * outer);
    // Half a turn after 10 s.
    EXPECT_NEAR(AboutLogo::centralRotation(true, 10.0), pi, 1e-9);

    // Orbiting symbols: radius 60, 72° apart, symbol 0 straight to the right,
    // symbol 1 below and to the right; symbol i circles once every 8 + i s.
    const QPointF zero = AboutLogo::orbitOffset(0, false, 0);
    EXPECT_NEAR(zero.x(), 60.0, 1e-9);
    EXPECT_NEAR(zero.y(), 0.0, 1e-9);
    const QPointF one = AboutLogo::orbitOffset(1, false, 0);
    // 72° is 2π/5, so symbol 1 stands at about (18.5, 57.1). Widget coordinates grow downwards,
    // which is why a positive y means below.
    EXPECT_NEAR(one.x(), 60.0 * std::cos(2 * pi / 5), 1e-9);
    EXPECT_NEAR(one.y(), 60.0 * std::sin(2 * pi / 5), 1e-9);
    EXPECT_GT(one.x(), 0);
    EXPECT_GT(one.y(), 0);
    // Symbol 0 needs 8 s for a circle, so after 2 s it has made a quarter turn, from (60, 0) to
    // (0, 60), clockwise on screen.
    const QPointF quarter = AboutLogo::orbitOffset(0, true, 2.0);
    EXPECT_NEAR(quarter.x(), 0.0, 1e-9);
    EXPECT_NEAR(quarter.y(), 60.0, 1e-9);
    // Symbol 3 needs 8 + 3 = 11 s, so after one lap it is back where it started.
    const QPointF lap = AboutLogo::orbitOffset(3, true, 11.0);
    EXPECT_NEAR(lap.x(), AboutLogo::orbitOffset(3, false, 0).x(), 1e-9);

    EXPECT_EQ(AboutLogo::orbitSymbol(0), "checkmark.circle");
    EXPECT_EQ(AboutLogo::orbitSymbol(1), "tray.fill");
    EXPECT_EQ(AboutLogo::orbitSymbol(4), "tag");
}
