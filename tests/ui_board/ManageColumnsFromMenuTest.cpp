// View ▸ Manage Columns… in the application's window: the sheet the user
// reaches edits columns through the one column editor.
#include "app/RealMainWindowSupport.h"

#include "ui/board/ColumnManagementSheet.h"
#include "ui/editors/ColorWell.h"
#include "ui/editors/ColumnEditView.h"
#include "ui/editors/ColumnRow.h"
#include "ui/menus/AppMenus.h"
#include "support/MessageCapture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// Opens the application's main window, triggers the View menu's action and works in the sheet that
// appears. One editor is carried through the whole test: it first refuses a name in use, then the
// same text is extended to a free name and saved with a colour. The board is checked after each
// step, since it decides whether a column was really added.
class ManageColumnsFromMenuTest : public RealMainWindowTest {
protected:
    // Counts exact matches instead of stopping at the first, so a duplicate that slipped in would
    // show as 2.
    int columnsNamed(const QString& name) const {
        int count = 0;
        for (const Column& c : board().columns()) count += c.name == name ? 1 : 0;
        return count;
    }
};

TEST_F(ManageColumnsFromMenuTest, TheSheetRefusesANameInUseAndOffersTheColour) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    openMainWindow({sourceTask(QStringLiteral("Write report"))});
    ASSERT_EQ(columnsNamed(QStringLiteral("Doing")), 1);
    // Later checks are relative to this number, so they do not depend on how many columns the
    // board starts with.
    const qsizetype columnCount = board().columns().size();

    QAction* manage = AppMenus::actionNamed(window->menus()->viewMenu(), QStringLiteral("Manage Columns\u2026"));
    ASSERT_NE(manage, nullptr);
    manage->trigger();
    QApplication::processEvents();
    // The sheet is looked up among the window's children, where the menu action has put it.
    auto* sheet = window->findChild<ColumnManagementSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->rows().size(), columnCount);

    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    QApplication::processEvents();
    ColumnEditView* editor = sheet->editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    // The colour row is there beside name, type and WIP limit.
    ASSERT_NE(editor->colorWell(), nullptr);
    EXPECT_TRUE(editor->colorWell()->isVisible());

    // A new column's name field starts empty, so the keys need no clearing first.
    QTest::keyClicks(editor->nameField(), QStringLiteral("Doing"));
    EXPECT_TRUE(editor->nameMessage()->isVisible());
    EXPECT_EQ(editor->nameMessage()->text(), QStringLiteral("Column name must be unique and not empty"));
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // Saving anyway is refused too.
    editor->saveColumn();
    QApplication::processEvents();
    EXPECT_EQ(columnsNamed(QStringLiteral("Doing")), 1);
    EXPECT_EQ(board().columns().size(), columnCount);
    // The same editor has to stay open with its text, because the next keys are added to "Doing".
    ASSERT_EQ(sheet->editor(), editor);

    // Another name, with a colour, is added as one column.
    QTest::keyClicks(editor->nameField(), QStringLiteral(" soon"));
    // The text now reads "Doing soon", and the message goes away with the edit, without another
    // attempt to save.
    EXPECT_FALSE(editor->nameMessage()->isVisible());
    editor->chooseColor(QColor(0x8e, 0x44, 0xad));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(board().columns().size(), columnCount + 1);
    EXPECT_EQ(columnsNamed(QStringLiteral("Doing soon")), 1);
    EXPECT_EQ(sheet->rows().size(), columnCount + 1);
    // Stays empty if the column is not found, so the comparison below fails in that case too.
    std::optional<QString> colour;
    for (const Column& c : board().columns())
        if (c.name == QStringLiteral("Doing soon")) colour = c.colorHex;
    // The hex digits are stored in upper case: 0x8e, 0x44, 0xad become 8E44AD after the #.
    EXPECT_EQ(colour, QStringLiteral("#8E44AD"));
    sheet->close();
}

}  // namespace
