// The multiple-selection menu and the batch actions behind it, over a
// selection mixing plain text, reminders and OmniFocus tasks.
#include "MenuTestSupport.h"

#include "ui/importexport/TaskExportView.h"
#include "support/MessageCapture.h"

// Checks what the multiple-selection menu lists and what its batch actions change. SetUp places
// seven cards from the three sources, one of them a reminder that is on the board but not in the
// store. A test then selects ids through the board's selection manager, builds a menu from that
// selection and chooses an entry by key, or calls a batch action directly. Results are read back
// from the board, the stores, the toast and the announcements. A menu reflects the board as it was
// when built, so each step builds a new one after changing the selection or a task.
class BatchTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        plainA = createPlain(QStringLiteral("Water plants"));
        plainB = createPlain(QStringLiteral("Feed cat"));
        // The plain text tasks are fetched back from their store, so both must be created before
        // this call. "reminder_gone" is made with reminderTask, not storedReminder, which is why
        // the store has no entry for it.
        place(plainTasks() + WorkItemList{omniTask("of1", "Send invoice"), omniTask("of2", "Call bank"),
                                          storedReminder("r1", "Buy milk"), storedReminder("r2", "Buy bread"),
                                          reminderTask("reminder_gone", "Not in the store")});
    }
    void select(const QStringList& ids) {
        // Starting from an empty selection makes each toggle add its id, so a list should name an
        // id once. Ids are not checked against the board, and some tests pass unknown ones on
        // purpose.
        board->clearSelection();
        for (const QString& id : ids) board->selectionManager().toggleTaskSelection(id);
    }
    std::unique_ptr<QMenu> multiMenu() {
        // The menu is built without a parent, so the returned pointer is its only owner.
        return std::unique_ptr<QMenu>(TaskContextMenus::buildMultiSelectionMenu(*board, nullptr));
    }
    QString plainA, plainB;
};

TEST_F(BatchTest, TheMenuShowsTheSectionsTheSelectionAllows) {
    // entries() appends " (off)" to a disabled item: the header is a caption that cannot be
    // chosen.
    const QString header = "contextMenu.multipleSelection.tasksSelected (off)";
    const QString done = "multipleSelection.moveToDone";
    const QString blockAll = "multipleSelection.blockAll";
    const QString exportText = "Export Selected as Text";
    const QString advanced = "Advanced Export...";
    struct Case {
        QStringList selected;
        QStringList items;
    };
    // Sections depend on the mix. Flags and links need a selection of OmniFocus tasks, priorities
    // one of reminders; a mixed selection with plain text in it offers to delete just that part.
    // Ids unknown to the board still count as a multiple selection, but bring no blocking item.
    const QList<Case> cases = {
        {{"of1", "of2"},
         {header, "-", done, "multipleSelection.flag", "multipleSelection.unflag", "-",
          "multipleSelection.openInOmniFocus", "multipleSelection.copyLinks", "-", blockAll, "-", exportText, advanced}},
        {{"reminder_r1", "reminder_r2"},
         {header, "-", done, "-", "multipleSelection.changePriority [None, Low, Medium, High]", "-", blockAll, "-",
          exportText, advanced}},
        {{plainA, plainB}, {header, "-", done, "-", "Delete Selected Tasks", "-", blockAll, "-", exportText, advanced}},
        {{plainA, "of1", "reminder_r1"}, {header, "-", done, "-", "Delete Plain Text Tasks", "-", blockAll, "-", exportText, advanced}},
        {{"of1", "reminder_r1"}, {header, "-", done, "-", blockAll, "-", exportText, advanced}},
        {{"missing-1", "missing-2"}, {header, "-", done, "multipleSelection.flag", "multipleSelection.unflag", "-", exportText, advanced}},
    };
    for (const Case& c : cases) {
        select(c.selected);
        EXPECT_EQ(entries(multiMenu().get()), c.items) << c.selected.join(",").toStdString();
    }
    select({"of1", "of2", plainA});
    // The item is looked up by its key, which stays the same, while its text carries the number of
    // selected ids.
    EXPECT_EQ(find(multiMenu().get(), "contextMenu.multipleSelection.tasksSelected")->text(), "3 tasks selected");
    // Blocked and open tasks: both items, block first; all blocked: unblock only.
    TaskContextMenuActions::blockTask(board->task("of1"), std::nullopt, *board);
    select({"of1", "of2"});
    QStringList items = entries(multiMenu().get());
    // The menu ends in block, unblock, separator and two export items, so the pair starts five
    // entries from the end.
    EXPECT_EQ(items.mid(items.size() - 5, 2), QStringList({blockAll, "multipleSelection.unblockAll"}));
    select({"of1"});
    // The unknown id makes the selection multiple while of1, which is blocked, stays the only task
    // found. With the block item gone, unblock is fourth from the end.
    board->selectionManager().toggleTaskSelection("missing");
    items = entries(multiMenu().get());
    EXPECT_EQ(items.at(items.size() - 4), "multipleSelection.unblockAll");
    // Two lanes bring the lane submenu.
    addLane(*board, "Errands");
    select({"of1", "of2"});
    EXPECT_TRUE(submenu(multiMenu().get(), "multipleSelection.moveToSwimLane"));

    // "Advanced Export..." opens the export sheet over the menu's window; the
    // sheet outlives the menu and starts on its default choices.
    QWidget window;
    // Declared after the window, the menu is deleted first if an assertion returns early, so a
    // parent window cannot delete it a second time.
    std::unique_ptr<QMenu> menu(TaskContextMenus::buildMultiSelectionMenu(*board, &window));
    QAction* item = find(menu.get(), advanced);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Advanced Export...");
    EXPECT_EQ(item->statusTip(), "Show advanced export options");
    EXPECT_FALSE(item->icon().isNull());
    ASSERT_TRUE(choose(menu.get(), advanced));
    menu.reset();
    // Searching direct children after the menu is gone proves that the sheet belongs to the
    // window.
    const auto sheets = window.findChildren<TaskExportView*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(sheets.size(), 1);
    // A QPointer becomes null when its object is deleted, which lets the last check watch the
    // closed sheet disappear.
    QPointer<TaskExportView> sheet = sheets.first();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->exportScope(), ExportScope::plainTextTasks);
    EXPECT_EQ(sheet->exportFormat(), ExportFormat::plainCheckbox);
    EXPECT_TRUE(sheet->availableScopes().contains(ExportScope::selectedTasks));
    sheet->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000)) << "the closed sheet deletes itself";
}

TEST_F(BatchTest, BatchActionsCountWhatActuallyChanged) {
    MessageCapture::expectInTest(QStringLiteral("Cannot block a completed task"));
    MessageCapture::expectInTest(QStringLiteral("Failed to block task"));
    MessageCapture::expectInTest(QStringLiteral("Failed to set blocked status for task"));
    const QSet<QString> mixed{plainA, "of1", "reminder_r1"};
    select(mixed.values());
    // Flag: reminders have no flag; OmniFocus goes through the fake runner,
    // plain text through its store.
    EXPECT_EQ(await(TaskContextMenuActions::performBatchAction(BatchAction::of(BatchAction::Kind::flag), mixed, *board)), 2);
    EXPECT_TRUE(board->task("of1")->isFlagged());
    EXPECT_TRUE(board->task(plainA)->isFlagged());
    EXPECT_FALSE(board->task("reminder_r1")->isFlagged());
    // Both flaggable tasks already carry the flag, so a repeat counts 0, not 2.
    EXPECT_EQ(await(TaskContextMenuActions::performBatchAction(BatchAction::of(BatchAction::Kind::flag), mixed, *board)), 0);

    // Lane move: the announcement counts the cards that moved.
    const QUuid errands = addLane(*board, "Errands");
    // One card goes to the lane beforehand, so the menu moves three selected cards but may count
    // only two.
    board->moveTaskToSwimLane("of1", errands);
    // Without this, an announcement from an earlier step could satisfy the check on the menu's own
    // message.
    Announcer::shared().clearRecent();
    ASSERT_TRUE(choose(multiMenu().get(), "lane:" + errands.toString(QUuid::WithoutBraces)));
    EXPECT_TRUE(said().contains("2 tasks moved to Errands swimlane")) << said().join("|").toStdString();
    for (const QString& id : mixed) EXPECT_EQ(board->findSwimLaneForTask(id), errands);

    // Block all: a completed task and a reminder (whose source keeps no
    // block) refuse with a toast; only the OmniFocus task is blocked.
    put(plainA, done, errands);
    ASSERT_TRUE(board->task(plainA)->isComplete());
    flushDatabase();
    EXPECT_EQ(await(TaskContextMenuActions::performBatchAction(BatchAction::of(BatchAction::Kind::blockAll), mixed, *board)), 1);
    EXPECT_EQ(toast(), "Unable to block task");
    EXPECT_FALSE(board->task(plainA)->isBlocked());
    EXPECT_TRUE(board->task("of1")->isBlocked());
    EXPECT_FALSE(board->task("reminder_r1")->isBlocked());
    ASSERT_TRUE(choose(multiMenu().get(), "multipleSelection.unblockAll"));
    EXPECT_FALSE(board->task("of1")->isBlocked());
    // The stored row is read from the database, so pending writes have to reach it first.
    flushDatabase();
    EXPECT_FALSE(PlacementTest::stored("of1")->isBlocked);

    // Move to done: every card lands in the completed column.
    select({"reminder_r2", plainB});
    ASSERT_TRUE(choose(multiMenu().get(), "multipleSelection.moveToDone"));
    // Completion arrives asynchronously, so the test waits for both cards before it looks at the
    // store and the columns.
    pump([&] { return board->task("reminder_r2")->isComplete() && board->task(plainB)->isComplete(); }, 20000);
    EXPECT_TRUE(m_store->storedReminder("r2")->isCompleted);
    EXPECT_EQ(placeOf(*board, "reminder_r2")->columnId, done);
    EXPECT_EQ(placeOf(*board, plainB)->columnId, done);
}

TEST_F(BatchTest, ABatchPriorityReportsFailuresAndLeavesFlagsAlone) {
    MessageCapture::expectInTest(QStringLiteral("Could not find reminder with ID"));
    // A mixed set: only its reminders are changed, one of them is not in the store.
    TaskContextMenuActions::setBatchReminderPriority(TaskContextMenuActions::priorityHigh,
                                                     {"reminder_r1", "reminder_r2", "reminder_gone", plainA}, *board);
    pump([&] { return ToastManager::shared().isShowing(); });
    // Of four ids, two succeed and one fails; the plain text task is left out of both numbers.
    EXPECT_EQ(toast(), "Set priority to High for 2 reminders (1 failed)");
    EXPECT_EQ(m_store->storedReminder("r1")->priority, 2);
    EXPECT_EQ(m_store->storedReminder("r2")->priority, 2);
    // High is stored as priority 2 and must not turn into a flag on the board's task.
    EXPECT_FALSE(board->task("reminder_r1")->isFlagged());
    // The success announcement is withheld when part of the batch failed; the toast reports it
    // instead.
    EXPECT_FALSE(said().contains("Set priority to High for 2 reminders"));

    // Clearing the first toast lets the last check show that a batch without failures raises none.
    ToastManager::shared().resetForTesting();
    select({"reminder_r1", "reminder_r2"});
    // choose() searches submenus too, so the entry is found inside the priority submenu by its own
    // key.
    ASSERT_TRUE(choose(multiMenu().get(), "Low"));
    pump([&] { return said().contains("Set priority to Low for 2 reminders"); });
    EXPECT_EQ(m_store->storedReminder("r1")->priority, 8);
    EXPECT_FALSE(ToastManager::shared().isShowing());
}

TEST_F(BatchTest, LinksAreOpenedAndCopiedOnePerLine) {
    select({"of1", "of2"});
    const QSet<QString> ids = board->selectionManager().selectedTaskIds();
    QStringList expected;
    // A QSet has no fixed order, so the expected lines follow the iteration order of the selection
    // itself.
    for (const QString& id : ids) expected.append("omnifocus:///task/" + id);
    ASSERT_TRUE(choose(multiMenu().get(), "multipleSelection.copyLinks"));
    EXPECT_EQ(Pasteboard::shared().text(), expected.join('\n'));
    EXPECT_TRUE(said().contains("Copied 2 OmniFocus links to pasteboard"));
    ASSERT_TRUE(choose(multiMenu().get(), "multipleSelection.openInOmniFocus"));
    EXPECT_EQ(Workspace::shared().recordedUrls().size(), 2);
    EXPECT_TRUE(said().contains("Opened 2 tasks in OmniFocus"));
    // No OmniFocus task: the clipboard is left as it was.
    Pasteboard::shared().setText("kept");
    EXPECT_EQ(TaskContextMenuActions::copyMultipleOmniFocusLinks({plainA}, *board), 0);
    EXPECT_EQ(Pasteboard::shared().text(), "kept");
}

TEST_F(BatchTest, DeletingPlainTextTasksOfAMixedSelectionKeepsTheOthersSelected) {
    select({plainA, plainB, "of1"});
    ASSERT_TRUE(choose(multiMenu().get(), "Delete Plain Text Tasks"));
    pump([&] { return said().contains("Deleted 2 plain text tasks"); });
    EXPECT_FALSE(board->task(plainA));
    EXPECT_FALSE(board->task(plainB));
    // Deleted ids leave the selection, so it shrinks from three to the one surviving task.
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{"of1"});
    EXPECT_TRUE(plainTasks().isEmpty());
}
