// The board's "Manage Columns" sheet over a real board: adding, renaming,
// reordering and deleting columns, with the board's refusals.
#include "BoardViewTestSupport.h"

#include "core/services/NotificationNames.h"
#include "support/ScreenshotPalette.h"
#include "ui/board/ColumnManagementSheet.h"
#include "ui/editors/ColorWell.h"
#include "ui/editors/ColumnEditView.h"
#include "ui/editors/ColumnRow.h"
#include "ui/editors/SwimLaneHeaderView.h"
#include "ui/editors/SwimLaneManagementView.h"
#include "support/MessageCapture.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <functional>

// Drives the column sheet with synthesized mouse, key, drag and menu events over a real board,
// then checks the stored columns and the rows on screen. Some tests build the sheet themselves
// through openSheet; others show the whole board view first and reach its sheet by a command or a
// header's menu. names() reads the board and rowNames() reads the widgets, so comparing the two
// tells whether the rows followed a change. Columns are tracked by id, which survives a rename,
// while idOf turns a name back into an id. Actions are mostly followed by processEvents, so that
// queued work has run before the checks.
class ColumnManagementSheetTest : public BoardViewTest {
protected:
    using Field = ColumnEditView::Field;

    void TearDown() override {
        // The sheet was built over *board, so it has to go before the base class resets the board.
        sheet.reset();
        BoardViewTest::TearDown();
    }
    void openSheet() {
        sheet = std::make_unique<ColumnManagementSheet>(*board);
        sheet->show();
        QApplication::processEvents();
    }
    QStringList names() const {
        QStringList out;
        for (const Column& c : board->columns()) out.append(c.name);
        return out;
    }
    QStringList rowNames() const {
        QStringList out;
        for (ColumnRow* row : sheet->rows()) out.append(row->column().name);
        return out;
    }
    // The match is exact and the first hit wins. A null id means that no column has the name, and
    // the tests use that to check that a column is absent.
    QUuid idOf(const QString& name) const {
        for (const Column& c : board->columns())
            if (c.name == name) return c.id;
        return {};
    }
    QToolButton* deleteButton(const QUuid& id) const {
        ColumnRow* row = sheet->rowFor(id);
        // A missing row comes back as null, so a test can tell "no such row" from "button
        // disabled" by asserting the pointer first.
        return row ? row->deleteButton() : nullptr;
    }
    QToolButton* editButton(const QUuid& id) const {
        ColumnRow* row = sheet->rowFor(id);
        return row ? row->editButton() : nullptr;
    }
    QString wipText(const QUuid& id) const {
        ColumnRow* row = sheet->rowFor(id);
        // A missing row and a row without a badge both give an empty string. An empty result
        // therefore proves "no limit shown" only for a column known to have a row.
        return row && row->wipBadge() ? row->wipBadge()->text() : QString();
    }
    // Types into a field as a user would: the editor follows edits only.
    static void type(QWidget* field, const QString& text) {
        // A fatal assertion leaves only this helper. The test that called it records the failure
        // and carries on with its next line.
        auto* edit = qobject_cast<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // Backspace over the selection empties the field, so the keys that follow replace the old
        // text instead of adding to it. Key events make QLineEdit emit textEdited, which setText
        // would not.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    static void chooseType(ColumnEditView& editor, ColumnType t) {
        auto* picker = qobject_cast<QComboBox*>(editor.control(Field::type));
        // The items are looked up by the enum's integer value, not by their label, so the wording
        // in the list does not matter here. findData gives -1 when no item carries the value.
        const int index = picker->findData(int(t));
        picker->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user, so the signal is sent by hand.
        emit picker->activated(index);
    }
    // Presses "Add Column", fills the form and saves it.
    void addThroughSheet(const QString& name, ColumnType type) {
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        ColumnEditView* editor = sheet->editor();
        ASSERT_NE(editor, nullptr);
        // The parameter named type hides the helper of the same name, hence the qualified call.
        ColumnManagementSheetTest::type(editor->nameField(), name);
        chooseType(*editor, type);
        ASSERT_TRUE(editor->canSave());
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QApplication::processEvents();
        // Success is read from the board, not from the sheet. The name has to be free beforehand,
        // since the editor refuses one that is already in use.
        ASSERT_FALSE(idOf(name).isNull());
    }
    // Drops the row of `dragged` onto the row of `target` as a drag within the list would.
    void dropRow(const QUuid& dragged, const QUuid& target) {
        ColumnRow* from = sheet->rowFor(dragged);
        ColumnRow* onto = sheet->rowFor(target);
        ASSERT_TRUE(from && onto);
        // The row makes its own payload, and doing so also records the dragged id in the sheet;
        // text put together by hand would lack that second half. The pointer owns the payload
        // until both events have been sent, because the events only refer to it.
        std::unique_ptr<QMimeData> mime(from->startDragData());
        dropData(onto, mime.get());
    }
    static void dropData(QWidget* onto, QMimeData* mime) {
        // Qt hands a drop only to the widget that took the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto, &enter);
        // A refused entry ends the drag here without a failure, so callers have to compare the
        // column order afterwards.
        if (!enter.isAccepted()) return;
        QDropEvent drop(QPointF(10, 10), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto, &drop);
        QApplication::processEvents();
    }
    // Stays null in the tests that open the sheet through the board view; there the view is asked
    // for its sheet instead.
    std::unique_ptr<ColumnManagementSheet> sheet;
};

TEST_F(ColumnManagementSheetTest, TheLastColumnOfATypeCannotBeDeleted) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    openSheet();
    // Lists are compared in order, so this checks the sequence of the rows as well as their names.
    EXPECT_EQ(rowNames(), names());
    for (const Column& c : board->columns()) {
        SCOPED_TRACE(c.name.toStdString());
        QToolButton* remove = deleteButton(c.id);
        ASSERT_NE(remove, nullptr);
        // The starting board has one column of each of three types, so each of them is the last of
        // its type.
        EXPECT_FALSE(remove->isEnabled());
        // The rule that applies, whether or not the column holds tasks.
        EXPECT_EQ(remove->accessibleDescription(),
                  QStringLiteral("Cannot delete this column because it is the only %1 column").arg(rawValue(c.type)));
        EXPECT_EQ(remove->accessibleName(), QStringLiteral("Delete column ") + c.name);
        // The action checks again, whatever the button shows.
        sheet->deleteColumn(c.id);
    }
    // Each of the three direct calls above was refused, so the count has not moved.
    EXPECT_EQ(board->columns().size(), 3);
    // Doing carries a limit of 5 and shows it in a badge, while To Do has no limit and its text is
    // empty.
    EXPECT_EQ(wipText(doing), QStringLiteral("WIP: 5"));
    EXPECT_TRUE(wipText(todo).isEmpty());

    addThroughSheet(QStringLiteral("Review"), ColumnType::active);
    const QUuid review = idOf(QStringLiteral("Review"));
    ASSERT_FALSE(review.isNull());
    // With two active columns either one may go, so the older column's button has to change too,
    // not just the button of the new row.
    for (const QUuid& id : {doing, review}) {
        EXPECT_TRUE(deleteButton(id)->isEnabled());
        EXPECT_EQ(deleteButton(id)->accessibleDescription(), QStringLiteral("Deletes this column"));
    }
    QTest::mouseClick(deleteButton(review), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(idOf(QStringLiteral("Review")).isNull());
    EXPECT_EQ(rowNames(), names());
    // Doing is the only active column again. Its button has to follow the deletion while the sheet
    // stays open.
    EXPECT_FALSE(deleteButton(doing)->isEnabled());
}

TEST_F(ColumnManagementSheetTest, AddStartsFromFreshValuesEachTimeAndRenameKeepsThePlace) {
    openSheet();
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    ColumnEditView* first = sheet->editor();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isNewColumn());
    // createColumn builds a value from the form and leaves the board alone: after the cancel below
    // there are still three columns.
    const QUuid firstId = first->createColumn().id;
    type(first->nameField(), QStringLiteral("Draft"));
    // Name and limit are filled in before the cancel so that anything carried over would show up
    // in the second form.
    type(first->control(Field::wipLimit), QStringLiteral("4"));
    QTest::mouseClick(first->cancelButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(board->columns().size(), 3);

    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    ColumnEditView* second = sheet->editor();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    const Column fresh = second->createColumn();
    EXPECT_NE(fresh.id, firstId);
    // The form and the sheet's template agree on the id, and that id differs from the first
    // form's, so a cancelled id is not offered again.
    EXPECT_EQ(fresh.id, sheet->newColumnTemplate().id);
    EXPECT_TRUE(fresh.name.isEmpty());
    EXPECT_EQ(fresh.type, ColumnType::queue);
    EXPECT_FALSE(fresh.wipLimit.has_value());
    EXPECT_EQ(fresh.wipLimitType, WIPLimitType::swimlane);
    EXPECT_FALSE(fresh.colorHex.has_value());
    // An empty name cannot be saved.
    EXPECT_FALSE(second->saveButton()->isEnabled());
    // One letter typed and removed leaves the name empty by way of an edit. The check before this
    // covered the untouched form, this one covers the edited form.
    type(second->nameField(), QStringLiteral("x"));
    QTest::keyClick(second->nameField(), Qt::Key_Backspace);
    EXPECT_FALSE(second->saveButton()->isEnabled());
    QTest::mouseClick(second->cancelButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(board->columns().size(), 3);

    // Renaming in place: same row, new name.
    const int row = int(board->columns().indexOf(*board->columnManager().findColumn(doing)));
    QTest::mouseClick(editButton(doing), Qt::LeftButton);
    ColumnEditView* edit = sheet->editor();
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isNewColumn());
    EXPECT_EQ(edit->nameField()->text(), QStringLiteral("Doing"));
    type(edit->nameField(), QStringLiteral("In Progress"));
    QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(board->columnManager().findColumn(doing)->name, QStringLiteral("In Progress"));
    // The index was taken before the rename, so this checks that the row kept its place as well as
    // that it took the new name.
    EXPECT_EQ(rowNames().at(row), QStringLiteral("In Progress"));
    // The button's spoken name contains the column's name and has to be renewed along with the
    // row.
    EXPECT_EQ(editButton(doing)->accessibleName(), QStringLiteral("Edit column In Progress"));
}

TEST_F(ColumnManagementSheetTest, TheEditorRefusesANameAnotherColumnHasAndOffersTheColour) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    openSheet();
    // Whole columns are compared with this copy later, so a change to any compared field would
    // show, not just a change of name.
    const QList<Column> before = board->columns();
    // A new column, and a renamed one, may not take a name already on the board.
    struct Case {
        const char* what;
        // Held as a function so that the click happens in its own turn of the loop, after the
        // previous editor has been cancelled.
        std::function<void()> open;
        const char* name;
    };
    const QList<Case> cases{
        {"add", [&] { QTest::mouseClick(sheet->addButton(), Qt::LeftButton); }, "Doing"},
        {"edit", [&] { QTest::mouseClick(editButton(todo), Qt::LeftButton); }, "Done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        ColumnEditView* editor = sheet->editor();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->colorWell(), nullptr);
        // isVisibleTo asks whether the widget would show if the editor did, so the answer does not
        // depend on the state of the window.
        EXPECT_TRUE(editor->colorWell()->isVisibleTo(editor));
        type(editor->nameField(), QString::fromUtf8(c.name));
        EXPECT_FALSE(editor->isNameValid());
        EXPECT_TRUE(editor->nameMessage()->isVisibleTo(editor));
        EXPECT_EQ(editor->nameMessage()->text(), QStringLiteral("Column name must be unique and not empty"));
        EXPECT_FALSE(editor->saveButton()->isEnabled());
        // A direct call goes past the disabled button. The editor has to refuse by itself, leave
        // the board as it was and stay open.
        editor->saveColumn();
        QApplication::processEvents();
        EXPECT_EQ(board->columns(), before);
        EXPECT_EQ(sheet->editor(), editor);
        QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
        QApplication::processEvents();
    }

    // A free name with a colour is saved with both.
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    ColumnEditView* editor = sheet->editor();
    ASSERT_NE(editor, nullptr);
    // "Doing later" begins with a name in use and is still accepted, because the whole name counts
    // and not its beginning.
    type(editor->nameField(), QStringLiteral("Doing later"));
    editor->chooseColor(QColor(0x33, 0x66, 0x99));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QApplication::processEvents();
    const auto added = board->columnManager().findColumn(idOf(QStringLiteral("Doing later")));
    ASSERT_TRUE(added.has_value());
    // The three channels 0x33, 0x66 and 0x99 are stored as one string of hex digits with a leading
    // #.
    EXPECT_EQ(added->colorHex, QStringLiteral("#336699"));
    EXPECT_EQ(rowNames(), names());
}

TEST_F(ColumnManagementSheetTest, EditorOpensWithTheColumnAsTheBoardHoldsItNow) {
    openSheet();
    Column renamed = *board->columnManager().findColumn(doing);
    renamed.name = QStringLiteral("Working");
    // The column changes behind the open sheet. An editor filled from a copy taken when the sheet
    // opened would still say "Doing".
    board->updateColumn(renamed);
    QApplication::processEvents();
    QTest::mouseClick(editButton(doing), Qt::LeftButton);
    ASSERT_NE(sheet->editor(), nullptr);
    EXPECT_EQ(sheet->editor()->nameField()->text(), QStringLiteral("Working"));
}

TEST_F(ColumnManagementSheetTest, ReorderTakesTheTargetsPlaceAndTheBoardRefusesOpenAfterCompleted) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    MessageCapture::expectInTest(QStringLiteral("Cannot move column - would violate type ordering constraints"));
    MessageCapture::expectInTest(QStringLiteral("Column move validation failed"));
    openSheet();
    // Doing itself becomes A1, so only two more active columns are needed for a run of three
    // between To Do and Done.
    Column a1 = *board->columnManager().findColumn(doing);
    a1.name = QStringLiteral("A1");
    board->updateColumn(a1);
    addThroughSheet(QStringLiteral("A2"), ColumnType::active);
    addThroughSheet(QStringLiteral("A3"), ColumnType::active);
    // New columns land where the board puts them; bring them to Q, A1, A2, A3, D.
    auto arrange = [&] {
        const QStringList want{QStringLiteral("To Do"), QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
                               QStringLiteral("Done")};
        // Places are settled from left to right, so a wanted column is found at its place or to
        // the right of it, and moving it leaves the settled ones alone. From To Do, A3, A1, A2,
        // Done: A1 moves from 2 to 1, then A2 from 3 to 2, and A3 is left at 3.
        for (int i = 0; i < want.size(); ++i) {
            const int from = int(names().indexOf(want.at(i)));
            if (from != i) board->moveColumn(from, i);
        }
        QApplication::processEvents();
        // The expected results below hold only for this starting order. A failure here returns
        // from the lambda alone.
        ASSERT_EQ(names(), want);
    };
    struct Case {
        const char* dragged;
        const char* target;
        QStringList result;
    };
    // The dragged column ends at the index the target had. Dragged right, A1 goes from 1 to 3 and
    // A2 and A3 each move one left; dragged left, A3 goes from 3 to 1 and A1 and A2 each move one
    // right. Dropping A1 on Done would put an active column after a completed one, so the order
    // stays.
    const QList<Case> cases{
        {"A1", "A3", {"To Do", "A2", "A3", "A1", "Done"}},
        {"A3", "A1", {"To Do", "A3", "A1", "A2", "Done"}},
        {"A1", "Done", {"To Do", "A1", "A2", "A3", "Done"}},  // refused
        {"A2", "A2", {"To Do", "A1", "A2", "A3", "Done"}},    // onto itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + " onto " + c.target);
        arrange();
        dropRow(idOf(QString::fromUtf8(c.dragged)), idOf(QString::fromUtf8(c.target)));
        EXPECT_EQ(names(), c.result);
        // The rows are compared too, so a refused drop must not leave the sheet showing an order
        // the board does not have.
        EXPECT_EQ(rowNames(), c.result);
    }
    // Dropped onto itself, the row keeps its drag.
    EXPECT_EQ(sheet->draggedItem(), idOf(QStringLiteral("A2")));
    // A column gone during the drag moves nothing.
    arrange();
    // The drag starts while A2 still exists, so the payload outlives the column it stands for.
    std::unique_ptr<QMimeData> mime(sheet->rowFor(idOf(QStringLiteral("A2")))->startDragData());
    // The board allows this removal because A1 and A3 are still there as active columns.
    board->removeColumn(idOf(QStringLiteral("A2")));
    QApplication::processEvents();
    // Asserted before the drop, so that the same list after it shows the drop changed nothing.
    ASSERT_EQ(names(), (QStringList{"To Do", "A1", "A3", "Done"}));
    dropData(sheet->rowFor(idOf(QStringLiteral("A3"))), mime.get());
    EXPECT_EQ(names(), (QStringList{"To Do", "A1", "A3", "Done"}));
}

TEST_F(ColumnManagementSheetTest, TextDroppedFromElsewhereNeverReordersColumns) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    openSheet();
    addThroughSheet(QStringLiteral("A2"), ColumnType::active);
    const QStringList before = names();
    // A drag that was abandoned earlier left its id behind.
    std::unique_ptr<QMimeData>(sheet->rowFor(idOf(QStringLiteral("A2")))->startDragData());
    // While this id is set, a row that only asked whether a drag is under way would take the text
    // below. The refusal has to come from looking at the payload.
    ASSERT_TRUE(sheet->draggedItem().has_value());
    ColumnRow* first = sheet->rows().value(0);
    ASSERT_NE(first, nullptr);
    // Plain text, and text that looks like a column id, from outside the list.
    for (const QString& text : {QStringLiteral("hello"), idOf(QStringLiteral("A2")).toString(QUuid::WithoutBraces).toUpper()}) {
        QMimeData mime;
        // The second text is the real id of A2, the very column left behind as dragged, so even a
        // matching id is not enough when it arrives as plain text.
        mime.setText(text);
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(first, &enter);
        EXPECT_FALSE(enter.isAccepted());
        // The drop is sent although the entry was refused, so both events are checked for their
        // answer.
        QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(first, &drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    EXPECT_EQ(names(), before);
}

TEST_F(ColumnManagementSheetTest, TheBoardOpensOneSheetFromItsCommand) {
    showBoard();
    // The command travels through the notification center and not by a call on the view, so the
    // view has to exist before it is posted.
    NotificationCenter::defaultCenter().post(NotificationNames::showColumnManagementRequested);
    QApplication::processEvents();
    ColumnManagementSheet* opened = view->columnManagementSheet();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_GE(opened->minimumWidth(), 500);
    EXPECT_GE(opened->minimumHeight(), 400);
    NotificationCenter::defaultCenter().post(NotificationNames::showColumnManagementRequested);
    // The sheet is a child of the view, so a second one made by the repeated command would be
    // counted here.
    EXPECT_EQ(view->findChildren<ColumnManagementSheet*>().size(), 1);
    opened->close();
}

TEST_F(ColumnManagementSheetTest, ARightClickOnAColumnHeaderOffersTheSheet) {
    place({baseTask(QStringLiteral("t1"))});
    showBoard();
    ColumnHeaderView* header = cellOf(doing, lane)->findChild<ColumnHeaderView*>();
    ASSERT_NE(header, nullptr);
    const QPoint at = header->rect().center();
    // The event carries the point twice, in the header's coordinates and on the screen.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
    QApplication::sendEvent(header, &click);
    QMenu* menu = view->columnHeaderMenu();
    // Control is back here while the menu is open, so the menu is shown without blocking. That
    // lets the test look at its items.
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Manage Columns\u2026"));
    menu->actions().first()->trigger();
    // Triggering the action from code does not close the menu, so it is closed by hand.
    menu->close();
    QApplication::processEvents();
    ASSERT_NE(view->columnManagementSheet(), nullptr);
    EXPECT_TRUE(view->columnManagementSheet()->isVisible());
    view->columnManagementSheet()->close();
}

TEST_F(ColumnManagementSheetTest, BothSheetsOpenFromTheirCommandAndHeaderMenuAndDoneClosesThem) {
    // The swim-lane sheet as the column sheet: the View menu's command, the
    // header's right-click menu, one sheet at a time, and a visible Done.
    struct Case {
        const char* name;
        QString command;
        // The widgets are fetched through functions because the answers change during a turn: the
        // sheet is null, then open, then null again.
        std::function<QMenu*()> headerMenu;
        std::function<QWidget*()> header;
        std::function<QDialog*()> sheet;
        const char* item;
    };
    place({baseTask(QStringLiteral("t1"))});
    showBoard();
    const QList<Case> cases = {
        {"columns", NotificationNames::showColumnManagementRequested, [&] { return view->columnHeaderMenu(); },
         [&]() -> QWidget* { return cellOf(doing, lane)->header(); },
         [&]() -> QDialog* { return view->columnManagementSheet(); }, "Manage Columns\u2026"},
        {"swimlanes", NotificationNames::showSwimLaneManagementRequested, [&] { return view->laneHeaderMenu(); },
         [&]() -> QWidget* { return view->laneRow(lane)->header(); },
         [&]() -> QDialog* { return view->swimLaneManagementSheet(); }, "Manage Swimlanes\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter::defaultCenter().post(c.command);
        QApplication::processEvents();
        QDialog* opened = c.sheet();
        ASSERT_NE(opened, nullptr);
        EXPECT_TRUE(opened->isVisible());
        EXPECT_GE(opened->minimumWidth(), 500);
        NotificationCenter::defaultCenter().post(c.command);
        // The second command has to leave the open sheet in place: the same pointer comes back,
        // not a replacement.
        EXPECT_EQ(c.sheet(), opened);
        // Both dialogs give this button the same object name, so one lookup serves both cases.
        auto* done = opened->findChild<QPushButton*>(QStringLiteral("doneButton"));
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->text(), QStringLiteral("Done"));
        EXPECT_TRUE(done->isVisible());
        QTest::mouseClick(done, Qt::LeftButton);
        QApplication::processEvents();
        // processEvents does not carry out deferred deletes when called like this, so they are
        // sent explicitly. Without it the closed sheet could still exist when the next line
        // expects null.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(c.sheet(), nullptr);

        QWidget* header = c.header();
        ASSERT_NE(header, nullptr);
        const QPoint at = header->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
        QApplication::sendEvent(header, &click);
        QMenu* menu = c.headerMenu();
        ASSERT_TRUE(menu->isVisible());
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), QString::fromUtf8(c.item));
        menu->actions().first()->trigger();
        menu->close();
        QApplication::processEvents();
        // The first sheet was gone before the menu was used, so the one found here was opened by
        // the menu's action.
        ASSERT_NE(c.sheet(), nullptr);
        // Escape closes it as well.
        QTest::keyClick(c.sheet(), Qt::Key_Escape);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(c.sheet(), nullptr);
    }
}

TEST_F(ColumnManagementSheetTest, Screenshots) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    // Without this variable the sheet is still drawn and checked for an image, but nothing is
    // written to disk.
    const QString folder = qEnvironmentVariable("BREVANT_BOARD_SCREENSHOTS");
    Column colored = *board->columnManager().findColumn(doing);
    // The colour is given here without the leading #, unlike the form the editor saves.
    colored.colorHex = QStringLiteral("8E44AD");
    board->updateColumn(colored);
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    for (const auto& [name, palette] :
         QList<std::pair<QString, QPalette>>{{QStringLiteral("light"), fusion->standardPalette()},
                                             {QStringLiteral("dark"), darkScreenshotPalette()}}) {
        openSheet();
        // Both passes use the same board, so the names have to differ or the second would be
        // refused. The dark picture therefore shows the column added for the light one as well.
        addThroughSheet(QStringLiteral("Review ") + name, ColumnType::active);
        sheet->setStyle(fusion);
        // A style set on a widget does not reach its children, so each child gets it too. This
        // comes after the column is added, so the new row is included.
        for (QWidget* w : sheet->findChildren<QWidget*>()) w->setStyle(fusion);
        sheet->setPalette(palette);
        sheet->resize(520, 420);
        QApplication::processEvents();
        const QImage image = sheet->grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (!folder.isEmpty()) {
            // mkpath also succeeds when the folder is already there, so the second pass can repeat
            // it.
            QDir().mkpath(folder);
            EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("column-sheet-%1.png").arg(name))));
        }
        sheet.reset();
    }
}
