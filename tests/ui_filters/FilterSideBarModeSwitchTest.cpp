#include "app/RealMainWindowSupport.h"

#include "core/model/Tag.h"
#include "core/services/NotificationNames.h"
#include "ui/board/BoardCellView.h"
#include "ui/filters/FilterSideBar.h"
#include "ui/filters/TagFilterView.h"

#include <QLineEdit>
#include <QSignalSpy>

namespace {

using FilterSideBarModeSwitch = RealMainWindowTest;

// Leaving the board for another view mode and coming back is not the panel
// opening: its tag search, the focus and what was said stay as they were.
TEST_F(FilterSideBarModeSwitch, SwitchingViewModesKeepsTheSidebarsSearchAndTheFocus) {
    auto work = sourceTask(QStringLiteral("report"));
    work->setTag(std::make_shared<Tag>(QStringLiteral("tag-work"), QStringLiteral("Work")));
    openMainWindow({work, sourceTask(QStringLiteral("plants"))});
    auto* bar = window->findChild<FilterSideBar*>();
    ASSERT_TRUE(bar);
    QSignalSpy appeared(bar, &FilterSideBar::appeared);
    NotificationCenter::defaultCenter().post(NotificationNames::toggleTagSidebarRequested);
    runAll();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(appeared.size() == 1 || appeared.wait(5000));
    QLineEdit* search = bar->tagSection()->searchField();
    QTest::keyClicks(search, QStringLiteral("wo"));
    BoardCellView* cards = nullptr;
    for (BoardCellView* view : window->findChildren<BoardCellView*>())
        if (view->isVisible() && view->model()->rowCount() > 0) cards = view;
    ASSERT_TRUE(cards);
    cards->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(cards->hasFocus());
    Announcer::shared().clearRecent();

    QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
    runAll();
    EXPECT_FALSE(bar->isVisible());
    QTest::keyClick(window.get(), Qt::Key_1, Qt::AltModifier);
    runAll();
    ASSERT_TRUE(bar->isVisible());
    // Longer than the opening step waits before it takes the focus.
    EXPECT_FALSE(appeared.wait(1000));

    EXPECT_EQ(search->text(), QStringLiteral("wo"));
    EXPECT_FALSE(bar->isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(spoken().filter(QStringLiteral("opened")).isEmpty()) << spoken().join(" | ").toStdString();
    EXPECT_EQ(appeared.size(), 1);

    // Closing and opening it again is an opening: the search starts afresh.
    NotificationCenter::defaultCenter().post(NotificationNames::toggleTagSidebarRequested);
    runAll();
    NotificationCenter::defaultCenter().post(NotificationNames::toggleTagSidebarRequested);
    runAll();
    EXPECT_TRUE(appeared.size() == 2 || appeared.wait(5000));
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(bar->isAncestorOf(QApplication::focusWidget()));
}

}  // namespace
