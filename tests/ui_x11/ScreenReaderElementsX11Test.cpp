// What assistive technology finds in the real window: the lane resizer's
// height as a value, the toast as one element it can dismiss, and a quick
// export told as many times as it should be.
#include "ui_x11/X11WindowTest.h"

#include "core/app/ToastManager.h"
#include "core/board/SwimLaneManager.h"
#include "ui/board/SwimLaneResizer.h"
#include "ui/common/ToastOverlay.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>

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
