/*
 * Tests the table that turns Mac key names into Qt key sequences and reports sequences with more
 * than one owner. The first test translates single strings; the second gathers each mode's entries
 * and passes them to findConflicts as a list; the third passes a whole window, whose live actions
 * and shortcut objects are searched instead. The tests share no state, but inside the window test
 * each check builds on the actions added before it.
 */
#include "support/TestEnvironment.h"
#include "platform/ShortcutTable.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>

#include <gtest/gtest.h>

TEST(ShortcutTable, TranslatesMacKeysToQtSequences) {
    struct Case {
        const char* mac;
        QKeySequence expected;
    };
    // Command becomes Qt::CTRL, Option Qt::ALT, and Control Qt::META unless a digit follows. The
    // hyphen is both separator and key: "Command--" must give Ctrl and minus, while "Command-"
    // names no key and gives an empty sequence. An unknown modifier such as "Hyper" also empties
    // the whole result rather than leaving a bare X.
    const Case cases[] = {
        {"Command-Q", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"Shift-Command-L", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
        {"Option-Command-F", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)},
        {"Shift-Option-Command-C", QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_C)},
        {"Control-Command-Up Arrow", QKeySequence(Qt::META | Qt::CTRL | Qt::Key_Up)},
        {"Option-Shift-Down Arrow", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down)},
        {"Command-+", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {"Command--", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {"Command-0", QKeySequence(Qt::CTRL | Qt::Key_0)},
        {"Command-?", QKeySequence(Qt::CTRL | Qt::Key_Question)},
        {"Command-]", QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
        {"Command-[", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {"Shift-Command-Return", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)},
        {"Command-Escape", QKeySequence(Qt::CTRL | Qt::Key_Escape)},
        {"Space", QKeySequence(Qt::Key_Space)},
        // The view-mode keys: Control with a digit becomes Alt with the digit.
        {"Control-1", QKeySequence(Qt::ALT | Qt::Key_1)},
        {"Control-4", QKeySequence(Qt::ALT | Qt::Key_4)},
        {"Control-K", QKeySequence(Qt::META | Qt::Key_K)},
        {"", QKeySequence()},
        {"Command-", QKeySequence()},
        {"Hyper-X", QKeySequence()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortcutTable::fromMacKeys(QString::fromUtf8(c.mac)), c.expected)
            << c.mac << " -> " << ShortcutTable::fromMacKeys(QString::fromUtf8(c.mac)).toString().toStdString();
    }
}

TEST(ShortcutTable, NoSequenceIsBoundTwiceInAnyMode) {
    for (const char* mode : {"visualize", "prioritize", "analyze", "optimize", "taskContextMenu", "quickEntry",
                             "taskConfirmation"}) {
        // Collected afresh for each mode, so a sequence used in two different modes is no
        // conflict.
        QList<ShortcutTable::Binding> bindings;
        for (const auto& e : ShortcutTable::entriesForMode(QString::fromLatin1(mode))) {
            // Not fatal, so one run names each entry without a sequence and still goes on to the
            // conflicts.
            EXPECT_FALSE(e.sequence.isEmpty()) << e.command.toStdString() << " has no sequence";
            bindings.append({e.command, e.sequence});
        }
        const auto conflicts = ShortcutTable::findConflicts(bindings);
        for (const auto& c : conflicts)
            ADD_FAILURE() << mode << ": " << c.sequence.toString().toStdString() << " bound by "
                          << c.owners.join(", ").toStdString();
    }
    // Both places that name Shift-Command-L never live in one mode.
    EXPECT_EQ(ShortcutTable::sequenceFor("Toggle Task Flag Status"), ShortcutTable::sequenceFor("Assign to Delegate"));
    // Alt with 2 is what the digit rule makes of Control with 2; the next line keeps the swimlane
    // toggle off that key.
    EXPECT_EQ(ShortcutTable::sequenceFor("Switch to Prioritize View"), QKeySequence(Qt::ALT | Qt::Key_2));
    EXPECT_NE(ShortcutTable::sequenceFor("Toggle Swimlane 2"), ShortcutTable::sequenceFor("Switch to Prioritize View"));
}

TEST(ShortcutTable, FindsSequencesBoundTwiceInAWindow) {
    // The window owns the menus, actions and shortcut object made below, so they are all freed
    // with it when the test ends.
    QMainWindow window;
    QMenu* view = window.menuBar()->addMenu("View");
    QMenu* organize = window.menuBar()->addMenu("Organize");
    QAction* refresh = view->addAction("Refresh Optimization Data");
    refresh->setShortcut(ShortcutTable::sequenceFor("Refresh Optimization Data"));
    organize->addAction(refresh);  // one action in two menus is one binding
    QAction* zoom = view->addAction("Zoom In");
    zoom->setShortcut(ShortcutTable::sequenceFor("Zoom In"));
    EXPECT_TRUE(ShortcutTable::findConflicts(&window).isEmpty());

    QAction* clash = organize->addAction("Another Zoom");
    clash->setShortcut(ShortcutTable::sequenceFor("Zoom In"));
    auto conflicts = ShortcutTable::findConflicts(&window);
    // Fatal on purpose: the lines below index conflicts[0], which must exist.
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts[0].sequence, ShortcutTable::sequenceFor("Zoom In"));
    // Owners are named by action text, and the comparison depends on order: the View menu's action
    // comes before the one in Organize.
    EXPECT_EQ(conflicts[0].owners, QStringList({"Zoom In", "Another Zoom"}));

    // A hidden action (a menu item of another mode) does not count; a shortcut object does.
    clash->setVisible(false);
    // With the clash hidden, one visible action is left on the Zoom In sequence, so nothing
    // conflicts.
    EXPECT_TRUE(ShortcutTable::findConflicts(&window).isEmpty());
    auto* escape = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window);
    escape->setObjectName("quitShortcut");
    QAction* quit = view->addAction("Quit Brevant");
    quit->setShortcut(ShortcutTable::sequenceFor("Quit Brevant"));
    // Ctrl+Q now has two owners of different kinds, a shortcut object and a menu action. The
    // hidden clash still does not count, so this is the single conflict.
    conflicts = ShortcutTable::findConflicts(&window);
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts[0].owners.size(), 2);
}
