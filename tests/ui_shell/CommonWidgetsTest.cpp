/*
 * Tests the small shared widgets of the shell (toast, saving badge, inline name editor, hover
 * fades, focus trap and scroll area accessibility) on real windows with simulated input. The base
 * fixture supplies an empty host window, and widgets made with it as parent are freed with it.
 * Time is under the tests' control: delays run on m_clock, and fades and slides either run out
 * through Motion::settle() or are stepped by hand with a SteppedAnimationClock. Announcements to
 * screen readers are read back through spoken().
 */
#include "app/ShellTestSupport.h"

#include "core/app/Announce.h"
#include "core/app/PreviousFocusStorage.h"
#include "core/services/NotificationNames.h"
#include "ui/common/EditableTaskName.h"
#include "ui/common/FocusTrap.h"
#include "ui/common/ScrollAreaAccessible.h"
#include "ui/common/SavingBadge.h"
#include "ui/app/ToolbarIconButton.h"
#include "ui/app/ViewModeButton.h"
#include "ui/app/ViewModeSidebar.h"
#include "ui/common/Motion.h"
#include "ui/common/ToastOverlay.h"
#include "support/ScreenshotPalette.h"
#include "support/SteppedAnimationClock.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Tests put their widget into the host first and then call show(), so the widget is part of the
// window when it appears.
class WidgetTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(600, 400);
    }
    void TearDown() override {
        // Deletes the widgets a test created in the host as well, while the base fixture is still
        // set up.
        host.reset();
        ShellTest::TearDown();
    }
    void show() {
        host->show();
        // Keyboard focus needs an active window; without this a widget that asks for focus would
        // not report hasFocus().
        QApplication::setActiveWindow(host.get());
        settle();
    }
    std::unique_ptr<QWidget> host;
};

// Starts each test with an editor for a task named "Write report", already shown and not in
// editing. Names the editor hands to its callback gather in renamed, so the list tells both what
// was committed and how often.
class EditorTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        task = makeTask(QStringLiteral("plaintext-1"), QStringLiteral("Write report"));
        // The host owns the editor, so the fixture keeps a plain pointer and does not delete it.
        editor = new EditableTaskName(task, 1.0, [this](const QString& name) { renamed.append(name); }, host.get());
        editor->setGeometry(10, 10, 300, 60);
        show();
    }
    // Starts editing and lets the field take focus.
    void begin() {
        QTest::mouseDClick(editor, Qt::LeftButton);
        // The field takes focus in a delayed call and not within the double click. What is due on
        // the clock has to run before keys can be sent to the field.
        m_clock->runDue();
        settle();
    }
    void type(const QString& text) {
        // Clearing comes first because the field opens with the present name in it. An empty text
        // therefore leaves the field empty, which the blank name test relies on.
        editor->textField()->clear();
        QTest::keyClicks(editor->textField(), text);
    }
    // The editor is given this same task, so changes a test makes to it are changes to the name on
    // show.
    WorkItemPtr task;
    EditableTaskName* editor = nullptr;
    QStringList renamed;
};
}  // namespace

TEST_F(WidgetTest, ToastOverlayFollowsTheManagerAndItsButtonDismisses) {
    ToastManager& toasts = ToastManager::shared();
    auto* overlay = new ToastOverlay(host.get(), toasts);
    show();
    EXPECT_FALSE(overlay->isVisible());
    toasts.show(QStringLiteral("Cannot block a completed task"), ToastManager::ToastStyle::error);
    EXPECT_TRUE(overlay->isVisible());
    // Lets the slide finish, as the positions below hold at rest and not on the way up.
    ASSERT_TRUE(Motion::settle());
    EXPECT_EQ(overlay->objectName(), "toast-notification");
    EXPECT_EQ(overlay->accessibleName(), "Error notification: Cannot block a completed task");
    EXPECT_EQ(overlay->accessibleDescription(), "Double tap to dismiss notification");
    // Resting on the bottom edge, across the window's width.
    EXPECT_EQ(overlay->geometry().bottom(), host->height() - 16 - 1);
    EXPECT_EQ(overlay->width(), host->width() - 32);
    EXPECT_EQ(overlay->dismissButton()->accessibleName(), "Dismiss notification");
    QTest::mouseClick(overlay->dismissButton(), Qt::LeftButton);
    // The dismissal is announced with the click itself, before the toast has faded out.
    EXPECT_EQ(spoken().last(), "Notification dismissed");
    ASSERT_TRUE(Motion::settle());
    EXPECT_FALSE(overlay->isVisible());
    toasts.show(QStringLiteral("x"), ToastManager::ToastStyle::info);
    // Nobody presses the button this time: once three seconds have passed on the clock the toast
    // leaves by itself.
    m_clock->advance(3000);
    ASSERT_TRUE(Motion::settle());
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(WidgetTest, TheToastRisesFromTheBottomEdgeAndSinksAwayAndAToastMidwayStays) {
    // Made before the overlay so that its animations move by the steps given here and a state
    // midway can be looked at.
    SteppedAnimationClock stepped;
    ToastManager& toasts = ToastManager::shared();
    auto* overlay = new ToastOverlay(host.get(), toasts);
    show();
    // The bottom edge at rest, 383 in a host 400 high. Coordinates grow downwards, so a larger
    // value means that the toast is still lower than its resting place.
    const int rest = host->height() - 16 - 1;
    toasts.show(QStringLiteral("Preparing logs..."), ToastManager::ToastStyle::info);
    EXPECT_TRUE(overlay->isVisible());
    stepped.step(16);
    stepped.step(120);
    EXPECT_GT(overlay->geometry().bottom(), rest) << "still rising";
    // Its top edge is already inside the host, so part of it can be seen and the picture taken
    // next shows the toast on its way.
    EXPECT_LT(overlay->y(), host->height());
    const QImage rising = host->grab().toImage();
    ASSERT_TRUE(stepped.stepUntil(Motion::isSettled));
    EXPECT_EQ(overlay->geometry().bottom(), rest);
    EXPECT_NE(host->grab().toImage(), rising);

    // Leaving: it sinks, fades and takes no clicks; a new toast meanwhile
    // brings it back up with the new text.
    toasts.dismiss();
    // After 136 milliseconds of leaving the toast must still be visible, below its place and open
    // to clicks passing through to what lies under it.
    stepped.step(16);
    stepped.step(120);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_GT(overlay->geometry().bottom(), rest);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The new toast arrives while the old one is sinking. It must turn the movement round, and the
    // end of the old departure must not hide it.
    toasts.show(QStringLiteral("Email created."), ToastManager::ToastStyle::info);
    ASSERT_TRUE(stepped.stepUntil(Motion::isSettled));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry().bottom(), rest);
    EXPECT_EQ(overlay->messageLabel()->text(), "Email created.");
    EXPECT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    // After the interrupted departure, an ordinary one still has to run to its end and hide the
    // overlay.
    toasts.dismiss();
    ASSERT_TRUE(stepped.stepUntil(Motion::isSettled));
    EXPECT_FALSE(overlay->isVisible());
}

// The rail's and the toolbar's buttons and the inline name editor, under the
// application's own palettes, light and dark, as the window shows them: a
// hover colour that either palette shares with the window would fade between
// two equal colours and never show.
TEST_F(WidgetTest, RailToolbarAndNameEditorFadeTheirHoverBackgroundInAndOut) {
    // Pictures are saved further down if a screenshot session is active; otherwise the test just
    // checks.
    const ScreenshotSession screenshots;
    // The palette belongs to the whole application, so it is kept here and put back after the loop
    // for the tests that follow.
    const QPalette before = QApplication::palette();
    const struct {
        const char* name;
        QPalette palette;
        bool dark;
    } looks[] = {{"light", QApplication::style()->standardPalette(), false}, {"dark", darkScreenshotPalette(), true}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        QApplication::setPalette(look.palette);
        // One clock for each look. It is declared before the window and so is destroyed after it,
        // and the widgets are gone by the time the clock goes.
        SteppedAnimationClock stepped;
        QWidget window;
        window.resize(400, 400);
        auto* rail = new ViewModeSidebar(ViewMode::visualize, &window);
        rail->setGeometry(0, 0, rail->width(), 360);
        // The rail is made with another mode as its current one, so this button shows a hover
        // background and not that of the chosen mode.
        ViewModeButton* railButton = rail->button(ViewMode::prioritize);
        ASSERT_TRUE(railButton);
        auto* tool = new ToolbarIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"),
                                           QStringLiteral("Refresh Tasks"), &window);
        tool->move(200, 10);
        tool->adjustSize();
        auto* editor = new EditableTaskName(makeTask(QStringLiteral("plaintext-1"), QStringLiteral("Write report")), 1.0,
                                            [](const QString&) {}, &window);
        editor->setGeometry(120, 100, 240, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        settle();
        // Puts three different widgets into one shape, a widget and its hover value from 0 to 1,
        // so that one loop can check them.
        struct Case {
            const char* name;
            QWidget* button;
            MotionValue* hover;
        };
        const Case cases[] = {{"rail", railButton, railButton->hoverMotion()},
                              {"toolbar", tool, tool->hoverMotion()},
                              {"name editor", editor, editor->hoverMotion()}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The button as the window paints it, over the rail's or the window's background.
            const auto shown = [&] {
                // Grabbed from the window and cut to the button's area. A picture of the button
                // alone would lack the background behind it, and a hover colour equal to that
                // background would go unnoticed.
                return window.grab(QRect(c.button->mapTo(&window, QPoint(0, 0)), c.button->size())).toImage();
            };
            const QImage plain = shown();
            // The events are sent straight to the widget, so the test does not depend on where the
            // real pointer is.
            const auto enter = [&] {
                QEnterEvent event(QPointF(5, 5), QPointF(5, 5), c.button->mapToGlobal(QPointF(5, 5)));
                QApplication::sendEvent(c.button, &event);
            };
            const auto leave = [&] {
                QEvent event(QEvent::Leave);
                QApplication::sendEvent(c.button, &event);
            };
            // After 64 milliseconds the value has to lie strictly between 0 and 1, which shows a
            // fade and not a jump.
            enter();
            stepped.step(16);
            stepped.step(48);
            EXPECT_GT(c.hover->value(), 0.0);
            EXPECT_LT(c.hover->value(), 1.0);
            const QImage partway = shown();
            ASSERT_TRUE(stepped.stepUntil(Motion::isSettled));
            const QImage hovered = shown();
            // The three pictures must differ from one another. If the hover colour equalled the
            // background, the values would still move but the pictures would be the same.
            EXPECT_NE(partway, plain);
            EXPECT_NE(partway, hovered);
            EXPECT_NE(hovered, plain);
            if (screenshots.isActive() && c.button == railButton)
                rail->grab().save(screenshots.path(QStringLiteral("rail-hover"), look.dark));
            // Out, in and out again quickly: it ends clear, as it began.
            leave();
            // Single steps of 16 milliseconds turn the fade round before it is over, so each
            // change of direction starts from a value in between.
            stepped.step(16);
            enter();
            stepped.step(16);
            leave();
            ASSERT_TRUE(stepped.stepUntil(Motion::isSettled));
            EXPECT_EQ(c.hover->value(), 0.0);
            // Compared as whole pictures, so a faint remainder of the hover colour would fail as
            // well.
            EXPECT_EQ(shown(), plain);
        }
    }
    QApplication::setPalette(before);
}

TEST_F(WidgetTest, SavingBadgeShowsAndHidesInTheTopRightCorner) {
    auto* badge = new SavingBadge(host.get());
    show();
    EXPECT_FALSE(badge->isVisible());
    badge->setSaving(true);
    // Checked without running any animation: the badge appears and goes at once.
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), "Saving...");
    // With a host 600 wide and a margin of 8, the last column of the badge is 591; QRect::right()
    // lies inside the rectangle.
    EXPECT_EQ(badge->geometry().right(), host->width() - 8 - 1);
    EXPECT_EQ(badge->y(), 8);
    badge->setSaving(false);
    EXPECT_FALSE(badge->isVisible());
}

TEST_F(EditorTest, DoubleClickReturnAndEscape) {
    EXPECT_EQ(editor->objectName(), "editableTaskName-plaintext-1");
    EXPECT_FALSE(editor->isEditing());
    begin();
    ASSERT_TRUE(editor->isEditing());
    EXPECT_TRUE(editor->textField()->hasFocus());
    EXPECT_EQ(editor->textField()->text(), "Write report");
    EXPECT_EQ(spoken().last(), "Editing task name");
    type(QStringLiteral("Write the report"));
    QTest::keyClick(editor->textField(), Qt::Key_Return);
    EXPECT_FALSE(editor->isEditing());
    // Return hands the new name to the callback once, and the label shows it without waiting for
    // the task to change.
    EXPECT_EQ(renamed, QStringList{"Write the report"});
    EXPECT_EQ(editor->displayName(), "Write the report");
    EXPECT_EQ(spoken().last(), "Task name updated");

    // Escape keeps the old name; the next start shows it, not the abandoned text.
    begin();
    type(QStringLiteral("Abandoned"));
    QTest::keyClick(editor->textField(), Qt::Key_Escape);
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(editor->displayName(), "Write the report");
    EXPECT_EQ(spoken().last(), "Editing cancelled");
    // Return while the name has focus starts editing too.
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(editor->isEditing());
    EXPECT_EQ(editor->textField()->text(), "Write the report");
    // Unchanged: no callback, "finished".
    QTest::keyClick(editor->textField(), Qt::Key_Return);
    // Still 1, from the first rename: an unchanged name is not passed on, and the announcement
    // differs from that of an update.
    EXPECT_EQ(renamed.size(), 1);
    EXPECT_EQ(spoken().last(), "Editing finished");
}

TEST_F(EditorTest, ClickInTheFrameCommitsAndBlankNamesCancel) {
    begin();
    type(QStringLiteral("  spaced name  "));
    // The editor's frame outside the text field.
    editor->textField()->setMaximumWidth(150);
    settle();
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(editor->width() - 5, editor->height() / 2));
    EXPECT_FALSE(editor->isEditing());
    // The name is handed on with its outer spaces. Trimming decides whether a name is blank and
    // does not change what is committed.
    EXPECT_EQ(renamed, QStringList{"  spaced name  "});

    // An empty name and one of spaces alone are both treated as a cancel: the callback stays at
    // one call and the earlier name remains.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        begin();
        type(blank);
        QTest::keyClick(editor->textField(), Qt::Key_Return);
        EXPECT_FALSE(editor->isEditing());
        EXPECT_EQ(renamed.size(), 1);
        EXPECT_EQ(editor->displayName(), "  spaced name  ");
        EXPECT_EQ(spoken().last(), "Editing cancelled");
    }
}

TEST_F(EditorTest, NotificationsForThisTaskOnly) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Two payloads the editor has to ignore: the id of another task, and a number where a task id
    // is expected.
    center.post(NotificationNames::startTaskNameEditing, QVariant(QStringLiteral("plaintext-2")));
    center.post(NotificationNames::startTaskNameEditing, QVariant(42));
    EXPECT_FALSE(editor->isEditing());
    // A commit for this task while nothing is being edited has no effect; the final list of
    // renames holds no entry from it.
    center.post(NotificationNames::commitTaskNameEditing, QVariant(QStringLiteral("plaintext-1")));
    EXPECT_FALSE(editor->isEditing());
    center.post(NotificationNames::startTaskNameEditing, QVariant(QStringLiteral("plaintext-1")));
    ASSERT_TRUE(editor->isEditing());
    // Lets the delayed focus call run before typing, as begin() does for a double click.
    m_clock->runDue();
    type(QStringLiteral("Typed"));
    // A second start keeps the typed text.
    center.post(NotificationNames::startTaskNameEditing, QVariant(QStringLiteral("plaintext-1")));
    EXPECT_EQ(editor->textField()->text(), "Typed");
    // A commit meant for another task leaves this editor open with its text.
    center.post(NotificationNames::commitTaskNameEditing, QVariant(QStringLiteral("other")));
    EXPECT_TRUE(editor->isEditing());
    center.post(NotificationNames::commitTaskNameEditing, QVariant(QStringLiteral("plaintext-1")));
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(renamed, QStringList{"Typed"});
}

TEST_F(EditorTest, LabelFontAndTheNameFollowingTheTask) {
    EXPECT_EQ(editor->makeAccessibilityLabel(), "Task: Write report");
    task->setIsFlagged(true);
    task->setIsBlocked(true);
    // An empty reason counts as none, so the label ends in "blocked" without a colon. The next
    // reason is appended after one.
    task->setBlockReason(QStringLiteral(""));
    EXPECT_EQ(editor->makeAccessibilityLabel(), "Task: Write report, flagged, blocked");
    task->setBlockReason(QStringLiteral("waiting for Sam"));
    task->setIsComplete(true);
    EXPECT_EQ(editor->makeAccessibilityLabel(), "Completed task: Write report, flagged, blocked: waiting for Sam");
    EXPECT_EQ(editor->toolTip(), "Write report (double-click to rename)");

    editor->setZoomLevel(2.0);
    // The font follows from 12 points at zoom 1: twice that is 24, and half of it is 6.
    EXPECT_DOUBLE_EQ(editor->nameLabel()->font().pointSizeF(), 24.0);
    editor->setZoomLevel(0.5);
    EXPECT_DOUBLE_EQ(editor->nameLabel()->font().pointSizeF(), 6.0);

    // A rename elsewhere (a reload) shows at once outside editing.
    task->setName(QStringLiteral("Renamed in its source"));
    EXPECT_EQ(editor->displayName(), "Renamed in its source");
    begin();
    // A name that arrives from outside during editing must not replace what is in the field, or a
    // reload would wipe out the user's typing.
    task->setName(QStringLiteral("Changed meanwhile"));
    EXPECT_EQ(editor->textField()->text(), "Renamed in its source");
}

TEST_F(WidgetTest, FocusTrapMovesFocusInAndTellsTheClose) {
    show();
    // A storage of the test's own, so the stack starts empty and its size can be checked exactly.
    PreviousFocusStorage storage;
    auto* dialog = new QDialog(host.get());
    auto* layout = new QVBoxLayout(dialog);
    auto* field = new QLineEdit(dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    layout->addWidget(field);
    layout->addWidget(ok);
    int restored = 0;
    int cancelled = 0;
    // The trap is given where focus came from, what to do once it may return there, and what
    // Escape does. The cancel action has to hide the dialog itself; the closing steps checked
    // below follow from that.
    auto* trap = new FocusTrap(dialog, FocusTarget::button(QStringLiteral("BlockedIndicator")),
                  [&] {
                      ++restored;
                      announce(QStringLiteral("Returned to task card"));
                  },
                  [&] {
                      ++cancelled;
                      dialog->hide();
                  },
                  storage);
    dialog->show();
    QApplication::setActiveWindow(dialog);
    // The place to return to is recorded when the dialog shows, before the trap has taken focus.
    ASSERT_EQ(storage.focusStack().size(), 1);
    EXPECT_EQ(storage.focusStack()[0].focusTarget, FocusTarget::button("BlockedIndicator"));
    // Pins the delay to 100 milliseconds: at 99 the trap is still inactive, and one more makes it
    // active and moves focus to the first field.
    m_clock->advance(99);
    EXPECT_FALSE(trap->isActive());
    m_clock->advance(1);
    settle();
    EXPECT_TRUE(trap->isActive());
    EXPECT_TRUE(field->hasFocus());

    // Tab is not captured.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(ok->hasFocus());

    // Escape runs the dialog's cancel action, which closes it.
    QTest::keyClick(ok, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    // Just the closing is announced at first. The return and the restoring action come 100
    // milliseconds later, and by then the stored entry has been taken off the stack.
    EXPECT_EQ(spoken(), QStringList{"Dialog closing"});
    m_clock->advance(100);
    EXPECT_EQ(spoken(), (QStringList{"Dialog closing", "Returning to previous view", "Returned to task card"}));
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(storage.focusStack().isEmpty());

    // Opening it again records a new pair.
    dialog->show();
    ASSERT_EQ(storage.focusStack().size(), 1);
}

// A screen reader counts a scroll area's children and then asks for each in
// turn; a scroll bar that goes away in between must not make the later
// request read past the children.
TEST_F(WidgetTest, ScrollAreaChildrenFollowTheScrollBarsAndStrayIndexesFindNothing) {
    // Has to come before the area's interface is asked for, because Qt keeps an interface once it
    // has been created for an object.
    useCheckedScrollAreaAccessible();
    auto* area = new QScrollArea(host.get());
    area->setGeometry(0, 0, 200, 150);
    auto* content = new QWidget;
    // Larger than the area of 200 by 150 in both directions, so both scroll bars show.
    content->resize(600, 600);
    area->setWidget(content);
    auto* edit = new QTextEdit(host.get());
    edit->setGeometry(300, 0, 200, 150);
    show();

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Client);
    ASSERT_EQ(iface->childCount(), 3);  // the viewport and both scroll bars' containers
    EXPECT_EQ(iface->child(0)->object(), area->viewport());
    // Qt places each scroll bar in a container widget of its own, and that container is the child
    // of the scroll area; hence parentWidget().
    EXPECT_EQ(iface->child(1)->object(), area->horizontalScrollBar()->parentWidget());
    EXPECT_EQ(iface->child(2)->object(), area->verticalScrollBar()->parentWidget());
    // Counting and looking up have to agree: the index of a child is the one it was fetched with.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(iface->indexOfChild(iface->child(i)), i);

    content->resize(100, 100);  // both scroll bars go
    settle();
    EXPECT_EQ(iface->childCount(), 1);
    // 1 and 2 were real children a moment ago, and a reader may still ask for them from its old
    // count. They must give null just as -1 and 40 do.
    for (int stray : {-1, 1, 2, 3, 40}) EXPECT_EQ(iface->child(stray), nullptr) << stray;
    // The container still exists as a hidden widget, but it no longer counts as a child, so it has
    // no index.
    EXPECT_EQ(iface->indexOfChild(QAccessible::queryAccessibleInterface(area->verticalScrollBar()->parentWidget())), -1);
    // childAt() takes screen coordinates, so the point inside the viewport is mapped first.
    const QPoint inside = area->viewport()->mapToGlobal(QPoint(5, 5));
    EXPECT_EQ(iface->childAt(inside.x(), inside.y())->object(), area->viewport());

    // Classes with interfaces of their own keep them.
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(edit);
    // A text edit is a scroll area too. It must still offer its text interface, which the plain
    // scroll area's interface would hide from a reader.
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->textInterface(), nullptr);
}
