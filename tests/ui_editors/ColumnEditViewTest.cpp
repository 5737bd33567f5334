/*
 * Drives the column edit form with typed keys, clicks and accessibility actions, and checks what
 * it shows, says and hands back. The fixture opens a form whose save callback appends to
 * `received`, so an empty list means that nothing was saved and an entry is the column as the form
 * built it. Typing and type choices go through helpers that raise the signals of real input. A
 * test that saves more than once clears `received` between its parts.
 */
#include "EditorsTestSupport.h"

#include "ui/common/SegmentedPicker.h"
#include "ui/editors/ColorWell.h"
#include "ui/editors/ColumnEditView.h"
#include "ui/editors/ColumnSettingsPaneView.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QToolButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
using Field = ColumnEditView::Field;
}

class ColumnEditViewTest : public EditorsTest {
protected:
    std::unique_ptr<ColumnEditView> open(const Column& c, bool isNew = false) {
        // The callback holds `this`, so a form must not outlive the fixture. It is shown and
        // events are run because the tests ask for visibility and focus, and a child of a window
        // that was not shown reports isVisible() as false.
        auto view = std::make_unique<ColumnEditView>(*board, c, isNew, [this](const Column& saved) { received.append(saved); });
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    // Replaces the text by keystrokes, which emit textEdited where setText would not. Backspace
    // removes the selected text first, so an empty `text` leaves the field empty. A failed
    // assertion ends this helper but not the test that called it.
    static void typeInto(QWidget* field, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(field);
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // Qt emits activated() for a user's choice and not for setCurrentIndex, so it is raised by
    // hand, after the index is set, so that a slot reads the new type. A type that is not in the
    // list would give index -1 and clear the selection.
    static void chooseType(ColumnEditView& view, ColumnType type) {
        auto* picker = qobject_cast<QComboBox*>(view.control(Field::type));
        const int index = picker->findData(int(type));
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    // Answers a copy, so a test can alter it without touching the board's column.
    Column doing() const { return *column(QStringLiteral("Doing")); }
    QList<Column> received;
};

TEST_F(ColumnEditViewTest, WipLimitTextsFollowTheStrictWholeNumberRule) {
    struct Case {
        QString text;
        bool valid;
        std::optional<qint64> saved;
    };
    // Empty text is valid and means no limit. A leading plus and leading zeros pass ("007" is
    // saved as 7); zero, negatives, fractions and spaces on either side do not. The two long
    // numbers sit at the edge of qint64: 9223372036854775807 is the largest it holds and is kept,
    // one more does not fit and is invalid.
    const QList<Case> cases{
        {"", true, std::nullopt},   {"5", true, 5},          {"+5", true, 5},         {"007", true, 7},
        {"250", true, 250},         {"0", false, {}},        {"-3", false, {}},       {"2.5", false, {}},
        {"abc", false, {}},         {"5 ", false, {}},       {" 5", false, {}},       {"9223372036854775808", false, {}},
        {"9223372036854775807", true, Q_INT64_C(9223372036854775807)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ColumnEditView::isValidWipLimitText(c.text), c.valid);
        // A fresh form for each case, so no text or message is left from the one before. The form
        // must agree with the static check above.
        auto view = open(doing());
        typeInto(view->control(Field::wipLimit), c.text);
        EXPECT_EQ(view->isWIPLimitValid(), c.valid);
        EXPECT_EQ(view->wipMessage()->isVisible(), !c.valid);
        EXPECT_EQ(view->control(Field::save)->isEnabled(), c.valid);
        if (c.valid) { EXPECT_EQ(view->createColumn().wipLimit, c.saved); }
    }
}

TEST_F(ColumnEditViewTest, NamesAreUniqueByExactTextAndCheckedAgainOnSave) {
    auto view = open(doing());
    auto* save = qobject_cast<QPushButton*>(view->control(Field::save));
    struct Case {
        QString name;
        bool valid;
    };
    // The board holds To Do, Doing and Done. "to do" differs by case and three spaces are not
    // empty, so both pass; "Doing" passes because a column does not clash with itself. One form
    // takes all the names in turn, so the message must also go away after a bad one.
    for (const Case& c : QList<Case>{{"To Do", false}, {"to do", true}, {"   ", true}, {"", false}, {"Doing", true}}) {
        SCOPED_TRACE(c.name.toStdString());
        typeInto(view->control(Field::name), c.name);
        EXPECT_EQ(view->isNameValid(), c.valid);
        EXPECT_EQ(view->nameMessage()->isVisible(), !c.valid);
        EXPECT_EQ(save->isEnabled(), c.valid);
    }
    typeInto(view->control(Field::name), QStringLiteral("  Doing  "));
    save->click();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].name, QStringLiteral("  Doing  "));  // not trimmed

    // A clash already present when the form opens shows only when saving.
    received.clear();
    // The save above was announced too. Without clearing, the check below that "Column saved" was
    // not spoken would fail.
    Announcer::shared().clearRecent();
    Column prepared = ColumnSettingsPaneView::makeTemplate();
    prepared.name = QStringLiteral("Done");
    auto clash = open(prepared, true);
    EXPECT_FALSE(clash->nameMessage()->isVisible());
    EXPECT_TRUE(clash->control(Field::save)->isEnabled());
    // Save is still enabled although the name is taken, so this click is what brings the clash to
    // light: the form stays open, shows its message, turns Save off and does not call back.
    qobject_cast<QPushButton*>(clash->control(Field::save))->click();
    EXPECT_TRUE(clash->isVisible());
    EXPECT_TRUE(clash->nameMessage()->isVisible());
    EXPECT_FALSE(clash->control(Field::save)->isEnabled());
    EXPECT_TRUE(received.isEmpty());
    EXPECT_FALSE(spoken().contains(QStringLiteral("Column saved")));

    // A new column with an empty name: Save off, no message until typed and cleared.
    auto fresh = open(ColumnSettingsPaneView::makeTemplate(), true);
    EXPECT_FALSE(fresh->control(Field::save)->isEnabled());
    EXPECT_FALSE(fresh->nameMessage()->isVisible());
}

TEST_F(ColumnEditViewTest, FocusMovesAsEachQuestionIsAnswered) {
    auto view = open(doing());
    // The fake clock stands still unless a test moves it, so the form gets its 100 ms and a round
    // of events before the first focus is read.
    m_clock->advance(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), view->control(Field::name));

    QTest::keyClick(view->control(Field::name), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), view->control(Field::type));
    EXPECT_TRUE(received.isEmpty()) << "Return must not press Save";

    // Invalid text is left behind on purpose. A completed column hides the limit fields, so focus
    // goes straight to the colour; going back to active must bring back both the text and its
    // message.
    typeInto(view->control(Field::wipLimit), QStringLiteral("abc"));
    chooseType(*view, ColumnType::completed);
    EXPECT_EQ(QApplication::focusWidget(), view->control(Field::color));
    EXPECT_FALSE(view->control(Field::wipLimit)->isVisible());
    EXPECT_FALSE(view->wipMessage()->isVisible());
    EXPECT_FALSE(view->control(Field::wipLimitType)->isVisible());
    EXPECT_TRUE(view->control(Field::save)->isEnabled()) << "hidden invalid WIP text is ignored";

    chooseType(*view, ColumnType::active);
    EXPECT_EQ(QApplication::focusWidget(), view->control(Field::wipLimit));
    EXPECT_TRUE(view->wipMessage()->isVisible());
    EXPECT_EQ(qobject_cast<QLineEdit*>(view->control(Field::wipLimit))->text(), QStringLiteral("abc"));

    typeInto(view->control(Field::wipLimit), QStringLiteral("4"));
    QTest::keyClick(view->control(Field::wipLimit), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), view->control(Field::wipLimitType));
    QTest::keyClick(view->control(Field::wipLimitType), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), view->control(Field::color));
    EXPECT_TRUE(received.isEmpty());

    // The actions form a ring from colour to Cancel, to Save, to Name. They are found by their
    // exact names.
    runAction(view->control(Field::color), QStringLiteral("Move to buttons"));
    EXPECT_EQ(QApplication::focusWidget(), view->control(Field::cancel));
    runAction(view->control(Field::cancel), QStringLiteral("Move to Save"));
    EXPECT_EQ(QApplication::focusWidget(), view->control(Field::save));
    runAction(view->control(Field::save), QStringLiteral("Move to Name"));
    EXPECT_EQ(QApplication::focusWidget(), view->control(Field::name));
}

TEST_F(ColumnEditViewTest, UntouchedValuesAreSavedAsTheyWereAndTheStableIdIsKept) {
    Column wide = doing();
    wide.wipLimit = 250;  // beyond the stepper's 100
    wide.wipLimitType = WIPLimitType::column;
    wide.colorHex = std::nullopt;
    // Without a stable id here, the comparison at the end could hold for two empty ids and prove
    // nothing.
    ASSERT_TRUE(wide.stableId);
    auto view = open(wide);
    qobject_cast<QPushButton*>(view->control(Field::save))->click();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], wide) << received[0].debugDescription().toStdString();
    EXPECT_FALSE(view->isVisible());

    // Colour: the dialog's choice is stored opaque, "#" and upper-case hex.
    received.clear();
    auto coloured = open(wide);
    view.reset();
    // The click must return with the dialog open, since the dialog is then found among the form's
    // children and accepted from here. One that blocked would stop the test at this line.
    qobject_cast<ColorWell*>(coloured->control(Field::color))->click();
    auto* dialog = coloured->findChild<QColorDialog*>(QStringLiteral("columnColorDialog"));
    ASSERT_TRUE(dialog);
    dialog->setCurrentColor(QColor(0xab, 0x12, 0xcd));
    dialog->accept();
    EXPECT_EQ(coloured->colorHex(), QStringLiteral("#AB12CD"));
    coloured->chooseColor(QColor(0x0a, 0xbc, 0xde, 40));  // reduced opacity
    EXPECT_EQ(coloured->colorHex(), QStringLiteral("#0ABCDE"));

    // The stepper starts from 1 on text that is no number.
    typeInto(coloured->control(Field::wipLimit), QStringLiteral("abc"));
    // "abc" counts as 1 and one step up makes 2, a valid number, so the message goes as well.
    coloured->stepUpButton()->click();
    EXPECT_EQ(coloured->wipLimitText(), QStringLiteral("2"));
    EXPECT_FALSE(coloured->wipMessage()->isVisible());
    // The limit is dropped for a completed column, so the stepper's 2 is saved as none, while
    // scope, colour and stable id are kept.
    chooseType(*coloured, ColumnType::completed);
    qobject_cast<QPushButton*>(coloured->control(Field::save))->click();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].wipLimit, std::nullopt);
    EXPECT_EQ(received[0].wipLimitType, WIPLimitType::column);
    EXPECT_EQ(received[0].colorHex, QStringLiteral("#0ABCDE"));
    EXPECT_EQ(received[0].stableId, wide.stableId);
    // Counts both saves of this test, as the announcer is not cleared between them.
    EXPECT_EQ(spoken().count(QStringLiteral("Column saved")), 2);
}

// The open type list shows every type whole; the colour well shows no colour
// as an empty swatch (not black) and its clear button goes back to none.
TEST_F(ColumnEditViewTest, TypeNamesShowWholeAndTheColourCanBeTakenAway) {
    Column plain = doing();
    plain.colorHex = std::nullopt;
    auto view = open(plain);
    auto* picker = qobject_cast<QComboBox*>(view->control(Field::type));
    ASSERT_TRUE(picker);
    picker->showPopup();
    QCoreApplication::processEvents();
    // The widths are read with the popup open and its events run, as the list is laid out by then.
    // A row narrower than its size hint would cut the type's name short.
    QAbstractItemView* list = picker->view();
    for (int i = 0; i < picker->count(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        EXPECT_GE(list->visualRect(index).width(), list->sizeHintForIndex(index).width())
            << picker->itemText(i).toStdString();
    }
    picker->hidePopup();

    auto* well = qobject_cast<ColorWell*>(view->control(Field::color));
    ASSERT_TRUE(well && well->clearButton());
    EXPECT_FALSE(well->shownColor().isValid());
    EXPECT_FALSE(well->clearButton()->isVisible());
    // Inside the swatch, away from its stroke: the field colour, not black.
    EXPECT_EQ(well->grab().toImage().pixelColor(9, 8).name(), well->palette().color(QPalette::Base).name());
    view->chooseColor(QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(well->clearButton()->isVisible());
    EXPECT_EQ(well->grab().toImage().pixelColor(9, 8).name(), QStringLiteral("#123456"));
    // Clearing must reach the form as well as the swatch: both the form's colour and the saved
    // column's end up as none.
    well->clearButton()->click();
    EXPECT_EQ(view->colorHex(), std::nullopt);
    EXPECT_FALSE(well->clearButton()->isVisible());
    qobject_cast<QPushButton*>(view->control(Field::save))->click();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].colorHex, std::nullopt);
}

TEST_F(ColumnEditViewTest, CancelAndEscapeAnnounceAndNeverSave) {
    // Both ways out must behave alike. The name is changed first so that there is an edit to lose,
    // and the board's names show that it went nowhere.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        Announcer::shared().clearRecent();
        auto view = open(doing());
        m_clock->advance(100);
        QCoreApplication::processEvents();
        typeInto(view->control(Field::name), QStringLiteral("Changed"));
        if (escape) QTest::keyClick(view->control(Field::name), Qt::Key_Escape);
        else qobject_cast<QPushButton*>(view->control(Field::cancel))->click();
        EXPECT_FALSE(view->isVisible());
        // Lets announcements due within 100 ms come out. The whole list is compared, so an extra
        // phrase or another order fails.
        m_clock->advance(100);
        // Its own words, then the trap's close of every dialog.
        EXPECT_EQ(spoken(), (QStringList{"Column edit dialog canceled", "Dialog closing", "Returning to previous view"}));
        EXPECT_TRUE(received.isEmpty());
        EXPECT_EQ(columnNames(), (QStringList{"To Do", "Doing", "Done"}));
    }
}

TEST_F(ColumnEditViewTest, TheModeCaptionFollowsTheScope) {
    auto view = open(doing());
    auto* picker = qobject_cast<SegmentedPicker*>(view->control(Field::wipLimitType));
    // Segment 0 is the whole column, segment 1 the single swimlane. The index is set from code, so
    // the caption must follow a change that no click caused.
    picker->setCurrentIndex(0);
    EXPECT_EQ(view->modeCaption()->text(), QStringLiteral("Set WIP limit for entire column (across all swimlanes)"));
    EXPECT_EQ(view->wipLimitType(), WIPLimitType::column);
    picker->setCurrentIndex(1);
    EXPECT_EQ(view->modeCaption()->text(), QStringLiteral("Set individual WIP limits for each swimlane"));
}

// With both checks failing (a taken name, WIP "0") every row keeps its room:
// nothing overlaps, the buttons keep their margin, and the sheet is back to
// its usual size once both are mended.
TEST_F(ColumnEditViewTest, BothMessagesFitWithoutSqueezingTheRows) {
    auto view = open(doing());
    typeInto(view->control(Field::wipLimit), QStringLiteral("0"));
    typeInto(view->control(Field::name), QStringLiteral("To Do"));
    QCoreApplication::processEvents();
    QList<QWidget*> rows;
    // Visible direct children are the rows. A child that is a window of its own is not placed by
    // the form's layout, so it is left out.
    for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow()) rows.append(child);
    // Brings every rectangle into the form's coordinates. Rows may touch, since intersects() needs
    // a shared pixel.
    const auto inView = [&](QWidget* w) { return QRect(w->mapTo(view.get(), QPoint()), w->size()); };
    for (QWidget* a : rows) {
        for (QWidget* b : rows) {
            if (a != b && !a->isAncestorOf(b) && !b->isAncestorOf(a)) {
                EXPECT_FALSE(inView(a).intersects(inView(b)))
                    << a->objectName().toStdString() << " / " << b->objectName().toStdString();
            }
        }
    }
    // Every widget of a free height has at least the height it asks for,
    // the mode picker and its caption too.
    for (QWidget* w : view->findChildren<QWidget*>()) {
        // A widget of fixed height cannot be squeezed, and one with a layout is judged through the
        // widgets inside it. An invalid hint means that the widget asks for no particular size.
        const bool fixed = w->minimumHeight() == w->maximumHeight();
        if (w->isVisible() && !fixed && w->layout() == nullptr && w->minimumSizeHint().isValid()) {
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
        }
    }
    auto* save = view->findChild<QPushButton*>(QStringLiteral("save"));
    ASSERT_TRUE(save);
    // QRect::bottom() is top + height - 1: a button at y 364 with height 28 has its bottom at 391,
    // which in a form 400 high gives 9.
    EXPECT_GE(view->height() - inView(save).bottom(), 8);
    EXPECT_GT(view->height(), ColumnEditView::sheetSize.height());

    // Both texts are valid again, "Doing" being the column's own name. Events are run before the
    // size is read, so that the layout can shrink the sheet.
    typeInto(view->control(Field::wipLimit), QStringLiteral("3"));
    typeInto(view->control(Field::name), QStringLiteral("Doing"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->size(), ColumnEditView::sheetSize);
}
