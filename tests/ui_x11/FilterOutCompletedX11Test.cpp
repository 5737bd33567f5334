/*
 * Drives a tag filter in the main window and a toggle in the settings window with real keys and
 * clicks, then reads the result back from the widgets. The steps build on each other: the filter
 * goes on first, the settings window opens over it, and the toggle is clicked on and then off.
 * Since key presses and clicks take effect through the event loop, most checks poll with a time
 * limit instead of reading once.
 */
#include "ui_x11/X11WindowTest.h"

#include "core/board/FilterManager.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellView.h"
#include "ui/filters/FilterSideBar.h"
#include "ui/filters/FilterToggleRow.h"
#include "ui/filters/TagFilterView.h"
#include "ui/settings/ToggleCard.h"
#include "ui/settings/ToggleSwitch.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

class FilterOutCompleted : public X11WindowTest {
protected:
    // The names of the cards the board shows now.
    QStringList shownCards() const {
        QStringList names;
        for (BoardCellView* view : mainWindow().findChildren<BoardCellView*>()) {
            if (!view->isVisible()) continue;
            // Drops the id's text up to the first hyphen and keeps the rest whole: "Plain Text-old
            // report" gives "old report".
            for (const QString& id : view->cellModel()->taskIds()) names.append(id.section(QLatin1Char('-'), 1));
        }
        // Sorted so that a comparison does not depend on the order in which the views are found;
        // expected lists must be in sorted order too.
        names.sort();
        return names;
    }
    // Searches every top-level window, as the settings are not a child of the main window's board.
    // Null until a visible card has this title, so callers can poll it.
    static ToggleCard* card(const QString& title) {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (ToggleCard* found : top->findChildren<ToggleCard*>())
                if (found->title() == title && found->isVisible()) return found;
        return nullptr;
    }
};

// "Filter Out Completed Tasks", switched in the settings window while a
// filter is on, takes the completed card off the open board at once and
// brings it back when switched off, the sidebar's counts with it.
TEST_F(FilterOutCompleted, TheSettingReachesTheOpenBoardBothWays) {
    openAppScenes({taggedTask(QStringLiteral("report"), QStringLiteral("Work")),
                   taggedTask(QStringLiteral("old report"), QStringLiteral("Work"), true),
                   sourceTask(QStringLiteral("plants"))});
    MainWindow& main = mainWindow();
    focusWindow(main);
    auto* bar = main.findChild<FilterSideBar*>();
    ASSERT_TRUE(bar);
    QSignalSpy appeared(bar, &FilterSideBar::appeared);
    pressKey(QStringLiteral("ctrl+shift+f"));
    // The signal may already have come while the key was being pressed; wait() alone would then
    // look for a second one and time out.
    ASSERT_TRUE(appeared.size() == 1 || appeared.wait(5000));
    FilterToggleRow* work = bar->tagSection()->row(QStringLiteral("tag-work"));
    ASSERT_TRUE(work);
    work->setFocus(Qt::TabFocusReason);
    pressKey(QStringLiteral("space"));
    ASSERT_TRUE(board().filterManager().selectedTagIDs().contains(QStringLiteral("tag-work")));
    auto* shown = bar->findChild<QLabel*>(QStringLiteral("tasksShownLabel"));
    ASSERT_TRUE(shown);
    const QStringList both{QStringLiteral("old report"), QStringLiteral("report")};
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownCards() == both; }, 3000)) << shownCards().join(", ").toStdString();
    EXPECT_EQ(shown->text(), QStringLiteral("2 tasks shown"));
    EXPECT_EQ(work->count(), 2);

    pressKey(QStringLiteral("ctrl+comma"));
    ToggleCard* filterOut = nullptr;
    // The assignment inside the condition is intended: each poll stores its result, so filterOut
    // is set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (filterOut = card(QStringLiteral("Filter Out Completed Tasks"))); }, 5000));
    QWidget* settings = filterOut->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // Each step below clicks once and so flips the switch; starting from off is what makes the
    // first click mean on.
    ASSERT_FALSE(filterOut->isOn());

    struct Step {
        bool on;
        QStringList cards;
        QString footer;
        int workCount;
    };
    for (const Step& step : {Step{true, {QStringLiteral("report")}, QStringLiteral("1 tasks shown"), 1},
                             Step{false, both, QStringLiteral("2 tasks shown"), 2}}) {
        SCOPED_TRACE(step.on ? "switched on" : "switched off");
        ToggleSwitch* toggle = filterOut->toggle();
        clickAt(*toggle, toggle->rect().center());
        // The stored setting is awaited first, so a failure here points to the switch and a later
        // one to the board or sidebar.
        ASSERT_TRUE(QTest::qWaitFor([&] { return FilterManager::excludeDoneTasks() == step.on; }, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownCards() == step.cards; }, 3000))
            << shownCards().join(", ").toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->text() == step.footer; }, 3000)) << shown->text().toStdString();
        EXPECT_EQ(work->count(), step.workCount);
        // The filter itself stays as it was.
        EXPECT_EQ(board().filterManager().selectedTagIDs(), QSet<QString>{QStringLiteral("tag-work")});
    }
}

}  // namespace
