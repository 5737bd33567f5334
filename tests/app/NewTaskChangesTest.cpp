// A task made on the board, each way a user makes one (a list pasted into
// the import sheet, quick entry, text dropped from another application), can
// be changed at once in the real main window: renamed with F2, flagged with
// Ctrl+Shift+L and completed by dragging it to Done, and it keeps all three
// after a restart, with no refresh in between.

#include "ui_importexport/ImportExportTestSupport.h"

#include "app/EndToEndSupport.h"
#include "core/board/SelectionManager.h"
#include "core/model/ColumnType.h"
#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/services/ToastManager.h"
#include "ui/app/ContentView.h"
#include "ui/app/TextInputShortcutGuard.h"
#include "ui/board/BoardCardInput.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/KanbanBoard.h"
#include "ui/card/CardInteraction.h"
#include "ui/common/EditableTaskName.h"
#include "ui/importexport/TaskImportView.h"
#include "ui/quickentry/QuickTaskEntryView.h"
#include "ui/quickentry/TaskConfirmationView.h"
#include "support/MessageCapture.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

namespace {

class NewTaskChanges : public EndToEndTest<ImportExportTest> {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        // As at the start of the program: typed letters stay in text fields.
        guard = new TextInputShortcutGuard(qApp);
        // A filter on the application object sees each event before the widget it is meant for.
        qApp->installEventFilter(guard);
        // Collects every non-empty toast as it appears, so one that has already gone by the time
        // of a check still counts.
        toastWatch = QObject::connect(&ToastManager::shared(), &ToastManager::changed, [this] {
            if (!ToastManager::shared().message().isEmpty()) toasts.append(ToastManager::shared().message());
        });
    }
    void TearDown() override {
        // The toast manager outlives the fixture and the slot writes to its list, so the
        // connection is cut first. The window then closes while the guard is still installed. The
        // base calls stop() again, which finds no repository and skips the wait.
        QObject::disconnect(toastWatch);
        stop();
        delete guard;
        EndToEndTest::TearDown();
    }

    KanbanBoard* boardView() const { return window->findChild<KanbanBoard*>(); }
    // Gives the first column of the type, or a null id if the board has none.
    QUuid column(ColumnType type) const {
        for (const Column& c : liveBoard().columns())
            if (c.type == type) return c.id;
        return {};
    }
    // Needs a loaded board with at least one lane, since first() must not be called on an empty
    // list.
    QUuid lane() const { return liveBoard().swimLanes().first().id; }
    // The one task on the board whose name ends with `name`.
    WorkItemPtr taskNamed(const QString& name) const {
        WorkItemPtr found;
        for (const WorkItemPtr& task : liveBoard().tasks().values()) {
            // Comparing only the end lets a way of making the task put something before the name.
            if (!task->name().endsWith(name)) continue;
            // A second match fails the test but does not stop the search; no match gives null.
            EXPECT_FALSE(found) << "two tasks named " << name.toStdString();
            found = task;
        }
        return found;
    }
    // Goes from the task's place on the board to the cell view there. The result is null if the
    // task has no place, the place has no cell, or the cell's model has no row for it, so a
    // non-null result means that the card is in the list.
    BoardCellView* listShowing(const QString& id) const {
        const auto place = liveBoard().findTaskLocation(id);
        BoardColumnCell* cell = place ? boardView()->cell(place->first, place->second) : nullptr;
        return cell && cell->cellModel()->rowOf(id) >= 0 ? cell->cellView() : nullptr;
    }
    // Waits until the change has reached the database and the board has settled.
    void settleWrites() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Pending work is run on each poll, as a save may need it to move on.
                runAll();
                return !BackgroundSaveIndicator::shared().isSaving();
            },
            30000));
        // The queue is drained after the indicator clears, and the last runAll() handles whatever
        // the finished writes have posted.
        liveBoard().persistenceQueue().waitUntilIdle();
        runAll();
    }

    void select(const QString& id) {
        activateWindow();  // back from the sheet or form that made the task
        BoardCellView* list = listShowing(id);
        ASSERT_TRUE(list) << "no card shows " << id.toStdString();
        const QRect row = list->visualRect(list->cellModel()->index(list->cellModel()->rowOf(id)));
        // Clicks in the middle of the card's width, four pixels above its lower edge: for a row 60
        // pixels high starting at y 0, bottom() is 59 and the click lands at 55.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.center().x(), row.bottom() - 4));
        runAll();
        // The card must be the sole selection and its list must hold the focus, because the
        // callers send their keys to the focus widget.
        ASSERT_EQ(liveBoard().selectionManager().selectedTaskIds(), QSet<QString>{id});
        ASSERT_EQ(QApplication::focusWidget(), list);
    }
    void renameWithF2(const QString& id, const QString& name) {
        select(id);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        EditableTaskName* editor = BoardCardInput::interactionOf(listShowing(id))->renameEditor();
        ASSERT_TRUE(editor);
        // Selecting the old name first makes the typed text replace it instead of adding to it;
        // Return then commits the new name.
        editor->textField()->selectAll();
        QTest::keyClicks(editor->textField(), name);
        QTest::keyClick(editor->textField(), Qt::Key_Return);
        settleWrites();
    }
    void flagWithCtrlShiftL(const QString& id) {
        select(id);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        settleWrites();
    }
    // Drags the card from its cell onto the top of Done, as the pointer would.
    void dragToDone(const QString& id) {
        BoardCellView* list = listShowing(id);
        ASSERT_TRUE(list);
        BoardCellModel* model = list->cellModel();
        // mimeData() hands over a new object that the caller must delete. The drag events only
        // point to it, so it has to live until dropOn() returns.
        std::unique_ptr<QMimeData> mime(model->mimeData({model->index(model->rowOf(id))}));
        dropOn(column(ColumnType::completed), *mime);
    }
    // Sends the enter and drop events straight to the cell, which avoids the event loop a real
    // QDrag would run. Enter comes first and must be accepted, as Qt delivers a drop only to a
    // widget that accepted the drag. The target is the column's cell in the first lane.
    void dropOn(const QUuid& columnId, const QMimeData& mime) {
        BoardColumnCell* target = boardView()->cell(columnId, lane());
        // A point close to the cell's top edge, so the card is dropped at the top of the column.
        const QPoint at(10, 4);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        ASSERT_TRUE(drop.isAccepted());
        settleWrites();
    }

public:
    // The ways a user makes a task named "… Audit alpha" (named by the table of runs).
    void pasteIntoTheImportSheet() {
        // The clipboard is filled before the shortcut opens the sheet, which is then expected to
        // show its preview straight away.
        Pasteboard::shared().setText(QStringLiteral("- [ ] Audit alpha"));
        QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier);
        runAll();
        auto* sheet = qobject_cast<TaskImportView*>(window->contentView()->sheet(ContentView::Sheet::taskImport));
        ASSERT_TRUE(sheet && sheet->isVisible());
        ASSERT_TRUE(sheet->isPreviewMode());
        QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
        runAll();
        pressOk(sheet->confirmation());
        runAll();
    }
    void typeIntoQuickEntry() {
        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
        auto* sheet =
            qobject_cast<QuickTaskEntryView*>(window->contentView()->sheet(ContentView::Sheet::quickTaskEntry));
        ASSERT_TRUE(sheet && sheet->isVisible());
        QApplication::setActiveWindow(sheet);
        // Must come before the typing: the keys go to whichever widget has the focus at that
        // moment.
        m_clock->advance(100);  // the field takes the keyboard
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Audit alpha"));
        QTest::mouseClick(sheet->continueButton(), Qt::LeftButton);
        // Continue leads to a second form, and the task is made only when its create button is
        // pressed.
        TaskConfirmationView* form = sheet->confirmationView();
        ASSERT_TRUE(form);
        QApplication::setActiveWindow(form);
        runAll();
        QTest::mouseClick(form->createButton(), Qt::LeftButton);
        settleWrites();
    }
    void dropTextFromAnotherApplication() {
        QMimeData text;
        // The data holds plain text alone, unlike the data a card's own model supplies in
        // dragToDone().
        text.setText(QStringLiteral("Audit alpha"));
        dropOn(column(ColumnType::queue), text);
    }

protected:
    // Owned by the fixture: made in SetUp and deleted in TearDown, after the window has gone.
    TextInputShortcutGuard* guard = nullptr;
    QMetaObject::Connection toastWatch;
    QStringList toasts;
};

// One row of the run table. The member pointers are taken outside the class, which is why the
// methods that make a task are public.
struct Way {
    const char* name;
    void (NewTaskChanges::*make)();
};

class NewTaskChangesWays : public NewTaskChanges, public ::testing::WithParamInterface<Way> {};

// The last argument names each run after its row, so a failure shows which way broke. Such names
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Ways, NewTaskChangesWays,
                         ::testing::Values(Way{"ImportSheet", &NewTaskChanges::pasteIntoTheImportSheet},
                                           Way{"QuickEntry", &NewTaskChanges::typeIntoQuickEntry},
                                           Way{"DroppedText", &NewTaskChanges::dropTextFromAnotherApplication}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(NewTaskChangesWays, RenamedFlaggedAndCompletedAtOnceAndKeptAfterARestart) {
    // The only task on the board ends up completed, which brings this warning; unnamed, it would
    // fail the test.
    MessageCapture::expectInTest(QStringLiteral("No incomplete tasks found, but there are"));
    start();
    (this->*GetParam().make)();
    const WorkItemPtr made = taskNamed(QStringLiteral("Audit alpha"));
    ASSERT_TRUE(made);
    // The id is kept as a copy because the later steps look the task up afresh, and after the
    // restart it is the only link to the task.
    const QString id = made->id();
    ASSERT_TRUE(listShowing(id)) << "the new task has no card";
    ASSERT_TRUE(toasts.isEmpty()) << toasts.join(u'\n').toStdString();

    // No refresh is asked for between making the task and these three changes, so each must work
    // on the task just as it was created.
    renameWithF2(id, QStringLiteral("Audit beta"));
    EXPECT_EQ(liveBoard().task(id)->name(), QStringLiteral("Audit beta"));
    flagWithCtrlShiftL(id);
    EXPECT_TRUE(liveBoard().task(id)->isFlagged());
    dragToDone(id);
    EXPECT_TRUE(liveBoard().task(id)->isComplete());
    ASSERT_TRUE(liveBoard().findTaskLocation(id));
    EXPECT_EQ(liveBoard().findTaskLocation(id)->first, column(ColumnType::completed));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'\n').toStdString();

    // Quit and start again over the same database: every change was kept.
    stop();
    // Builds new sources, repository, application and window, so what follows can come only from
    // what was stored, not from objects of the first run.
    start();
    const WorkItemPtr kept = liveBoard().task(id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name(), QStringLiteral("Audit beta"));
    EXPECT_TRUE(kept->isFlagged());
    EXPECT_TRUE(kept->isComplete());
    ASSERT_TRUE(liveBoard().findTaskLocation(id));
    EXPECT_EQ(liveBoard().findTaskLocation(id)->first, column(ColumnType::completed));
    // One task in all: the restart has not brought in a second copy beside the changed one.
    EXPECT_EQ(liveBoard().tasks().size(), 1);
}
