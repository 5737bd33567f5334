// The card's interactions on the real board: rename from the keyboard and
// the pointer, the note popover on hover, the block-reason panel from the
// blocked icon, Tab through the focus card's parts and Escape, the drag
// badge, the selection announcements and the minute clock's repaint.

#include "BoardViewTestSupport.h"

#include "core/app/TimeManager.h"
#include "core/board/TaskBlockingManager.h"
#include "core/model/Project.h"
#include "core/model/Tag.h"
#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/BlockService.h"
#include "core/services/NotificationNames.h"
#include "core/services/ToastManager.h"
#include "core/sources/PlainTextTaskManager.h"
#include "platform/Announcer.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "ui/board/BoardCardInput.h"
#include "ui/card/BlockReasonPopup.h"
#include "ui/card/CardFocus.h"
#include "ui/card/CardInteraction.h"
#include "ui/card/CardPopover.h"
#include "ui/common/EditableTaskName.h"

#include <QAccessible>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

class BoardCardInteractionTest : public BoardViewTest {
protected:
    // The shared managers outlive a single test, so blocked state and toasts left by an earlier
    // one are dropped here. The base set-up runs first and the plain text source is registered
    // last.
    void SetUp() override {
        BoardViewTest::SetUp();
        TaskBlockingManager::resetShared();
        ToastManager::shared().resetForTesting();
        useSource();
    }
    // Popups are closed and their pending events handled while the board still exists. The source
    // goes only after the base class has torn down, because the factory's provider hands out a raw
    // pointer to it.
    void TearDown() override {
        CardPopover::closeCurrent();
        if (BlockReasonPopup::current())
            BlockReasonPopup::current()->close();
        QApplication::processEvents();
        BoardViewTest::TearDown();
        m_plain.reset();
        ToastManager::shared().resetForTesting();
        TaskBlockingManager::resetShared();
    }
    void useSource() {
        m_plain = std::make_unique<PlainTextTaskManager>();
        // The lambda reads m_plain on each call instead of keeping a pointer, so a manager
        // replaced later is found, and after the reset in TearDown it yields null.
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return m_plain.get(); });
    }
    // Pumps until the future has finished and only then takes the result. Calling result() on an
    // unfinished future would block this thread and with it any event the work may be waiting for.
    template <typename T>
    T await(QFuture<T> future) {
        pump([&] { return future.isFinished(); });
        return future.result();
    }

    // Shows the board active, with a text field after it in the focus chain.
    KanbanBoard& showActiveBoard() {
        showBoard();
        // The view is the parent and owns the field, so the pointer is good only as long as the
        // view lives.
        field = new QLineEdit(view.get());
        field->setGeometry(0, 0, 120, 24);
        field->show();
        // Qt gives keyboard focus only within the active window. Without this, hasFocus() and
        // focusWidget() would not answer as the tests expect.
        QApplication::setActiveWindow(view.get());
        view->setFocus();
        flushView();
        return *view;
    }
    BoardCellView* list() const { return cellOf(todo, lane)->cellView(); }
    CardInteraction* interaction() const { return BoardCardInput::interactionOf(list()); }
    // The index is made from the id's present row. Fetch it again after a change to the board
    // instead of keeping it, since rows can shift.
    QModelIndex indexOf(const QString& id) const {
        BoardCellModel* model = cellOf(todo, lane)->cellModel();
        return model->index(model->rowOf(id));
    }
    // The point is in the viewport's coordinates, ready for mouse() and QTest::mouseClick. An
    // empty rectangle is reported with EXPECT, because ASSERT cannot be used in a function that
    // returns a value, so the test goes on with a useless point after that failure.
    QPoint centreOf(const QString& id, CardPart part) const {
        const QRect r = interaction()->partRect(indexOf(id), part);
        EXPECT_FALSE(r.isEmpty()) << "the card shows no such part";
        return r.center();
    }
    // Delivers one raw event straight to the viewport, which lets a test split a click into press,
    // move and release. The argument buttons means those held down after the event: left for a
    // press or a drag move, none for a release. The button that caused the event is left, except
    // for a move, which has none.
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons = Qt::NoButton) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(list()->viewport()->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(list()->viewport(), &event);
    }
    // Drops the task id from the view's pair, so it tells which part has the focus but not on
    // which card. A test that cares about the card reads view->partFocus()->first.
    std::optional<CardPart> partFocus() const {
        const auto focus = view->partFocus();
        return focus ? std::optional<CardPart>(focus->second) : std::nullopt;
    }
    // Reads the part from the model's data for this one card, where partFocus() asks the view.
    // Comparing the two shows whether the card was told to paint what the view holds. An invalid
    // value means no part is shown focused.
    std::optional<CardPart> shownPart(const QString& id) const {
        const QVariant v = indexOf(id).data(CardRoles::focusedPart);
        return v.isValid() ? std::optional<CardPart>(CardPart(v.toInt())) : std::nullopt;
    }
    // Presses Tab (or Shift-Tab) `times` times where the keyboard is and
    // answers the parts focused.
    QList<CardPart> tabs(int times, bool reverse = false) {
        QList<CardPart> out;
        for (int i = 0; i < times; ++i) {
            // The receiver is asked for again before every press, so if Tab did leave the list,
            // the next press would go to the widget that got the keyboard. Qt reports Shift-Tab as
            // Key_Backtab with the Shift modifier, hence the pair.
            QTest::keyClick(QApplication::focusWidget(), reverse ? Qt::Key_Backtab : Qt::Key_Tab,
                            reverse ? Qt::ShiftModifier : Qt::NoModifier);
            // The frame stands in for "no part focused", so a walk that drops out shows up as a
            // wrong entry while the list keeps one entry per press.
            out.append(partFocus().value_or(CardPart::frame));
        }
        return out;
    }
    void click(const QString& id, bool extend = false) {
        const QRect row = list()->visualRect(indexOf(id));
        // Aims 4 pixels above the row's bottom edge, at its horizontal middle, and not at a part's
        // rectangle. With extend, Control adds the card to the selection instead of replacing it.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, extend ? Qt::ControlModifier : Qt::NoModifier,
                          QPoint(row.center().x(), row.bottom() - 4));
        flushView();
    }
    // A task with every part the Tab walk can reach.
    static WorkItemPtr fullTask(const QString& id) {
        // The task has a note, project, tag and due date but is not blocked. The blocked row joins
        // the walk only after block(), which needs the task placed first.
        auto task = plainTask(id, QStringLiteral("Everything"), QStringLiteral("A note"));
        task->setProject(std::make_shared<Project>(QStringLiteral("proj-1"), QStringLiteral("Company"), std::nullopt));
        task->setTag(std::make_shared<Tag>(QStringLiteral("tag-1"), QStringLiteral("Meetings")));
        // Two days after the shared clock's time, so the due date stays relative to the time the
        // board itself uses.
        task->setDueDate(Clock::shared().now().addDays(2));
        return task;
    }
    // The board, active, with one task blocked "waiting on Sam".
    WorkItemPtr showBlockedWithReason() {
        // The order matters: the task must be on the board before it can be blocked, and the
        // reason is set on the board's own instance once it is blocked.
        auto blocked = plainTask(QStringLiteral("plaintext-b"), QStringLiteral("Waiting"));
        place({blocked});
        block(blocked);
        EXPECT_TRUE(TaskBlockingManager::shared().setBlockReason(*board->task(blocked->id()), QStringLiteral("waiting on Sam")));
        showActiveBoard();
        return blocked;
    }
    // Blocks a placed task as the board's blocking service does.
    void block(const WorkItemPtr& task) {
        m_clock->advance(100);  // the board is handed to the blocking service after organising
        EXPECT_EQ(TaskBlockingManager::shared().boardState(), board.get());
        EXPECT_TRUE(TaskBlockingManager::shared().setBlockedStatus(*task, true));
        // Waits for the write, so the tests go on with the blocked state already stored.
        flushDatabase();
    }

    // Owned by the fixture, while the factory sees it only through the provider's raw pointer.
    // Calling useSource() again destroys the old manager and puts an empty one in its place.
    std::unique_ptr<PlainTextTaskManager> m_plain;
    // Null until showActiveBoard() makes it, and gone with the view that owns it.
    QLineEdit* field = nullptr;
};

}  // namespace

TEST_F(BoardCardInteractionTest, F2AndADoubleClickRenameAPlainTextTaskInItsSource) {
    // The task is made through the source, not with plainTask, so that its renames have a stored
    // record to change and the fresh source at the end can load it again.
    const QString id = await(m_plain->createTask(QStringLiteral("Buy milk"), std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, {}));
    place(await(m_plain->fetchTasks()));
    showActiveBoard();

    // The keyboard selects the card; F2 opens the editor over its name.
    QTest::keyClick(view.get(), Qt::Key_Down);
    ASSERT_EQ(view->focusedTaskId(), id);
    // Down was sent to the view, but F2 goes to whichever widget holds the keyboard by now, as a
    // real key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EditableTaskName* editor = interaction()->renameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), editor->textField());
    {
        // A screen reader reaches the editor inside the card's list.
        QAccessibleInterface* listIface = QAccessible::queryAccessibleInterface(list());
        ASSERT_NE(listIface, nullptr);
        // The editor is expected as the last child of the list's element. Asking for the child by
        // index and then for the index of that child checks that both directions agree.
        QAccessibleInterface* editorIface = listIface->child(listIface->childCount() - 1);
        ASSERT_NE(editorIface, nullptr);
        EXPECT_EQ(editorIface->object(), editor);
        EXPECT_EQ(listIface->indexOfChild(editorIface), listIface->childCount() - 1);
        QAccessibleInterface* fieldIface = QAccessible::queryAccessibleInterface(editor->textField());
        // indexOfChild answers -1 for an element that is not a child, so zero or more proves that
        // the text field hangs under the editor.
        EXPECT_GE(editorIface->indexOfChild(fieldIface), 0);
        EXPECT_EQ(fieldIface->text(QAccessible::Name), QStringLiteral("Task name"));
    }
    // With the old name selected the typed text replaces it; otherwise it would be inserted into
    // "Buy milk".
    editor->textField()->selectAll();
    QTest::keyClicks(editor->textField(), QStringLiteral("Buy oat milk"));
    // Every widget the keyboard lands on is a focus change a screen reader speaks.
    QStringList keyboardPath;
    // Connected after the typing, so the path holds only the focus changes caused by Return. A
    // moment with no focus at all would be recorded as "none" and fail the comparison below.
    const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        keyboardPath << (now ? QString::fromLatin1(now->metaObject()->className()) + QLatin1Char(' ') + now->objectName()
                             : QStringLiteral("none"));
    });
    QTest::keyClick(editor->textField(), Qt::Key_Return);
    // The name is stored on the database's thread; the rename ends when it is.
    const auto stored = [] { return !BackgroundSaveIndicator::shared().isSaving(); };
    // Three things finish at different times: the name on the board, the closing of the editor and
    // the background save. Checking focus before all of them are done could catch a state in
    // between.
    pump([&] {
        return board->task(id)->name() == QStringLiteral("Buy oat milk") && !interaction()->renameEditor() && stored();
    });
    // The slot writes to a local list by reference, so it must be gone before this test returns.
    QObject::disconnect(watch);
    EXPECT_TRUE(list()->hasFocus()) << "the keyboard comes back to the card";
    EXPECT_EQ(keyboardPath, QStringList{QStringLiteral("BoardCellView ") + list()->objectName()})
        << "the keyboard goes from the name's field straight to the card's list";

    // A double click on the name opens it too.
    flushView();
    mouse(QEvent::MouseButtonDblClick, centreOf(id, CardPart::name), Qt::LeftButton);
    editor = interaction()->renameEditor();
    ASSERT_NE(editor, nullptr);
    editor->textField()->selectAll();
    QTest::keyClicks(editor->textField(), QStringLiteral("Buy bread"));
    QTest::keyClick(editor->textField(), Qt::Key_Return);
    pump([&] { return board->task(id)->name() == QStringLiteral("Buy bread") && stored(); });
    EXPECT_FALSE(ToastManager::shared().isShowing());
    // The rename has to be in the database file before its manager is replaced, since the second
    // half reads it back from there.
    flushDatabase();

    // A new run: the database reopened and a fresh source.
    view.reset();
    // Torn down from the top: first the view, then the board, then the database manager beneath
    // them. The new manager opens the same path and the new source starts without tasks in memory,
    // so the name found below must come from storage.
    board.reset();
    PersistenceManager::resetShared();
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
    useSource();
    const WorkItemList reloaded = await(m_plain->fetchTasks());
    ASSERT_EQ(reloaded.size(), 1);
    EXPECT_EQ(reloaded.first()->id(), id);
    EXPECT_EQ(reloaded.first()->name(), QStringLiteral("Buy bread"));
}

TEST_F(BoardCardInteractionTest, HoveringTheNoteShowsItAndTheBlockedIconAsksForTheReason) {
    auto noted = plainTask(QStringLiteral("plaintext-n"), QStringLiteral("With a note"), QStringLiteral("Call at noon"));
    auto blocked = plainTask(QStringLiteral("plaintext-b"), QStringLiteral("Waiting"));
    place({noted, blocked});
    block(blocked);
    showActiveBoard();

    // The note opens after resting 1.2 s on its icon, not before.
    mouse(QEvent::MouseMove, centreOf(noted->id(), CardPart::noteIcon));
    // Stops one millisecond short of the delay, at 1199 of 1200, and then adds the last one, so a
    // popover that opens early fails as surely as one that does not open.
    m_clock->advance(CardInteraction::hoverDelayMs - 1);
    EXPECT_EQ(CardPopover::current(), nullptr);
    m_clock->advance(1);
    CardPopover* popover = CardPopover::current();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->kind(), CardPopover::Kind::note);
    // The text of every label inside the popover is gathered, so the check does not depend on how
    // the popover is laid out, and a failure prints everything that was found.
    QStringList texts;
    for (QLabel* label : popover->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Call at noon"))) << texts.join(QLatin1Char('|')).toStdString();
    // Leaving the icon closes it.
    mouse(QEvent::MouseMove, centreOf(noted->id(), CardPart::name));
    QApplication::processEvents();
    EXPECT_EQ(CardPopover::current(), nullptr);

    // A click on the blocked icon opens the panel, ready for a reason.
    flushView();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(blocked->id(), CardPart::statusIcon));
    BlockReasonPopup* panel = BlockReasonPopup::current();
    ASSERT_NE(panel, nullptr);
    // The panel readies its field only after this delay, so the clock is moved past it before
    // typing.
    m_clock->advance(BlockReasonPopup::focusDelayMs);
    QTest::keyClicks(panel->textField(), QStringLiteral("waiting on Sam"));
    QTest::keyClick(panel->textField(), Qt::Key_Return);
    flushDatabase();
    EXPECT_EQ(board->task(blocked->id())->blockReason(), QStringLiteral("waiting on Sam"));
    // The reason is checked twice, on the board's task and in a fresh load from the database. The
    // first value() unwraps the load's result, the second looks up the task's id.
    EXPECT_EQ(PersistenceManager::shared().blockService().loadBlockReasons().value().value(blocked->id()),
              QStringLiteral("waiting on Sam"));
}

TEST_F(BoardCardInteractionTest, TabCyclesTheSelectedCardsPartsAndNeverLeavesIt) {
    const WorkItemPtr full = fullTask(QStringLiteral("plaintext-full"));
    // A second card sits above the full one, so a Tab that wrongly moved between cards would have
    // somewhere to go.
    place({plainTask(QStringLiteral("plaintext-a"), QStringLiteral("Above")), full});
    block(full);
    showActiveBoard();
    click(full->id());
    ASSERT_TRUE(list()->hasFocus());
    // Clears what the click announced; the count of 21 below relies on starting from nothing.
    Announcer::shared().clearRecent();

    using P = CardPart;
    // The card has eight parts, so ten presses go once round and two further, ending on the note
    // icon.
    const QList<P> forward{P::name, P::noteIcon, P::statusIcon, P::blocked, P::project, P::tag, P::dueDate, P::age,
                           P::name, P::noteIcon};
    EXPECT_EQ(tabs(10), forward);
    EXPECT_EQ(QApplication::focusWidget(), list()) << "Tab never left the card's list";
    EXPECT_EQ(view->focusedTaskId(), full->id()) << "Tab never moved to another card";
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{full->id()});
    EXPECT_EQ(shownPart(full->id()), P::noteIcon) << "the card paints the focused part";
    EXPECT_FALSE(shownPart(QStringLiteral("plaintext-a")));

    // Starts from the note icon where the forward walk ended: one step back is the name, the next
    // wraps to the age, and the ninth press is on the name again.
    const QList<P> backward{P::name, P::age, P::dueDate, P::tag, P::project, P::blocked, P::statusIcon, P::noteIcon,
                            P::name};
    EXPECT_EQ(tabs(9, true), backward);
    EXPECT_EQ(QApplication::focusWidget(), list());

    // Each focused part is announced at high priority by its spoken name.
    // The blocked row also speaks itself, so twice more.
    const auto said = Announcer::shared().recent();
    // Ten presses forward and nine backward make 19 announcements. The blocked row is passed once
    // in each direction and adds one of its own each time, which gives 21.
    ASSERT_EQ(said.size(), 21);
    EXPECT_EQ(said.at(0).text, QStringLiteral("Task name focused"));
    EXPECT_EQ(said.at(1).text, QStringLiteral("Note focused"));
    EXPECT_EQ(said.at(3).text, QStringLiteral("Blocked indicator focused"));
    EXPECT_EQ(said.at(4).text, QStringLiteral("Blocked indicator: Blocked"));
    for (const auto& a : said)
        EXPECT_EQ(a.priority, Announcer::Priority::High) << a.text.toStdString();
}

TEST_F(BoardCardInteractionTest, TabWithoutASelectedCardMovesAlongTheWindow) {
    placePlain(1);
    showActiveBoard();
    // Focus is given directly and not by a click, because a click would select the card and Tab
    // would then walk its parts.
    list()->setFocus();
    Announcer::shared().clearRecent();
    QTest::keyClick(list(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list());
    EXPECT_FALSE(partFocus());
    EXPECT_TRUE(Announcer::shared().recent().isEmpty());
}

TEST_F(BoardCardInteractionTest, ReturnOnTheNameRenamesAndLeavingTheNameCommitsTheEditor) {
    const QString id = await(m_plain->createTask(QStringLiteral("Plan"), std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, {}));
    place(await(m_plain->fetchTasks()));
    showActiveBoard();
    click(id);
    QStringList commits;
    QObject listener;
    // Collects the task ids sent with the commit notification. The observer writes to a local
    // list, so it is removed at the end of the test.
    NotificationCenter::defaultCenter().addObserver(NotificationNames::commitTaskNameEditing, &listener,
                                                    [&](const Notification& n) { commits << n.object.toString(); });
    EXPECT_EQ(tabs(1), QList<CardPart>{CardPart::name});
    EXPECT_TRUE(commits.isEmpty());
    QTest::keyClick(list(), Qt::Key_Return);
    ASSERT_NE(interaction()->renameEditor(), nullptr) << "Return on the name starts its rename";
    interaction()->renameEditor()->cancelEdit();
    // Cancelling does not remove the editor at once, so the test waits until it is gone before
    // looking at the focus.
    pump([&] { return !interaction()->renameEditor(); });
    EXPECT_TRUE(list()->hasFocus());
    // The part focus was still on the name after the cancelled rename. This card has no note, so
    // the next part is the status icon.
    EXPECT_EQ(tabs(1), QList<CardPart>{CardPart::statusIcon});
    // One notification exactly: arriving on the name sent none, and leaving it sends one even
    // though the editor has already been cancelled.
    EXPECT_EQ(commits, QStringList{id}) << "part focus leaving the name commits an open rename";
    NotificationCenter::defaultCenter().removeObservers(&listener);
}

TEST_F(BoardCardInteractionTest, OnlyTheFocusCardOfSeveralSelectedCyclesItsParts) {
    const WorkItemPtr full = fullTask(QStringLiteral("plaintext-full"));
    place({full, plainTask(QStringLiteral("plaintext-b"), QStringLiteral("Focus card"))});
    block(full);
    showActiveBoard();
    click(full->id());
    click(QStringLiteral("plaintext-b"), true);
    ASSERT_EQ(board->selectionManager().selectedTaskCount(), 2);
    // These are the three parts of a plain card. Had the full card been walked instead, the second
    // entry would be its note icon.
    EXPECT_EQ(tabs(3), (QList<CardPart>{CardPart::name, CardPart::statusIcon, CardPart::age}));
    EXPECT_EQ(view->partFocus()->first, QStringLiteral("plaintext-b"));
    EXPECT_FALSE(shownPart(full->id()));
}

TEST_F(BoardCardInteractionTest, EscapeLeavesPartFocusFirstAndTabGoesOnFromTheBackup) {
    const WorkItemPtr full = fullTask(QStringLiteral("plaintext-full"));
    place({full});
    block(full);
    showActiveBoard();
    click(full->id());
    // Name, note icon, status icon: the third press lands on the status icon.
    tabs(3);
    ASSERT_EQ(partFocus(), CardPart::statusIcon);

    // The keyboard leaves the board and comes back: Tab goes on from the backup.
    field->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(partFocus());
    EXPECT_FALSE(shownPart(full->id()));
    list()->setFocus(Qt::TabFocusReason);
    // The status icon was remembered when the list lost the keyboard, so one Tab goes to the part
    // after it, the blocked row, and not back to the name.
    EXPECT_EQ(tabs(1), QList<CardPart>{CardPart::blocked});

    Announcer::shared().clearRecent();
    QTest::keyClick(list(), Qt::Key_Escape);
    EXPECT_FALSE(partFocus());
    EXPECT_FALSE(shownPart(full->id()));
    EXPECT_TRUE(board->selectionManager().isTaskSelected(full->id())) << "the first Escape keeps the card selected";
    EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{QStringLiteral("Left the task's details")});
    // After Escape the walk starts again at the name.
    EXPECT_EQ(tabs(1), QList<CardPart>{CardPart::name});

    // Two more: part focus goes, then the selection, which is announced.
    QTest::keyClick(list(), Qt::Key_Escape);
    // Cleared between the two Escapes: the first announces leaving the details, and only the
    // second one's message is to be compared.
    Announcer::shared().clearRecent();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(board->selectionManager().selectedTaskIds().isEmpty());
    EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{QStringLiteral("All tasks deselected")});
}

TEST_F(BoardCardInteractionTest, FocusOnAPartThatGoesMovesOnAfterTheShortDelay) {
    const WorkItemPtr task = fullTask(QStringLiteral("plaintext-full"));
    place({task});
    block(task);
    showActiveBoard();
    click(task->id());
    // Name, note icon, status icon, blocked row, project, tag: the sixth press reaches the tag,
    // with the due date and the age still after it.
    tabs(6);
    ASSERT_EQ(partFocus(), CardPart::tag);
    // The placed task is changed directly, and updateTaskInColumn then tells the board. The focus
    // first stays on the part that is gone and moves to the next remaining one when the delay has
    // run out.
    task->setTag(nullptr);
    board->updateTaskInColumn(task, todo, lane);
    EXPECT_EQ(partFocus(), CardPart::tag) << "not before the delay";
    m_clock->advance(20);
    EXPECT_EQ(partFocus(), CardPart::dueDate);
    task->setDueDate(std::nullopt);
    board->updateTaskInColumn(task, todo, lane);
    m_clock->advance(20);
    EXPECT_EQ(partFocus(), CardPart::age);
}

TEST_F(BoardCardInteractionTest, ClicksAnnounceTheSelectionAndADragOfOneOfThreeShowsTheOthers) {
    const QList<WorkItemPtr> tasks = placePlain(4);
    showActiveBoard();
    Announcer::shared().clearRecent();
    click(tasks.at(0)->id());
    click(tasks.at(1)->id(), true);
    click(tasks.at(2)->id(), true);
    EXPECT_EQ(Announcer::shared().recentTexts(),
              (QStringList{QStringLiteral("Task selected"), QStringLiteral("2 tasks selected"),
                           QStringLiteral("3 tasks selected")}));

    // Three cards are selected and the dragged one is among them, so the badge counts the other
    // two: 3 - 1 gives "+2". The fourth card was left unselected for the opposite case.
    const CardDragPreview grouped = list()->dragPreview(indexOf(tasks.at(1)->id()));
    EXPECT_EQ(grouped.badge, QStringLiteral("+2"));
    EXPECT_FALSE(grouped.pixmap.isNull());
    // An unselected card is dragged alone, without a badge.
    EXPECT_TRUE(list()->dragPreview(indexOf(tasks.at(3)->id())).badge.isEmpty());
}

TEST_F(BoardCardInteractionTest, TheMinuteClockRepaintsADueCardWithoutInput) {
    const QDate day(2025, 3, 12);
    auto task = plainTask(QStringLiteral("plaintext-due"), QStringLiteral("Send the invoice"));
    task->setDueDate(QDateTime(day, QTime(13, 24, 30)));
    place({task});
    // One second before the due time of 13:24:30. Advancing by a minute brings the clock to
    // 13:25:29, 59 seconds past it, so a single tick takes the card from due soon to overdue.
    m_clock->setNow(QDateTime(day, QTime(13, 24, 29)));
    TimeManager minuteClock(60.0);
    showActiveBoard();
    view->setTimeManager(&minuteClock);
    flushView();

    // The due label's fill: yellow at 0.2 is due soon, red at 0.2 overdue.
    struct Fill {
        double r = 0, g = 0, b = 0;
    };
    // Averages the colour over the due label, because a single pixel could fall on the text. The
    // outermost pixel on every side is left out: with top 10 and bottom 29, rows 11 to 28 count.
    // The rectangle is read again on each call, and an empty one fails the check without dividing
    // by zero.
    const auto dueFill = [&] {
        const QRect due = interaction()->partRect(indexOf(task->id()), CardPart::dueDate);
        const QImage image = list()->viewport()->grab().toImage();
        double g = 0, b = 0, r = 0;
        int n = 0;
        for (int y = due.top() + 1; y < due.bottom(); ++y)
            for (int x = due.left() + 1; x < due.right(); ++x, ++n) {
                const QColor c = image.pixelColor(x, y);
                r += c.red();
                g += c.green();
                b += c.blue();
            }
        EXPECT_GT(n, 0);
        return n > 0 ? Fill{r / n, g / n, b / n} : Fill{};
    };
    const Fill soon = dueFill();
    // At an opacity of 0.2 over a grey or white ground, pure yellow puts green 0.2 * 255 = 51
    // above blue, while pure red leaves those two equal and puts red 51 above them. The limits of
    // 15 and 10 sit between the two cases and leave room for the label's text.
    EXPECT_GT(soon.g - soon.b, 15) << "due soon: a yellow fill";

    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        // Returns false so that the paint event still reaches the viewport; the filter only
        // counts.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    // The counter is in place only while the clock moves. Grabbing the viewport paints it too, so
    // a grab before the filter is removed would count as a repaint.
    list()->viewport()->installEventFilter(&counter);
    m_clock->advance(60 * 1000);
    flushView();
    list()->viewport()->removeEventFilter(&counter);
    EXPECT_GT(paints, 0) << "the tick repainted the card by itself";
    const Fill overdue = dueFill();
    EXPECT_LT(std::abs(overdue.g - overdue.b), 10) << "overdue: a red fill";
    EXPECT_GT(overdue.r - overdue.g, 15);
}

// A popover the user opened is never covered by one that hovering opens, and
// a hover popover goes when the pointer leaves its card (wherever the
// pointer's events go), on Escape and on a click, which still reaches the
// card under it.
TEST_F(BoardCardInteractionTest, AHoverPopoverNeverCoversAnotherAndGoesOnLeaveEscapeAndClick) {
    auto noted = plainTask(QStringLiteral("plaintext-n"), QStringLiteral("With a note"), QStringLiteral("Call at noon"));
    auto blocked = plainTask(QStringLiteral("plaintext-b"), QStringLiteral("Waiting"));
    auto other = plainTask(QStringLiteral("plaintext-o"), QStringLiteral("Other"));
    place({noted, blocked, other});
    block(blocked);
    showActiveBoard();

    // The pointer rests on the blocked icon and clicks it: the panel opens,
    // and the hover delay running out later opens nothing over it.
    const QPoint icon = centreOf(blocked->id(), CardPart::statusIcon);
    // The move starts the hover delay before the click opens the panel, so the delay is still
    // running with the panel in front.
    mouse(QEvent::MouseMove, icon);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, icon);
    ASSERT_NE(BlockReasonPopup::current(), nullptr);
    m_clock->advance(2 * CardInteraction::hoverDelayMs);
    EXPECT_EQ(CardPopover::current(), nullptr) << "the info popover opened over the block-reason panel";
    BlockReasonPopup::current()->closePanel();
    QApplication::processEvents();

    // The pointer goes to another card first, so that coming to the note icon is a new arrival and
    // the delay starts afresh each time this is called. It returns a bool so that callers can stop
    // with ASSERT, which cannot be used inside a lambda that returns a value.
    const auto hoverNote = [&] {
        mouse(QEvent::MouseMove, centreOf(blocked->id(), CardPart::name));
        mouse(QEvent::MouseMove, centreOf(noted->id(), CardPart::noteIcon));
        m_clock->advance(CardInteraction::hoverDelayMs);
        CardPopover* popover = CardPopover::current();
        EXPECT_TRUE(popover && popover->openedByHover());
        return popover != nullptr;
    };
    // Escape closes it, and goes no further: the selection stays.
    click(other->id());
    ASSERT_TRUE(hoverNote());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(CardPopover::current(), nullptr);
    // Had Escape gone on to the list, it would have cleared this selection.
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{other->id()});

    // The pointer leaves the card while another widget gets its events.
    ASSERT_TRUE(hoverNote());
    {
        const QPoint away = field->mapToGlobal(field->rect().center());
        // Sent to the text field and not to the list, so the viewport gets no event that tells it
        // the pointer has left. The global position is the one that can be compared with the card.
        QMouseEvent move(QEvent::MouseMove, QPointF(field->rect().center()), QPointF(away), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(field, &move);
    }
    QApplication::processEvents();
    EXPECT_EQ(CardPopover::current(), nullptr);

    // A click closes it and selects the card it was aimed at.
    ASSERT_TRUE(hoverNote());
    // Aims at a card other than the one with the popover, so the new selection proves that the
    // click went through to the card beneath the pointer.
    const QRect target = list()->visualRect(indexOf(blocked->id()));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(target.center().x(), target.bottom() - 4));
    QApplication::processEvents();
    EXPECT_EQ(CardPopover::current(), nullptr);
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{blocked->id()});
}

// Each part of a card that opens something on a click (the blocked row and
// symbol, the note icon, the source dot, the project and tag chips) opens it
// on the release of a click; a press there that moves on starts a drag of
// the card instead, and opens nothing.
TEST_F(BoardCardInteractionTest, APressOnAnOpeningPartStartsADragAndAClickThereOpensIt) {
    Workspace::shared().clearRecorded();  // the test main records links instead of opening them
    auto noted = plainTask(QStringLiteral("plaintext-n"), QStringLiteral("With a note"), QStringLiteral("Call at noon"));
    auto external = omniTask(QStringLiteral("of-1"), QStringLiteral("Prepare the meeting"));
    external->setProject(std::make_shared<Project>(QStringLiteral("proj-1"), QStringLiteral("Company"), std::nullopt));
    external->setTag(std::make_shared<Tag>(QStringLiteral("tag-1"), QStringLiteral("Meetings")));
    auto blocked = plainTask(QStringLiteral("plaintext-b"), QStringLiteral("Waiting"));
    place({noted, external, blocked});
    block(blocked);
    ASSERT_TRUE(TaskBlockingManager::shared().setBlockReason(*board->task(blocked->id()), QStringLiteral("waiting on Sam")));
    showActiveBoard();
    // Counts the drag objects that have the list as parent. Ones from earlier cases may still be
    // there, so each case compares with its own count from before the press.
    const auto drags = [&] { return list()->findChildren<QDrag*>().size(); };
    // Turns whatever is open into one text that the table can hold: the panel first, then a
    // popover by its kind, then the first recorded link. An empty text means nothing opened.
    const auto opened = []() -> QString {
        if (BlockReasonPopup::current() && BlockReasonPopup::current()->isVisible())
            return QStringLiteral("block-reason panel");
        if (CardPopover* popover = CardPopover::current())
            return popover->kind() == CardPopover::Kind::note     ? QStringLiteral("note")
                   : popover->kind() == CardPopover::Kind::source ? QStringLiteral("source")
                                                                  : QStringLiteral("info");
        if (!Workspace::shared().recordedUrls().isEmpty())
            return Workspace::shared().recordedUrls().first().toString();
        return {};
    };
    // Resets the three things that opened() looks at, so that a case cannot pass on what the one
    // before it left behind.
    const auto closeAll = [] {
        CardPopover::closeCurrent();
        if (BlockReasonPopup::current())
            BlockReasonPopup::current()->closePanel();
        Workspace::shared().clearRecorded();
        QApplication::processEvents();
    };

    // One row per part: opens is the text expected from opened() after a plain click there, either
    // a popup's label or the link itself.
    struct Case {
        const char* name;
        QString taskId;
        CardPart part;
        const char* opens;
    };
    const QList<Case> cases = {
        {"blocked row", blocked->id(), CardPart::blocked, "block-reason panel"},
        {"blocked symbol", blocked->id(), CardPart::statusIcon, "block-reason panel"},
        {"note icon", noted->id(), CardPart::noteIcon, "note"},
        {"source dot", noted->id(), CardPart::sourceDot, "source"},
        {"project chip", external->id(), CardPart::project, "omnifocus:///task/proj-1"},
        {"tag chip", external->id(), CardPart::tag, "omnifocus:///tag/tag-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAll();
        flushView();
        const QPoint at = centreOf(c.taskId, c.part);
        // Two pixels beyond the distance at which Qt takes a press for a drag: with its default of
        // 10, the pointer moves 12 pixels down.
        const QPoint away = at + QPoint(0, QApplication::startDragDistance() + 2);
        const auto before = drags();
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        EXPECT_EQ(opened(), QString()) << "something opened on the press";
        mouse(QEvent::MouseMove, away, Qt::LeftButton);
        EXPECT_EQ(drags(), before + 1) << "no drag started from the part";
        mouse(QEvent::MouseButtonRelease, away);
        EXPECT_EQ(opened(), QString()) << "something opened after a drag";

        flushView();
        // The position is asked for again after the flush, and this time press and release fall on
        // the same point, which makes it a click.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(c.taskId, c.part));
        EXPECT_EQ(opened(), QString::fromLatin1(c.opens));
        EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{c.taskId}) << "the click selects the card";
    }
    // A stored reason opens to be read.
    closeAll();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(blocked->id(), CardPart::blocked));
    ASSERT_NE(BlockReasonPopup::current(), nullptr);
    // With a reason already stored the panel opens for reading, unlike the one opened for a task
    // without a reason, where text can be typed straight away.
    EXPECT_FALSE(BlockReasonPopup::current()->isEditing());
    closeAll();
}

// A double click on the name of a card that its cell shows only in part
// renames that card: the first click does not scroll it away.
TEST_F(BoardCardInteractionTest, ADoubleClickRenamesACardCutByItsCell) {
    // Thirty cards are meant to overflow the cell; the check on the scroll bar's maximum stops the
    // test if they do not.
    const QList<WorkItemPtr> tasks = placePlain(30);
    showActiveBoard();
    QListView* cards = list();
    ASSERT_GT(cards->verticalScrollBar()->maximum(), 0);
    // A card below the fold scrolled up until the cell cuts off only its
    // bottom, its name in view.
    const int bottom = cards->viewport()->height();
    // Takes the first card that lies wholly below the visible area, its top being past the
    // viewport's height.
    const auto below = std::find_if(tasks.cbegin(), tasks.cend(), [&](const WorkItemPtr& task) {
        return cards->visualRect(indexOf(task->id())).top() > bottom;
    });
    ASSERT_NE(below, tasks.cend());
    const QString cut = (*below)->id();
    const QRect first = cards->visualRect(indexOf(cut));
    // Scrolls so that the card's bottom ends 20 pixels below the cell's edge. With a height of 400
    // and a card bottom at 520, it scrolls by 100 and the bottom comes to 420. The checks that
    // follow confirm that the name is in view and the card is cut, since a scroll bar limits the
    // value to its range.
    cards->verticalScrollBar()->setValue(cards->verticalScrollBar()->value() + first.bottom() - bottom - 20);
    flushView();
    ASSERT_LT(interaction()->partRect(indexOf(cut), CardPart::name).bottom(), bottom);
    const QRect card = cards->visualRect(indexOf(cut));
    ASSERT_GT(card.bottom(), bottom) << "the card is not cut by its cell";
    const int scrolled = cards->verticalScrollBar()->value();

    // Press, release, and the second press that is the double click.
    const QPoint name = centreOf(cut, CardPart::name);
    // The four events are those Qt delivers for a double click, all at one fixed point. If the
    // first press scrolled the list, the second would hit something other than this name.
    mouse(QEvent::MouseButtonPress, name, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, name);
    mouse(QEvent::MouseButtonDblClick, name, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, name);
    EXPECT_EQ(cards->verticalScrollBar()->value(), scrolled);
    EditableTaskName* editor = interaction()->renameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->displayName(), board->task(cut)->name());
    EXPECT_EQ(view->focusedTaskId(), cut);
}

// Tab onto the blocked row speaks the row itself: its name and the reason.
TEST_F(BoardCardInteractionTest, TabToTheBlockedRowSpeaksTheReason) {
    const WorkItemPtr blocked = showBlockedWithReason();
    click(blocked->id());
    Announcer::shared().clearRecent();
    // Name, status icon, blocked row.
    EXPECT_EQ(tabs(3).last(), CardPart::blocked);
    const QStringList said = Announcer::shared().recentTexts();
    // Guards the subtraction below: with fewer than two messages the start position would be
    // negative.
    ASSERT_GE(said.size(), 2);
    // Only the last two messages belong to the blocked row. The second carries the stored reason,
    // where a task blocked without one says "Blocked" instead.
    EXPECT_EQ(said.mid(said.size() - 2),
              (QStringList{QStringLiteral("Blocked indicator focused"), QStringLiteral("Blocked indicator: waiting on Sam")}));
}
