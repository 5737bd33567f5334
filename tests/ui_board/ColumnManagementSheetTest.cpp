// The board's "Manage Columns" sheet over a real board: adding, renaming,
// reordering and deleting columns, with the board's refusals.
#include "BoardViewTestSupport.h"

#include "ui/board/BoardCommandHandlers.h"
#include "ui/board/ColumnManagementSheet.h"
#include "ui/board/ColumnSheetEditor.h"
#include "ui/editors/SwimLaneHeaderView.h"
#include "ui/editors/SwimLaneManagementView.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

class ColumnManagementSheetTest : public BoardViewTest {
protected:
    void TearDown() override {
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
        for (int i = 0; i < sheet->list()->count(); ++i)
            out.append(sheet->list()->item(i)->data(Qt::AccessibleTextRole).toString());
        return out;
    }
    QUuid idOf(const QString& name) const {
        for (const Column& c : board->columns())
            if (c.name == name) return c.id;
        return {};
    }
    // Presses "Add Column", fills the form and saves it.
    void addThroughSheet(const QString& name, ColumnType type) {
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        ColumnSheetEditor* editor = sheet->editor();
        ASSERT_NE(editor, nullptr);
        editor->nameField()->setText(name);
        editor->typeBox()->setCurrentIndex(editor->typeBox()->findData(int(type)));
        ASSERT_TRUE(editor->save());
        QApplication::processEvents();
    }
    std::unique_ptr<ColumnManagementSheet> sheet;
};

TEST_F(ColumnManagementSheetTest, TheLastColumnOfATypeCannotBeDeleted) {
    openSheet();
    EXPECT_EQ(rowNames(), names());
    for (const Column& c : board->columns()) {
        SCOPED_TRACE(c.name.toStdString());
        QToolButton* remove = sheet->deleteButton(c.id);
        ASSERT_NE(remove, nullptr);
        EXPECT_FALSE(remove->isEnabled());
        // The rule that applies, whether or not the column holds tasks.
        EXPECT_EQ(remove->accessibleDescription(),
                  QStringLiteral("Cannot delete this column because it is the only %1 column").arg(rawValue(c.type)));
        EXPECT_EQ(remove->accessibleName(), QStringLiteral("Delete column ") + c.name);
        // The action checks again, whatever the button shows.
        sheet->deleteColumn(c.id);
    }
    EXPECT_EQ(board->columns().size(), 3);
    EXPECT_EQ(sheet->wipText(doing), QStringLiteral("WIP: 5"));
    EXPECT_TRUE(sheet->wipText(todo).isEmpty());

    addThroughSheet(QStringLiteral("Review"), ColumnType::active);
    const QUuid review = idOf(QStringLiteral("Review"));
    ASSERT_FALSE(review.isNull());
    for (const QUuid& id : {doing, review}) {
        EXPECT_TRUE(sheet->deleteButton(id)->isEnabled());
        EXPECT_EQ(sheet->deleteButton(id)->accessibleDescription(), QStringLiteral("Deletes this column"));
    }
    QTest::mouseClick(sheet->deleteButton(review), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(idOf(QStringLiteral("Review")).isNull());
    EXPECT_EQ(rowNames(), names());
    EXPECT_FALSE(sheet->deleteButton(doing)->isEnabled());
}

TEST_F(ColumnManagementSheetTest, AddStartsFromFreshValuesEachTimeAndRenameKeepsThePlace) {
    openSheet();
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    ColumnSheetEditor* first = sheet->editor();
    ASSERT_NE(first, nullptr);
    const QUuid firstId = first->column().id;
    first->nameField()->setText(QStringLiteral("Draft"));
    first->limitBox()->setValue(4);
    first->reject();
    QApplication::processEvents();
    EXPECT_EQ(board->columns().size(), 3);

    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    ColumnSheetEditor* second = sheet->editor();
    ASSERT_NE(second, nullptr);
    const Column fresh = second->column();
    EXPECT_NE(fresh.id, firstId);
    EXPECT_TRUE(fresh.name.isEmpty());
    EXPECT_EQ(fresh.type, ColumnType::queue);
    EXPECT_FALSE(fresh.wipLimit.has_value());
    EXPECT_EQ(fresh.wipLimitType, WIPLimitType::swimlane);
    // A blank name cannot be saved.
    second->nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(second->save());
    second->reject();
    QApplication::processEvents();

    // Renaming in place: same row, new name.
    const int row = int(board->columns().indexOf(*board->columnManager().findColumn(doing)));
    QTest::mouseClick(sheet->editButton(doing), Qt::LeftButton);
    ColumnSheetEditor* edit = sheet->editor();
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isNewColumn());
    EXPECT_EQ(edit->nameField()->text(), QStringLiteral("Doing"));
    edit->nameField()->setText(QStringLiteral("In Progress"));
    ASSERT_TRUE(edit->save());
    QApplication::processEvents();
    EXPECT_EQ(board->columnManager().findColumn(doing)->name, QStringLiteral("In Progress"));
    EXPECT_EQ(rowNames().at(row), QStringLiteral("In Progress"));
    EXPECT_EQ(sheet->editButton(doing)->accessibleName(), QStringLiteral("Edit column In Progress"));
}

TEST_F(ColumnManagementSheetTest, EditorOpensWithTheColumnAsTheBoardHoldsItNow) {
    openSheet();
    Column renamed = *board->columnManager().findColumn(doing);
    renamed.name = QStringLiteral("Working");
    board->updateColumn(renamed);
    QApplication::processEvents();
    QTest::mouseClick(sheet->editButton(doing), Qt::LeftButton);
    ASSERT_NE(sheet->editor(), nullptr);
    EXPECT_EQ(sheet->editor()->nameField()->text(), QStringLiteral("Working"));
}

TEST_F(ColumnManagementSheetTest, ReorderTakesTheTargetsPlaceAndTheBoardRefusesOpenAfterCompleted) {
    openSheet();
    Column a1 = *board->columnManager().findColumn(doing);
    a1.name = QStringLiteral("A1");
    board->updateColumn(a1);
    addThroughSheet(QStringLiteral("A2"), ColumnType::active);
    addThroughSheet(QStringLiteral("A3"), ColumnType::active);
    // New columns land where the board puts them; bring them to Q, A1, A2, A3, D.
    auto arrange = [&] {
        const QStringList want{QStringLiteral("To Do"), QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
                               QStringLiteral("Done")};
        for (int i = 0; i < want.size(); ++i) {
            const int from = int(names().indexOf(want.at(i)));
            if (from != i) board->moveColumn(from, i);
        }
        QApplication::processEvents();
        ASSERT_EQ(names(), want);
    };
    struct Case {
        const char* dragged;
        const char* target;
        QStringList result;
    };
    const QList<Case> cases{
        {"A1", "A3", {"To Do", "A2", "A3", "A1", "Done"}},
        {"A3", "A1", {"To Do", "A3", "A1", "A2", "Done"}},
        {"A1", "Done", {"To Do", "A1", "A2", "A3", "Done"}},  // refused
        {"A2", "A2", {"To Do", "A1", "A2", "A3", "Done"}},    // onto itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + " onto " + c.target);
        arrange();
        sheet->moveColumn(idOf(QString::fromUtf8(c.dragged)), idOf(QString::fromUtf8(c.target)));
        QApplication::processEvents();
        EXPECT_EQ(names(), c.result);
        EXPECT_EQ(rowNames(), c.result);
    }
    // A column gone during the drag moves nothing.
    arrange();
    sheet->moveColumn(QUuid::createUuid(), idOf(QStringLiteral("A1")));
    EXPECT_EQ(names().at(1), QStringLiteral("A1"));
}

TEST_F(ColumnManagementSheetTest, TextDroppedFromElsewhereNeverReordersColumns) {
    openSheet();
    addThroughSheet(QStringLiteral("A2"), ColumnType::active);
    const QStringList before = names();
    ColumnSheetList* list = sheet->list();
    // A drag that was abandoned earlier left its id behind.
    list->setDraggedItem(idOf(QStringLiteral("A2")));
    QSignalSpy moves(list, &ColumnSheetList::moveRequested);
    for (bool ownFormat : {false, true}) {
        QMimeData mime;
        mime.setText(QStringLiteral("hello"));
        if (ownFormat) mime.setData(ColumnSheetList::mimeType(), idOf(QStringLiteral("A2")).toString().toUtf8());
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(names(), before);
}

TEST_F(ColumnManagementSheetTest, TheBoardOpensOneSheetFromItsCommand) {
    showBoard();
    NotificationCenter::defaultCenter().post(BoardCommandHandlers::showColumnManagementRequested());
    QApplication::processEvents();
    ColumnManagementSheet* opened = view->columnManagementSheet();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_GE(opened->minimumWidth(), 500);
    EXPECT_GE(opened->minimumHeight(), 400);
    NotificationCenter::defaultCenter().post(BoardCommandHandlers::showColumnManagementRequested());
    EXPECT_EQ(view->findChildren<ColumnManagementSheet*>().size(), 1);
    opened->close();
}

TEST_F(ColumnManagementSheetTest, ARightClickOnAColumnHeaderOffersTheSheet) {
    place({baseTask(QStringLiteral("t1"))});
    showBoard();
    ColumnHeaderView* header = cellOf(doing, lane)->findChild<ColumnHeaderView*>();
    ASSERT_NE(header, nullptr);
    const QPoint at = header->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
    QApplication::sendEvent(header, &click);
    QMenu* menu = view->columnHeaderMenu();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Manage Columns\u2026"));
    menu->actions().first()->trigger();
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
        std::function<QMenu*()> headerMenu;
        std::function<QWidget*()> header;
        std::function<QDialog*()> sheet;
        const char* item;
    };
    place({baseTask(QStringLiteral("t1"))});
    showBoard();
    const QList<Case> cases = {
        {"columns", BoardCommandHandlers::showColumnManagementRequested(), [&] { return view->columnHeaderMenu(); },
         [&]() -> QWidget* { return cellOf(doing, lane)->header(); },
         [&]() -> QDialog* { return view->columnManagementSheet(); }, "Manage Columns\u2026"},
        {"swimlanes", BoardCommandHandlers::showSwimLaneManagementRequested(), [&] { return view->laneHeaderMenu(); },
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
        EXPECT_EQ(c.sheet(), opened);
        auto* done = opened->findChild<QPushButton*>(QStringLiteral("doneButton"));
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->text(), QStringLiteral("Done"));
        EXPECT_TRUE(done->isVisible());
        QTest::mouseClick(done, Qt::LeftButton);
        QApplication::processEvents();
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
        ASSERT_NE(c.sheet(), nullptr);
        // Escape closes it as well.
        QTest::keyClick(c.sheet(), Qt::Key_Escape);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(c.sheet(), nullptr);
    }
}

TEST_F(ColumnManagementSheetTest, Screenshots) {
    const QString folder = qEnvironmentVariable("BREVANT_BOARD_SCREENSHOTS");
    Column colored = *board->columnManager().findColumn(doing);
    colored.colorHex = QStringLiteral("8E44AD");
    board->updateColumn(colored);
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Base, QColor(0x3a, 0x3a, 0x3e));
    dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    dark.setColor(QPalette::Text, QColor(0xec, 0xec, 0xee));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    dark.setColor(QPalette::ButtonText, QColor(0xec, 0xec, 0xee));
    dark.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa6));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x8b, 0xe0));
    for (const auto& [name, palette] :
         QList<std::pair<QString, QPalette>>{{QStringLiteral("light"), fusion->standardPalette()},
                                             {QStringLiteral("dark"), dark}}) {
        openSheet();
        addThroughSheet(QStringLiteral("Review ") + name, ColumnType::active);
        sheet->setStyle(fusion);
        for (QWidget* w : sheet->findChildren<QWidget*>()) w->setStyle(fusion);
        sheet->setPalette(palette);
        sheet->resize(520, 420);
        QApplication::processEvents();
        const QImage image = sheet->grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("column-sheet-%1.png").arg(name))));
        }
        sheet.reset();
    }
}
