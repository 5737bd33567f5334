/*
 * Drives the swimlane settings pane, the quieter management sheet, the lane editor, the icon
 * picker and the lane header as a user would, then checks the outcome on the board and in the
 * store. The fixture adds a lane route that bypasses the widgets, plus helpers that type, pick
 * icons and drag rows by sending real widget events. A typical test opens a widget on the
 * fixture's board, records notifications and spoken messages, acts, lets pending work settle and
 * compares lane order, posts and speech. Recorded posts pile up until cleared, so a test clears
 * them before each step whose posts it compares exactly.
 */
#include "EditorsTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/ConfigService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "platform/IconMap.h"
#include "ui/editors/ColorWell.h"
#include "ui/editors/FolderAssociationsView.h"
#include "ui/editors/IconPickerView.h"
#include "support/AccessibleActions.h"
#include "support/AccessibleTree.h"
#include "ui/editors/SwimLaneDropDelegate.h"
#include "ui/editors/SwimLaneEditView.h"
#include "ui/editors/SwimLaneHeaderView.h"
#include "ui/editors/SwimLaneManagementView.h"
#include "ui/editors/SwimLaneRow.h"
#include "ui/editors/SwimlanesSettingsPaneView.h"
#include "support/MessageCapture.h"
#include "support/ScreenshotPalette.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QSet>
#include <QDropEvent>
#include <QHash>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {
// Serves both as the list of names to record and as the expected sequence: tests compare
// `marked(posts)` with it directly, so swapping the two entries changes what they demand.
const QStringList laneAndBoardPosts{NotificationNames::swimlanesUpdated, NotificationNames::boardStateChanged};

// The posts marked "fromSettings"; the lane manager's own later
// "BoardStateChanged" carries no object.
QStringList marked(const PostRecorder& posts) {
    // Recording order is kept and repeats stay in, so callers can check sequence and number as
    // well as presence. A post without an object converts to an empty string and is left out.
    QStringList out;
    for (const Notification& n : posts.posts)
        if (n.object.toString() == QLatin1String(NotificationNames::fromSettings)) out.append(n.name);
    return out;
}

// The id is passed for the first two arguments, so a test needs just one string per card. The
// fixed UTC date keeps the cards independent of the clock and the time zone.
std::shared_ptr<PlainTextWorkItem> plainTask(const QString& id) {
    return std::make_shared<PlainTextWorkItem>(id, id, std::nullopt, std::nullopt, std::nullopt,
                                               QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC), std::nullopt,
                                               false, nullptr, nullptr, false, false, std::nullopt, std::nullopt,
                                               std::nullopt, QStringList{}, std::nullopt);
}
}  // namespace

// The static helpers act on widgets; the others read or change the fixture's board. An ASSERT
// inside a helper leaves that helper alone, and the calling test runs on, so a failed pick or drop
// can be followed by further failures.
class SwimLaneEditorsTest : public EditorsTest {
protected:
    // The caller owns the pane. It is sized and shown, and events are processed, before it is
    // returned, so that rows have real geometry and visibility when a test queries them.
    std::unique_ptr<SwimlanesSettingsPaneView> openPane(bool editing = true) {
        auto pane = std::make_unique<SwimlanesSettingsPaneView>(*board, editing);
        pane->resize(560, 420);
        pane->show();
        QCoreApplication::processEvents();
        return pane;
    }
    // Sends key presses instead of calling setText, because a line edit emits its textEdited
    // signal just for user input. Selecting all and pressing Backspace removes the old text first;
    // with an empty `text` the field simply ends up empty.
    static void type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // Goes through the editor's own button and the picker's tile, so the editor's handling of the
    // choice is exercised too. The picker must be gone after one click on a tile, without using
    // its Done button.
    static void pickIcon(SwimLaneEditView& editor, const QString& name) {
        editor.changeIconButton()->click();
        ASSERT_TRUE(editor.isIconPickerPresented());
        QToolButton* tile = editor.iconPicker()->tile(name);
        ASSERT_TRUE(tile) << name.toStdString();
        tile->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(editor.isIconPickerPresented());
    }
    // Drops row `from` onto row `to` as a drag from the same list would.
    static void drop(SwimlanesSettingsPaneView& pane, const QString& from, const QString& to) {
        // Both rows are looked up before the drag starts, while the list is still in its old
        // order.
        SwimLaneRow* dragged = pane.rowFor(from);
        SwimLaneRow* target = pane.rowFor(to);
        ASSERT_TRUE(dragged && target);
        // startDragData hands over the mime data and, for a lane that may be dragged, also leaves
        // its id in the pane's draggedItem. The data must stay alive through both events sent by
        // dropData.
        std::unique_ptr<QMimeData> mime(dragged->startDragData());
        dropData(target, mime.get());
    }
    // Plays the enter and drop halves of a drag without a real pointer. A target that refuses the
    // enter event gets no drop, which is how refusals such as a drop on the leading default row
    // come about.
    static void dropData(QWidget* target, QMimeData* mime) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return;
        QDropEvent event(QPointF(10, 10), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // Names in the board's order. Tests compare this with order(), which reads the rows on screen,
    // to show that the pane has followed the board.
    QStringList laneNames() const {
        QStringList names;
        for (const SwimLane& l : board->swimLaneManager().swimLanes()) names.append(l.name);
        return names;
    }
    // Gives the first lane with exactly this name, or null if there is none. The pointer leads
    // into the manager's list, so read or copy through it at once and look the lane up again after
    // a change.
    const SwimLane* lane(const QString& name) const {
        for (const SwimLane& l : board->swimLaneManager().swimLanes())
            if (l.name == name) return &l;
        return nullptr;
    }
    static QStringList order(const SwimlanesSettingsPaneView& pane) {
        QStringList names;
        for (SwimLaneRow* row : pane.rows()) names.append(row->swimLane().name);
        return names;
    }
    // Reads the configuration store and not the board's memory. The outer value() unwraps the load
    // result; value_or turns a load that found nothing into an empty list.
    QList<SwimLane> storedLanes() {
        return PersistenceManager::shared().configService().loadSwimLanes().value().value_or(QList<SwimLane>{});
    }
    // Adds a lane directly on the board, so no post marked "fromSettings" results and no editor is
    // involved. The lane's entry in the task map is made separately, and settle() lets open views
    // catch up before the new id is returned.
    QUuid addLane(const QString& name) {
        SwimLane l = SwimlanesSettingsPaneView::makeTemplate();
        l.name = name;
        board->swimLaneManager().addSwimLane(l);
        board->initializeSwimLaneTaskMap(l.id);
        settle();
        return l.id;
    }
};

TEST_F(SwimLaneEditorsTest, CreateEditReorderAndDeleteReachTheBoardAndTheStoreAndSurviveARestart) {
    // The tests here that add a lane announce this message beforehand; those that add none do not.
    // A new test that calls addLane needs the same line before its first lane.
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    auto pane = openPane();
    PostRecorder posts(laneAndBoardPosts);
    ASSERT_EQ(laneNames(), QStringList{"Default"});

    // Add, cancelled: only the announcement.
    pane->addButton()->click();
    SwimLaneEditView* sheet = pane->openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add Swimlane"));
    EXPECT_TRUE(spoken().contains(QStringLiteral("Opening add swimlane dialog")));
    // Copied now, because the next press of Add makes a new template, and the two are compared
    // below.
    const SwimLane firstTemplate = pane->newSwimLaneTemplate();
    sheet->cancelButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(posts.posts.isEmpty());
    EXPECT_EQ(laneNames(), QStringList{"Default"});

    // Add, saved: a fresh template, every control used.
    pane->addButton()->click();
    sheet = pane->openSheet();
    ASSERT_TRUE(sheet);
    // These are the values from before the form is filled in. The id and stable id must come out
    // unchanged in the saved lane, while name, icon, height and colour are replaced.
    const SwimLane work = pane->newSwimLaneTemplate();
    EXPECT_NE(work.id, firstTemplate.id);
    EXPECT_NE(work.stableId, firstTemplate.stableId);
    EXPECT_EQ(work.stableId.size(), 36);
    EXPECT_EQ(work.height, 300.0);
    // The template's name is empty, so Save starts disabled and becomes usable once a name is
    // typed.
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    type(sheet->nameField(), QStringLiteral("Work"));
    pickIcon(*sheet, QStringLiteral("briefcase"));
    // The slider counts in steps of 50 pixels, so 8 means 8 × 50 = 400, the height checked after
    // saving.
    sheet->heightSlider()->setValue(8);
    // The alpha of 100 is there to be dropped: the stored colour is the plain "#336699".
    sheet->chooseColor(QColor(0x33, 0x66, 0x99, 100));
    sheet->saveButton()->click();
    settle();
    // An exact comparison: one lane update followed by one board change, both marked, with no
    // repeats.
    EXPECT_EQ(marked(posts), laneAndBoardPosts);
    EXPECT_EQ(laneNames(), (QStringList{"Default", "Work"}));
    // Stops the test here if the lane is missing, since the lines below dereference the pointer.
    ASSERT_TRUE(lane("Work"));
    EXPECT_EQ(lane("Work")->id, work.id);
    EXPECT_EQ(lane("Work")->stableId, work.stableId);
    EXPECT_EQ(lane("Work")->position, 1);
    EXPECT_EQ(lane("Work")->icon, QStringLiteral("briefcase"));
    EXPECT_EQ(lane("Work")->height, 400.0);
    EXPECT_EQ(lane("Work")->colorHex, QStringLiteral("#336699"));
    // A lane needs its entry in the task map even while it holds no cards.
    EXPECT_TRUE(board->tasksBySwimLane().contains(work.id));
    EXPECT_EQ(order(*pane), laneNames());
    // Lands behind Work at the end of the list, which gives the later reorder two movable lanes.
    addLane(QStringLiteral("Home"));

    // Edit: name and icon change; the untouched height and the stable id stay.
    posts.posts.clear();
    pane->rowFor(QStringLiteral("Work"))->editButton()->click();
    EXPECT_TRUE(spoken().contains(QStringLiteral("Editing swimlane Work")));
    sheet = pane->openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit Swimlane"));
    type(sheet->nameField(), QStringLiteral("Office"));
    pickIcon(*sheet, QStringLiteral("building.2"));
    sheet->saveButton()->click();
    settle();
    EXPECT_EQ(marked(posts), laneAndBoardPosts);
    EXPECT_EQ(laneNames(), (QStringList{"Default", "Office", "Home"}));
    EXPECT_EQ(lane("Office")->icon, QStringLiteral("building.2"));
    EXPECT_EQ(lane("Office")->height, 400.0);
    // Renaming leaves the stable id as it was, so whatever refers to the lane by it still finds
    // it.
    EXPECT_EQ(lane("Office")->stableId, work.stableId);

    // Cards in the lane that will be deleted.
    const QUuid doing = board->columns().at(1).id;
    const QUuid defaultId = board->swimLaneManager().swimLanes().at(0).id;
    board->addTaskToColumn(plainTask(QStringLiteral("w1")), doing, work.id);
    board->addTaskToColumn(plainTask(QStringLiteral("w2")), doing, work.id);
    // Card changes reach the store through a queue. Waiting here keeps these writes from mixing
    // with those of the reorder and the deletion.
    board->persistenceQueue().waitUntilIdle();

    // Reorder by dropping one row on another.
    posts.posts.clear();
    // Home at index 2 is dropped on Office at index 1 and takes that index, pushing Office to 2.
    drop(*pane, QStringLiteral("Home"), QStringLiteral("Office"));
    settle();
    EXPECT_EQ(laneNames(), (QStringList{"Default", "Home", "Office"}));
    EXPECT_EQ(order(*pane), laneNames());
    // A reorder posts the marked board change alone; adding, editing and deleting also post the
    // lane update before it.
    EXPECT_EQ(marked(posts), QStringList{NotificationNames::boardStateChanged});
    EXPECT_TRUE(spoken().contains(QStringLiteral("Moved swimlane Home to position after Office")));
    // A completed drop clears the remembered drag. A refused one leaves it set, as the row move
    // test shows.
    EXPECT_FALSE(pane->draggedItem());

    // Delete: the cards go to the default lane.
    posts.posts.clear();
    pane->rowFor(QStringLiteral("Office"))->deleteButton()->click();
    settle();
    // The moved cards must be written before restart() below, because the final checks read them
    // from the store.
    board->persistenceQueue().waitUntilIdle();
    EXPECT_EQ(marked(posts), laneAndBoardPosts);
    EXPECT_EQ(spoken().constLast(), QStringLiteral("Deleted swimlane Office"));
    EXPECT_EQ(laneNames(), (QStringList{"Default", "Home"}));
    // Both cards keep their column and their order; just the lane part of their position changes.
    EXPECT_EQ(board->cellTaskIds(doing, defaultId), (QStringList{"w1", "w2"}));

    // A restart keeps all of it.
    restart();
    EXPECT_EQ(laneNames(), (QStringList{"Default", "Home"}));
    const QList<SwimLane> stored = storedLanes();
    // Guards the at(1) calls that follow, which need two stored lanes.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(1).name, QStringLiteral("Home"));
    EXPECT_EQ(stored.at(1).position, 1);
    for (const QString& id : {QStringLiteral("w1"), QStringLiteral("w2")}) {
        // value() unwraps the load result, and what it holds is itself optional: a card without a
        // stored position gives an empty row, which the ASSERT catches before it is dereferenced.
        const auto row = PersistenceManager::shared().positionService().loadPosition(id).value();
        ASSERT_TRUE(row) << id.toStdString();
        EXPECT_EQ(row->swimLaneId, defaultId) << id.toStdString();
        EXPECT_EQ(row->columnId, doing) << id.toStdString();
    }
}

TEST_F(SwimLaneEditorsTest, EditorNameRulesAndSaving) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    addLane(QStringLiteral("Work"));
    const QUuid homeId = addLane(QStringLiteral("Home"));
    int saves = 0;
    SwimLane saved;
    // Counts the saves and keeps the last lane handed over. It stores nothing on the board, so
    // Work and Home stay as they are for the later blocks, which use them as existing names.
    auto onSave = [&](const SwimLane& l) {
        ++saves;
        saved = l;
    };

    // A new lane with an empty name: Save off, no message until the user edits.
    {
        // The third argument marks the lane as new; the blocks below pass false to edit an
        // existing one.
        SwimLaneEditView editor(*board, SwimlanesSettingsPaneView::makeTemplate(), true, onSave);
        editor.show();
        EXPECT_FALSE(editor.saveButton()->isEnabled());
        EXPECT_FALSE(editor.nameMessage()->isVisible());
        EXPECT_EQ(editor.heightText()->text(), QStringLiteral("300"));
        struct Case {
            QString name;
            bool valid;
        };
        // Names are compared exactly, without trimming or folding case. With Work and Home on the
        // board, "Work" is refused but "work" and " Work " pass, and three blanks count as a name
        // because just the empty string is refused.
        for (const Case& c : {Case{"x", true}, Case{"", false}, Case{"Work", false}, Case{"work", true},
                              Case{"   ", true}, Case{" Work ", true}, Case{"Home", false}}) {
            type(editor.nameField(), c.name);
            // type() has already emptied the field, so this Backspace has nothing to delete and
            // must leave the name refused and the message showing.
            if (c.name.isEmpty()) QTest::keyClick(editor.nameField(), Qt::Key_Backspace);
            EXPECT_EQ(editor.isNameValid(), c.valid) << '"' << c.name.toStdString() << '"';
            EXPECT_EQ(editor.nameMessage()->isVisible(), !c.valid) << c.name.toStdString();
            EXPECT_EQ(editor.saveButton()->isEnabled(), c.valid) << c.name.toStdString();
        }
        // The last case left the refused name "Home" in the field, so a valid one is typed before
        // Save is pressed.
        type(editor.nameField(), QStringLiteral(" Work "));
        editor.saveButton()->click();
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(saved.name, QStringLiteral(" Work "));  // blanks kept
        EXPECT_EQ(saved.icon, QStringLiteral("rectangle.3.group"));
        // A lane whose colour was never chosen is saved without one, not with a default colour.
        EXPECT_FALSE(saved.colorHex);
    }

    // Editing a lane: its own name is fine; a height the slider cannot show is
    // kept; a collapsed lane comes back expanded; the stable id passes through.
    SwimLane home = *lane("Home");
    home.height = 312.5;
    home.isExpanded = false;
    home.icon.reset();
    {
        saves = 0;
        SwimLaneEditView editor(*board, home, false, onSave);
        editor.show();
        // The lane was passed without an icon, so the editor falls back to the same symbol a new
        // lane starts with.
        EXPECT_EQ(editor.icon(), QStringLiteral("rectangle.3.group"));
        // The fraction is dropped for display and speech alone; the height itself remains 312.5,
        // as the save below confirms.
        EXPECT_EQ(editor.heightText()->text(), QStringLiteral("312"));
        EXPECT_EQ(EditorAccessibility::value(editor.heightSlider()), QStringLiteral("312 pixels"));
        // Changing the name and restoring it makes the check run on "Home" again. The lane being
        // edited must be left out of the duplicate search, or it would clash with itself.
        type(editor.nameField(), QStringLiteral("Hom"));
        type(editor.nameField(), QStringLiteral("Home"));
        EXPECT_TRUE(editor.isNameValid());
        editor.saveButton()->click();
        ASSERT_EQ(saves, 1);
        EXPECT_EQ(saved.id, homeId);
        // Had the height been read back from the slider, it would have come out as a multiple of
        // 50. It is replaced only when the slider is moved.
        EXPECT_EQ(saved.height, 312.5);
        EXPECT_TRUE(saved.isExpanded);
        EXPECT_EQ(saved.stableId, home.stableId);
        EXPECT_EQ(saved.position, home.position);
    }

    // The slider moves in steps of 50 within 150...800.
    {
        SwimLaneEditView editor(*board, home, false, onSave);
        editor.show();
        editor.heightSlider()->setFocus();
        // 312.5 lies between steps, and the slider stands at step 6, or 300. One press to the
        // right gives step 7, and 7 × 50 = 350 replaces the odd height.
        QTest::keyClick(editor.heightSlider(), Qt::Key_Right);
        EXPECT_EQ(editor.height(), 350.0);
        EXPECT_EQ(editor.heightText()->text(), QStringLiteral("350"));
        EXPECT_EQ(EditorAccessibility::value(editor.heightSlider()), QStringLiteral("350 pixels"));
        // End and Home go to the limits, steps 16 and 3, giving 800 and 150.
        QTest::keyClick(editor.heightSlider(), Qt::Key_End);
        EXPECT_EQ(editor.height(), 800.0);
        QTest::keyClick(editor.heightSlider(), Qt::Key_Home);
        EXPECT_EQ(editor.height(), 150.0);
    }

    // A clash present when the form opens is caught on Save; the form stays open.
    {
        saves = 0;
        // Carries Home's id with Work's name, so the name belongs to a different lane and is a
        // true duplicate.
        SwimLane clash = home;
        clash.name = QStringLiteral("Work");
        SwimLaneEditView editor(*board, clash, false, onSave);
        editor.show();
        // Opening the form does not judge the name, so Save is enabled even with a clash. The
        // press runs the check, which blocks the save, shows the message and disables the button.
        EXPECT_TRUE(editor.saveButton()->isEnabled());
        editor.saveButton()->click();
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(editor.isVisible());
        EXPECT_TRUE(editor.nameMessage()->isVisible());
        EXPECT_FALSE(editor.saveButton()->isEnabled());
    }

    // The default lane is edited like any other; a chosen icon then Cancel saves nothing.
    {
        saves = 0;
        // Taken by value, so that it still holds the icon from before the editor was used when the
        // two are compared below.
        const SwimLane defaultLane = board->swimLaneManager().swimLanes().at(0);
        SwimLaneEditView editor(*board, defaultLane, false, onSave);
        editor.show();
        pickIcon(editor, QStringLiteral("star"));
        EXPECT_EQ(editor.icon(), QStringLiteral("star"));
        editor.cancelButton()->click();
        EXPECT_EQ(saves, 0);
        // The icon chosen in the picker lives in the editor until Save; Cancel leaves the board's
        // lane as it was.
        EXPECT_EQ(board->swimLaneManager().swimLanes().at(0).icon, defaultLane.icon);
        SwimLaneEditView again(*board, defaultLane, false, onSave);
        again.show();
        type(again.nameField(), QStringLiteral("Inbox"));
        again.chooseColor(QColor(0x10, 0x20, 0x30, 50));
        again.saveButton()->click();
        ASSERT_EQ(saves, 1);
        // The default lane keeps its fixed stable id even when it is renamed to "Inbox".
        EXPECT_EQ(saved.stableId, QStringLiteral("default_swimlane"));
        EXPECT_EQ(saved.colorHex, QStringLiteral("#102030"));
    }
}

TEST_F(SwimLaneEditorsTest, IconPickerOffersEverySymbolAndWritesTheName) {
    const QStringList& names = IconPickerView::options();
    // Adding a symbol means changing this count, the tile count below and possibly the index 37,
    // keeping the list sorted, and giving the icon map a picture unlike the others.
    ASSERT_EQ(names.size(), 50);
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(sorted, names);
    for (const QString& n : names) EXPECT_TRUE(IconMap::shared().contains(n)) << n.toStdString();
    // Shows that contains() can answer no, without which the loop above would prove nothing.
    EXPECT_FALSE(IconMap::shared().contains(QStringLiteral("no.such.symbol")));
    // No two tiles show the same picture.
    QHash<QByteArray, QString> pictures;
    for (const QString& n : names) {
        // The same colour and size are used for each symbol, so any difference in the bytes comes
        // from the picture itself.
        const QImage image = IconMap::shared().icon(n, Qt::black).pixmap(32, 32).toImage();
        // The bytes are copied into the key, so it remains valid after the image is gone at the
        // end of the round.
        const QByteArray key(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(pictures.contains(key)) << n.toStdString() << " looks like " << pictures.value(key).toStdString();
        pictures.insert(key, n);
    }

    // The picker works on this variable directly: a click writes the symbol name into it and then
    // runs the callback. It is declared before the picker and so outlives it.
    QString value = QStringLiteral("rectangle.3.group");
    int calls = 0;
    IconPickerView picker(value, [&] { ++calls; });
    picker.resize(320, 240);
    picker.show();
    ASSERT_EQ(picker.tiles().size(), 50);
    // Zero-based place of the starting icon in the sorted list, which must be the highlighted one.
    EXPECT_EQ(names.indexOf(picker.highlighted()), 37);
    for (QToolButton* t : picker.tiles()) EXPECT_EQ(t->size(), QSize(44, 44));

    struct Label {
        const char* name;
        const char* label;
    };
    // The spoken label is the symbol name with its dots turned into spaces and " icon" added, so
    // "rectangle.grid.1x2" becomes "rectangle grid 1x2 icon". Digits are left as they are.
    for (const Label& l : {Label{"brain.head.profile", "brain head profile icon"}, Label{"building.2", "building 2 icon"},
                           Label{"rectangle.grid.1x2", "rectangle grid 1x2 icon"}, Label{"bolt.fill", "bolt fill icon"}})
        EXPECT_EQ(picker.tile(QString::fromLatin1(l.name))->accessibleName(), QString::fromLatin1(l.label));
    EXPECT_EQ(picker.tile("rectangle.3.group")->accessibleDescription(), QStringLiteral("Currently selected"));
    EXPECT_EQ(picker.tile("bell")->accessibleDescription(), QStringLiteral("Tap to select this icon"));

    // Every tile stores its own symbol name, then tells the host once.
    for (const QString& n : names) {
        // The callback here just counts and does not close the picker, so one picker can serve the
        // whole list, and the count must rise by exactly one per click.
        const int before = calls;
        picker.tile(n)->click();
        EXPECT_EQ(value, n);
        EXPECT_EQ(calls, before + 1);
        EXPECT_EQ(picker.highlighted(), n);
    }
    // The selected tile again: same value, still reported.
    picker.tile(value)->click();
    // The loop ended on the last name in the list, so that tile was the selected one when it was
    // clicked again.
    EXPECT_EQ(value, QStringLiteral("wrench.and.screwdriver"));
    // "Done" leaves the value alone.
    const int before = calls;
    picker.doneButton()->click();
    // Done reports through the same callback as a tile, so a host can close the picker in one
    // place whichever way the user leaves it.
    EXPECT_EQ(calls, before + 1);
    EXPECT_EQ(value, QStringLiteral("wrench.and.screwdriver"));

    // Opened on an icon far down the list, the picker shows it.
    {
        QString last = QStringLiteral("wrench.and.screwdriver");
        IconPickerView scrolled(last, [] {});
        scrolled.resize(320, 240);
        scrolled.show();
        // Two passes, so that work the first one puts off is also done before the tile's place is
        // measured.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QToolButton* chosen = scrolled.tile(last);
        // The tile's parent is the scrolled content, and that widget's parent is the viewport,
        // which is the part on view. Another layer in between would make this measure against the
        // wrong widget.
        QWidget* viewport = chosen->parentWidget()->parentWidget();
        const QRect shown(chosen->mapTo(viewport, QPoint(0, 0)), chosen->size());
        // The whole tile must lie inside the viewport; one that is partly cut off fails.
        EXPECT_TRUE(viewport->rect().contains(shown)) << shown.y() << " in " << viewport->height();
    }

    // An icon outside the list highlights nothing; the picker still works.
    value = QStringLiteral("not.in.the.list");
    // The picker does not watch the variable, so a value changed from outside shows after
    // refresh().
    picker.refresh();
    EXPECT_TRUE(picker.highlighted().isEmpty());
    picker.tile("tag")->click();
    EXPECT_EQ(value, QStringLiteral("tag"));

    // A wider picker fits more tiles on a row; tiles keep their size.
    picker.resize(640, 240);
    QCoreApplication::processEvents();
    EXPECT_GT(picker.tile("bell")->y(), -1);
    // Equal y means the two tiles share a row at this width.
    EXPECT_EQ(picker.tile("apple.terminal")->y(), picker.tile("brain")->y());
}

// A tile toggled through its accessibility action chooses its symbol as a
// click does; the chosen tile stays chosen when toggled again.
TEST_F(SwimLaneEditorsTest, TheScreenReadersToggleChoosesTheIcon) {
    QString value = QStringLiteral("rectangle.3.group");
    int calls = 0;
    IconPickerView picker(value, [&] { ++calls; });
    picker.resize(320, 240);
    picker.show();
    // "bell" comes twice on purpose: an ordinary checkable button would be unchecked by the second
    // toggle, while here it must stay chosen and still report. "tag" then shows the choice moving
    // on.
    for (const QString& name : {QStringLiteral("bell"), QStringLiteral("bell"), QStringLiteral("tag")}) {
        SCOPED_TRACE(name.toStdString());
        const int before = calls;
        QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(picker.tile(name));
        EXPECT_EQ(tile->text(QAccessible::Name), picker.tile(name)->accessibleName());
        // The action is performed through the accessibility interface, not by click(), so this
        // covers the route a screen reader takes.
        ASSERT_TRUE(runOfferedAction(tile, QAccessibleActionInterface::toggleAction()));
        EXPECT_EQ(value, name);
        EXPECT_EQ(calls, before + 1);
        EXPECT_EQ(picker.highlighted(), name);
        EXPECT_TRUE(tile->state().checked);
        // The starting icon must have lost its check, since just one tile is chosen at a time.
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(picker.tile(QStringLiteral("rectangle.3.group")))->state().checked);
    }
}

// The icon picker opened from the lane editor is a window a screen reader
// finds walking down from the application, named as its title says, with
// its tiles; every stop of Tab in it has a name.
TEST_F(SwimLaneEditorsTest, TheIconPickerIsOnTheScreenReadersTreeAndEveryTabStopHasAName) {
    SwimLane home = SwimlanesSettingsPaneView::makeTemplate();
    // Nothing is saved in this test, so the callback is empty.
    SwimLaneEditView editor(*board, home, true, [](const SwimLane&) {});
    editor.show();
    QCoreApplication::processEvents();
    editor.changeIconButton()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(editor.isIconPickerPresented());
    // The picker sits in a window of its own. That window carries the title and is what must
    // appear below the application.
    QWidget* popup = editor.iconPicker()->window();
    ASSERT_TRUE(popup->isVisible());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(popup);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Select Icon"));
    EXPECT_TRUE(onTheAccessibleTree(popup));
    EXPECT_TRUE(onTheAccessibleTree(editor.iconPicker()->tile(QStringLiteral("bell"))));
    EXPECT_TRUE(onTheAccessibleTree(editor.iconPicker()->doneButton()));

    popup->activateWindow();
    // Begins at the widget the popup would focus itself, or at the popup if it names none, so the
    // walk has a known start.
    QWidget* first = popup->focusWidget() ? popup->focusWidget() : popup;
    first->setFocus(Qt::OtherFocusReason);
    QSet<QWidget*> stops;
    // Sixty presses exceed the fifty stops required below, which leaves room for Tab to wrap round
    // while still inside the popup.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : popup, Qt::Key_Tab);
        QWidget* stop = QApplication::focusWidget();
        // Checks for null as well as for the right window, because the lines below use the
        // pointer.
        ASSERT_TRUE(stop && stop->window() == popup) << "Tab left the picker";
        stops.insert(stop);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(stop);
        EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty())
            << "an unnamed stop: " << stop->metaObject()->className() << " " << stop->objectName().toStdString();
    }
    // The set drops stops visited twice after wrapping, so this counts different widgets and not
    // key presses.
    EXPECT_GE(stops.size(), 50) << "Tab did not go round the tiles";

    // Once closed it leaves the tree.
    popup->close();
    QCoreApplication::processEvents();
    // Looks through the application's direct children. The popup is compared by address and not
    // used, so it does not matter whether closing it also destroyed it.
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; i < app->childCount(); ++i)
        EXPECT_NE(app->child(i)->object(), popup);
}

TEST_F(SwimLaneEditorsTest, RowMovesKeepTheDefaultLaneFirstAndSpeakOnlyRealChanges) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    for (const QString& n : {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}) addLane(n);
    auto pane = openPane();
    PostRecorder posts(laneAndBoardPosts);
    // Reads the stored position numbers, which must agree with the order of the list after each
    // move.
    auto positions = [&] {
        QList<qint64> out;
        for (const SwimLane& l : board->swimLaneManager().swimLanes()) out.append(l.position);
        return out;
    };

    // The dragged lane takes the target's index in either direction. D at 3 dropped on B at 1 goes
    // to 1 and pushes B and C down; then B at 2 dropped on C at 3 goes to 3 and C moves up.
    drop(*pane, "D", "B");
    EXPECT_EQ(laneNames(), (QStringList{"Default", "D", "B", "C"}));
    EXPECT_EQ(spoken().constLast(), QStringLiteral("Moved swimlane D to position after B"));
    drop(*pane, "B", "C");
    EXPECT_EQ(laneNames(), (QStringList{"Default", "D", "C", "B"}));
    // Positions are renumbered without gaps, starting from 0 for the default lane.
    EXPECT_EQ(positions(), (QList<qint64>{0, 1, 2, 3}));
    // One marked post for each of the two drops.
    EXPECT_EQ(marked(posts).size(), 2);

    // Refusals: nothing moves, nothing is posted, the refusal is spoken.
    posts.posts.clear();
    const QStringList before = laneNames();
    drop(*pane, "C", "Default");  // onto the default lane while it is first
    // The refused drop leaves C as the remembered drag. The next steps rely on this to show that a
    // stale drag causes no move.
    EXPECT_EQ(pane->draggedItem(), lane("C")->id);
    drop(*pane, "C", "C");  // its own row
    EXPECT_EQ(pane->draggedItem(), lane("C")->id);
    {
        std::unique_ptr<QMimeData> mime(pane->rowFor("Default")->startDragData());
        // The default lane may not be dragged: its mime data carries no text, and the drag
        // remembered for C is not replaced.
        EXPECT_FALSE(mime->hasText());
        EXPECT_EQ(pane->draggedItem(), lane("C")->id);  // untouched
    }
    // A foreign text drop does not move the lane of the earlier drag.
    {
        // C is still remembered from the earlier drag, so a drop that trusted draggedItem alone
        // would move it. The text of the mime data has to be taken into account too.
        QMimeData foreign;
        foreign.setText(QStringLiteral("some text"));
        dropData(pane->rowFor("B"), &foreign);
    }
    struct Case {
        const char* row;
        const char* action;
        const char* spoken;
    };
    // The order is Default, D, B, C with the last two swapped, that is D at 1, C at 2 and B at 3.
    // D cannot go up because it would displace the default lane, so it gets that lane's message; B
    // is last and gets the one for the bottom.
    for (const Case& c : {Case{"Default", "Move Up", "The default swimlane must remain at the top"},
                          Case{"Default", "Move Down", "The default swimlane must remain at the top"},
                          Case{"D", "Move Up", "The default swimlane must remain at the top"},
                          Case{"B", "Move Down", "Already at the bottom"},
                          Case{"Default", "Delete", "Cannot delete the default swimlane"}}) {
        runAction(pane->rowFor(QString::fromLatin1(c.row)), QString::fromLatin1(c.action));
        EXPECT_EQ(spoken().constLast(), QString::fromLatin1(c.spoken)) << c.row << " " << c.action;
    }
    EXPECT_EQ(laneNames(), before);
    // Gives late posts the chance to arrive, so that an empty recording really means none were
    // made.
    settle();
    EXPECT_TRUE(marked(posts).isEmpty());

    // One-step moves that happen.
    runAction(pane->rowFor("B"), QStringLiteral("Move Up"));
    // From Default, D, C, B the lane B changes places with C; D then does the same with B.
    EXPECT_EQ(laneNames(), (QStringList{"Default", "D", "B", "C"}));
    EXPECT_EQ(spoken().constLast(), QStringLiteral("Moved swimlane B up"));
    runAction(pane->rowFor("D"), QStringLiteral("Move Down"));
    EXPECT_EQ(laneNames(), (QStringList{"Default", "B", "D", "C"}));
    EXPECT_EQ(marked(posts), (QStringList{NotificationNames::boardStateChanged, NotificationNames::boardStateChanged}));

    // Row look: no delete on the default lane, captions, labels.
    EXPECT_FALSE(pane->rowFor("Default")->deleteButton());
    // Lanes other than the default one do offer the button, so its absence above is tied to the
    // default lane.
    EXPECT_TRUE(pane->rowFor("B")->deleteButton());
    EXPECT_EQ(pane->rowFor("Default")->accessibleName(), QStringLiteral("Default swimlane Default"));
    EXPECT_EQ(pane->rowFor("B")->accessibleName(), QStringLiteral("Swimlane B"));
    EXPECT_EQ(EditorAccessibility::value(pane->rowFor("B")), QStringLiteral("Height: 300 pixels"));
    EXPECT_EQ(actions(pane->rowFor("B")), (QStringList{"Edit", "Move Up", "Move Down", "Delete"}));
    // The fraction is cut off, not rounded: 312.6 gives 312, where rounding would give 313.
    EXPECT_EQ(SwimLaneRow::heightCaptionText(312.6), QStringLiteral("H: 312"));

    // The "Delete" action deletes and speaks.
    runAction(pane->rowFor("C"), QStringLiteral("Delete"));
    EXPECT_EQ(laneNames(), (QStringList{"Default", "B", "D"}));
    EXPECT_EQ(spoken().constLast(), QStringLiteral("Deleted swimlane C"));
}

TEST_F(SwimLaneEditorsTest, ARefusedDeletionIsNeitherPostedNorSpoken) {
    auto pane = openPane();
    PostRecorder posts(laneAndBoardPosts);
    // A copy, so the argument does not depend on the manager's list while a deletion is attempted
    // on it.
    const SwimLane only = board->swimLaneManager().swimLanes().at(0);
    const int spokenBefore = int(spoken().size());
    // Called directly, since the default row has no delete button to press. The refusal is silent
    // here, unlike the row's "Delete" action, which speaks its reason.
    pane->deleteSwimLane(only);
    settle();
    EXPECT_TRUE(marked(posts).isEmpty());
    EXPECT_EQ(int(spoken().size()), spokenBefore);
    runAction(pane->rowFor("Default"), QStringLiteral("Move Down"));
    // With a single lane, the check for the bottom comes before the rule about the default lane.
    // With more lanes the same action answers that the default swimlane must remain at the top.
    EXPECT_EQ(spoken().constLast(), QStringLiteral("Already at the bottom"));
}

TEST_F(SwimLaneEditorsTest, ReadOnlyPaneOffersNoChanges) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    addLane(QStringLiteral("Work"));
    // False opens the pane without editing. The controls are then absent, not merely disabled, so
    // their accessors return null.
    auto pane = openPane(false);
    EXPECT_FALSE(pane->addButton());
    EXPECT_FALSE(pane->folderAssociationsButton());
    EXPECT_EQ(pane->list()->accessibleDescription(), QStringLiteral("Contains swimlanes"));
    // Asking for the action by name must not get round the missing button.
    runAction(pane.get(), QStringLiteral("Add New Swimlane"));
    EXPECT_FALSE(pane->openSheet());
    for (SwimLaneRow* row : pane->rows()) {
        EXPECT_FALSE(row->editButton());
        EXPECT_FALSE(row->deleteButton());
        EXPECT_TRUE(actions(row).isEmpty());
        EXPECT_FALSE(row->acceptDrops());
    }
    EXPECT_EQ(pane->rowFor("Default")->accessibleName(), QStringLiteral("Swimlane Default"));
    // Starts a drag by hand although the rows accept no drops: it must yield no text and leave no
    // remembered lane.
    std::unique_ptr<QMimeData> mime(pane->rowFor("Work")->startDragData());
    EXPECT_FALSE(mime->hasText());
    EXPECT_FALSE(pane->draggedItem());

    // A second pane on the same board with editing on shows that the same action does open the
    // form there, so the refusal above comes from the mode.
    auto editing = openPane(true);
    EXPECT_EQ(editing->list()->accessibleDescription(),
              QStringLiteral("Contains swimlanes that can be edited, reordered, or deleted"));
    runAction(editing.get(), QStringLiteral("Add New Swimlane"));
    EXPECT_TRUE(editing->openSheet());
}

// The button opens the folder sheet as a window of its own, so the test checks that it exists
// before asking whether it is visible.
TEST_F(SwimLaneEditorsTest, FolderAssociationsOpenFromThePane) {
    auto pane = openPane();
    pane->folderAssociationsButton()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pane->folderSheet());
    EXPECT_TRUE(pane->folderSheet()->isVisible());
}

TEST_F(SwimLaneEditorsTest, ManageSwimlanesSheetAddsEditsReordersAndDeletesQuietly) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    SwimLaneManagementView sheet(*board);
    sheet.show();
    QCoreApplication::processEvents();
    PostRecorder posts(laneAndBoardPosts);
    // Noted at the start because opening the sheet or earlier work may already have spoken; the
    // end of the test compares against this number.
    const int spokenBefore = int(spoken().size());
    ASSERT_EQ(sheet.rows().size(), 1);
    EXPECT_FALSE(sheet.rowFor("Default")->deleteButton());  // a board with only the default lane

    // Add / Cancel / Add gives a fresh id and stable id; Save adds one lane at the end.
    sheet.addButton()->click();
    ASSERT_TRUE(sheet.openEditor());
    // Copied before Cancel, because the second press of Add replaces the template.
    const SwimLane first = sheet.newSwimLaneTemplate();
    sheet.openEditor()->cancelButton()->click();
    QCoreApplication::processEvents();
    sheet.addButton()->click();
    ASSERT_TRUE(sheet.openEditor());
    const SwimLane second = sheet.newSwimLaneTemplate();
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.stableId, second.stableId);
    type(sheet.openEditor()->nameField(), QStringLiteral("B"));
    sheet.openEditor()->saveButton()->click();
    settle();
    EXPECT_EQ(laneNames(), (QStringList{"Default", "B"}));
    EXPECT_EQ(lane("B")->height, 300.0);
    // The sheet has to create the task map entry as well, just as the settings pane does.
    EXPECT_TRUE(board->tasksBySwimLane().contains(second.id));
    addLane(QStringLiteral("C"));
    addLane(QStringLiteral("D"));

    // A lane of height 312.5 shows "H: 312"; edit keeps it expanded and in place.
    SwimLane c = *lane("C");
    c.height = 312.5;
    board->swimLaneManager().updateSwimLane(c);
    settle();
    EXPECT_EQ(sheet.rowFor("C")->heightCaption()->text(), QStringLiteral("H: 312"));
    EXPECT_EQ(sheet.rowFor("C")->editButton()->accessibleName(), QStringLiteral("Edit swimlane C"));
    // Collapses the lane so that the save below has something to undo: saving from the editor
    // expands the lane, while the untouched height of 312.5 passes through.
    board->swimLaneManager().toggleSwimLaneExpanded(c.id);
    sheet.rowFor("C")->editButton()->click();
    ASSERT_TRUE(sheet.openEditor());
    sheet.openEditor()->saveButton()->click();
    settle();
    EXPECT_TRUE(lane("C")->isExpanded);
    EXPECT_EQ(lane("C")->height, 312.5);

    // D onto B, then B onto D; the default row refuses drops while first.
    auto dropRows = [&](const QString& from, const QString& to) {
        // The data is kept in the lambda until the drop has been handled, and settle() then brings
        // the rows up to date before the next lookup.
        std::unique_ptr<QMimeData> mime(sheet.rowFor(from)->startDragData());
        dropData(sheet.rowFor(to), mime.get());
        settle();
    };
    // Starting from Default, B, C, D, the lane D takes index 1. Then B at 2 is dropped on D at 1
    // and goes back in front of it.
    dropRows("D", "B");
    EXPECT_EQ(laneNames(), (QStringList{"Default", "D", "B", "C"}));
    dropRows("B", "D");
    EXPECT_EQ(laneNames(), (QStringList{"Default", "B", "D", "C"}));
    dropRows("C", "Default");
    EXPECT_EQ(laneNames(), (QStringList{"Default", "B", "D", "C"}));

    // Delete without confirmation.
    sheet.rowFor("D")->deleteButton()->click();
    settle();
    EXPECT_EQ(laneNames(), (QStringList{"Default", "B", "C"}));

    // Quiet: nothing marked "fromSettings", nothing spoken.
    EXPECT_TRUE(marked(posts).isEmpty());
    // Stricter than the check above: no lane update may be posted at all, marked or not.
    EXPECT_EQ(posts.count(NotificationNames::swimlanesUpdated), 0);
    EXPECT_EQ(int(spoken().size()), spokenBefore);
}

TEST_F(SwimLaneEditorsTest, HeaderShareColoursSentencesAndBarWidths) {
    struct Case {
        const char* percentage;
        int share;
        QColor colour;  // invalid: the secondary colour
        const char* sentence;
    };
    const QColor red(0xef, 0x44, 0x44), amber(0xf5, 0x9e, 0x0b), green(0x22, 0xc5, 0x5e);
    // 74 is still amber and 75 turns red. Zero has a sentence of its own, apart from the low
    // range, and text that is not a number, such as "abc", counts as 0.
    for (const Case& c : {Case{"20%", 20, QColor(), "This is a low concentration of work items."},
                          Case{"25%", 25, green, "This is a balanced concentration of work items."},
                          Case{"50%", 50, amber, "This is a moderate-to-high concentration of work items."},
                          Case{"66%", 66, amber, "This is a moderate-to-high concentration of work items."},
                          Case{"74%", 74, amber, "This is a moderate-to-high concentration of work items."},
                          Case{"75%", 75, red, "This is a high concentration of work items and may need attention."},
                          Case{"0%", 0, QColor(), "There are currently no incomplete work items in this swimlane."},
                          Case{"abc", 0, QColor(), "There are currently no incomplete work items in this swimlane."}}) {
        EXPECT_EQ(SwimLaneHeaderView::shareOf(QString::fromLatin1(c.percentage)), c.share) << c.percentage;
        EXPECT_EQ(SwimLaneHeaderView::shareColour(c.share), c.colour) << c.percentage;
        EXPECT_EQ(SwimLaneHeaderView::shareSentence(c.share), QString::fromLatin1(c.sentence)) << c.percentage;
    }
    // The track is 24 wide at zoom 1 and the fill is its share of that: 50% at zoom 0.5 gives 24 ×
    // 0.5 × 0.5 = 6. Small shares are raised to a minimum, so 10% gives 4 and not 2.4, and 250% at
    // zoom 2 stops at 48.
    EXPECT_DOUBLE_EQ(SwimLaneHeaderView::barFillWidth(10, 1.0), 4.0);
    EXPECT_DOUBLE_EQ(SwimLaneHeaderView::barFillWidth(100, 1.0), 24.0);
    EXPECT_DOUBLE_EQ(SwimLaneHeaderView::barFillWidth(250, 2.0), 48.0);  // clamped to the track
    EXPECT_DOUBLE_EQ(SwimLaneHeaderView::barFillWidth(50, 0.5), 6.0);
    EXPECT_EQ(SwimLaneHeaderView::wipTooltip(3, QStringLiteral("75%")),
              QStringLiteral("This swimlane contains 3 incomplete work items, which is 75% of the total board workload. "
                             "This is a high concentration of work items and may need attention."));
}

TEST_F(SwimLaneEditorsTest, HeaderTogglesIsolatesAndRefreshesOnNotifications) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    const QUuid work = addLane(QStringLiteral("Work"));
    const QUuid todo = board->columns().at(0).id;
    const QUuid defaultId = board->swimLaneManager().swimLanes().at(0).id;
    // Held by pointer so that the header can be destroyed before the test ends, which the last
    // step needs.
    auto header = std::make_unique<SwimLaneHeaderView>(*lane("Work"), 1.0, *board);
    header->resize(400, header->sizeHint().height());
    header->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(header->observersSetUp());
    EXPECT_EQ(header->accessibleName(), QStringLiteral("Swimlane: Work with 0 incomplete tasks, 0% of total workload"));
    EXPECT_EQ(header->headerTooltip(), QStringLiteral("Ctrl+click to focus on just this swimlane"));

    // The chevron is a named button among the header's accessible children,
    // standing where it is drawn; pressing it folds the lane and renames it.
    {
        // Paints at once instead of waiting for the event loop, so the chevron's place below is
        // that of a finished paint.
        header->repaint();
        QAccessibleInterface* headerElement = QAccessible::queryAccessibleInterface(header.get());
        QAccessibleInterface* chevron = QAccessible::queryAccessibleInterface(header->chevronButton());
        ASSERT_TRUE(headerElement && chevron);
        EXPECT_GE(headerElement->indexOfChild(chevron), 0);
        EXPECT_EQ(chevron->role(), QAccessible::Button);
        EXPECT_EQ(chevron->text(QAccessible::Name), QStringLiteral("Collapse swimlane Work"));
        // Widget geometry is in whole pixels, so the drawn rectangle is widened to the pixels it
        // touches before comparing.
        EXPECT_EQ(QRectF(header->chevronButton()->geometry()), header->chevronRect().toAlignedRect());
        ASSERT_TRUE(chevron->actionInterface());
        // A button's press action clicks it a moment later, as a pressed key would.
        chevron->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Runs the event loop until the delayed click has landed, for at most two seconds. The
        // lane is looked up afresh on each try, so no old pointer is used.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !lane("Work")->isExpanded; }, 2000));
        // The test hands the header the changed lane before checking the new name; the same is
        // done after each later toggle whose result the header must show.
        header->setSwimLane(*lane("Work"), 1.0);
        EXPECT_EQ(chevron->text(QAccessible::Name), QStringLiteral("Expand swimlane Work"));
        chevron->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(QTest::qWaitFor([&] { return lane("Work")->isExpanded; }, 2000));
        header->setSwimLane(*lane("Work"), 1.0);
    }

    // Counts refresh on each of the four notifications.
    const QStringList names{BoardState::swimLaneWIPCountsChanged(), QString(NotificationNames::taskMoved),
                            QString(NotificationNames::taskBlockingStatusChanged),
                            QString(NotificationNames::taskCompletionAnimation)};
    int added = 0;
    for (const QString& name : names) {
        // Each round adds one card, so a header that missed its notification would show the
        // previous count and fail with that notification's name.
        board->addTaskToColumn(plainTask(QStringLiteral("w%1").arg(added)), todo, work);
        ++added;
        NotificationCenter::defaultCenter().post(name, QVariant());
        QCoreApplication::processEvents();
        EXPECT_EQ(header->incompleteCount(), added) << name.toStdString();
    }
    board->addTaskToColumn(plainTask(QStringLiteral("d1")), todo, defaultId);
    NotificationCenter::defaultCenter().post(names.at(0), QVariant());
    QCoreApplication::processEvents();
    // Four cards in Work and one in the default lane: 4 of 5 is 80%.
    EXPECT_EQ(header->percentageString(), QStringLiteral("80%"));
    EXPECT_EQ(header->accessibleName(), QStringLiteral("Swimlane: Work with 4 incomplete tasks, 80% of total workload"));

    // Double-click toggles; a plain click elsewhere does nothing; Ctrl-click isolates and ends it.
    const QPoint away(header->width() - 20, header->height() / 2);
    // The presses that make up a double-click must fold the lane once in total; toggling on each
    // would leave it open.
    QTest::mouseDClick(header.get(), Qt::LeftButton, Qt::NoModifier, away);
    EXPECT_FALSE(lane("Work")->isExpanded);
    header->setSwimLane(*lane("Work"), 1.0);
    QTest::mouseClick(header.get(), Qt::LeftButton, Qt::NoModifier, away);
    EXPECT_FALSE(lane("Work")->isExpanded);
    // The same plain click that did nothing elsewhere unfolds the lane when it lands on the
    // chevron.
    QTest::mouseClick(header.get(), Qt::LeftButton, Qt::NoModifier, header->chevronRect().center().toPoint());
    EXPECT_TRUE(lane("Work")->isExpanded);
    QTest::mouseClick(header.get(), Qt::LeftButton, Qt::ControlModifier, away);
    EXPECT_TRUE(board->isSwimLaneIsolated(work));
    EXPECT_EQ(header->headerTooltip(), QStringLiteral("Ctrl+click to exit isolation mode"));
    // The isolated state is drawn before tooltips are asked for by position.
    header->repaint();
    EXPECT_EQ(header->tooltipAt(QPointF(18, header->height() / 2.0 - 4)),
              QStringLiteral("This swimlane is isolated. Ctrl+click to show all swimlanes."));
    EXPECT_TRUE(header->tooltipAt(header->barRect().center()).startsWith(QStringLiteral("This swimlane contains 4")));
    QTest::mouseClick(header.get(), Qt::LeftButton, Qt::ControlModifier, away);
    EXPECT_FALSE(board->isSwimLaneIsolated(work));

    // A second appearance keeps one set of observers; after the header is gone a post is harmless.
    header->hide();
    header->show();
    // The observers have to go with the header. One left behind would be called by the posts below
    // for an object that no longer exists.
    header.reset();
    for (const QString& name : names) NotificationCenter::defaultCenter().post(name, QVariant());
    QCoreApplication::processEvents();
}

// The header keeps what it measured between paints; each thing it is made
// from that changes (the name, the count or share, the width, the colours,
// the font, the zoom, an isolation begun elsewhere) shows at the next paint
// just as a header made afresh draws it.
TEST_F(SwimLaneEditorsTest, HeaderRepaintsEachChangeAsAFreshHeaderDrawsIt) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    const QUuid work = addLane(QStringLiteral("Work"));
    const QUuid todo = board->columns().at(0).id;
    board->addTaskToColumn(plainTask(QStringLiteral("w0")), todo, work);
    settle();
    // The single description of the lane for both headers: each change edits this copy, and the
    // fresh header is built from it.
    SwimLane shown = *lane("Work");
    shown.colorHex = QStringLiteral("#2E86DE");
    // Palette and font are kept beside the header so that a fresh one can be given the same. A
    // change must update both the variable and the header, or the pictures differ for the wrong
    // reason.
    QPalette palette = QApplication::palette();
    QFont font = QApplication::font();
    SwimLaneHeaderView header(shown, 1.0, *board);
    header.resize(420, header.sizeHint().height());
    header.show();
    QCoreApplication::processEvents();

    // Builds the reference picture from nothing, with the current lane, zoom, size, palette and
    // font, so it holds no earlier measurements. Call it after the change has been applied.
    const auto fresh = [&] {
        SwimLaneHeaderView made(shown, header.zoomLevel(), *board);
        made.setPalette(palette);
        made.setFont(font);
        made.resize(header.size());
        made.show();
        QCoreApplication::processEvents();
        return made.grab().toImage();
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes build on each other and none is undone in between, so their order matters: each
    // starts from the picture the previous one left.
    const Change changes[] = {
        {"renamed to a name that is elided",
         [&] {
             shown.name = QStringLiteral("Errands, chores and every other thing that waits for the weekend");
             header.setSwimLane(shown, header.zoomLevel());
         }},
        {"counted",
         [&] {
             board->addTaskToColumn(plainTask(QStringLiteral("w1")), todo, work);
             // The header learns of the new card through this post, which is what makes it count
             // again.
             NotificationCenter::defaultCenter().post(BoardState::swimLaneWIPCountsChanged(), QVariant());
         }},
        {"given a smaller share by work in another lane",
         [&] {
             // Two cards in each lane bring Work's share from 2 of 2, 100%, down to 2 of 4, 50%,
             // while its own count stays the same.
             const QUuid defaultId = board->swimLaneManager().swimLanes().at(0).id;
             board->addTaskToColumn(plainTask(QStringLiteral("d0")), todo, defaultId);
             board->addTaskToColumn(plainTask(QStringLiteral("d1")), todo, defaultId);
             NotificationCenter::defaultCenter().post(BoardState::swimLaneWIPCountsChanged(), QVariant());
         }},
        {"narrowed", [&] { header.resize(260, header.height()); }},
        {"given an icon",
         [&] {
             shown.icon = QStringLiteral("briefcase");
             header.setSwimLane(shown, header.zoomLevel());
         }},
        {"dark",
         [&] {
             palette = darkScreenshotPalette();
             header.setPalette(palette);
         }},
        {"in a wider font",
         [&] {
             // Wider letter spacing changes the width of the text without changing the family or
             // size, so an old text measurement would show.
             font.setLetterSpacing(QFont::PercentageSpacing, 130);
             header.setFont(font);
         }},
        {"isolated by the board", [&] { board->isolateSwimLane(work); }},
        {"widened", [&] { header.resize(640, header.height()); }},
        {"zoomed", [&] { header.setSwimLane(shown, 1.25); }},
    };
    for (const Change& change : changes) {
        const QImage before = header.grab().toImage();
        change.apply();
        QCoreApplication::processEvents();
        const QImage after = header.grab().toImage();
        // The change must be visible at all; otherwise a header that repainted nothing would pass
        // the comparison with the fresh one below.
        EXPECT_TRUE(after != before) << change.what;
        EXPECT_TRUE(after == fresh()) << change.what;
    }
    board->isolateSwimLane(work);
}

// The default lane's row has no delete button; its height caption and
// pencil still stand in line with those of the other rows, and it is as tall.
TEST_F(SwimLaneEditorsTest, TheDefaultLaneRowLinesUpWithTheOtherRows) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    addLane(QStringLiteral("B"));
    // A longer name than "B", so the columns must line up whatever the length of the name.
    addLane(QStringLiteral("Errands"));
    auto pane = openPane();
    const QList<SwimLaneRow*> rows = pane->rows();
    ASSERT_EQ(rows.size(), 3);
    ASSERT_EQ(rows.first()->swimLane().name, QStringLiteral("Default"));
    // Finds the part by its object name and gives its left edge in the row's own coordinates, or
    // -1 if it is missing or hidden. Renaming these widgets in the row means changing the strings
    // used here.
    const auto leftOf = [](SwimLaneRow* row, const char* name) {
        auto* part = row->findChild<QWidget*>(QString::fromLatin1(name));
        return part && part->isVisible() ? part->mapTo(row, QPoint(0, 0)).x() : -1;
    };
    // The last row is an ordinary one with a delete button and serves as the measure for the
    // others, the default row included.
    for (SwimLaneRow* row : rows) {
        SCOPED_TRACE(row->swimLane().name.toStdString());
        EXPECT_EQ(leftOf(row, "heightCaption"), leftOf(rows.last(), "heightCaption"));
        EXPECT_EQ(leftOf(row, "editSwimLane"), leftOf(rows.last(), "editSwimLane"));
        EXPECT_EQ(row->height(), rows.last()->height());
    }
    EXPECT_EQ(leftOf(rows.first(), "deleteSwimLane"), -1) << "the default lane cannot be deleted";
}
