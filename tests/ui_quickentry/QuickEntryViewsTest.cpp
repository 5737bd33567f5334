/*
 * Drives the two quick-entry dialogs with key presses and clicks, and reads the outcome from their
 * widgets, from the form's state() and from the tasks the plain text source was asked to create.
 * The sheet parses typed text and opens the confirmation form on the result; the form edits that
 * task and hands it to the chosen source. Sources are enabled before a view is built, and
 * activate() comes before keys are sent. Queued work needs settle() before its result is checked,
 * while delayed focus and announcements move only when the fake clock is advanced.
 */
#include "ui_quickentry/QuickEntryUiTestSupport.h"

#include "core/quickentry/TaskConfirmationState.h"
#include "core/services/NotificationNames.h"
#include "ui/quickentry/AutocompleteTextField.h"
#include "ui/quickentry/DateFieldColumn.h"
#include "ui/quickentry/ErrorBox.h"
#include "ui/quickentry/GrowingTextEdit.h"
#include "ui/quickentry/QuickTaskEntryView.h"
#include "ui/quickentry/TaskConfirmationView.h"
#include "platform/Pasteboard.h"
#include "support/MessageCapture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

#include <ctime>

namespace {

// Entries come back in index order, so comparing them with a literal list also catches a wrong
// order or a doubled entry. An empty picker gives an empty list.
QStringList entriesOf(const QComboBox* picker) {
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i) entries.append(picker->itemText(i));
    return entries;
}

// The due date is exactly one day after the fixture's clock of 2025-03-12 10:30. Two tags are
// given so that a test can see that the form takes only the first, and no defer date is given, so
// that column starts with its Set button.
ParsedTask dentist() {
    ParsedTask task;
    task.name = QStringLiteral("Call the dentist");
    task.dueDate = QDateTime(QDate(2025, 3, 13), QTime(10, 30));
    task.project = QStringLiteral("Errands");
    task.tags = {QStringLiteral("health"), QStringLiteral("phone")};
    return task;
}

class ViewsTest : public QuickEntryUiTest {};

}  // namespace

// One form lives through the whole test, and each step starts from what the previous one left:
// first the loaded lists, then a picked tag, then a source switched off, then Plain Text.
TEST_F(ViewsTest, TheFormShowsTheParsedTaskAndTheEnabledSourcesLive) {
    // The flags stand for OmniFocus, Reminders and Plain Text in that order, as the picker's
    // entries show: true, false, true lists OmniFocus and Plain Text after Default, and false,
    // true, true further down lists Reminders and Plain Text.
    enable(true, false, true);
    omniFocus.projects = {{"p1", "Errands", true}, {"p2", "Work", true}};
    omniFocus.tags = {{"t1", "health", true}};
    TaskConfirmationView form(dentist());
    ASSERT_TRUE(activate(&form));
    settle();
    EXPECT_EQ(form.windowTitle(), "Create Task");
    EXPECT_EQ(form.size(), QSize(650, 650));
    EXPECT_EQ(form.nameField()->toPlainText(), "Call the dentist");
    // It opens on the name, ready to type on at its end.
    EXPECT_TRUE(form.nameField()->hasFocus());
    // The cursor stands behind the last character, position 16 for "Call the dentist", so typing
    // appends to the name instead of going in front of it.
    EXPECT_EQ(form.nameField()->textCursor().position(), form.nameField()->toPlainText().size());
    EXPECT_EQ(form.projectField()->text(), "Errands");
    EXPECT_EQ(form.tagField()->text(), "health");  // the first tag typed
    EXPECT_EQ(form.dueDateColumn()->picker()->date(), QDate(2025, 3, 13));
    // isVisibleTo() asks whether the widget itself is hidden inside the form, so the answer
    // doesn't depend on the form's own place on screen. A column shows either its picker or its
    // Set button.
    EXPECT_FALSE(form.deferDateColumn()->picker()->isVisibleTo(&form));
    EXPECT_TRUE(form.deferDateColumn()->setButton()->isVisibleTo(&form));
    EXPECT_EQ(entriesOf(form.taskManagerPicker()), (QStringList{"Default", "OmniFocus", "Plain Text"}));
    EXPECT_EQ(form.taskManagerPicker()->currentText(), "Default");
    EXPECT_EQ(form.projectField()->suggestions(), (QStringList{"Errands", "Work"}));
    EXPECT_EQ(form.tagField()->suggestions(), QStringList{"health"});
    EXPECT_FALSE(form.errorBox()->isVisibleTo(&form));
    // A source's message is shown as written, never as markup.
    form.errorBox()->setMessage(QStringLiteral("<b>OmniFocus</b> refused <i>it</i>"));
    ASSERT_TRUE(form.errorBox()->findChild<QLabel*>());
    EXPECT_EQ(form.errorBox()->findChild<QLabel*>()->textFormat(), Qt::PlainText);
    form.errorBox()->setMessage({});

    // A tag picked from the keyboard reaches the task.
    omniFocus.tags.append({"t2", "phone", true});
    omniFocus.tags.append({"t3", "Physio", true});
    // The two tags were added after the form had loaded its lists. Choosing the manager again,
    // with nullopt for no particular one, and then settling lets the form pick them up before
    // anything is typed.
    form.state().chooseTaskManager(std::nullopt);
    settle();
    QLineEdit* tag = form.tagField()->lineEdit();
    tag->setFocus();
    // The field still holds "health"; with all of it selected, the typed "ph" replaces it instead
    // of being added to it.
    tag->selectAll();
    QTest::keyClicks(tag, QStringLiteral("ph"));
    // Matching ignores case: "ph" finds both "phone" and "Physio", while "health" drops out.
    EXPECT_EQ(form.tagField()->filteredSuggestions(), (QStringList{"phone", "Physio"}));
    // The first Down goes to "phone" and the second to "Physio"; Return then takes the highlighted
    // entry, not the typed "ph".
    QTest::keyClick(tag, Qt::Key_Down);
    QTest::keyClick(tag, Qt::Key_Down);
    QTest::keyClick(tag, Qt::Key_Return);
    EXPECT_EQ(form.state().editedTask().tag, "Physio");
    // The parsed task came with two tags, but the form edits a single one, so the finished task
    // carries just the picked tag and "phone" doesn't come back.
    EXPECT_EQ(form.state().editedTask().toParsedTask().tags, QStringList{"Physio"});

    // Switching OmniFocus off in the settings: its entry goes at once and the
    // suggestions follow the source now shown.
    enable(false, true, true);
    reminders.projects = {{"l1", "Groceries", true}};
    // The notice is posted after both the switches and the Reminders list are in place, because
    // the form reads them again in response to it.
    NotificationCenter::defaultCenter().post(NotificationNames::taskSourceConfigurationChanged);
    settle();
    EXPECT_EQ(entriesOf(form.taskManagerPicker()), (QStringList{"Default", "Reminders", "Plain Text"}));
    EXPECT_EQ(form.projectField()->suggestions(), QStringList{"Groceries"});
    EXPECT_TRUE(form.tagField()->suggestions().isEmpty());

    // Picking Plain Text from the keyboard: no suggestions, typed text still goes through.
    form.taskManagerPicker()->setFocus();
    // End jumps to the last entry, which is Plain Text, without opening the popup and whatever the
    // number of entries before it.
    QTest::keyClick(form.taskManagerPicker(), Qt::Key_End);
    settle();
    EXPECT_EQ(form.state().selectedTaskManager(), TaskManagerType::plainText);
    EXPECT_TRUE(form.projectField()->suggestions().isEmpty());
}

TEST_F(ViewsTest, SetAndClearToggleTheDatesAndSetMeansNow) {
    enable(false, false, true);
    TaskConfirmationView form(dentist());
    ASSERT_TRUE(activate(&form));
    DateFieldColumn* due = form.dueDateColumn();
    QTest::mouseClick(due->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(form.state().editedTask().dueDate);
    EXPECT_TRUE(due->setButton()->isVisibleTo(&form));
    EXPECT_FALSE(due->picker()->isVisibleTo(&form));
    QTest::mouseClick(due->setButton(), Qt::LeftButton);
    // The fake clock doesn't move by itself, so the date set by the click can be compared exactly
    // with now(), down to the time of day.
    EXPECT_EQ(form.state().editedTask().dueDate, m_clock->now().toLocalTime());
    EXPECT_TRUE(due->picker()->isVisibleTo(&form));
    // Another day keeps the time of day.
    due->picker()->setDate(QDate(2025, 4, 1));
    EXPECT_EQ(form.state().editedTask().dueDate, QDateTime(QDate(2025, 4, 1), m_clock->now().toLocalTime().time()));
}

// Set at 02:30 the day before St. John's clocks jump from 02:00 to 03:00,
// then moved to the day of the change: 03:30 that day, not an invalid date
// nor an hour later.
TEST_F(ViewsTest, ADayPickedAcrossAClockChangeLandsJustPastTheSkippedHour) {
    // Put back as it was, unset included: an empty TZ is another zone (UTC).
    const bool zoneWasSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray zoneBefore = qgetenv("TZ");
    // The guard also runs when an ASSERT leaves the test early, so later tests don't inherit this
    // zone. It is declared before the form and therefore runs after the form is destroyed.
    const auto restoreZone = qScopeGuard([&] {
        if (zoneWasSet)
            qputenv("TZ", zoneBefore);
        else
            qunsetenv("TZ");
        tzset();
    });
    qputenv("TZ", "America/St_Johns");
    // The C library keeps the zone it read earlier; tzset() makes it read the changed TZ.
    tzset();
    enable(false, false, true);
    // The offset is written out as -12600 seconds, that is -03:30, so the moment is fixed at 06:00
    // UTC on March 7 without relying on the zone lookup this test is about.
    m_clock->setNow(QDateTime(QDate(2026, 3, 7), QTime(2, 30), Qt::OffsetFromUTC, -(3 * 3600 + 1800)));
    TaskConfirmationView form(dentist());
    ASSERT_TRUE(activate(&form));
    DateFieldColumn* due = form.dueDateColumn();
    QTest::mouseClick(due->clearButton(), Qt::LeftButton);
    QTest::mouseClick(due->setButton(), Qt::LeftButton);
    due->picker()->setDate(QDate(2026, 3, 8));
    const std::optional<QDateTime> picked = form.state().editedTask().dueDate;
    ASSERT_TRUE(picked && picked->isValid());
    // 02:30 doesn't exist on March 8. Counted with the winter offset of -03:30 it is 06:00 UTC,
    // which local clocks show as 03:30 at the summer offset of -02:30. The comparison is made in
    // UTC because there an hour's error either way, 05:00 or 07:00, is plain to see.
    EXPECT_EQ(picked->toUTC().toString(Qt::ISODate), QStringLiteral("2026-03-08T06:00:00Z"));
    EXPECT_EQ(due->picker()->date(), QDate(2026, 3, 8));
}

TEST_F(ViewsTest, CreateIsDisabledForABlankNameAndWhileCreatingAndTheKeysObey) {
    MessageCapture::expectInTest(QStringLiteral("Failed to create task: The task could not be saved in the board"));
    enable(false, false, true);
    // Holding the creation keeps it unfinished until releaseCreation(), which gives the test time
    // to press Create again while the first attempt is still running.
    plainText.holdCreation = true;
    ParsedTask blank = dentist();
    blank.name = QStringLiteral("  ");
    TaskConfirmationView form(blank);
    ASSERT_TRUE(activate(&form));
    EXPECT_FALSE(form.createButton()->isEnabled());
    form.nameField()->setFocus();
    // The shortcut is tried apart from the button, since a disabled button by itself stops only
    // clicks on it.
    QTest::keyClick(form.nameField(), Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(plainText.created.isEmpty());

    // The cursor goes to the end so that the "x" lands behind the two blanks and the name becomes
    // "  x". One character that isn't a blank is enough to enable Create.
    form.nameField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.nameField(), QStringLiteral("x"));
    EXPECT_TRUE(form.createButton()->isEnabled());
    QTest::keyClick(form.nameField(), Qt::Key_Return, Qt::ControlModifier);
    // There is no settle() in between: the button has to be disabled within the key press itself,
    // or a quick second press could start another task.
    EXPECT_FALSE(form.createButton()->isEnabled());
    // Pressed again, by key and by click, while the first runs: still one task.
    QTest::keyClick(form.nameField(), Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseClick(form.createButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(plainText.created.size(), 1);
    // Blanks count only in deciding whether the name is empty; the name goes to the source
    // untrimmed.
    EXPECT_EQ(plainText.created.first().name, "  x");
    EXPECT_TRUE(form.cancelButton()->isEnabled());

    // The error is set while the creation is still held, so the release ends that same attempt in
    // failure.
    plainText.createError = AppError(QStringLiteral("TaskCreationError"), 2,
                                     QStringLiteral("The task could not be saved in the board database."));
    plainText.releaseCreation();
    settle();
    // A failed creation leaves the form open with its fields as they were and Create enabled
    // again, so the user can retry without retyping.
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(form.errorBox()->isVisibleTo(&form));
    EXPECT_EQ(form.errorBox()->message(), "Failed to create task: The task could not be saved in the board database.");
    EXPECT_TRUE(form.createButton()->isEnabled());
    EXPECT_EQ(form.nameField()->toPlainText(), "  x");
    EXPECT_EQ(form.tagField()->text(), "health");

    // Ctrl+Esc cancels; nothing more is created.
    QSignalSpy created(&form, &TaskConfirmationView::taskCreated);
    QTest::keyClick(form.nameField(), Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(created.count(), 0);
    // The one recorded entry is the attempt that failed above; cancelling has added none.
    EXPECT_EQ(plainText.created.size(), 1);
}

TEST_F(ViewsTest, TheSheetFocusesItsFieldAnnouncesAndContinuesOnlyWithText) {
    enable(false, false, true);
    QuickTaskEntryView sheet;
    ASSERT_TRUE(activate(&sheet));
    EXPECT_EQ(sheet.size(), QSize(500, 150));
    // Longer text grows the sheet with its field, up to six lines.
    sheet.inputField()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
    settle();
    // The base height of 150 has room for a field of three lines. Eight lines are entered but only
    // six count, so the sheet grows by the difference between the field's heights for six and for
    // three lines.
    EXPECT_EQ(sheet.height(), 150 + sheet.inputField()->heightForLines(6) - sheet.inputField()->heightForLines(3));
    EXPECT_TRUE(sheet.continueButton()->isVisible());
    EXPECT_LE(sheet.continueButton()->geometry().bottom(), sheet.height());
    sheet.inputField()->clear();
    settle();
    EXPECT_EQ(sheet.height(), 150);
    EXPECT_EQ(sheet.inputField()->placeholderText(), "Untitled task");
    // Focus is moved away on purpose: when it is back in the field after 100 ms of fake time, the
    // sheet's own delayed step must have moved it. The announcement follows by 500 ms in total.
    sheet.cancelButton()->setFocus();
    m_clock->advance(100);
    EXPECT_TRUE(sheet.inputField()->hasFocus());
    m_clock->advance(400);
    EXPECT_EQ(spoken().last(), "Quick Add Task window opened. Enter your task description using natural language.");

    EXPECT_FALSE(sheet.continueButton()->isEnabled());
    QTest::keyClicks(sheet.inputField(), QStringLiteral("  "));
    QTest::keyClick(sheet.inputField(), Qt::Key_Return);
    EXPECT_FALSE(sheet.continueButton()->isEnabled());
    EXPECT_FALSE(sheet.confirmationView());

    // A line that is only a tag still opens the form, with an empty name.
    sheet.inputField()->setPlainText(QStringLiteral("#health"));
    QTest::keyClick(sheet.inputField(), Qt::Key_Return);
    ASSERT_TRUE(sheet.isShowingConfirmation());
    EXPECT_EQ(sheet.confirmationView()->nameField()->toPlainText(), "");
    EXPECT_EQ(sheet.confirmationView()->tagField()->text(), "health");
    // Advancing by zero runs what is already due without letting time pass; the announcement is
    // queued, not spoken during the key press.
    m_clock->advance(0);
    EXPECT_EQ(spoken().last(), "Task parsed successfully. Opening confirmation screen.");
    // A second Continue while the form shows opens nothing more.
    QPointer<TaskConfirmationView> first = sheet.confirmationView();
    // The method is called directly because the keyboard now belongs to the form. The form already
    // open has to be kept, not replaced by a second one.
    sheet.parseAndContinue();
    EXPECT_EQ(sheet.confirmationView(), first.data());

    // Closing the form without a task: back to the sheet with the same text.
    first->reject();
    settle();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.inputField()->toPlainText(), "#health");
}

TEST_F(ViewsTest, CtrlReturnParsesAndACreatedTaskClosesBothDialogs) {
    enable(false, false, true);
    QuickTaskEntryView sheet;
    ASSERT_TRUE(activate(&sheet));
    // The sheet takes the focus by itself after a short delay; letting that happen first means it
    // can't interfere with the typing.
    m_clock->advance(100);
    QTest::keyClicks(sheet.inputField(), QStringLiteral("Call the dentist tomorrow #health [Errands]"));
    QTest::keyClick(sheet.inputField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(sheet.isShowingConfirmation());
    QPointer<TaskConfirmationView> form = sheet.confirmationView();
    EXPECT_EQ(form->nameField()->toPlainText(), "Call the dentist");
    EXPECT_EQ(form->projectField()->text(), "Errands");
    EXPECT_EQ(form->tagField()->text(), "health");
    // "tomorrow" is counted from the fake clock, so March 12 gives March 13 on whatever day the
    // test runs.
    EXPECT_EQ(form->state().editedTask().dueDate->date(), m_clock->now().toLocalTime().date().addDays(1));

    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(sheet.isVisible());
    // The form may already be deleted once the dialogs have closed. The QPointer is then null,
    // which counts as closed just as a hidden form does.
    EXPECT_TRUE(!form || !form->isVisible());
    ASSERT_EQ(plainText.created.size(), 1);
    EXPECT_EQ(plainText.created.first().tags, QStringList{"health"});
    EXPECT_EQ(spoken().last(), "Task 'Call the dentist' created successfully");
}

// Ctrl+V of a text far longer than a task never reaches the field: it is
// refused at once with a message; a short one is pasted at the cursor.
TEST_F(ViewsTest, AnOverLongPasteIsRefusedWithAMessageAndAShortOneLands) {
    enable(false, false, true);
    QuickTaskEntryView sheet;
    ASSERT_TRUE(activate(&sheet));
    // The clock isn't advanced here, so the delayed focus may not have come yet. The comma
    // expression sets the focus only if it is missing and then yields true.
    ASSERT_TRUE(sheet.inputField()->hasFocus() || (sheet.inputField()->setFocus(), true));
    // This is 1,048,576 characters, far past the 10,000 named in the message.
    Pasteboard::shared().setText(QString(1024 * 1024, QLatin1Char('a')));
    QTest::keyClick(sheet.inputField(), Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(sheet.inputField()->toPlainText(), "");
    ASSERT_TRUE(sheet.messageLabel()->isVisible());
    EXPECT_EQ(sheet.messageLabel()->text(), QuickTaskEntryView::tooLongMessage());
    EXPECT_TRUE(sheet.messageLabel()->text().contains("more than 10,000 characters"));
    EXPECT_TRUE(spoken().contains(QuickTaskEntryView::tooLongMessage()));
    // The message takes up room of its own, so the sheet must grow for it or the buttons would be
    // cut off at the bottom.
    EXPECT_LE(sheet.continueButton()->geometry().bottom(), sheet.height());

    Pasteboard::shared().setText(QStringLiteral("Call Ann tomorrow"));
    QTest::keyClicks(sheet.inputField(), QStringLiteral("Please "));
    QTest::keyClick(sheet.inputField(), Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(sheet.inputField()->toPlainText(), "Please Call Ann tomorrow");
    // The paste that succeeds also takes down the message left by the refused one.
    EXPECT_FALSE(sheet.messageLabel()->isVisible());
}
