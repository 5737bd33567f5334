// Card drops on the board screen: the target index from the cards under the
// pointer (also with a filter), storage and restart, completion through the
// source, payload forms, selections and stand-in tasks.

#include "BoardViewTestSupport.h"

#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/TaskService.h"
#include "core/services/ToastManager.h"
#include "ui/board/TaskDrop.h"

namespace {

// Drives real drag events into board cells and checks the same move on the screen, in the board's
// own order and in the database rows. A test places tasks, shows the board, aims with
// dropPointBefore (the gap above a visible card, or past the last one) and sends the payload
// through drop. Moves may finish on a later turn of the loop, so the tests pump or flush the view
// before they compare, and run the clock, drain the persistence queue and flush the database
// before they read rows. Tests that loop over cases rebuild view, board and database each time.
// The index arithmetic is also tested without a board.
class BoardDropTest : public BoardViewTest {
protected:
    // Closes the database and opens the board afresh over the same file.
    void restart(const QList<WorkItemPtr>& tasks) {
        // The view goes before the board it shows, and pending writes are flushed before the
        // shared manager is dropped. The new board is built only after the new manager is set, so
        // the order it shows can come only from the file.
        view.reset();
        board.reset();
        flushDatabase();
        PersistenceManager::resetShared();
        PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
        board = storingBoard();
        place(tasks);
    }
};

}  // namespace

// Both cases must give the same stored order, although the pointer is over a different visible
// row. Unfiltered, visible row 2 is p3 at full index 2. With the filter the cell shows p1 and p3,
// so visible row 1 is again p3 and has to be mapped back to full index 2, behind the hidden p2.
TEST_F(BoardDropTest, ADropLandsAtTheSlotUnderThePointerIsStoredAndSurvivesARestart) {
    struct Case {
        const char* name;
        bool flaggedOnly;  // a filter hides p2 and p4
        int visibleRow;    // the pointer is just above the middle of this visible card
    };
    const QList<Case> cases = {
        {"all cards shown, before the third", false, 2},
        {"flagged only, before the second visible card (p3)", true, 1},
    };
    const QStringList expected = {QStringLiteral("plaintext-p1"), QStringLiteral("plaintext-p2"),
                                  QStringLiteral("plaintext-p5"), QStringLiteral("plaintext-p3"),
                                  QStringLiteral("plaintext-p4")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        board.reset();
        resetDatabase();
        board = storingBoard();
        // Column and lane ids are read again from the new board, as the ones held from the
        // previous case belong to a database that has been reset.
        todo = columnOfType(*board, ColumnType::queue);
        doing = columnOfType(*board, ColumnType::active);
        lane = defaultLaneId(*board);
        const QUuid work = addLane(*board, QStringLiteral("Work"));
        const QList<WorkItemPtr> tasks = placePlain(5);
        for (int i = 1; i <= 4; ++i)
            put(QStringLiteral("plaintext-p%1").arg(i), doing, work);
        // p5 is flagged as well although it is still in the first column: after the drop it has to
        // pass the filter, or it could not be counted among the three visible cards.
        if (c.flaggedOnly) {
            for (const char* id : {"plaintext-p1", "plaintext-p3", "plaintext-p5"})
                board->updateTaskFlagStatus(QString::fromLatin1(id), true);
            board->filterManager().toggleFlaggedFilter();
        }
        showBoard();
        BoardColumnCell* target = cellOf(doing, work);
        ASSERT_TRUE(target);
        if (c.flaggedOnly) {
            // Confirms that the filter hides p2 and p4 before the drop. Without this, a filter
            // that did nothing would make visible row 1 mean p2 and the failure would look like a
            // wrong index.
            ASSERT_EQ(shown(doing, work), (QStringList{QStringLiteral("plaintext-p1"), QStringLiteral("plaintext-p3")}));
        }

        auto mime = cardPayload(QStringLiteral("plaintext-p5"));
        ASSERT_TRUE(drop(target, *mime, dropPointBefore(target, c.visibleRow)));
        // An accepted drop only means that the move has begun. Comparing before the status leaves
        // `doing` could catch the board halfway.
        pump([&] { return board->taskOperationStatus(QStringLiteral("plaintext-p5")).kind() !=
                          TaskMoveStatus::Case::doing; });
        flushView();

        EXPECT_EQ(stored(doing, work), expected);
        EXPECT_EQ(shown(doing, work).size(), c.flaggedOnly ? 3 : 5);
        // The filtered cell shows p1, p5, p3, so p5 is at visible index 1, while in the full order
        // p1, p2, p5, p3, p4 it is at 2.
        EXPECT_EQ(shown(doing, work).indexOf(QStringLiteral("plaintext-p5")), c.flaggedOnly ? 1 : 2);
        EXPECT_TRUE(shown(todo, lane).isEmpty());
        // Delayed work waits for the test's clock, so it is run first, then the queue is drained
        // and the database flushed. In another order the row could be read before its write was
        // even queued.
        m_clock->runAll();
        QApplication::processEvents();
        board->persistenceQueue().waitUntilIdle();
        flushDatabase();
        // The qualified name picks the lookup of one database row by task id; the unqualified
        // stored used above takes a column and a lane and gives the order of a cell.
        const auto row = PlacementTest::stored(QStringLiteral("plaintext-p5"));
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->columnId, doing);
        EXPECT_EQ(row->swimLaneId, work);

        if (c.flaggedOnly)
            board->filterManager().toggleFlaggedFilter();
        // The same task objects are placed on the new board, so they bring back the cards but not
        // their order. That p5 is third again must come from the stored positions.
        restart(tasks);
        EXPECT_EQ(board->cellTaskIds(doing, work), expected);
    }
}

// A cell with n cards has n + 1 slots. With three cards the header gives 0, like the gap above the
// first card, and the point past the last card gives 3, so a drop can reach both ends.
TEST_F(BoardDropTest, ADropOnTheHeaderLandsOnTopAndAfterTheLastCardAtTheEnd) {
    placePlain(4);
    for (int i = 1; i <= 3; ++i)
        put(QStringLiteral("plaintext-p%1").arg(i), doing, lane);
    showBoard();
    BoardColumnCell* target = cellOf(doing, lane);
    const QPoint onHeader = target->header()->mapTo(target, target->header()->rect().center());
    EXPECT_EQ(target->targetIndexAt(onHeader), 0);
    EXPECT_EQ(target->targetIndexAt(dropPointBefore(target, 3)), 3);
    // Every visible slot of a cell of three is reachable, the last one too.
    for (int row = 0; row <= 3; ++row)
        EXPECT_EQ(target->targetIndexAt(dropPointBefore(target, row)), row) << row;
}

// The task in Done is there because it was complete when placed, not through the source. The list
// of completions therefore starts empty, and a single entry afterwards proves that the drop asked
// the source once and did not complete the older card again.
TEST_F(BoardDropTest, ADropIntoTheCompletedColumnCompletesTheTaskThroughItsSourceOnceAndLandsOnTop) {
    MessageCapture::expectInTest(QStringLiteral("No incomplete tasks found, but there are"));
    ScriptedTaskSource source;
    // The provider hands out the address of the local source, so the completion the board asks for
    // is recorded where the test can read it.
    TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [&source] { return &source; });
    auto first = omniTask(QStringLiteral("of-1"));
    auto second = omniTask(QStringLiteral("of-2"));
    first->setIsComplete(true);
    place({first, second});
    ASSERT_EQ(placeOf(*board, QStringLiteral("of-1"))->columnId, done);
    showBoard();
    BoardColumnCell* target = cellOf(done, lane);
    auto mime = cardPayload(QStringLiteral("of-2"));
    // Dropped below the existing card, it still lands at the top.
    ASSERT_TRUE(drop(target, *mime, dropPointBefore(target, 1)));
    pump([&] { return board->taskOperationStatus(QStringLiteral("of-2")).kind() != TaskMoveStatus::Case::doing; });
    flushView();
    EXPECT_EQ(source.completed, QStringList{QStringLiteral("of-2")});
    EXPECT_TRUE(second->isComplete());
    // The pointer was over slot 1, below of-1, yet of-2 is at 0: in the completed column the slot
    // under the pointer does not decide the place.
    EXPECT_EQ(shown(done, lane).value(0), QStringLiteral("of-2"));
}

TEST_F(BoardDropTest, BothPayloadFormsAreTakenAnEmptyOneIsRefusedAndHoverFollowsTheDrag) {
    placePlain(3);
    showBoard();
    BoardColumnCell* target = cellOf(doing, lane);
    QSignalSpy targeted(target, &BoardColumnCell::targetedChanged);

    QMimeData empty;
    // The event carries a payload with no formats. It must be left unaccepted and must not light
    // up the cell, so the signal spy stays at zero until the next drag enters.
    QDragEnterEvent enterEmpty(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &empty, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enterEmpty);
    EXPECT_FALSE(enterEmpty.isAccepted());
    EXPECT_FALSE(target->isTargeted());

    QMimeData json;
    // This is the program's own form, an encoded TaskTransferable under its own type. The text
    // form tried further down is just the bare task id.
    json.setData(TaskTransferable::mimeType(), TaskTransferable(QStringLiteral("plaintext-p1")).encoded());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &json, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(target->isTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    EXPECT_FALSE(target->isTargeted());
    // One change for entering and one for leaving. A third would mean that the refused empty drag
    // had switched the highlight on or off.
    EXPECT_EQ(targeted.count(), 2);

    ASSERT_TRUE(drop(target, json, QPoint(10, 10)));
    flushView();
    QMimeData text;
    text.setText(QStringLiteral("plaintext-p2"));
    // The first drop put p1 into the empty cell, so slot 1 is now the gap after it and p2 is
    // expected second.
    ASSERT_TRUE(drop(target, text, dropPointBefore(target, 1)));
    flushView();
    EXPECT_EQ(stored(doing, lane), (QStringList{QStringLiteral("plaintext-p1"), QStringLiteral("plaintext-p2")}));
    // A drop ends the hover without a leave event, so the cell has to clear its highlight itself.
    EXPECT_FALSE(target->isTargeted());
}

TEST_F(BoardDropTest, ADraggedCardOfASelectionBringsTheWholeSelectionInBoardOrder) {
    placePlain(5);
    showBoard();
    SelectionManager& selection = board->selectionManager();
    // The cards are selected in the order p4, p2, p1, and `true` adds each to the selection. The
    // result below must be p1, p2, p4, which shows that neither the order of selecting nor the
    // card under the pointer decides the order in the target.
    for (const char* id : {"plaintext-p4", "plaintext-p2", "plaintext-p1"})
        selection.selectTask(QString::fromLatin1(id), true);
    BoardColumnCell* target = cellOf(doing, lane);
    auto mime = cardPayload(QStringLiteral("plaintext-p4"));
    ASSERT_TRUE(drop(target, *mime, QPoint(10, 10)));
    flushView();
    EXPECT_EQ(stored(doing, lane), (QStringList{QStringLiteral("plaintext-p1"), QStringLiteral("plaintext-p2"),
                                                QStringLiteral("plaintext-p4")}));
    EXPECT_EQ(stored(todo, lane), (QStringList{QStringLiteral("plaintext-p3"), QStringLiteral("plaintext-p5")}));

    // An unselected card moves alone.
    auto alone = cardPayload(QStringLiteral("plaintext-p3"));
    ASSERT_TRUE(drop(target, *alone, QPoint(10, 10)));
    flushView();
    // The point (10, 10) is close to the top of the cell and means slot 0, so p3 goes above the
    // three cards already there. Their selection plays no part, because p3 was not in it.
    EXPECT_EQ(stored(doing, lane).first(), QStringLiteral("plaintext-p3"));
    EXPECT_EQ(stored(todo, lane), QStringList{QStringLiteral("plaintext-p5")});
}

// Cards selected together and dropped on Done land on top of it in the order
// they had on the board, on the screen and in the store.
TEST_F(BoardDropTest, AGroupDroppedOnDoneLandsOnTopInItsBoardOrder) {
    ScriptedTaskSource source;
    TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [&source] { return &source; });
    auto finished = omniTask(QStringLiteral("of-0"));
    finished->setIsComplete(true);
    QList<WorkItemPtr> tasks{finished};
    for (int i = 1; i <= 4; ++i)
        tasks.append(omniTask(QStringLiteral("of-%1").arg(i)));
    place(tasks);
    showBoard();
    // The order is read from the screen and the clicks and expectations are built on it, so the
    // test does not depend on how freshly placed tasks are sorted.
    const QStringList inToDo = shown(todo, lane);
    ASSERT_EQ(inToDo.size(), 4);

    // The first, third and fourth card, chosen with the pointer.
    BoardCellView* list = cellOf(todo, lane)->cellView();
    // Clicks the middle of a row through the viewport, as item views take mouse events there and
    // visualRect gives viewport coordinates. Going through the mouse tests the selection a user
    // would really make instead of setting it in the manager.
    const auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualRect(list->model()->index(row, 0)).center());
    };
    clickRow(0, Qt::NoModifier);
    clickRow(2, Qt::ControlModifier);
    clickRow(3, Qt::ControlModifier);
    const QStringList group{inToDo.at(0), inToDo.at(2), inToDo.at(3)};
    // Compared as sets, since the selection itself keeps no order. The order of the group has to
    // come from the board.
    ASSERT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>(group.begin(), group.end()));

    // The third card dragged below the card already in Done.
    BoardColumnCell* target = cellOf(done, lane);
    auto mime = cardPayload(inToDo.at(2));
    ASSERT_TRUE(drop(target, *mime, dropPointBefore(target, 1)));
    // Each card of the group is completed by an operation of its own, so the wait ends only when
    // none of them is still under way. Waiting for the dragged card alone could leave the others
    // unfinished.
    pump([&] {
        return std::none_of(group.begin(), group.end(), [&](const QString& id) {
            return board->taskOperationStatus(id).kind() == TaskMoveStatus::Case::doing;
        });
    });
    flushView();

    // The pointer was at slot 1, below of-0, but the group goes above it as a block: first, third
    // and fourth card, then of-0. The second card was not selected and stays behind.
    const QStringList expected = group + QStringList{QStringLiteral("of-0")};
    EXPECT_EQ(stored(done, lane), expected);
    EXPECT_EQ(shown(done, lane), expected);
    EXPECT_EQ(shown(todo, lane), QStringList{inToDo.at(1)});
    // One completion for each of the three moved cards. of-0 was complete from the start and must
    // not be sent again.
    EXPECT_EQ(source.completed.size(), 3);
    m_clock->runAll();
    board->persistenceQueue().waitUntilIdle();
    flushDatabase();
    // Stored positions need not be consecutive, only strictly rising in the expected order. It is
    // empty for the first row, which has nothing to be compared with; an equal value fails too, as
    // it would leave the order open after a restart.
    std::optional<qint64> previous;
    for (const QString& id : expected) {
        const auto row = PlacementTest::stored(id);
        ASSERT_TRUE(row.has_value()) << id.toStdString();
        EXPECT_EQ(row->columnId, done) << id.toStdString();
        if (previous) {
            EXPECT_LT(*previous, row->position) << id.toStdString();
        }
        previous = row->position;
    }
}

TEST_F(BoardDropTest, StandInTasksAreReplacedByTheBoardsOwnAndUnknownTextBecomesATask) {
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    MessageCapture::expectInTest(QStringLiteral("Could not store the task made from dropped text"));
    placePlain(2);
    // A payload rebuilt from the drag carries "Task <id>" as its name.
    auto standIn = std::make_shared<BaseWorkItem>(
        QStringLiteral("plaintext-p1"), QStringLiteral("Task plaintext-p1"), std::nullopt, std::nullopt,
        std::nullopt, QDateTime::currentDateTimeUtc(), std::nullopt, false, nullptr, nullptr, false, false,
        std::nullopt, std::nullopt, std::nullopt, QStringList{}, std::nullopt);
    TaskDrop::land(*board, TaskDropWrapper{standIn, 0}, doing, lane);
    EXPECT_EQ(board->task(QStringLiteral("plaintext-p1")).get(),
              board->tasks().value(QStringLiteral("plaintext-p1")).get());
    EXPECT_NE(board->task(QStringLiteral("plaintext-p1")).get(), standIn.get());
    EXPECT_EQ(stored(doing, lane), QStringList{QStringLiteral("plaintext-p1")});

    // Anything else than a wrapper or a task is ignored.
    TaskDrop::land(*board, std::monostate{}, doing, lane);

    // Text from another application becomes a plain-text task of its own,
    // stored where it was dropped; on Done, a completed one.
    showBoard();
    // Drops the text at the slot and then finds the new task by its name, "Task " followed by the
    // text, because its id is made during the drop and not known beforehand. Null means that no
    // such task reached the board.
    const auto dropText = [&](const QUuid& columnId, const QString& text, int slot) -> WorkItemPtr {
        QMimeData mime;
        mime.setText(text);
        BoardColumnCell* target = cellOf(columnId, lane);
        EXPECT_TRUE(drop(target, mime, dropPointBefore(target, slot)));
        flushView();
        for (const WorkItemPtr& task : board->tasks().values())
            if (task->name() == QStringLiteral("Task ") + text) return task;
        return nullptr;
    };
    // Slot 1 is the gap below p1, which the direct landing above put into this cell, so the new
    // task is expected second.
    const WorkItemPtr milk = dropText(doing, QStringLiteral("buy milk"), 1);
    ASSERT_TRUE(std::dynamic_pointer_cast<PlainTextWorkItem>(milk));
    EXPECT_TRUE(milk->id().startsWith(QStringLiteral("plaintext-")));
    EXPECT_FALSE(milk->isComplete());
    EXPECT_EQ(stored(doing, lane), (QStringList{QStringLiteral("plaintext-p1"), milk->id()}));
    const WorkItemPtr filed = dropText(done, QStringLiteral("file taxes"), 0);
    ASSERT_TRUE(filed);
    // The text had no completion state of its own. It is complete because the target column is
    // Done, and the stored row must say so too.
    EXPECT_TRUE(filed->isComplete());
    EXPECT_EQ(stored(done, lane), QStringList{filed->id()});

    m_clock->runAll();
    board->persistenceQueue().waitUntilIdle();
    flushDatabase();
    // Only the two tasks made from text are expected here. p1 and p2 were placed on the board
    // without being written to this table, so their absence also shows that moving a card does not
    // store it as a new plain-text task.
    const auto rows = PersistenceManager::shared().taskService().loadAllTaskRows().value();
    QStringList names;
    for (const PlainTextTaskRow& row : rows)
        names.append(row.name + (row.isComplete ? QStringLiteral(" (done)") : QString()));
    // Sorted, so the check does not depend on the order in which the rows are loaded.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Task buy milk"), QStringLiteral("Task file taxes (done)")}));
    ASSERT_TRUE(PlacementTest::stored(milk->id()).has_value());
    EXPECT_EQ(PlacementTest::stored(milk->id())->columnId, doing);

    // A database that refuses the task: the drop is refused and told, and no
    // card appears that the next start would lose.
    ASSERT_TRUE(PersistenceManager::shared().onQueue([] {
        return PersistenceManager::shared().executeSQL(QStringLiteral(
            "CREATE TRIGGER refuseInsert BEFORE INSERT ON plainTextTasks BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }));
    // Cleared first, so the message read below can only come from the refused drop.
    ToastManager::shared().resetForTesting();
    const int before = int(board->tasks().size());
    QMimeData refused;
    refused.setText(QStringLiteral("call mum"));
    // The drop event itself must be unaccepted, so that the sender does not take its text as
    // delivered. The task count has to stay the same too: the save comes before the card.
    EXPECT_FALSE(drop(cellOf(doing, lane), refused, QPoint(10, 10)));
    flushView();
    EXPECT_EQ(int(board->tasks().size()), before);
    EXPECT_EQ(ToastManager::shared().message(),
              QStringLiteral("Could not add the dropped text as a task: it could not be saved in the board database"));
}

// A drag with no source in this program is another program's, and what the
// board answers is what that program acts on (a move deletes its text): a
// copy, or refused while it hovers when it offers no copy or when its text
// names no card and no enabled source could keep it. That refusal is told
// once however many cells the drag crosses, and not again when it is let
// go; text that names a card still brings the card with plain text off.
TEST_F(BoardDropTest, AnotherProgramsDragIsACopyOrRefusedWhileItHoversAndToldOnce) {
    placePlain(1);
    showBoard();
    ToastManager::shared().resetForTesting();
    QStringList toasts;
    // The connection lasts as long as this object. It is declared after `toasts`, so it is
    // destroyed first and the handler cannot write into a list that is gone.
    QObject listening;
    QObject::connect(&ToastManager::shared(), &ToastManager::changed, &listening, [&] {
        // The signal can also come when a toast goes away, so only changes with a toast on screen
        // are recorded. Keeping a list instead of the last message is what lets the test count
        // repeats.
        if (ToastManager::shared().isShowing()) toasts.append(ToastManager::shared().message());
    });
    const auto text = [](const QString& value) {
        auto mime = std::make_unique<QMimeData>();
        mime->setText(value);
        return mime;
    };
    // Sends an enter and then a move to the cell, as a real drag does, and returns the action the
    // sender would see, with IgnoreAction for a refusal. The move must agree with the enter, or
    // the cursor would promise something else as soon as the pointer moved.
    const auto enter = [&](const QUuid& columnId, const QMimeData& mime, Qt::DropActions offered) {
        QDragEnterEvent event(QPoint(10, 10), offered, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cellOf(columnId, lane), &event);
        QDragMoveEvent move(QPoint(12, 12), offered, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cellOf(columnId, lane), &move);
        EXPECT_EQ(move.isAccepted(), event.isAccepted());
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    };
    const auto leave = [&](const QUuid& columnId) {
        QDragLeaveEvent event;
        QApplication::sendEvent(cellOf(columnId, lane), &event);
    };
    const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
    const QString refused =
        QStringLiteral("Could not add the dropped text as a task: plain text tasks are disabled in settings");

    struct Case {
        const char* text;
        bool plainText;
        Qt::DropActions offered;
        Qt::DropAction answer;
    };
    // The first pair has plain text on and text that names no card, the second has it off and text
    // that is a card's id. In both pairs the offer decides: copy or move is answered with a copy,
    // move alone is refused, because accepting a move would let the other program delete its text.
    for (const Case c : {Case{"buy milk", true, copyOrMove, Qt::CopyAction},
                         Case{"buy milk", true, Qt::MoveAction, Qt::IgnoreAction},
                         Case{"plaintext-p1", false, copyOrMove, Qt::CopyAction},
                         Case{"plaintext-p1", false, Qt::MoveAction, Qt::IgnoreAction}}) {
        SCOPED_TRACE(std::string(c.text) + (c.plainText ? " on " : " off ") + std::to_string(int(c.offered)));
        UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), c.plainText);
        // The temporary payload lives until the end of this statement, long enough for the enter
        // and the move that point to it.
        EXPECT_EQ(enter(doing, *text(QString::fromLatin1(c.text)), c.offered), c.answer);
        leave(doing);
    }
    // Two of the four drags were refused for offering no copy, and those refusals are silent. Only
    // text that no source could keep is told.
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'\n').toStdString();
    EXPECT_EQ(board->tasks().size(), 1);

    // Plain text off: text that names no card is refused over every cell.
    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), false);
    const auto milk = text(QStringLiteral("buy milk"));
    EXPECT_EQ(enter(todo, *milk, copyOrMove), Qt::IgnoreAction);
    leave(todo);
    EXPECT_EQ(enter(doing, *milk, copyOrMove), Qt::IgnoreAction);
    EXPECT_FALSE(cellOf(doing, lane)->isTargeted());
    // The release is sent by hand to the cell that refused the hover. It must be refused again
    // without a new message, so two cells and a drop give a single toast in all.
    QDropEvent letGo(QPointF(10, 10), copyOrMove, milk.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cellOf(doing, lane), &letGo);
    EXPECT_FALSE(letGo.isAccepted());
    flushView();
    EXPECT_EQ(toasts, QStringList{refused});
    EXPECT_EQ(board->tasks().size(), 1);
    EXPECT_TRUE(PersistenceManager::shared().taskService().loadAllTaskRows().value().isEmpty());

    // Once the drag has left the window (a refused drag is not dropped),
    // the next one is told again.
    QDragLeaveEvent leaveWindow;
    // The leave goes to the window, not to a cell. Leaving the first cell above did not make the
    // message due again, so it is the end of the whole drag that does.
    QCoreApplication::sendEvent(view->windowHandle(), &leaveWindow);
    flushView();
    EXPECT_EQ(enter(todo, *milk, copyOrMove), Qt::IgnoreAction);
    leave(todo);
    EXPECT_EQ(toasts, (QStringList{refused, refused}));

    // A card's own id, dropped as text, moves that card.
    const auto card = text(QStringLiteral("plaintext-p1"));
    // Plain text is still off here. The drop is taken because the text is looked up as a card
    // first, and a move needs no source to store it.
    ASSERT_TRUE(drop(cellOf(doing, lane), *card, QPoint(10, 10)));
    flushView();
    EXPECT_EQ(stored(doing, lane), QStringList{QStringLiteral("plaintext-p1")});
}

// A slot stands for the card below it. With b and d visible out of a to e, slot 0 is b at index 1
// and slot 1 is d at index 3. Slot 2 has no card below, so it gives the index after d, 4, which
// keeps the hidden e behind the new card instead of jumping to 5. With nothing visible the index
// is 0.
TEST(TaskDropIndex, AVisibleSlotMapsToTheIndexOfTheCardItPrecedes) {
    const QStringList full = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                              QStringLiteral("e")};
    const QStringList visible = {QStringLiteral("b"), QStringLiteral("d")};
    struct Case {
        QStringList visible;
        int slot;
        qint64 index;
    };
    const QList<Case> cases = {
        {visible, 0, 1}, {visible, 1, 3}, {visible, 2, 4}, {full, 0, 0}, {full, 5, 5}, {{}, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskDrop::fullIndexForVisibleSlot(c.visible, full, c.slot), c.index)
            << c.visible.join(',').toStdString() << " slot " << c.slot;
}

TEST_F(BoardDropTest, ACardDragCarriesBothPayloadFormsAndAClickSelects) {
    placePlain(3);
    const QUuid work = addLane(*board, QStringLiteral("Work"));
    put(QStringLiteral("plaintext-p2"), doing, work);
    showBoard();
    BoardCellModel* model = cellOf(doing, work)->cellModel();
    // The model returns a payload that the caller owns, hence the unique pointer. It is the same
    // one a drag from the list would carry, so its text and its encoded form must name the same
    // card.
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(0)}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), QStringLiteral("plaintext-p2"));
    const auto payload = TaskTransferable::decode(mime->data(TaskTransferable::mimeType()));
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->id(), QStringLiteral("plaintext-p2"));
    // Column and lane are where the card is taken from, not the default lane, which is why p2 was
    // put into a lane of its own first.
    EXPECT_EQ(payload->sourceColumnId(), doing);
    EXPECT_EQ(payload->sourceSwimLaneId(), work);
    // The drag of a card lands like any drop.
    ASSERT_TRUE(drop(cellOf(todo, lane), *mime, QPoint(10, 10)));
    flushView();
    EXPECT_EQ(stored(todo, lane).first(), QStringLiteral("plaintext-p2"));

    // A click selects one card (Ctrl adds), focuses it and counts the version up.
    BoardCellView* list = cellOf(todo, lane)->cellView();
    const int version = board->selectionVersion();
    // The drop left the cell as p2, p1, p3, so row 1 is p1. No modifier is held, so whatever was
    // selected before is replaced.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{QStringLiteral("plaintext-p1")});
    EXPECT_EQ(view->focusedTaskId(), QStringLiteral("plaintext-p1"));
    EXPECT_EQ(board->selectionVersion(), version + 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(board->selectionManager().selectedTaskIds(),
              (QSet<QString>{QStringLiteral("plaintext-p1"), QStringLiteral("plaintext-p2")}));
    // A plain click on a card of the selection keeps the group until release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    // A mouse click here is a press and a release. The press leaves the group whole so that it can
    // still be dragged; the release without a drag then reduces it to p2.
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{QStringLiteral("plaintext-p2")});
}

// The slot is counted with the dragged card still in the cell, so moving down has to allow for the
// gap it leaves. For a to slot 3, the gap above d, taking a out leaves b c d e and d moves up to
// index 2, which gives b c a d e. Moving up needs no such step: c to slot 1 gives a c b d e.
TEST_F(BoardDropTest, WithinItsOwnCellACardLandsInEverySlotTheDropPointsAt) {
    // Cell a b c d e; the dragged card and the slot under the pointer.
    struct Case {
        const char* card;
        int slot;
        const char* order;
    };
    const QList<Case> cases = {
        {"a", 0, "abcde"}, {"a", 2, "bacde"}, {"a", 3, "bcade"}, {"a", 4, "bcdae"}, {"a", 5, "bcdea"},
        {"e", 0, "eabcd"}, {"e", 4, "abcde"}, {"c", 1, "acbde"}, {"b", 4, "acdbe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " to slot " + std::to_string(c.slot));
        view.reset();
        board.reset();
        resetDatabase();
        board = storingBoard();
        todo = columnOfType(*board, ColumnType::queue);
        lane = defaultLaneId(*board);
        QList<WorkItemPtr> tasks;
        for (const char* id : {"a", "b", "c", "d", "e"})
            tasks.append(plainTask(QStringLiteral("plaintext-") + QString::fromLatin1(id)));
        place(tasks);
        showBoard();
        BoardColumnCell* target = cellOf(todo, lane);
        auto mime = cardPayload(QStringLiteral("plaintext-") + QString::fromLatin1(c.card));
        ASSERT_TRUE(drop(target, *mime, dropPointBefore(target, c.slot)));
        flushView();
        QString order;
        // Drops the ten characters of "plaintext-", which leaves the letter the case table uses.
        for (const QString& id : stored(todo, lane))
            order += id.mid(10);
        EXPECT_EQ(order, QString::fromLatin1(c.order));
        EXPECT_EQ(shown(todo, lane), stored(todo, lane));
        // Delayed work from this drop runs while its board still exists, before the next case
        // takes the board down.
        m_clock->runAll();
    }
}

TEST_F(BoardDropTest, ADropOntoTheCardsOwnPlaceChangesNothingAndWritesNothing) {
    // The cell's cards, the selected ones (none: only the dragged card moves),
    // the dragged card and the slot the pointer is over.
    struct Case {
        const char* cell;
        const char* selected;
        char card;
        int slot;
    };
    // A card at index i has two slots that keep it in place, i and i + 1, so d in a to e gives 3
    // and 4. For the selected b and c these are 1 and 3, and slot 2 between them counts as well.
    // The last case moves the whole cell, where no slot can change the order.
    const QList<Case> cases = {
        {"abcde", "", 'd', 3}, {"abcde", "", 'd', 4}, {"abc", "", 'b', 1},    {"abc", "", 'b', 2},
        {"ab", "", 'a', 0},    {"ab", "", 'a', 1},    {"abcde", "", 'a', 0},  {"abcde", "", 'e', 5},
        {"abcde", "bc", 'c', 1}, {"abcde", "bc", 'c', 2}, {"abcde", "bc", 'b', 3}, {"abcde", "ab", 'a', 0},
        {"abcde", "de", 'e', 5}, {"ab", "ab", 'b', 1},
    };
    const auto idOf = [](char c) { return QStringLiteral("plaintext-") + QChar::fromLatin1(c); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cell) + ", selected '" + c.selected + "', " + c.card + " to slot " +
                     std::to_string(c.slot));
        view.reset();
        board.reset();
        resetDatabase();
        board = storingBoard();
        todo = columnOfType(*board, ColumnType::queue);
        lane = defaultLaneId(*board);
        QList<WorkItemPtr> tasks;
        for (const char* p = c.cell; *p; ++p)
            tasks.append(plainTask(idOf(*p)));
        place(tasks);
        for (const char* p = c.selected; *p; ++p)
            board->selectionManager().selectTask(idOf(*p), true);
        showBoard();
        // Placing the cards causes writes of its own. They are finished before the rows are copied
        // and the counters set up, otherwise they would be blamed on the drop.
        m_clock->runAll();
        board->persistenceQueue().waitUntilIdle();
        flushDatabase();
        const QStringList before = stored(todo, lane);
        QList<PersistentTaskPosition> rowsBefore;
        for (const QString& id : before) {
            const auto row = PlacementTest::stored(id);
            ASSERT_TRUE(row.has_value()) << id.toStdString();
            rowsBefore.append(*row);
        }

        int batches = 0;
        // Counts the batches and still passes them on to the queue, so a needless write would show
        // in the counter and in the rows compared below.
        board->setPositionBatchSink([&](const PersistenceOperation& operation) {
            ++batches;
            board->persistenceQueue().enqueue(operation);
        });
        QSignalSpy placesChanged(board.get(), &BoardState::taskPositionsChanged);
        BoardColumnCell* target = cellOf(todo, lane);
        auto mime = cardPayload(idOf(c.card));
        // The drop is accepted although it changes nothing: the card was let go at a valid place,
        // which is not a refusal.
        ASSERT_TRUE(drop(target, *mime, dropPointBefore(target, c.slot)));
        flushView();
        m_clock->runAll();
        board->persistenceQueue().waitUntilIdle();
        flushDatabase();

        EXPECT_EQ(stored(todo, lane), before);
        EXPECT_EQ(shown(todo, lane), before);
        EXPECT_EQ(batches, 0);
        EXPECT_EQ(placesChanged.count(), 0);
        for (const PersistentTaskPosition& row : rowsBefore) {
            const auto now = PlacementTest::stored(row.id);
            ASSERT_TRUE(now.has_value());
            EXPECT_EQ(now->position, row.position) << row.id.toStdString();
            // A rewrite with the same position would pass the check above, but would bring a newer
            // time stamp.
            EXPECT_EQ(now->lastUpdated, row.lastUpdated) << row.id.toStdString();
        }
        // The sink refers to the counter of this round, while the board lives on into the next
        // one. It is removed before the counter goes out of scope.
        board->setPositionBatchSink({});
    }
}

// A slot keeps the order when it touches or lies inside one unbroken run of moved cards: b and c
// allow 1 to 3, but not 4. a and c with b between them fail even at slot 2, since they would be
// gathered into b a c d e. An id that is not in the cell, or nothing moved at all, gives false.
TEST(TaskDropOwnPlace, OnlyTheSlotsAroundTheMovedCardsKeepTheOrder) {
    const auto ids = [](const char* s) {
        QStringList list;
        for (; *s; ++s)
            list.append(QString(QChar::fromLatin1(*s)));
        return list;
    };
    struct Case {
        const char* cell;
        const char* moved;
        qint64 slot;
        bool keeps;
    };
    const QList<Case> cases = {
        {"abcde", "d", 3, true},  {"abcde", "d", 4, true},   {"abcde", "d", 2, false}, {"abcde", "d", 5, false},
        {"abcde", "bc", 1, true}, {"abcde", "bc", 3, true},  {"abcde", "bc", 4, false}, {"abcde", "ac", 2, false},
        {"abcde", "x", 0, false}, {"abcde", "", 0, false},   {"a", "a", 0, true},     {"a", "a", 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskDrop::keepsOrder(ids(c.cell), ids(c.moved), c.slot), c.keeps)
            << c.cell << " moving " << c.moved << " to " << c.slot;
}

#include "support/ScreenshotFixture.h"
#include "ui/common/Motion.h"
#include "support/MessageCapture.h"

namespace {
class BoardDropScreenshots : public ScreenshotFixture<BoardDropTest> {};
}  // namespace

// A card made from dropped text of several lines, its lines as lines.
TEST_F(BoardDropScreenshots, ADroppedTextOfSeveralLinesInBothPalettes) {
    placePlain(2);
    // Board and card are kept for the second palette, so the text is dropped only once. A second
    // drop would put another card into the dark picture and the two could not be compared.
    bool dropped = false;
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
        showBoard(QSize(1000, 600));
        if (!dropped) {
            QMimeData mime;
            // Mixes both kinds of line ending and ends with a line break, so the pictures show
            // whether either leaves a stray mark or an empty line on the card.
            mime.setText(QStringLiteral("Call the plumber\r\nabout the kitchen tap\n"));
            ASSERT_TRUE(drop(cellOf(todo, lane), mime, QPoint(10, 10)));
            dropped = true;
        }
        flushView();
        // Animations have to be over before the picture is taken, or it would differ from run to
        // run.
        ASSERT_TRUE(Motion::settle());
        save(view.get(), "board-dropped-lines", dark);
    }
}
