/*
 * Tests the column settings pane on a real board: adding, editing, reordering and deleting
 * columns, with the edit sheet it opens for the first two. Helpers play the user's part, and the
 * outcome is read from the pane's rows, the board's columns, the posted notifications and the
 * spoken words. Some tests also restart the board to read the columns back from the store, or keep
 * a board view open beside the pane. Sheets and rows are looked up again after a change instead of
 * being kept.
 */
#include "EditorsTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "support/AccessibleActions.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/board/BoardCellModels.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/ColumnHeaderView.h"
#include "ui/board/KanbanBoard.h"
#include "ui/editors/ColumnDropDelegate.h"
#include "ui/editors/ColumnEditView.h"
#include "ui/editors/ColumnRow.h"
#include "ui/editors/ColumnSettingsPaneView.h"
#include "ui/settings/SettingsView.h"
#include "support/MessageCapture.h"

#include <QComboBox>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {
using Field = ColumnEditView::Field;
// The recorded names are compared with this whole list, so a change must post both, once and in
// this order. Clear the recorder before a change that is checked this way, or the posts of the one
// before are counted too.
const QStringList bothPosts{NotificationNames::columnsUpdated, NotificationNames::boardStateChanged};
}  // namespace

class ColumnSettingsPaneTest : public EditorsTest {
protected:
    // The pane works on the board it is given, so it has to be destroyed before that board is, as
    // the tests that restart do. `editing` false gives the read-only pane.
    std::unique_ptr<ColumnSettingsPaneView> openPane(bool editing = true) {
        auto pane = std::make_unique<ColumnSettingsPaneView>(*board, editing);
        pane->resize(520, 420);
        pane->show();
        QCoreApplication::processEvents();
        return pane;
    }
    // Types over the old text with real key events, so the sheet takes it as the user's edit. The
    // field must be a line edit.
    static void type(QWidget* field, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(field);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // Sets the index first and then raises activated(), which Qt leaves out for a change made from
    // code, so the sheet reacts as it does to a user's choice.
    static void chooseType(ColumnEditView& view, ColumnType t) {
        auto* picker = qobject_cast<QComboBox*>(view.control(Field::type));
        const int index = picker->findData(int(t));
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    static void save(ColumnEditView* sheet) { qobject_cast<QPushButton*>(sheet->control(Field::save))->click(); }
    // Drops row `from` onto row `to` as a drag from the same list would.
    static void drop(ColumnSettingsPaneView& pane, const QString& from, const QString& to) {
        ColumnRow* dragged = pane.rowFor(from);
        ColumnRow* target = pane.rowFor(to);
        ASSERT_TRUE(dragged && target);
        // The mime data belongs to this function and must outlive both events, which hold a bare
        // pointer to it. Asking for it also starts the drag: the pane notes the dragged column and
        // the start is spoken, even if no drop follows.
        std::unique_ptr<QMimeData> mime(dragged->startDragData());
        // Qt hands a drop only to the widget that took the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return;
        QDropEvent event(QPointF(10, 10), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // Reads the names from the rows themselves, so a pane that lags behind the board shows up when
    // the two are compared.
    static QStringList order(const ColumnSettingsPaneView& pane) {
        QStringList names;
        for (ColumnRow* row : pane.rows()) names.append(row->column().name);
        return names;
    }
};

TEST_F(ColumnSettingsPaneTest, CreateEditReorderAndDeleteReachTheBoardAndTheStoreAndSurviveARestart) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    auto pane = openPane();
    PostRecorder posts(bothPosts);

    // Add: a template with a fresh id each time.
    pane->addButton()->click();
    ColumnEditView* sheet = pane->openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(spoken().contains(QStringLiteral("Opening add column dialog")));
    // Kept as a value, because the next Add makes another template, whose id must differ from this
    // one.
    const QUuid firstTemplate = pane->newColumnTemplate().id;
    qobject_cast<QPushButton*>(sheet->control(Field::cancel))->click();
    // Lets the cancelled sheet finish closing before Add is pressed again and openSheet() is asked
    // for the new one.
    QCoreApplication::processEvents();
    EXPECT_TRUE(posts.posts.isEmpty());
    pane->addButton()->click();
    sheet = pane->openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_NE(pane->newColumnTemplate().id, firstTemplate);
    type(sheet->control(Field::name), QStringLiteral("Review"));
    chooseType(*sheet, ColumnType::active);
    type(sheet->control(Field::wipLimit), QStringLiteral("3"));
    sheet->chooseColor(QColor(0x33, 0x66, 0x99));
    save(sheet);
    QCoreApplication::processEvents();
    EXPECT_EQ(posts.names(), bothPosts);
    // The object says where the change came from, and it must be the same on both posts.
    for (const Notification& n : posts.posts) EXPECT_EQ(n.object.toString(), QStringLiteral("fromSettings"));
    // A new column does not simply go last: Review is active, so it lands behind Doing and before
    // the completed Done.
    EXPECT_EQ(columnNames(), (QStringList{"To Do", "Doing", "Review", "Done"}));
    EXPECT_EQ(order(*pane), columnNames());

    // Edit: name, type, colour, WIP limit and scope; the stable id stays.
    posts.posts.clear();
    // Copied before the edit, to be compared with the stable id found under the new name
    // afterwards.
    const std::optional<QString> doingStable = column(QStringLiteral("Doing"))->stableId;
    ASSERT_TRUE(doingStable);
    pane->rowFor(QStringLiteral("Doing"))->editButton()->click();
    EXPECT_TRUE(spoken().contains(QStringLiteral("Editing column Doing")));
    sheet = pane->openSheet();
    ASSERT_TRUE(sheet);
    type(sheet->control(Field::name), QStringLiteral("In Progress"));
    type(sheet->control(Field::wipLimit), QStringLiteral("8"));
    // Clicks the picker's first segment, the whole-column scope, with a real mouse event instead
    // of setting an index.
    QTest::mouseClick(qobject_cast<QWidget*>(sheet->control(Field::wipLimitType)->findChildren<QToolButton*>().value(0)),
                      Qt::LeftButton);
    sheet->chooseColor(QColor(0xff, 0x88, 0x00));
    save(sheet);
    QCoreApplication::processEvents();
    EXPECT_EQ(posts.names(), bothPosts);
    const Column* edited = column(QStringLiteral("In Progress"));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->wipLimit, 8);
    EXPECT_EQ(edited->wipLimitType, WIPLimitType::column);
    EXPECT_EQ(edited->colorHex, QStringLiteral("#FF8800"));
    EXPECT_EQ(edited->stableId, doingStable);
    // The row is looked up by the new name, so the pane must have taken over the rename by now.
    ASSERT_TRUE(pane->rowFor(QStringLiteral("In Progress")));
    EXPECT_EQ(pane->rowFor(QStringLiteral("In Progress"))->wipBadge()->text(), QStringLiteral("WIP: 8"));

    // Type change: Review becomes a queue column and moves among the queue columns.
    pane->rowFor(QStringLiteral("Review"))->editButton()->click();
    sheet = pane->openSheet();
    // As an active column Review stood third. As a queue column it moves to second, behind To Do
    // and ahead of In Progress, without being dragged.
    chooseType(*sheet, ColumnType::queue);
    save(sheet);
    QCoreApplication::processEvents();
    EXPECT_EQ(columnNames(), (QStringList{"To Do", "Review", "In Progress", "Done"}));

    // Reorder by dropping one row on another.
    posts.posts.clear();
    // Review stands second and takes the place of To Do, which moves down by one; hence position 1
    // of 4. A drop that was taken also empties the pane's dragged id.
    drop(*pane, QStringLiteral("Review"), QStringLiteral("To Do"));
    EXPECT_EQ(columnNames(), (QStringList{"Review", "To Do", "In Progress", "Done"}));
    EXPECT_EQ(posts.names(), bothPosts);
    EXPECT_EQ(spoken().constLast(), QStringLiteral("Moved column Review to position 1 of 4"));
    EXPECT_FALSE(pane->draggedItem());

    // Delete.
    posts.posts.clear();
    // To Do can go because Review is a queue column as well by now. A column alone of its type has
    // its delete button disabled.
    pane->rowFor(QStringLiteral("To Do"))->deleteButton()->click();
    EXPECT_EQ(columnNames(), (QStringList{"Review", "In Progress", "Done"}));
    EXPECT_EQ(posts.names(), bothPosts);
    EXPECT_EQ(spoken().constLast(), QStringLiteral("Deleted column To Do"));
    const QList<Column> before = board->columnManager().columns();

    // A restart reads the same columns back from the database file.
    pane.reset();
    restart();
    EXPECT_EQ(board->columnManager().columns(), before);
    EXPECT_EQ(columnNames(), (QStringList{"Review", "In Progress", "Done"}));
}

TEST_F(ColumnSettingsPaneTest, DropsAndOneStepMovesFollowTheBoardsOrderRule) {
    MessageCapture::expectInTest(QStringLiteral("Cannot move column - would violate type ordering constraints"));
    MessageCapture::expectInTest(QStringLiteral("Column move validation failed"));
    auto pane = openPane();
    PostRecorder posts(bothPosts);

    // The delegate alone: nothing dragged, its own row, then a taken drop.
    std::optional<QUuid> dragged;
    int moves = 0;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    ColumnDropDelegate onA(a, {a, b}, dragged, [&](const QUuid&, const QUuid&) { ++moves; });
    EXPECT_FALSE(onA.performDrop());
    dragged = a;
    EXPECT_FALSE(onA.performDrop());
    EXPECT_EQ(dragged, a);
    dragged = b;
    EXPECT_TRUE(onA.performDrop());
    EXPECT_FALSE(dragged);
    EXPECT_EQ(moves, 1);

    // Done onto To Do: the board refuses (an active column after a completed
    // one); the drop still counts as taken; nothing is posted or spoken.
    Announcer::shared().clearRecent();
    // Taken literally, the drop would give Done, To Do, Doing. The start of the drag is spoken
    // before the board judges the move, so that phrase is the one left in the list.
    drop(*pane, QStringLiteral("Done"), QStringLiteral("To Do"));
    EXPECT_EQ(columnNames(), (QStringList{"To Do", "Doing", "Done"}));
    EXPECT_FALSE(pane->draggedItem());
    EXPECT_TRUE(posts.posts.isEmpty());
    EXPECT_EQ(spoken(), QStringList{QStringLiteral("Started dragging column Done")});

    // A drop on its own row is refused and keeps the dragged id.
    drop(*pane, QStringLiteral("Doing"), QStringLiteral("Doing"));
    EXPECT_TRUE(pane->draggedItem());
    // Text from outside the list never moves that earlier drag's column.
    QMimeData foreign;
    foreign.setText(QStringLiteral("some task"));
    // The dragged id is still set from the drop before, so it cannot serve as proof that the
    // entering drag is the list's own. Refusing the entry is enough, as Qt then sends no drop.
    QDragEnterEvent outside(QPoint(5, 5), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane->rowFor(QStringLiteral("To Do")), &outside);
    EXPECT_FALSE(outside.isAccepted());
    EXPECT_EQ(columnNames(), (QStringList{"To Do", "Doing", "Done"}));
    EXPECT_TRUE(posts.posts.isEmpty());

    // One-step moves: the ends are only spoken; a refused move is silent.
    Announcer::shared().clearRecent();
    runAction(pane->rowFor(QStringLiteral("To Do")), QStringLiteral("Move Up"));
    runAction(pane->rowFor(QStringLiteral("Done")), QStringLiteral("Move Down"));
    // One step down would put the active Doing behind the completed Done, which the order rule
    // bars. The two moves before it fail for another reason, having no neighbour on that side, and
    // that is spoken.
    runAction(pane->rowFor(QStringLiteral("Doing")), QStringLiteral("Move Down"));
    EXPECT_EQ(spoken(), (QStringList{"Column To Do is already at the top", "Column Done is already at the bottom"}));
    EXPECT_TRUE(posts.posts.isEmpty());

    // Up is allowed, as the rule does not stop an active column from standing before a queue
    // column. A one-step move is spoken by its direction, a drop by its position.
    runAction(pane->rowFor(QStringLiteral("Doing")), QStringLiteral("Move Up"));
    EXPECT_EQ(columnNames(), (QStringList{"Doing", "To Do", "Done"}));
    EXPECT_EQ(posts.names(), bothPosts);
    EXPECT_EQ(spoken().constLast(), QStringLiteral("Moved column Doing up"));
}

TEST_F(ColumnSettingsPaneTest, RowsTellTheirStateAndTheReadOnlyPaneOffersNoChanges) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    auto pane = openPane();
    ColumnRow* doing = pane->rowFor(QStringLiteral("Doing"));
    ASSERT_TRUE(doing);
    EXPECT_EQ(doing->accessibleName(), QStringLiteral("Column Doing"));
    // Positions count from 1, and the limit is part of the text for a column that has one; the
    // completed Done goes without.
    EXPECT_EQ(EditorAccessibility::value(doing), QStringLiteral("Type: active, WIP limit: 5, Position 2 of 3"));
    EXPECT_EQ(EditorAccessibility::value(pane->rowFor(QStringLiteral("Done"))), QStringLiteral("Type: completed, Position 3 of 3"));
    // Badge and row are asked through Qt's accessible interface, as a screen reader asks, so this
    // covers the way the texts are delivered and not just their wording.
    QAccessibleInterface* badge = QAccessible::queryAccessibleInterface(doing->wipBadge());
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(QAccessible::Name), QStringLiteral("Work in progress limit"));
    EXPECT_EQ(badge->text(QAccessible::Value), QStringLiteral("5"));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(doing);
    EXPECT_EQ(row->text(QAccessible::Value), QStringLiteral("Type: active, WIP limit: 5, Position 2 of 3"));
    EXPECT_EQ(row->text(QAccessible::Description),
              QStringLiteral("Double tap to select, then use actions menu to edit or delete this column"));
    // The only column of its type cannot go.
    for (ColumnRow* row : pane->rows()) {
        EXPECT_FALSE(row->deleteButton()->isEnabled());
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->deleteButton()->graphicsEffect());
        ASSERT_TRUE(effect);
        EXPECT_DOUBLE_EQ(effect->opacity(), 0.3);
    }
    Column second = ColumnSettingsPaneView::makeTemplate();
    second.name = QStringLiteral("Archive");
    second.type = ColumnType::completed;
    second.wipLimit = 4;  // no badge for a completed column
    // The column goes to the board directly, not through the pane, and no events are run before
    // the rows are read, so the pane must follow within this call. With two completed columns,
    // Done can be deleted.
    board->addColumn(second);
    EXPECT_TRUE(pane->rowFor(QStringLiteral("Done"))->deleteButton()->isEnabled());
    EXPECT_FALSE(pane->rowFor(QStringLiteral("Archive"))->wipBadge());
    EXPECT_EQ(EditorAccessibility::value(pane->rowFor(QStringLiteral("Archive"))), QStringLiteral("Type: completed, Position 4 of 4"));

    // A second pane on the same board. Its buttons are missing altogether, not just disabled, and
    // the other ways to change the order, drops and move actions, are off as well.
    auto readOnly = openPane(false);
    EXPECT_FALSE(readOnly->addButton());
    for (ColumnRow* row : readOnly->rows()) {
        EXPECT_FALSE(row->editButton());
        EXPECT_FALSE(row->deleteButton());
        EXPECT_FALSE(row->acceptDrops());
        EXPECT_FALSE(actions(row).contains(QStringLiteral("Move Up")));
    }
    // Through the pane's accessible interface, which comes with the pane
    // wherever it is shown.
    runAction(readOnly.get(), QStringLiteral("Add New Column"));
    EXPECT_FALSE(readOnly->openSheet());
    runAction(pane.get(), QStringLiteral("Add New Column"));
    EXPECT_TRUE(pane->openSheet());
}

// The WIP mode chosen through a segment's accessibility action is the one
// the caption names and Save stores, as after a click.
TEST_F(ColumnSettingsPaneTest, TheWipModeChosenByTheScreenReaderIsSaved) {
    struct Case {
        int segment;
        WIPLimitType saved;
        QString caption;
    };
    // A restart keeps the mode saved by the case before, so the second case starts from column and
    // the third from swimlane. Both therefore have to make a real change, in either direction,
    // whatever mode Doing began with.
    const QList<Case> cases{
        {0, WIPLimitType::column, QStringLiteral("Set WIP limit for entire column (across all swimlanes)")},
        {1, WIPLimitType::swimlane, QStringLiteral("Set individual WIP limits for each swimlane")},
        {0, WIPLimitType::column, QStringLiteral("Set WIP limit for entire column (across all swimlanes)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        auto pane = openPane();
        pane->rowFor(QStringLiteral("Doing"))->editButton()->click();
        ColumnEditView* sheet = pane->openSheet();
        ASSERT_TRUE(sheet);
        type(sheet->control(Field::wipLimit), QStringLiteral("4"));
        auto* picker = qobject_cast<SegmentedPicker*>(sheet->control(Field::wipLimitType));
        ASSERT_TRUE(picker);
        ASSERT_TRUE(runOfferedAction(picker->segment(c.segment), QAccessibleActionInterface::toggleAction()));
        EXPECT_EQ(sheet->modeCaption()->text(), c.caption);
        save(sheet);
        QCoreApplication::processEvents();
        // The pane goes first because it works on the board that the restart replaces. What is
        // compared below is then read from the store and not from the sheet or the old board.
        pane.reset();
        restart();
        ASSERT_TRUE(column(QStringLiteral("Doing")));
        EXPECT_EQ(column(QStringLiteral("Doing"))->wipLimitType, c.saved);
        EXPECT_EQ(column(QStringLiteral("Doing"))->wipLimit, 4);
    }
}

TEST_F(ColumnSettingsPaneTest, TheSettingsWindowShowsThePaneOnItsBoard) {
    // The window builds the pane itself once it is selected by its id. The pane must be the
    // editable one and show a row for each of the three columns of the board passed in.
    SettingsView view(board.get());
    view.setSelectedPane(QStringLiteral("columns"));
    auto* pane = qobject_cast<ColumnSettingsPaneView*>(view.currentPaneWidget());
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->editingEnabled());
    EXPECT_EQ(pane->rows().size(), 3);
}

TEST_F(ColumnSettingsPaneTest, TheBoardViewFollowsThePanesChanges) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    KanbanBoard boardView(*board);
    boardView.resize(1200, 700);
    boardView.show();
    // Running events can leave updates for the cell models, and flushing those can post events
    // again. The two are run in turn, five times, so a change has settled before a cell is read.
    auto flush = [&] {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            boardView.cellModels().flush();
        }
    };
    flush();
    const QUuid lane = board->swimLaneManager().defaultLane()->id;
    auto pane = openPane();

    pane->addButton()->click();
    ColumnEditView* sheet = pane->openSheet();
    ASSERT_TRUE(sheet);
    type(sheet->control(Field::name), QStringLiteral("Review"));
    chooseType(*sheet, ColumnType::active);
    save(sheet);
    flush();
    // Cells are looked up by column id and lane id. A rename keeps the id, so the same lookup must
    // still find a cell below, now with the new name in its header.
    const QUuid review = column(QStringLiteral("Review"))->id;
    ASSERT_TRUE(boardView.cell(review, lane));
    EXPECT_EQ(boardView.cell(review, lane)->header()->nameLabel()->text(), QStringLiteral("Review"));

    pane->rowFor(QStringLiteral("Review"))->editButton()->click();
    sheet = pane->openSheet();
    ASSERT_TRUE(sheet);
    type(sheet->control(Field::name), QStringLiteral("Checking"));
    save(sheet);
    flush();
    ASSERT_TRUE(boardView.cell(review, lane));
    EXPECT_EQ(boardView.cell(review, lane)->header()->nameLabel()->text(), QStringLiteral("Checking"));

    // Checking can be deleted because Doing is active too. After the flush, the lookup by its old
    // id must answer null.
    pane->rowFor(QStringLiteral("Checking"))->deleteButton()->click();
    flush();
    EXPECT_FALSE(boardView.cell(review, lane));
}
