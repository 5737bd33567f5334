// A card's context menu without the mouse: the Menu key and Shift+F10 on the
// card the keyboard is on, and the card's show-menu action for assistive
// technology, in the real window with real keys.
#include "ui_x11/X11WindowTest.h"

#include "core/board/SelectionManager.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>

namespace {

class CardMenu : public X11WindowTest {
protected:
    void SetUp() override {
        X11WindowTest::SetUp();
        openOverThreeCards();
    }
    static QMenu* openMenu() {
        QMenu* menu = nullptr;
        const bool open = QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->isVisible(); }, 3000);
        return open ? menu : nullptr;
    }
    // Closes the open menu with Escape; the keyboard is back on `list`.
    void closeMenu(BoardCellView* list) {
        pressKey(QStringLiteral("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 3000));
    }
    QSet<QString> selected() const { return board().selectionManager().selectedTaskIds(); }
    static QString id(const char* name) { return QStringLiteral("Plain Text-") + QString::fromLatin1(name); }
    static bool offers(const QMenu& menu, const QString& text) {
        for (const QAction* action : menu.actions())
            if (action->text() == text) return true;
        return false;
    }
    void ctrlClick(const QString& name) {
        xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")});
        clickCard(name);
        xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")});
        runFor(100);
    }
};

TEST_F(CardMenu, TheMenuKeyAndShiftF10OpenTheMenuOfTheCardTheKeyboardIsOn) {
    clickCard(QStringLiteral("report"));
    BoardCellView* list = listShowing(QStringLiteral("report"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 3000));
    for (const char* keys : {"Menu", "shift+F10"}) {
        SCOPED_TRACE(keys);
        pressKey(QString::fromLatin1(keys));
        QMenu* menu = openMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->objectName(), QStringLiteral("SingleTaskContextMenu"));
        // Over the card, not wherever the pointer rests.
        const QRect card(list->viewport()->mapToGlobal(cardRect(QStringLiteral("report")).topLeft()),
                         cardRect(QStringLiteral("report")).size());
        EXPECT_TRUE(card.contains(menu->pos())) << menu->pos().x() << "," << menu->pos().y();
        closeMenu(list);
    }

    // Two cards selected: the menu acts on both.
    ctrlClick(QStringLiteral("plants"));
    ASSERT_EQ(selected(), (QSet<QString>{id("report"), id("plants")}));
    pressKey(QStringLiteral("Menu"));
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("MultiSelectionContextMenu"));
    EXPECT_TRUE(offers(*menu, QStringLiteral("Export Selected as Text")));
    closeMenu(listShowing(QStringLiteral("plants")));

    // The keyboard on a card outside the selection (Ctrl+click took it out):
    // that card becomes the selection, as a right click on it does.
    ctrlClick(QStringLiteral("plants"));
    ASSERT_EQ(selected(), QSet<QString>{id("report")});
    pressKey(QStringLiteral("shift+F10"));
    menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("SingleTaskContextMenu"));
    EXPECT_EQ(selected(), QSet<QString>{id("plants")});
    closeMenu(listShowing(QStringLiteral("plants")));
}

// Each card offers its menu to assistive tools as the show-menu action; run,
// it opens that card's menu with the card selected.
TEST_F(CardMenu, EachCardOffersItsMenuToAssistiveTechnology) {
    clickCard(QStringLiteral("report"));
    int row = -1;
    BoardCellView* list = listShowing(QStringLiteral("bank"), &row);
    ASSERT_TRUE(list);
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(list)->child(row);
    ASSERT_TRUE(card && card->actionInterface());
    ASSERT_TRUE(card->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    card->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("SingleTaskContextMenu"));
    EXPECT_EQ(selected(), QSet<QString>{id("bank")});
    closeMenu(list);
}

}  // namespace
