// Where the keyboard goes as sheets, dialogs and the block-reason panel open
// and close over the real window, with real keys, and what is said then.
#include "ui_x11/X11WindowTest.h"

#include "core/board/SelectionManager.h"
#include "core/board/TaskBlockingManager.h"
#include "ui/menus/AppMenus.h"
#include "ui/board/BoardCardInput.h"
#include "ui/board/KanbanBoard.h"
#include "ui/card/BlockReasonPopup.h"

#include <QAccessible>
#include <QAction>
#include <QPointer>
#include <QSignalSpy>

namespace {

class KeyboardFocus : public X11WindowTest {
protected:
    void SetUp() override {
        X11WindowTest::SetUp();
        openOverThreeCards();
        Announcer::shared().clearRecent();
    }
    KanbanBoard* kanban() const { return window->findChild<KanbanBoard*>(); }
    QStringList said() const { return Announcer::shared().recentTexts(); }
    // Selects the card with a click: its list holds the keyboard.
    BoardCellView* select(const QString& name) {
        clickCard(name);
        BoardCellView* list = listShowing(name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 3000));
        return list;
    }
    // Tab through the selected card's parts to `part`, as a keyboard user does.
    bool tabTo(CardPart part) {
        for (int i = 0; i < 12; ++i) {
            const auto focus = kanban()->partFocus();
            if (focus && focus->second == part) return true;
            pressKey(QStringLiteral("Tab"));
        }
        return false;
    }
    BlockReasonPopup* openBlockReason(const QString& name) {
        const WorkItemPtr task = board().task(QStringLiteral("Plain Text-") + name);
        EXPECT_TRUE(task && TaskBlockingManager::shared().setBlockedStatus(*task, true, QStringLiteral("waiting on Sam")));
        runFor(100);
        select(name);
        EXPECT_TRUE(tabTo(CardPart::blocked));
        pressKey(QStringLiteral("Return"));
        BlockReasonPopup* popup = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (popup = BlockReasonPopup::current()) && popup->isVisible(); }, 3000));
        // Its focus trap takes hold.
        m_clock->advance(BlockReasonPopup::focusDelayMs);
        runFor(100);
        return popup;
    }
};

// Each sheet of the window (import, export, quick entry), closed by Escape,
// gives the keyboard back to the card list it was opened from: the next
// keys act on the cards again, Escape clearing the selection once.
TEST_F(KeyboardFocus, ComesBackToTheCardsAfterEachSheetCloses) {
    BoardCellView* list = select(QStringLiteral("report"));
    ASSERT_TRUE(list);
    // Each sheet's keys to open it, what is typed there and the keys that
    // end it (the import's take the typed task onto the board).
    const struct {
        const char* open;
        const char* typed;
        QStringList end;
    } sheets[] = {
        {"ctrl+i", "", {"ctrl+Escape"}},
        {"ctrl+i", "- [ ] Call the bank", {"ctrl+Return", "ctrl+Return"}},
        {"ctrl+e", "", {"ctrl+Escape"}},
        {"ctrl+n", "", {"Escape"}},
    };
    for (const auto& [keys, typed, end] : sheets) {
        SCOPED_TRACE(keys);
        SCOPED_TRACE(typed);
        pressKey(QString::fromLatin1(keys));
        QPointer<QWidget> sheet;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = QApplication::activeModalWidget()) && sheet->isVisible(); }, 5000));
        // There is no window manager: the sheet and, once it has gone, the
        // window are given the X keyboard focus as one would.
        focusWindow(*sheet);
        if (*typed) xdotool({QStringLiteral("type"), QStringLiteral("--"), QString::fromUtf8(typed)});
        for (const QString& key : end) pressKey(key);
        // The import tells its count in an alert over the sheet; its OK closes both.
        if (*typed) {
            QPointer<QWidget> alert;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = QApplication::activeModalWidget()) && alert != sheet; }, 5000));
            focusWindow(*alert);
            pressKey(QStringLiteral("Return"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 3000));
        focusWindow(*window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 3000))
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        EXPECT_TRUE(window->isActiveWindow());
    }
    Announcer::shared().clearRecent();
    pressKey(QStringLiteral("Escape"));
    EXPECT_EQ(said().count(QStringLiteral("All tasks deselected")), 1) << said().join(" | ").toStdString();
}

// The search panel (Ctrl+F, then Escape) and the filter sidebar
// (Ctrl+Shift+F twice) give the keyboard back to the card it was on, not to
// the board around it; while the keyboard is in the panel, the card is not
// the focused element for the screen reader.
TEST_F(KeyboardFocus, ThePanelsGiveTheKeyboardBackToTheCardItWasOn) {
    int row = -1;
    BoardCellView* list = select(QStringLiteral("plants"));
    ASSERT_TRUE(list);
    ASSERT_EQ(listShowing(QStringLiteral("plants"), &row), list);
    auto cardFocused = [&] {
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(list)->child(row);
        return card && card->state().focused;
    };
    EXPECT_TRUE(cardFocused());
    const struct {
        const char* open;
        const char* close;
    } panels[] = {{"ctrl+f", "Escape"}, {"ctrl+shift+f", "ctrl+shift+f"}};
    for (const auto& [open, close] : panels) {
        SCOPED_TRACE(open);
        pressKey(QString::fromLatin1(open));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != list; }, 3000));
        EXPECT_FALSE(cardFocused());
        pressKey(QString::fromLatin1(close));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 3000))
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        EXPECT_EQ(list->currentIndex().row(), row);
        EXPECT_EQ(kanban()->focusedTaskId(), QStringLiteral("Plain Text-plants"));
        EXPECT_TRUE(cardFocused());
    }
}

// On a board nobody has touched, after a sheet over it closes, the arrows
// walk the cards with the keyboard on the card they reach (so a screen
// reader hears each), never on the board itself, and Escape then clears the
// selection once.
TEST_F(KeyboardFocus, OnAnUntouchedBoardTheArrowsAfterASheetGoToTheCards) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return kanban()->isAncestorOf(QApplication::focusWidget()) ||
                                             QApplication::focusWidget() == kanban(); }, 3000));
    pressKey(QStringLiteral("ctrl+i"));
    QPointer<QWidget> sheet;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = QApplication::activeModalWidget()) && sheet->isVisible(); }, 5000));
    focusWindow(*sheet);
    pressKey(QStringLiteral("ctrl+Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 3000));
    focusWindow(*window);
    for (int step = 0; step < 2; ++step) {
        pressKey(QStringLiteral("Down"));
        const std::optional<QString> focused = kanban()->focusedTaskId();
        ASSERT_TRUE(focused);
        int row = -1;
        BoardCellView* list = listShowing(focused->section(QLatin1Char('-'), 1), &row);
        ASSERT_TRUE(list);
        EXPECT_EQ(QApplication::focusWidget(), list) << "step " << step;
        EXPECT_EQ(list->currentIndex().row(), row) << "step " << step;
    }
    board().selectionManager().selectTask(*kanban()->focusedTaskId(), false);
    Announcer::shared().clearRecent();
    pressKey(QStringLiteral("Escape"));
    EXPECT_EQ(said(), QStringList{"All tasks deselected"});
}

// The block-reason panel, opened from the card's blocked row by the
// keyboard, holds the focus as every dialog does and tells its close the
// same way, then gives the keyboard back to the card's list.
TEST_F(KeyboardFocus, TheBlockReasonPanelIsTrappedAndToldClosingLikeEveryDialog) {
    BlockReasonPopup* popup = openBlockReason(QStringLiteral("report"));
    ASSERT_TRUE(popup);
    BoardCellView* list = listShowing(QStringLiteral("report"));
    EXPECT_TRUE(popup->isAncestorOf(QApplication::focusWidget()));
    Announcer::shared().clearRecent();
    pressKey(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !BlockReasonPopup::current(); }, 3000));
    m_clock->advance(BlockReasonPopup::focusDelayMs);
    EXPECT_EQ(said(), (QStringList{"Block reason popup closed", "Dialog closing", "Returning to previous view",
                                   "Returned to task card"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 3000));
}

// Ctrl+Q quits from the block-reason panel too, as it does from the window.
TEST_F(KeyboardFocus, QuitWorksWhileTheBlockReasonPanelIsOpen) {
    QAction* quit = AppMenus::actionNamed(window->menus()->applicationMenu(), QStringLiteral("Quit Brevant"));
    ASSERT_TRUE(quit);
    // The test's own process stays: only that the command is reached counts.
    QObject::disconnect(quit, &QAction::triggered, nullptr, nullptr);
    QSignalSpy quits(quit, &QAction::triggered);
    ASSERT_TRUE(openBlockReason(QStringLiteral("plants")));
    pressKey(QStringLiteral("ctrl+q"));
    EXPECT_EQ(quits.count(), 1);
}

}  // namespace
