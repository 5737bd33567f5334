// What assistive technology finds in the real window: the lane resizer's
// height as a value, the lane header's state, keys and actions, the toast as
// one element it can dismiss, and a quick export told as many times as it
// should be.
#include "ui_x11/X11WindowTest.h"

#include "core/app/TaskListViewModel.h"
#include "core/services/ToastManager.h"
#include "core/board/SwimLaneManager.h"
#include "ui/analytics/AnalyzeView.h"
#include "ui/board/SwimLaneResizer.h"
#include "ui/editors/SwimLaneHeaderView.h"
#include "ui/common/ToastOverlay.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QImage>

#include <cstdlib>

namespace {

class ScreenReaderElements : public X11WindowTest {
protected:
    void SetUp() override {
        X11WindowTest::SetUp();
        ToastManager::shared().resetForTesting();
        openOverThreeCards();
        Announcer::shared().clearRecent();
    }
    void TearDown() override {
        ToastManager::shared().resetForTesting();
        X11WindowTest::TearDown();
    }
    double storedHeight(const QUuid& lane) const {
        for (const SwimLane& l : board().swimLanes())
            if (l.id == lane) return l.height;
        return -1;
    }
    bool storedExpanded(const QUuid& lane) const {
        for (const SwimLane& l : board().swimLanes())
            if (l.id == lane) return l.isExpanded;
        return false;
    }
    QStringList said() const { return Announcer::shared().recentTexts(); }
};

// The handle under a lane gives its height to the value interface, in
// bounds and in steps of 25, and takes a height set through it.
TEST_F(ScreenReaderElements, TheLaneResizerTellsAndTakesItsHeightAsAValue) {
    auto* resizer = window->findChild<SwimLaneResizer*>();
    ASSERT_TRUE(resizer);
    const QUuid lane = resizer->swimLaneId();
    QAccessibleInterface* handle = QAccessible::queryAccessibleInterface(resizer);
    ASSERT_TRUE(handle);
    QAccessibleValueInterface* value = handle->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->currentValue().toDouble(), storedHeight(lane));
    EXPECT_EQ(value->minimumValue().toDouble(), 150.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 800.0);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 25.0);

    const struct {
        double asked, stored;
    } cases[] = {{412, 412}, {5000, 800}, {20, 150}};
    for (const auto& c : cases) {
        value->setCurrentValue(c.asked);
        EXPECT_EQ(storedHeight(lane), c.stored) << c.asked;
        EXPECT_EQ(value->currentValue().toDouble(), c.stored) << c.asked;
        EXPECT_EQ(handle->text(QAccessible::Value), QStringLiteral("Current height: %1 pixels").arg(c.stored));
    }
    handle->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(value->currentValue().toDouble(), 175.0);
}

// The focused lane header expands and collapses the lane with Space and
// Return and isolates it with Ctrl+Space or Ctrl+Return (real keys, past the
// window's own Space shortcut), tells each change, and exposes whether the
// lane is expanded as a heading, whose state a screen reader speaks (of a
// plain panel it speaks the name alone); its accessibility actions do the
// same. With the keyboard on it, it shows a ring in the focus colour.
TEST_F(ScreenReaderElements, TheLaneHeaderTellsItsStateAndTakesKeysAndActions) {
    auto* header = window->findChild<SwimLaneHeaderView*>();
    ASSERT_TRUE(header);
    const QUuid lane = header->swimLane().id;
    const QString name = header->swimLane().name;
    QAccessibleInterface* handle = QAccessible::queryAccessibleInterface(header);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->role(), QAccessible::Heading);
    EXPECT_TRUE(handle->state().expandable);
    EXPECT_TRUE(handle->state().expanded);
    // Pixels of the focus colour along the header's top edge, clear of its corners.
    const QColor ring = header->palette().color(QPalette::Highlight);
    const auto ringPixels = [&] {
        const QImage shot = header->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        int n = 0;
        for (int x = 20; x < header->width() - 20; ++x) {
            const QColor c = shot.pixelColor(int(x * dpr), int(1 * dpr));
            n += std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) + std::abs(c.blue() - ring.blue()) < 40;
        }
        return n;
    };
    EXPECT_EQ(ringPixels(), 0) << "a ring without the keyboard";
    header->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->hasFocus(); }, 3000));
    EXPECT_GT(ringPixels(), header->width() / 2) << "no ring around the focused header";

    const struct {
        const char* key;
        bool expanded, isolated;
        QString told;
    } steps[] = {
        {"space", false, false, QStringLiteral("Swimlane %1 collapsed").arg(name)},
        {"Return", true, false, QStringLiteral("Swimlane %1 expanded").arg(name)},
        {"ctrl+space", true, true, QStringLiteral("Swimlane %1 isolated").arg(name)},
        {"ctrl+Return", true, false, QStringLiteral("Showing all swimlanes")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        Announcer::shared().clearRecent();
        pressKey(QString::fromLatin1(step.key));
        EXPECT_EQ(storedExpanded(lane), step.expanded);
        EXPECT_EQ(board().isSwimLaneIsolated(lane), step.isolated);
        EXPECT_EQ(handle->state().expanded, step.expanded);
        EXPECT_EQ(handle->state().collapsed, !step.expanded);
        EXPECT_EQ(said(), QStringList{step.told});
        EXPECT_TRUE(header->hasFocus());
    }

    QAccessibleActionInterface* actions = handle->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::toggleAction(), SwimLaneHeaderView::isolationActionName()}));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    runFor(100);
    EXPECT_FALSE(storedExpanded(lane));
    EXPECT_TRUE(handle->state().collapsed);
    actions->doAction(SwimLaneHeaderView::isolationActionName());
    runFor(100);
    EXPECT_TRUE(board().isSwimLaneIsolated(lane));
    EXPECT_TRUE(storedExpanded(lane));
}

// In Analyze, reached by its own key, every stop of Tab (twice round) is a
// control with a name: no unnamed area that holds controls takes the
// keyboard. The stops are Analyze's own, not the board's left behind.
TEST_F(ScreenReaderElements, EveryTabStopInAnalyzeHasAName) {
    pressKey(QStringLiteral("alt+3"));
    runAll();
    AnalyzeView* analyze = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            analyze = window->findChild<AnalyzeView*>();
            return analyze && analyze->isVisible();
        },
        5000))
        << "Analyze did not come up on its key";
    EXPECT_EQ(app->taskListViewModel().currentViewMode(), ViewMode::analyze);
    QStringList unnamed;
    int inAnalyze = 0;
    for (int i = 0; i < 24; ++i) {
        pressKey(QStringLiteral("Tab"));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused) << "step " << i;
        if (analyze->isAncestorOf(focused)) ++inAnalyze;
        QAccessibleInterface* handle = QAccessible::queryAccessibleInterface(focused);
        if (!handle || handle->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(focused->metaObject()->className()) + QLatin1Char(' ') + focused->objectName();
    }
    EXPECT_GT(inAnalyze, 0) << "Tab never reached a control of Analyze";
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

// The toast is one element: its words (its style's label and the message),
// no parts of its own, and a default action that dismisses it.
TEST_F(ScreenReaderElements, TheToastIsOneElementThatDismissesItself) {
    auto* toast = window->findChild<ToastOverlay*>();
    ASSERT_TRUE(toast);
    ToastManager::shared().show(QStringLiteral("Plain text tasks are disabled in settings"),
                                ToastManager::ToastStyle::warning);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->isVisible(); }, 3000));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toast);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::StaticText);
    EXPECT_EQ(element->text(QAccessible::Name),
              QStringLiteral("Warning notification: Plain text tasks are disabled in settings"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Plain text tasks are disabled in settings"));
    EXPECT_EQ(element->text(QAccessible::Description), QStringLiteral("Double tap to dismiss notification"));
    EXPECT_EQ(element->childCount(), 0);
    ASSERT_TRUE(element->actionInterface());
    ASSERT_EQ(element->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(ToastManager::shared().isShowing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toast->isVisible(); }, 3000));
}

// "Quick Export Visible Tasks" by its keys: the export tells its count, and
// the command tells it again; nothing tells it a third time.
TEST_F(ScreenReaderElements, AQuickExportOfTheVisibleTasksIsToldTwice) {
    pressKey(QStringLiteral("ctrl+alt+shift+c"));
    const QString exported = QStringLiteral("Exported 3 tasks to clipboard");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Announcer::shared().recentTexts().contains(exported); }, 3000));
    m_clock->advance(1000);
    runFor(300);
    EXPECT_EQ(Announcer::shared().recentTexts().count(exported), 2)
        << Announcer::shared().recentTexts().join(" | ").toStdString();
}

}  // namespace
