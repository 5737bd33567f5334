// The pointer on painted cards: each part's click, hover popovers after the
// delay on the fake clock (one at a time), and the inline rename editor.
#include "CardTestSupport.h"

#include "core/services/ToastManager.h"
#include "support/AccessibleTree.h"
#include "support/FakeClock.h"
#include "platform/Workspace.h"
#include "ui/card/CardInteraction.h"
#include "ui/card/CardPopover.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/EditableTaskName.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace cardtest;

namespace {

// Sends pointer events straight to a view's viewport, as the window system would.
void sendMouse(QWidget* viewport, QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::NoButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt's buttons() is the state after the event, so a release no longer includes the button it
    // lets go, and a move here stands for hovering with nothing held. A press or a double-click
    // carries its own button.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton
                                                                                                     : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons, modifiers);
    // sendEvent delivers before it returns, so a test can check the effect on its next line, and
    // the event may live on the stack.
    QApplication::sendEvent(viewport, &event);
}

// Counts visible popover windows instead of asking CardPopover::current(), which names one popover
// at most. A replaced popover that stayed on screen would show up here as a count of 2.
int openPopovers() {
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CardPopover*>(w) && w->isVisible()) ++open;
    return open;
}

// A list of painted cards with the interaction over it, on the fake clock.
class CardViewTest : public ::testing::Test {
protected:
    // The clock goes in before the view and the interaction are built, so they start out on fake
    // time. The workspace is shared between tests: recording lets a test read links back through
    // recordedUrls(), and clearing drops what an earlier test left there.
    void SetUp() override {
        m_clock.install();
        Workspace::shared().setRecording(true);
        Workspace::shared().clearRecorded();
        view = std::make_unique<QListView>();
        view->setItemDelegate(&delegate);
        view->setModel(&model);
        // Makes a scroll bar step one pixel instead of one item; the scrolling test relies on it
        // when it sets the bar to 40 and expects a shift of 40 pixels.
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Cards differ in height with the parts they show, so the view must not take the first
        // card's size for the rest.
        view->setUniformItemSizes(false);
        view->resize(360, 700);
        // The fixture holds a plain pointer and does not delete the interaction itself; do not use
        // it once TearDown has reset the view it works on.
        interaction = new CardInteraction(view.get(), &delegate);
    }
    // The popover is closed while its view still exists, then the view goes, and events still
    // queued run before the next test starts. The model and the delegate are members and outlive
    // the view through all of this.
    void TearDown() override {
        CardPopover::closeCurrent();
        view.reset();
        QApplication::processEvents();
        Workspace::shared().clearRecorded();
    }
    // Call this after the cards are appended: the layout is forced here, so the part rectangles
    // that at() asks for are in place when it returns.
    void show() {
        view->show();
        view->doItemsLayout();
        QApplication::processEvents();
    }
    QModelIndex row(int r) const { return model.index(r, 0); }
    // Gives the centre of a part in viewport coordinates. For a part the card does not show, the
    // expectation fails but the test goes on with the centre of an empty rectangle, since a
    // function that returns a value cannot use ASSERT.
    QPoint at(int r, CardPart part) const {
        const QRect rect = interaction->partRect(row(r), part);
        EXPECT_FALSE(rect.isEmpty()) << cardPartName(part).toStdString();
        return rect.center();
    }
    QWidget* viewport() const { return view->viewport(); }
    // Only moves the pointer. Time stands still until the test advances the clock, so no hover
    // delay runs out here.
    void hover(int r, CardPart part) { sendMouse(viewport(), QEvent::MouseMove, at(r, part)); }
    // Press and release fall on the same point with no move between them, so this cannot be taken
    // for a drag.
    void click(const QPoint& pos) {
        sendMouse(viewport(), QEvent::MouseButtonPress, pos, Qt::LeftButton);
        sendMouse(viewport(), QEvent::MouseButtonRelease, pos, Qt::LeftButton);
    }

    FakeClock m_clock{QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate)};
    QStandardItemModel model;
    TaskCardDelegate delegate;
    // Declared after the model and the delegate, so it is destroyed before them; the view keeps
    // plain pointers to both.
    std::unique_ptr<QListView> view;
    CardInteraction* interaction = nullptr;
};

std::shared_ptr<OmniFocusTask> omniFull() {
    auto task = omni(QStringLiteral("of-1"), QStringLiteral("Prepare the board meeting"), QStringLiteral("Agenda"));
    // The ids hold characters that a link must escape: the space and # of "a b#c" become %20 and
    // %23, and the slash of "tag/1" becomes %2F. The click test compares against exactly these
    // forms.
    withProjectAndTag(*task, QStringLiteral("Company"), QStringLiteral("Meetings"), QStringLiteral("a b#c"),
                      QStringLiteral("tag/1"));
    task->setRecurrenceInfo(RepeatFrequency::weekly, 2, std::nullopt);
    task->setDueDate(now().addDays(2));
    task->setIsBlocked(true);
    task->setBlockReason(QStringLiteral("Waiting for the numbers"));
    return task;
}

}  // namespace

// Each case starts from a cleared state, moves onto the part, checks hit test and cursor, clicks,
// and then checks every possible effect, including those that must not happen. The table thus also
// catches a part that triggers a neighbour's action.
TEST_F(CardViewTest, AClickOnEachPartsRectangleReachesThatPart) {
    const auto full = omniFull();
    // Carries project and tag chips like the first card but is another kind of task, so a missing
    // link in its cases comes from the kind of task and not from a missing chip.
    auto plainWithChips = plain(QStringLiteral("plaintext-1"), QStringLiteral("Plain with chips"));
    withProjectAndTag(*plainWithChips, QStringLiteral("Home"), QStringLiteral("Errands"));
    appendCard(model, full);
    appendCard(model, plainWithChips);
    show();
    QSignalSpy blockRequests(interaction, &CardInteraction::blockReasonRequested);

    // Every part acts on the release, so its press still reaches the view,
    // which selects (or drags) the card.
    struct Case {
        int row;
        CardPart part;
        const char* url;       // recorded link, if any
        bool blockRequest;     // the block-reason panel was asked for
        // True just for the note icon, whose click opens the popover; in the other cases no
        // popover may be open after the click.
        bool notePopover;
        // The cursor expected while the pointer rests on the part. The note icon keeps the arrow
        // although a click on it does something.
        bool pointingHand;
    };
    const Case cases[] = {
        {0, CardPart::noteIcon, nullptr, false, true, false},
        {0, CardPart::statusIcon, nullptr, true, false, true},
        {0, CardPart::blocked, nullptr, true, false, true},
        {0, CardPart::project, "omnifocus:///task/a%20b%23c", false, false, true},
        {0, CardPart::tag, "omnifocus:///tag/tag%2F1", false, false, true},
        {0, CardPart::name, nullptr, false, false, false},
        {0, CardPart::recurring, nullptr, false, false, false},
        {0, CardPart::dueDate, nullptr, false, false, false},
        {0, CardPart::age, nullptr, false, false, false},
        {1, CardPart::project, nullptr, false, false, false},  // not an OmniFocus task: no link
        {1, CardPart::tag, nullptr, false, false, false},
        {1, CardPart::statusIcon, nullptr, false, false, false},  // not blocked: no action
    };
    // The popover, the recorded links, the spy and the selection all outlive one turn of the loop,
    // so each is reset before the next case; otherwise a leftover could pass for this click's
    // effect.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + cardPartName(c.part).toStdString());
        CardPopover::closeCurrent();
        QApplication::processEvents();
        Workspace::shared().clearRecorded();
        blockRequests.clear();
        // Several cases in a row use the same card. Without clearing the current index, the later
        // check would pass on the selection made by the case before.
        view->setCurrentIndex(QModelIndex());
        const QPoint pos = at(c.row, c.part);
        EXPECT_EQ(interaction->hitTest(pos).part, c.part);
        // This move also begins a hover on the part, but the test never advances the fake clock,
        // so a popover seen below must come from the click.
        sendMouse(viewport(), QEvent::MouseMove, pos);
        EXPECT_EQ(viewport()->cursor().shape(), c.pointingHand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        click(pos);
        EXPECT_EQ(view->currentIndex(), row(c.row));
        const QList<QUrl> urls = Workspace::shared().recordedUrls();
        if (c.url) {
            // Fatal, because first() on an empty list is not allowed; a failure here ends the test
            // and skips the remaining cases.
            ASSERT_EQ(urls.size(), 1);
            // Compares the encoded bytes, so an escaped slash stays distinct from a path
            // separator: the tag id "tag/1" has to arrive as tag%2F1, not as two path segments.
            EXPECT_EQ(urls.first().toEncoded(), QByteArray(c.url));
        } else {
            EXPECT_TRUE(urls.isEmpty());
        }
        EXPECT_EQ(blockRequests.size(), c.blockRequest ? 1 : 0);
        if (c.blockRequest) {
            // The signal's first argument is the id of the task, which tells the panel's owner
            // whose reason is wanted.
            EXPECT_EQ(blockRequests.first().at(0).toString(), full->id());
        }
        CardPopover* popover = CardPopover::current();
        EXPECT_EQ(popover != nullptr, c.notePopover);
        if (popover) {
            EXPECT_EQ(popover->kind(), CardPopover::Kind::note);
            EXPECT_FALSE(popover->openedByHover());  // a click opens at once, no delay
            EXPECT_EQ(popover->findChild<QLabel*>(QStringLiteral("noteText"))->text(), QStringLiteral("Agenda"));
            // A screen reader reviewing the screen finds the note it opened.
            EXPECT_TRUE(onTheAccessibleTree(popover->findChild<QLabel*>(QStringLiteral("noteText"))));
        }
        // Parks the pointer in the bottom left corner of the viewport, so the next case enters its
        // part from elsewhere.
        sendMouse(viewport(), QEvent::MouseMove, QPoint(2, viewport()->height() - 2));
    }
}

// Time moves only through m_clock.advance, so each step can stop just before or just at the end of
// the delay.
TEST_F(CardViewTest, HoverOpensTheNoteAndStatusPopoversAfterTheDelayOneAtATime) {
    appendCard(model, base(QStringLiteral("n1"), QStringLiteral("First"), QStringLiteral("First note")));
    appendCard(model, base(QStringLiteral("n2"), QStringLiteral("Second"), QString()));  // an empty note is a note
    show();

    // Resting on the note icon: nothing before the delay, the note at it.
    hover(0, CardPart::noteIcon);
    // Pins the limit to the millisecond: one short of the delay shows nothing, and the single
    // millisecond after it opens the note.
    m_clock.advance(CardInteraction::hoverDelayMs - 1);
    EXPECT_EQ(CardPopover::current(), nullptr);
    m_clock.advance(1);
    ASSERT_NE(CardPopover::current(), nullptr);
    EXPECT_EQ(CardPopover::current()->kind(), CardPopover::Kind::note);
    EXPECT_EQ(CardPopover::current()->taskId(), QStringLiteral("n1"));
    EXPECT_TRUE(CardPopover::current()->openedByHover());

    // Leaving the icon closes it at once.
    hover(0, CardPart::name);
    EXPECT_EQ(CardPopover::current(), nullptr);
    EXPECT_EQ(openPopovers(), 0);

    // Moving from the note icon to the status icon within the delay: only
    // the status icon's popover opens, a full delay after entering it.
    hover(0, CardPart::noteIcon);
    m_clock.advance(800);
    hover(0, CardPart::statusIcon);
    // Now 1600 ms have passed since the note icon was entered but 800 since the status icon. A
    // delay carried over from the first icon would have run out by now, so the empty result shows
    // that the wait began again.
    m_clock.advance(800);
    EXPECT_EQ(CardPopover::current(), nullptr);
    // Brings the time on the status icon to 800 + 400 = 1200 ms, enough for the full delay.
    m_clock.advance(400);
    ASSERT_NE(CardPopover::current(), nullptr);
    EXPECT_EQ(CardPopover::current()->kind(), CardPopover::Kind::info);
    EXPECT_EQ(openPopovers(), 1);

    // A click on another card's note icon replaces it: one popover at a time.
    click(at(1, CardPart::noteIcon));
    ASSERT_NE(CardPopover::current(), nullptr);
    EXPECT_EQ(CardPopover::current()->kind(), CardPopover::Kind::note);
    EXPECT_EQ(CardPopover::current()->taskId(), QStringLiteral("n2"));
    // Lets queued work of the replaced popover run before the visible windows are counted.
    QApplication::processEvents();
    EXPECT_EQ(openPopovers(), 1);
    // Far longer than the hover delay: a wait left over from before the click would open a second
    // popover in this time.
    m_clock.advance(5000);
    EXPECT_EQ(openPopovers(), 1);

    // The pointer leaving the view stops a pending delay.
    CardPopover::closeCurrent();
    hover(0, CardPart::statusIcon);
    // Leaving the viewport brings no further mouse move, so the wait has to end on the Leave event
    // itself; the test sends that event by hand.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport(), &leave);
    m_clock.advance(5000);
    EXPECT_EQ(CardPopover::current(), nullptr);
}

// Runs three edits in a row on one card: Escape, a blank name, then a real one. The spy is not
// cleared between them, so its count covers the whole sequence.
TEST_F(CardViewTest, TheRenameEditorLiesOverTheNameAndEscapeOrABlankNameCancels) {
    const auto task = base(QStringLiteral("r1"), QStringLiteral("Old name"));
    appendCard(model, task);
    show();
    QSignalSpy renames(interaction, &CardInteraction::renameRequested);

    const QRect name = interaction->partRect(row(0), CardPart::name);
    sendMouse(viewport(), QEvent::MouseButtonDblClick, name.center(), Qt::LeftButton);
    EditableTaskName* editor = interaction->renameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEditing());
    // The editor is larger than the name it covers, so the painted text does not show around its
    // edges; containment is asked for, not equality.
    EXPECT_TRUE(editor->geometry().contains(name));
    EXPECT_EQ(editor->textField()->text(), QStringLiteral("Old name"));

    // Escape keeps the old name.
    editor->textField()->selectAll();
    QTest::keyClicks(editor->textField(), QStringLiteral("Typed"));
    QTest::keyClick(editor->textField(), Qt::Key_Escape);
    // The editor is looked at again only after 10 ms of fake time and a round of events, which
    // leaves room for it to close on a later turn.
    m_clock.advance(10);
    QApplication::processEvents();
    EXPECT_EQ(interaction->renameEditor(), nullptr);
    EXPECT_EQ(renames.size(), 0);
    EXPECT_EQ(task->name(), QStringLiteral("Old name"));

    // A blank name is a cancel.
    editor = interaction->startRename(row(0));
    ASSERT_NE(editor, nullptr);
    // Return would normally accept the text; three spaces are not an empty string, so this shows
    // that a name of nothing but blanks counts as blank.
    editor->textField()->setText(QStringLiteral("   "));
    QTest::keyClick(editor->textField(), Qt::Key_Return);
    m_clock.advance(10);
    EXPECT_EQ(renames.size(), 0);
    EXPECT_EQ(interaction->renameEditor(), nullptr);

    // Return takes a new name.
    editor = interaction->startRename(row(0));
    editor->textField()->setText(QStringLiteral("New name"));
    QTest::keyClick(editor->textField(), Qt::Key_Return);
    m_clock.advance(10);
    // Exactly one request over all three edits: the two cancelled ones added nothing. Its
    // arguments are the task id, then the new name.
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames.first().at(0).toString(), QStringLiteral("r1"));
    EXPECT_EQ(renames.first().at(1).toString(), QStringLiteral("New name"));
    EXPECT_EQ(interaction->renameEditor(), nullptr);
}

TEST_F(CardViewTest, TheRenameEditorFollowsItsCardWhenTheListScrolls) {
    // Thirty cards are far taller than the 300-pixel view set below, so the scroll bar has the
    // range it needs to reach 40.
    for (int i = 0; i < 30; ++i) appendCard(model, base(QStringLiteral("s%1").arg(i), QStringLiteral("Card %1").arg(i)));
    view->resize(360, 300);
    show();
    EditableTaskName* editor = interaction->startRename(row(1));
    ASSERT_NE(editor, nullptr);
    // Taken before scrolling, as the reference for where the name has to be afterwards.
    const QRect before = editor->geometry();
    view->verticalScrollBar()->setValue(40);
    QApplication::processEvents();
    const QRect name = interaction->partRect(row(1), CardPart::name);
    // The editor's top lies 4 pixels above the name's, and scrolling by 40 moves the card up by
    // 40. With the editor at 100, the name was at 104 and must now be at 64.
    EXPECT_EQ(name.top(), before.top() + 4 - 40);
    EXPECT_TRUE(editor->geometry().contains(name));
    // Scrolling moves the editor but must not end the edit.
    EXPECT_TRUE(editor->isEditing());
}

// Calls activatePart directly and sends no key events. The result tells whether the part has an
// action of its own: true for the name and the blocked row, false for the age and the note icon.
TEST_F(CardViewTest, ReturnOnTheNameOpensTheEditorAndOnTheBlockedRowAsksForTheReason) {
    auto task = base(QStringLiteral("k1"), QStringLiteral("Keyboard"));
    // Without this the card has no blocked row to activate.
    task->setIsBlocked(true);
    appendCard(model, task);
    show();
    QSignalSpy blockRequests(interaction, &CardInteraction::blockReasonRequested);
    EXPECT_FALSE(interaction->activatePart(row(0), CardPart::age));
    EXPECT_FALSE(interaction->activatePart(row(0), CardPart::noteIcon));  // no key opens the note
    EXPECT_TRUE(interaction->activatePart(row(0), CardPart::blocked));
    EXPECT_EQ(blockRequests.size(), 1);
    EXPECT_TRUE(interaction->activatePart(row(0), CardPart::name));
    ASSERT_NE(interaction->renameEditor(), nullptr);
    EXPECT_TRUE(interaction->renameEditor()->isEditing());
    // Ends the open edit before TearDown destroys the view under it.
    interaction->renameEditor()->cancelEdit();
}
