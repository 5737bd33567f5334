// The three card menus: which one opens, what each offers for every kind and
// state of task, and what their items change on the board and in the sources.
#include "MenuTestSupport.h"

#include "core/persistence/PersistenceManager.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "platform/StringTables.h"
#include "support/AccessibleActions.h"
#include "support/MessageCapture.h"
#include "ui/board/BoardNavigator.h"

#include <QContextMenuEvent>
#include <QTemporaryDir>

#include <functional>

// Exercises the card menus from three sides: their entries for a given task and selection, the
// changes those entries make, and the clicks and keys that open them. Most tests create tasks in
// the sources, place them on the board and ask for a menu by task id, then compare entry keys or
// trigger one and check the board and the source behind it. Later tests send real events to a
// shown board and pick up the open popup. Source writes finish asynchronously, so tests wait for a
// state, toast or announcement before checking, and flush the database before reading stored rows.
TEST_F(MenuTest, TheSelectionDecidesWhichMenuOpens) {
    const QString a = createPlain(QStringLiteral("Water plants"));
    auto omni = omniTask(QStringLiteral("of1"), QStringLiteral("Send invoice"));
    place(plainTasks() + WorkItemList{omni});
    struct Case {
        QStringList selected;
        QString clicked;
        QString menu;
    };
    // Two conditions are needed for the multiple-selection menu: at least two selected cards, and
    // the clicked card among them. Otherwise the clicked task's own kind decides.
    const QList<Case> cases = {
        {{}, a, "PlainTextContextMenu"},
        {{}, "of1", "SingleTaskContextMenu"},
        {{"of1"}, a, "PlainTextContextMenu"},  // one selected elsewhere: the clicked card's own menu
        {{a, "of1"}, a, "MultiSelectionContextMenu"},
        {{a, "of1"}, "of1", "MultiSelectionContextMenu"},
    };
    for (const Case& c : cases) {
        // The selection outlives a case, and toggling an id left over from the previous one would
        // not add it.
        board->clearSelection();
        for (const QString& id : c.selected) board->selectionManager().toggleTaskSelection(id);
        EXPECT_EQ(menuFor(c.clicked)->objectName(), c.menu) << c.clicked.toStdString() << " " << c.selected.size();
    }
}

TEST_F(MenuTest, TheSingleTaskMenuOffersWhatTheTaskSourceAndStateAllow) {
    auto omni = omniTask(QStringLiteral("of1"), QStringLiteral("Send invoice"));
    auto flagged = omniTask(QStringLiteral("of2"), QStringLiteral("Call bank"));
    flagged->setIsFlagged(true);
    auto doneOmni = omniTask(QStringLiteral("of3"), QStringLiteral("Filed"));
    auto blocked = omniTask(QStringLiteral("of4"), QStringLiteral("Wait"));
    auto generic = baseTask(QStringLiteral("task-1"), QStringLiteral("Generic"));
    QList<WorkItemPtr> tasks{omni, flagged, doneOmni, blocked, generic};
    // Ids are shifted by one to keep the minus sign out of them: priority -1 becomes r0, 9 becomes
    // r10 and 10 becomes r11.
    for (int p : {9, 3, 6, 0, -1, 10})
        tasks.append(storedReminder(QStringLiteral("r%1").arg(p + 1), QStringLiteral("Rem"), p));
    doneOmni->setIsComplete(true);
    place(tasks);
    // Blocking works through the board, so it comes after the tasks are placed, unlike the flag
    // and the completion set above.
    ASSERT_TRUE(TaskContextMenuActions::blockTask(board->task(QStringLiteral("of4")), std::nullopt, *board));
    const QString block = "Block [Block, Block: Waiting for response, Block: Blocked by another task]";
    const QString priorityOf = "changePriority [None%1, Low%2, Medium%3, High%4]";
    auto marks = [&](int row) {
        QString s = priorityOf;
        // Each arg() call fills the lowest placeholder left, so the loop goes through None, Low,
        // Medium and High in order. Row 1 gives "None, Low ✓, Medium, High", and row -1 checks
        // nothing.
        for (int i = 0; i < 4; ++i) s = s.arg(i == row ? QStringLiteral(" \u2713") : QString());
        return s;
    };
    struct Case {
        QString id;
        QStringList items;
    };
    // For the reminders, remember that ids are one above the priority: 9 and 10 check Low, 6
    // Medium, 3 High and 0 None, while -1 checks no row. Reminders get no flag item, a completed
    // OmniFocus task no blocking item, and a task without a known source only its id to copy.
    const QList<Case> oneLane = {
        {"of1", {"showInOmniFocus", "copyAsLink", "-", "flag", "Focus on Task", block}},
        {"of2", {"showInOmniFocus", "copyAsLink", "-", "unflag", "Focus on Task", block}},
        {"of3", {"showInOmniFocus", "copyAsLink", "-", "flag", "Focus on Task"}},
        {"of4", {"showInOmniFocus", "copyAsLink", "-", "flag", "Focus on Task", "Unblock"}},
        {"task-1", {"copyTaskID", "-", "flag", "Focus on Task", block}},
        {"reminder_r10", {"openInReminders", marks(1), "copyTaskID", "-", "Focus on Task", block}},
        {"reminder_r4", {"openInReminders", marks(3), "copyTaskID", "-", "Focus on Task", block}},
        {"reminder_r7", {"openInReminders", marks(2), "copyTaskID", "-", "Focus on Task", block}},
        {"reminder_r1", {"openInReminders", marks(0), "copyTaskID", "-", "Focus on Task", block}},
        {"reminder_r0", {"openInReminders", marks(-1), "copyTaskID", "-", "Focus on Task", block}},
        {"reminder_r11", {"openInReminders", marks(1), "copyTaskID", "-", "Focus on Task", block}},
    };
    for (const Case& c : oneLane) EXPECT_EQ(entries(menuFor(c.id).get()), c.items) << c.id.toStdString();

    // Titles come from the string table; the focus item has its shortcut.
    auto menu = menuFor(QStringLiteral("of1"));
    EXPECT_EQ(find(menu.get(), "showInOmniFocus")->text(), "Show in OmniFocus");
    EXPECT_EQ(find(menu.get(), "Focus on Task")->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));

    // A second lane brings the lane submenu, the current lane checked.
    const QUuid errands = addLane(*board, QStringLiteral("Errands"));
    // An already built menu does not gain the new lane, so it is built again.
    menu = menuFor(QStringLiteral("of1"));
    const QString laneKey = "lane:" + lane.toString(QUuid::WithoutBraces);
    const QString errandsKey = "lane:" + errands.toString(QUuid::WithoutBraces);
    // Index 5 follows the two link items, the separator, the flag and the focus item, which puts
    // the lane submenu just ahead of blocking.
    EXPECT_EQ(entries(menu.get()).at(5), "sendToSwimlane [" + laneKey + " \u2713, " + errandsKey + "]");
}

TEST_F(MenuTest, SingleTaskItemsChangeTheBoardAndTheSources) {
    auto omni = omniTask(QStringLiteral("of1"), QStringLiteral("Send invoice"));
    auto rem = storedReminder(QStringLiteral("r1"), QStringLiteral("Buy milk"));
    place({omni, rem});
    const QUuid errands = addLane(*board, QStringLiteral("Errands"));

    ASSERT_TRUE(choose(menuFor("of1").get(), "copyAsLink"));
    EXPECT_EQ(Pasteboard::shared().text(), "omnifocus:///task/of1");
    ASSERT_TRUE(choose(menuFor("of1").get(), "showInOmniFocus"));
    // A reminder's item shows the reminders folder in the file manager.
    QTemporaryDir folder;
    // The in-memory store has no folder to show, so one that works on a folder stands in for this
    // choice. The old store is put back at once because the priority checks below read from it.
    m_reminders->setEventStoreForTesting(std::make_shared<VdirReminderStore>(folder.path()));
    ASSERT_TRUE(choose(menuFor("reminder_r1").get(), "openInReminders"));
    m_reminders->setEventStoreForTesting(m_store);
    // Recording keeps the URLs in the order they were opened, so one comparison covers both items.
    EXPECT_EQ(Workspace::shared().recordedUrls(),
              QList<QUrl>({QUrl("omnifocus:///task/of1"), QUrl::fromLocalFile(folder.path())}));
    ASSERT_TRUE(choose(menuFor("reminder_r1").get(), "copyTaskID"));
    // What is copied is the board's id, prefix included, not the store's bare "r1".
    EXPECT_EQ(Pasteboard::shared().text(), "reminder_r1");

    // Priority "High" sends 2 to the store and is announced.
    ASSERT_TRUE(choose(menuFor("reminder_r1").get(), "High"));
    pump([&] { return said().contains("Set priority to High"); });
    EXPECT_EQ(m_store->storedReminder("r1")->priority, 2);
    EXPECT_EQ(rem->reminderPriority(), 2);

    // Flag through the fake runner, then focus, lanes and blocking.
    ASSERT_TRUE(choose(menuFor("of1").get(), "flag"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->task("of1")->isFlagged(); }, 20000));
    // The call count serves as the index of the latest script run. Its first three arguments are
    // skipped; the last two name the task and the new flag value.
    EXPECT_EQ(m_runner->argv(m_runner->callCount()).mid(3), QStringList({"of1", "true"}));
    ASSERT_TRUE(choose(menuFor("of1").get(), "Focus on Task"));
    EXPECT_TRUE(board->isTaskFocused("of1"));
    // The focus entry changes its key once the task is focused, so leaving focus has to be looked
    // up under the other name in a new menu.
    EXPECT_TRUE(find(menuFor("of1").get(), "Exit Focus Mode"));
    ASSERT_TRUE(choose(menuFor("of1").get(), "Exit Focus Mode"));
    EXPECT_FALSE(board->isTaskFocused("of1"));

    Announcer::shared().clearRecent();
    // The card is already in this lane, so the choice must neither move it nor announce a move.
    ASSERT_TRUE(choose(menuFor("of1").get(), "lane:" + lane.toString(QUuid::WithoutBraces)));
    EXPECT_FALSE(said().contains("Task moved to Default swimlane")) << "nothing moved, nothing said";
    ASSERT_TRUE(choose(menuFor("of1").get(), "lane:" + errands.toString(QUuid::WithoutBraces)));
    EXPECT_EQ(board->findSwimLaneForTask("of1"), errands);
    EXPECT_TRUE(said().contains("Task moved to Errands swimlane"));

    ASSERT_TRUE(choose(menuFor("of1").get(), "Block: Waiting for response"));
    EXPECT_TRUE(board->task("of1")->isBlocked());
    EXPECT_EQ(board->task("of1")->blockReason(), "Waiting for response");
    ASSERT_TRUE(choose(menuFor("of1").get(), "Unblock"));
    EXPECT_FALSE(board->task("of1")->isBlocked());
    flushDatabase();
    EXPECT_EQ(PlacementTest::stored("of1")->isBlocked, false);
}

// The checkable items (the lane and the reminder's priority) chosen through
// a screen reader's press do what choosing them does.
TEST_F(MenuTest, CheckableItemsChooseThroughTheScreenReader) {
    auto omni = omniTask(QStringLiteral("of1"), QStringLiteral("Send invoice"));
    auto rem = storedReminder(QStringLiteral("r1"), QStringLiteral("Buy milk"));
    place({omni, rem});
    const QUuid errands = addLane(*board, QStringLiteral("Errands"));
    // The item of `title` in `menu`, as the screen reader lists it.
    auto item = [](QMenu* menu, const QString& title) -> QAccessibleInterface* {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
        // Entries are matched by their accessible name, meaning the visible title and not the key.
        // A null list, as for a missing submenu, ends the loop at once and the caller's assertion
        // reports it.
        for (int i = 0; list && i < list->childCount(); ++i)
            if (list->child(i)->text(QAccessible::Name) == title) return list->child(i);
        return nullptr;
    };

    auto menu = menuFor(QStringLiteral("of1"));
    // This local name hides the fixture's lane id for the rest of the test; here it is the menu
    // entry.
    QAccessibleInterface* lane = item(submenu(menu.get(), QStringLiteral("sendToSwimlane")), QStringLiteral("Errands"));
    ASSERT_TRUE(lane);
    EXPECT_TRUE(lane->state().checkable);
    // The card starts in the default lane, so the entry for the other lane must begin unchecked.
    EXPECT_FALSE(lane->state().checked);
    ASSERT_TRUE(runOfferedAction(lane, QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(board->findSwimLaneForTask(QStringLiteral("of1")), errands);

    // Replacing the menu destroys the first one, so the lane entry taken from it must not be used
    // from here on.
    menu = menuFor(QStringLiteral("reminder_r1"));
    QAccessibleInterface* high = item(submenu(menu.get(), QStringLiteral("changePriority")), QStringLiteral("High"));
    ASSERT_TRUE(high);
    ASSERT_TRUE(runOfferedAction(high, QAccessibleActionInterface::pressAction()));
    pump([&] { return said().contains("Set priority to High"); });
    EXPECT_EQ(m_store->storedReminder("r1")->priority, 2);
    settle(*board);
}

TEST_F(MenuTest, ThePlainTextMenuOffersItsItemsByState) {
    const QString open = createPlain(QStringLiteral("Water plants #home"));
    const QString closed = createPlain(QStringLiteral("Read book"));
    place(plainTasks());
    // Placing the card in the completed column completes the task, which the next check confirms
    // before the menus are compared.
    put(closed, done, lane);
    ASSERT_TRUE(board->task(closed)->isComplete());
    QStringList columnRows;
    // The completed column is left out because the menu lists it under the key "Done" instead of a
    // column id.
    for (const Column& c : board->columns())
        if (c.type != ColumnType::completed) columnRows.append("column:" + c.id.toString(QUuid::WithoutBraces));
    const QString block =
        "Block [Block, Block: Waiting for response, Block: Blocked by another task, Block with Custom Reason...]";
    EXPECT_EQ(entries(menuFor(open).get()),
              QStringList({"Mark Complete", "Move to Column [" + columnRows.join(", ") + ", Done]", "Copy Task Name",
                           "Export as Text", "-", block, "-", "Delete Task"}));
    // A complete task: reopening, no "Done" row, and blocking still offered.
    EXPECT_EQ(entries(menuFor(closed).get()),
              QStringList({"Mark Incomplete", "Move to Column [" + columnRows.join(", ") + "]", "Copy Task Name",
                           "Export as Text", "-", block, "-", "Delete Task"}));
    // The second lane inserts a swimlane entry at index 2 and moves everything after it down by
    // one.
    addLane(*board, QStringLiteral("Errands"));
    ASSERT_TRUE(choose(menuFor(open).get(), "Block: Blocked by another task"));
    flushDatabase();
    EXPECT_TRUE(PlacementTest::stored(open)->isBlocked) << "the block is stored, not only shown";
    EXPECT_EQ(board->task(open)->blockReason(), "Blocked by another task");
    const QStringList blocked = entries(menuFor(open).get());
    EXPECT_TRUE(blocked.at(2).startsWith("Move to Swimlane [")) << blocked.join("\n").toStdString();
    // With the swimlane entry present, five items and a separator come first, so the two blocking
    // entries sit at 6 and 7. For a blocked task they replace the submenu of reasons.
    EXPECT_EQ(blocked.mid(6, 2), QStringList({"Unblock", "Edit Block Reason"}));

    ASSERT_TRUE(choose(menuFor(open).get(), "Copy Task Name"));
    // Compared with the name the board holds, not with the string typed at creation, which
    // contains a tag.
    EXPECT_EQ(Pasteboard::shared().text(), board->task(open)->name());
    ASSERT_TRUE(choose(menuFor(open).get(), "Export as Text"));
    // The empty box stands for an open task; the text after it is not checked here.
    EXPECT_TRUE(Pasteboard::shared().text()->startsWith("- [ ] ")) << Pasteboard::shared().text()->toStdString();
    EXPECT_TRUE(said().contains("Task exported to clipboard"));
}

TEST_F(MenuTest, CompletingFromTheMenuWritesToTheSourceOnce) {
    const QString a = createPlain(QStringLiteral("Water plants"));
    const QString b = createPlain(QStringLiteral("Feed cat"));
    const QString c = createPlain(QStringLiteral("Walk dog"));
    place(plainTasks());
    auto stateOf = [&](const QString& id) { return board->task(id)->isComplete(); };
    auto settleOn = [&](const QString& id) {
        // Waits until the move is no longer under way and then flushes, so that a second write
        // arriving late would still be counted below.
        pump([&] { return board->taskOperationStatus(id).kind() != TaskMoveStatus::Case::doing; });
        flushDatabase();
    };
    // "Mark Complete" from a queue column: the move's write-back is the write.
    ASSERT_TRUE(choose(menuFor(a).get(), "Mark Complete"));
    pump([&] { return stateOf(a); });
    settleOn(a);
    // Comparing the whole list proves a single write: a write from the menu on top of the one from
    // the move would show up as a second id.
    EXPECT_EQ(m_plain->completions, QStringList{a});
    EXPECT_EQ(placeOf(*board, a)->columnId, done);
    // The "Done" row likewise.
    ASSERT_TRUE(choose(menuFor(b).get(), "Done"));
    pump([&] { return stateOf(b); });
    settleOn(b);
    EXPECT_EQ(m_plain->completions, QStringList({a, b}));
    // A card already in the done column is written directly, once, and goes on top.
    board->moveTask(board->task(c), done);
    settleOn(c);
    // The move into the done column has written its own completion, which must not count towards
    // the direct write tested next.
    m_plain->completions.clear();
    // Only the board's task is reopened, while its card stays in the done column. Marking it
    // complete then involves no move to trigger the write.
    board->task(c)->setIsComplete(false);
    ASSERT_TRUE(await(TaskContextMenuActions::markTaskComplete(board->task(c), *board)));
    EXPECT_EQ(m_plain->completions, QStringList{c});
    // The done cell already holds the card of b, so being first shows that c was put on top.
    EXPECT_EQ(board->cellTaskIds(done, lane).first(), c);
    // Reopening from the menu moves the card back to the queue, one write.
    ASSERT_TRUE(choose(menuFor(a).get(), "Mark Incomplete"));
    pump([&] { return !stateOf(a); });
    settleOn(a);
    EXPECT_EQ(m_plain->reopenings, QStringList{a});
    EXPECT_EQ(placeOf(*board, a)->columnId, todo);
    const auto storedTasks = plainTasks();
    // Reads the source again to compare it with the board: a must be open, and b and c complete.
    for (const WorkItemPtr& t : storedTasks)
        EXPECT_EQ(t->isComplete(), t->id() != a) << t->name().toStdString();
}

TEST_F(MenuTest, CompletionFailuresReachTheUser) {
    MessageCapture::expectInTest(QStringLiteral("Failed to mark task complete: disk full"));
    MessageCapture::expectInTest(QStringLiteral("No task manager available for task"));
    const QString a = createPlain(QStringLiteral("Water plants"));
    place(plainTasks());
    // With the card already in the done column, choosing "Mark Complete" writes to the source
    // directly, so the answer of the source decides what the user is told.
    board->moveTask(board->task(a), done);
    pump([&] { return board->taskOperationStatus(a).kind() != TaskMoveStatus::Case::doing; });
    board->task(a)->setIsComplete(false);  // the source's copy still open
    struct Case {
        bool refuse;
        std::optional<AppError> error;
        QString toast;
    };
    // The two failures read differently. A source that answers false gives a message with the
    // task's name, while an error passes on its own message without its domain or code.
    const QList<Case> cases = {
        {true, std::nullopt, "Unable to mark \u201CWater plants\u201D complete"},
        {false, AppError("PlainTextError", 3, "disk full"), "Failed to mark task complete: disk full"},
    };
    for (const Case& c : cases) {
        // A toast left from the previous case would end the wait below immediately.
        ToastManager::shared().resetForTesting();
        m_plain->refuse = c.refuse;
        m_plain->error = c.error;
        ASSERT_TRUE(choose(menuFor(a).get(), "Mark Complete"));
        pump([&] { return ToastManager::shared().isShowing(); });
        EXPECT_EQ(toast(), c.toast);
        // The task must stay open on the board after either failure, which also leaves it ready
        // for the next case.
        EXPECT_FALSE(board->task(a)->isComplete());
    }
    // No source for the task's kind: "TaskError" 1.
    UserDefaults::standard().setBool("isPlainTextEnabled", false);
    UserDefaults::standard().setBool("isOmniFocusEnabled", true);
    try {
        await(TaskContextMenuActions::markTaskComplete(board->task(a), *board));
        // Reached only if no error came out of the wait, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.domain(), "TaskError");
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(e.message(), "No task manager available");
    }
}

TEST_F(MenuTest, AFailedBlockOfAPlainTextTaskRollsBack) {
    MessageCapture::expectInTest(QStringLiteral("Cannot block a completed task"));
    MessageCapture::expectInTest(QStringLiteral("Failed to block task"));
    const QString a = createPlain(QStringLiteral("Water plants"));
    place(plainTasks());
    put(a, done, lane);
    // Holding on to the task object lets the checks after the failure look at the same instance
    // the block was tried on.
    const WorkItemPtr task = board->task(a);
    ASSERT_TRUE(task->isComplete());
    // The menu offers blocking for a completed plain text task too; the refusal comes only when
    // the block is carried out.
    ASSERT_TRUE(choose(menuFor(a).get(), "Block: Waiting for response"));
    EXPECT_EQ(toast(), "Unable to block task");
    EXPECT_FALSE(task->isBlocked());
    // The reason has to be withdrawn together with the flag, or the task would keep a reason
    // without being blocked.
    EXPECT_EQ(task->blockReason(), std::nullopt);
}

TEST_F(MenuTest, DeletingKeepsTheCardWhenTheStoreRefuses) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Failed to remove some plain text tasks from the board database"));
    MessageCapture::expectInTest(QStringLiteral("Failed to remove some plain text tasks from persistence"));
    MessageCapture::expectInTest(QStringLiteral("tasks in SQLite without positions!"));
    MessageCapture::expectInTest(QStringLiteral("Task without position"));
    const QString a = createPlain(QStringLiteral("Water plants"));
    const QString b = createPlain(QStringLiteral("Feed cat"));
    place(plainTasks());
    // The trigger aborts each delete on the plain text table, so the failure arises inside SQLite
    // itself; rc=19 in the expected messages is its constraint error. The statement runs on the
    // persistence manager's own queue.
    ASSERT_TRUE(PersistenceManager::shared().onQueue([] {
        return PersistenceManager::shared().executeSQL(QStringLiteral(
            "CREATE TRIGGER refuseDelete BEFORE DELETE ON plainTextTasks BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }));
    ASSERT_TRUE(choose(menuFor(a).get(), "Delete Task"));
    pump([&] { return ToastManager::shared().isShowing(); });
    EXPECT_EQ(toast(), "Could not delete the task; it was kept");
    // After a refusal the task, its place on the board and the silence of the announcer all have
    // to hold, as the row still exists.
    EXPECT_TRUE(board->task(a));
    EXPECT_TRUE(placeOf(*board, a));
    EXPECT_FALSE(said().contains("Deleted plain text task"));

    // With the trigger gone the same menu entry works again, shown on the other task so that the
    // refused one can be checked as still stored.
    ASSERT_TRUE(PersistenceManager::shared().onQueue(
        [] { return PersistenceManager::shared().executeSQL(QStringLiteral("DROP TRIGGER refuseDelete;")); }));
    ASSERT_TRUE(choose(menuFor(b).get(), "Delete Task"));
    pump([&] { return said().contains("Deleted plain text task"); });
    EXPECT_FALSE(board->task(b));
    QStringList left;
    for (const WorkItemPtr& t : plainTasks()) left.append(t->id());
    EXPECT_EQ(left, QStringList{a});
}

TEST_F(MenuTest, ARightClickOnACardOpensItsMenu) {
    createPlain(QStringLiteral("Water plants"));
    place(plainTasks());
    showBoard();
    // New open tasks are placed in the first queue column of the default lane, so the only card is
    // row 0 of this cell.
    BoardCellView* cellView = cellOf(todo, lane)->cellView();
    const QRect card = cellView->visualRect(cellView->model()->index(0, 0));
    // An invalid rectangle would mean the card was not laid out, and the click would hit nothing.
    ASSERT_TRUE(card.isValid());
    // The event carries the point twice, in the viewport's coordinates and in screen coordinates.
    QContextMenuEvent click(QContextMenuEvent::Mouse, card.center(), cellView->viewport()->mapToGlobal(card.center()));
    QApplication::sendEvent(cellView->viewport(), &click);
    // The menu is still open when sendEvent returns, so it can be fetched as the active popup. It
    // must be closed before the test ends, or it would stay up over what follows.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "PlainTextContextMenu");
    menu->close();
}

// A right-click acts on the card clicked: on a card outside the selection it
// makes that card the selection before its menu opens; on a card inside the
// selection the menu acts on the whole selection.
TEST_F(MenuTest, ARightClickActsOnTheCardClickedOrOnTheSelectionItIsIn) {
    const QString a = createPlain(QStringLiteral("Water plants"));
    const QString b = createPlain(QStringLiteral("Feed cat"));
    const QString c = createPlain(QStringLiteral("Post letter"));
    place(plainTasks());
    showBoard();
    BoardCellView* list = cellOf(todo, lane)->cellView();
    const auto centreOf = [&](const QString& id) {
        // The row is looked up by id each time, because the order of the cards is not assumed and
        // rows shift after a deletion.
        return list->visualRect(list->model()->index(cellOf(todo, lane)->cellModel()->rowOf(id), 0)).center();
    };
    const auto selectAAndB = [&] {
        // A plain click replaces whatever was selected and the Ctrl click adds the second card, so
        // this also works as a fresh start. The assertion returns from the lambda only, not from
        // the test.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(a));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(b));
        flushView();
        ASSERT_EQ(board->selectionManager().selectedTaskIds(), (QSet<QString>{a, b}));
    };
    // The right button's press, then the menu the window system asks for.
    const auto rightClick = [&](const QString& id) -> QMenu* {
        // The point is worked out before the press, and press and menu event use the same one, so
        // both meet the same card.
        const QPoint at = centreOf(id);
        QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &menuEvent);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, Qt::NoModifier, at);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    const auto left = [&] {
        QStringList ids;
        // Asks the store and not the board, so a card that only vanished from view would still be
        // listed.
        for (const WorkItemPtr& task : plainTasks())
            ids.append(task->id());
        ids.sort();
        return ids;
    };

    // Outside: the clicked card alone, and its own menu deletes only it.
    selectAAndB();
    QMenu* menu = rightClick(c);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "PlainTextContextMenu");
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{c});
    // The keyboard focus has to follow the click as well, not just the selection.
    EXPECT_EQ(view->focusedTaskId(), c);
    ASSERT_TRUE(choose(menu, "Delete Task"));
    // Triggering an entry from code does not close the popup, so the test does it.
    menu->close();
    pump([&] { return !board->task(c); });
    QStringList expected{a, b};
    // left() returns sorted ids, so the expected ones are sorted the same way.
    expected.sort();
    EXPECT_EQ(left(), expected);

    // Inside: the selection stays and the menu acts on all of it.
    selectAAndB();
    menu = rightClick(a);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "MultiSelectionContextMenu");
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), (QSet<QString>{a, b}));
    ASSERT_TRUE(choose(menu, "Delete Selected Tasks"));
    menu->close();
    pump([&] { return !board->task(a) && !board->task(b); });
    EXPECT_EQ(left(), QStringList());
}

TEST_F(MenuTest, TheMenuKeyOpensTheFocusedCardsMenu) {
    place({omniTask(QStringLiteral("of1"), QStringLiteral("Send invoice"))});
    KanbanBoard& shown = showBoard();
    shown.navigator().setFocusedTaskId(QStringLiteral("of1"));
    // Sent to the board itself with the keyboard as its reason; the focus set above names the
    // card, as no card is clicked.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(20, 20), shown.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&shown, &key);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "SingleTaskContextMenu");
    EXPECT_TRUE(find(menu, "showInOmniFocus"));
    menu->close();
}

// Every card menu finds each of its texts in the string tables: opening one
// logs no missing key, whatever the kind, state or mix of the tasks.
TEST_F(MenuTest, EveryMenuFindsItsTextsInTheStringTables) {
    // A missing key is logged once per run: the tables start afresh.
    StringTables::shared().setSearchPath(QString());
    const QString open = createPlain(QStringLiteral("Water plants"));
    const QString closed = createPlain(QStringLiteral("Read book"));
    const QString blocked = createPlain(QStringLiteral("Feed cat"));
    auto omni = omniTask(QStringLiteral("of1"), QStringLiteral("Send invoice"));
    auto flagged = omniTask(QStringLiteral("of2"), QStringLiteral("Call bank"));
    flagged->setIsFlagged(true);
    place(plainTasks() + WorkItemList{omni, flagged, storedReminder(QStringLiteral("r1"), QStringLiteral("Buy milk")),
                                      storedReminder(QStringLiteral("r2"), QStringLiteral("Buy bread"), 5)});
    addLane(*board, QStringLiteral("Errands"));
    put(closed, done, lane);
    ASSERT_TRUE(TaskContextMenuActions::blockTask(board->task(blocked), QStringLiteral("Waiting for response"), *board));

    // Capturing starts after the board is prepared, so what it records comes from the menus opened
    // below.
    MessageCapture log;
    QStringList shown;
    // A std::function lets the lambda call itself by name to go down into submenus.
    const std::function<void(const QMenu*)> collect = [&](const QMenu* menu) {
        for (const QAction* a : menu->actions()) {
            if (!a->isSeparator()) shown.append(a->text());
            if (a->menu()) collect(a->menu());
        }
    };
    // Single ids cover the open, completed, blocked, flagged and reminder states; the longer rows
    // cover one kind at a time and then all three together.
    const QList<QStringList> selections{{open}, {closed}, {blocked}, {"of1"}, {"of2"}, {"reminder_r1"},
                                        {open, blocked}, {"of1", "of2"}, {"reminder_r1", "reminder_r2"},
                                        {open, "of1", "reminder_r1"}};
    for (const QStringList& selected : selections) {
        board->clearSelection();
        // A single id is left unselected, since its menu follows from the card asked for. Longer
        // rows are selected in full, and asking for the first id then gives the multiple-selection
        // menu.
        if (selected.size() > 1)
            for (const QString& id : selected) board->selectionManager().toggleTaskSelection(id);
        // The temporary menu lives until the end of this statement, long enough for its texts to
        // be collected.
        collect(menuFor(selected.first()).get());
    }
    QStringList missing;
    for (const CapturedMessage& m : log.records(QStringLiteral("net.maelbrook.apps.Brevant.StringTables")))
        missing.append(m.message);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
    // An empty list of missing keys would also result if no menu had been filled, so texts from
    // different menus are checked to have been seen.
    for (const char* text : {"Mark Complete", "Mark Incomplete", "Move to Column", "Delete Task", "Medium",
                             "Delete Selected Tasks", "Delete Plain Text Tasks", "Export Selected as Text"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(text))) << text;
}
