/*
 * Drives a text field with a drop-down list of suggestions through simulated keys and clicks, then
 * reads back the list's rows, the text and the focus. The fixture places the field beside a button
 * in one active window, because gaining focus opens the list and losing it closes it. Each test
 * sets the suggestions first, then focuses the field, then types. The last test checks painted
 * pixels instead of state.
 */
#include "ui_quickentry/QuickEntryUiTestSupport.h"

#include "ui/quickentry/AutocompleteTextField.h"
#include "ui/quickentry/SuggestionDelegate.h"

#include <QAbstractItemModel>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Reads the rows through the model rather than the view, so rows scrolled out of sight are
// included.
QStringList rowsOf(const AutocompleteTextField& field) {
    QStringList rows;
    QAbstractItemModel* model = field.suggestionList()->model();
    for (int row = 0; row < model->rowCount(); ++row) rows.append(model->index(row, 0).data().toString());
    return rows;
}

class AutocompleteFieldTest : public QuickEntryUiTest {
protected:
    // The host owns the field and the button, so the raw pointers are valid for as long as it
    // lives. Activation is fatal when it fails, since keyboard focus needs an active window and
    // the test body would prove nothing without it.
    void SetUp() override {
        QuickEntryUiTest::SetUp();
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        field = new AutocompleteTextField(QStringLiteral("Project name"), host.get());
        other = new QPushButton(QStringLiteral("Elsewhere"), host.get());
        layout->addWidget(field);
        layout->addWidget(other);
        host->resize(320, 120);
        ASSERT_TRUE(activate(host.get()));
    }
    // The widgets go before the base fixture is taken down, the reverse of the order in SetUp.
    void TearDown() override {
        host.reset();
        QuickEntryUiTest::TearDown();
    }
    // Focus goes to the button first because setFocus() on a widget that already has the focus
    // sends no focus event, and the list would not be asked to open.
    void focusField() {
        other->setFocus(Qt::TabFocusReason);
        field->lineEdit()->setFocus(Qt::TabFocusReason);
        settle();
    }

    std::unique_ptr<QWidget> host;
    AutocompleteTextField* field = nullptr;
    QPushButton* other = nullptr;
    // Ten names, two more than the list shows at once, with "er" placed at the start, in the
    // middle and after another letter.
    const QStringList projects{"Errands", "Home", "Garden errands", "Work", "Finance", "Health",
                               "Travel",  "Ferry", "Reading",       "Music"};
};

}  // namespace

TEST_F(AutocompleteFieldTest, FocusOpensTheFirstEightTypingFiltersAndNoMatchCloses) {
    field->setSuggestions(projects);
    EXPECT_FALSE(field->isShowingSuggestions());
    focusField();
    ASSERT_TRUE(field->isShowingSuggestions());
    // With nothing typed the names keep their given order, and "Reading" and "Music" fall off the
    // end.
    EXPECT_EQ(rowsOf(*field), projects.mid(0, 8));
    EXPECT_LE(field->suggestionPanel()->height(), AutocompleteTextField::maximumPanelHeight);

    QTest::keyClicks(field->lineEdit(), QStringLiteral("ERR"));
    // Matching ignores case and looks anywhere in the name, so "ERR" also finds "Ferry". The
    // result keeps the order of the suggestions.
    EXPECT_EQ(rowsOf(*field), (QStringList{"Errands", "Garden errands", "Ferry"}));
    // "ERRx" matches nothing and closes the list; Backspace restores "ERR", which opens it again
    // without a change of focus.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("x"));
    EXPECT_FALSE(field->isShowingSuggestions());
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(field->isShowingSuggestions());

    // Leaving the field closes the list.
    other->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_FALSE(field->isShowingSuggestions());
    EXPECT_EQ(field->text(), "ERR");
}

TEST_F(AutocompleteFieldTest, ArrowKeysAndReturnChooseAndReturnAloneKeepsTheText) {
    field->setSuggestions(projects);
    QStringList edits;
    // The signal reports a chosen row as well as typed letters, so the last entry ends up as the
    // row's text and not "er".
    QObject::connect(field, &AutocompleteTextField::textEdited, [&](const QString& t) { edits.append(t); });
    focusField();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("er"));
    ASSERT_EQ(rowsOf(*field), (QStringList{"Errands", "Garden errands", "Ferry"}));
    // No row is taken until an arrow key is pressed; Return relies on this to tell a choice from
    // plain typing.
    EXPECT_EQ(field->currentRow(), -1);
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);  // stays on the last row
    EXPECT_EQ(field->currentRow(), 2);
    // The spoken position counts from one: row index 2 of three rows is read as "3 of 3".
    EXPECT_EQ(spoken().last(), "Ferry, 3 of 3");
    QTest::keyClick(field->lineEdit(), Qt::Key_Up);
    EXPECT_EQ(field->currentRow(), 1);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(field->text(), "Garden errands");
    EXPECT_FALSE(field->isShowingSuggestions());
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    EXPECT_EQ(edits.last(), "Garden errands");

    // Return with no row taken keeps what was typed.
    focusField();
    // Selecting everything makes the typing replace "Garden errands" instead of adding to it.
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Gar"));
    EXPECT_TRUE(field->isShowingSuggestions());
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // "Garden errands" was on offer, yet "Gar" is not completed to it.
    EXPECT_EQ(field->text(), "Gar");
    EXPECT_FALSE(field->isShowingSuggestions());
    EXPECT_FALSE(field->lineEdit()->hasFocus());

    // Escape closes the list and keeps the focus; Down opens it again.
    focusField();
    EXPECT_TRUE(field->isShowingSuggestions());
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(field->isShowingSuggestions());
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    // On a closed list one Down both opens it and takes the first row, so the index is 0 and not
    // -1.
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    EXPECT_TRUE(field->isShowingSuggestions());
    EXPECT_EQ(field->currentRow(), 0);
}

TEST_F(AutocompleteFieldTest, AClickOnARowTakesItAndNoSuggestionsMeansAPlainField) {
    field->setSuggestions(projects);
    focusField();
    // "ea" leaves "Health" and "Reading", in that order, so index 1 below is "Reading".
    QTest::keyClicks(field->lineEdit(), QStringLiteral("ea"));
    ASSERT_TRUE(field->isShowingSuggestions());
    QListView* list = field->suggestionList();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // The click goes to the viewport because visualRect() gives viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(field->text(), "Reading");
    EXPECT_FALSE(field->isShowingSuggestions());

    // With no suggestions, neither focus, typing nor Down may open an empty list.
    field->setSuggestions({});
    focusField();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("x"));
    EXPECT_FALSE(field->isShowingSuggestions());
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    EXPECT_FALSE(field->isShowingSuggestions());
    // New suggestions do not open the list by themselves.
    field->setSuggestions(projects);
    EXPECT_FALSE(field->isShowingSuggestions());
}

// The typed fragment is drawn in the accent colour in the row, once.
TEST_F(AutocompleteFieldTest, TheFirstMatchIsDrawnInTheAccentColour) {
    // The fragment occurs twice in this one name, which lets the test tell the first match from a
    // later one.
    field->setSuggestions({"Home and home office"});
    focusField();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("home"));
    ASSERT_TRUE(field->isShowingSuggestions());
    QListView* list = field->suggestionList();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    const QImage image = list->viewport()->grab(row).toImage();
    const QColor accent = SuggestionDelegate::accentColor(list->palette());
    const QFontMetrics metrics(list->font());
    // Right edge of the first word: left padding, its width and 2 pixels of slack for glyph edges.
    // With a padding of 8 and a width of 40 it would be 50, and the scan for stray accent would
    // start at 52.
    const int firstEnd = SuggestionDelegate::horizontalPadding + metrics.horizontalAdvance(QStringLiteral("Home")) + 2;
    // Counts pixels near the accent colour in columns from `from` up to but not including `to`,
    // clamped to the image. The channel differences are added up, so 20, 20 and 19 count (59)
    // while 20, 20 and 20 do not (60); this tolerates slightly blended glyph edges.
    auto accentPixels = [&](int from, int to) {
        int count = 0;
        for (int x = std::max(0, from); x < std::min(image.width(), to); ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                        std::abs(c.blue() - accent.blue()) < 60)
                    ++count;
            }
        return count;
    };
    // A low threshold instead of an exact count, since the number of pixels depends on the font.
    EXPECT_GT(accentPixels(0, firstEnd), 5);
    EXPECT_EQ(accentPixels(firstEnd + 2, image.width()), 0);
}
