// Pictures of the three menus for review, written only when
// BREVANT_SCREENSHOT_DIR names a folder.
#include "MenuTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

// Saves a picture each of the reminder's, the plain text task's and the multiple-selection menu to
// the named folder, and skips itself when the variable is empty. The cards are placed once, and
// the selection is made last because the third picture needs it.
TEST_F(MenuTest, ScreenshotsOfTheThreeMenus) {
    const QString dir = qEnvironmentVariable("BREVANT_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "BREVANT_SCREENSHOT_DIR not set";
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QString a = createPlain(QStringLiteral("Water plants"));
    createPlain(QStringLiteral("Feed cat"));
    auto omni = omniTask("of1", "Send invoice");
    auto rem = storedReminder("r1", "Buy milk", 5);
    place(plainTasks() + WorkItemList{omni, rem});
    addLane(*board, "Errands");
    auto shoot = [&](QMenu* menu, const QString& name) {
        // The menu has to be shown and its events processed before it is grabbed. The lambda
        // deletes the menu, which is why each is built without a parent.
        menu->popup(QPoint(10, 10));
        QApplication::processEvents();
        EXPECT_TRUE(menu->grab().save(QDir(dir).filePath(name)));
        menu->hide();
        delete menu;
    };
    shoot(TaskContextMenus::build(*board, board->task("reminder_r1"), nullptr), "menu-single-task.png");
    shoot(TaskContextMenus::build(*board, board->task(a), nullptr), "menu-plain-text.png");
    board->selectionManager().toggleTaskSelection(a);
    board->selectionManager().toggleTaskSelection("of1");
    board->selectionManager().toggleTaskSelection("reminder_r1");
    shoot(TaskContextMenus::build(*board, board->task(a), nullptr), "menu-multi-selection.png");
}
