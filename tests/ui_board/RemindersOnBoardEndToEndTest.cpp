// Reminders as other clients write and sync them, on the real main window
// over a reminders folder in a temporary place and the board database in
// SQLite: a repeating reminder dragged to the completed column, reminders
// deleted elsewhere while their cards are still on the board, and text
// dropped from another application beside them.

#include "app/RemindersEndToEndSupport.h"

#include "core/model/ColumnType.h"
#include "core/model/ReminderWorkItem.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "core/persistence/TaskService.h"
#include "core/services/ToastManager.h"
#include "ui/app/BoardErrorView.h"
#include "ui/app/ContentView.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/KanbanBoard.h"
#include "ui/card/CardLayout.h"
#include "ui/card/CardRename.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/menus/TaskContextMenuActions.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>

namespace {

QByteArray todo(const QByteArray& lines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Client//EN\r\nBEGIN:VTODO\r\n" + lines +
           "END:VTODO\r\nEND:VCALENDAR\r\n";
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RemindersOnBoard : public RemindersEndToEndTest {
protected:
    void SetUp() override {
        RemindersEndToEndTest::SetUp();
        list = root + QStringLiteral("/chores");
        ASSERT_TRUE(QDir().mkpath(list));
        connect = QObject::connect(&ToastManager::shared(), &ToastManager::changed, [this] {
            // Each toast as it comes on screen (its going emits too).
            const ToastManager& toast = ToastManager::shared();
            if (toast.isShowing() && !toast.message().isEmpty()) toasts.append(toast.message());
        });
    }
    void TearDown() override {
        QObject::disconnect(connect);
        stop();
        RemindersEndToEndTest::TearDown();
    }

    void write(const QString& name, const QByteArray& lines) {
        QFile file(list + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(todo(lines));
    }
    QUuid column(ColumnType type) const {
        for (const Column& c : liveBoard().columns())
            if (c.type == type) return c.id;
        return {};
    }
    QUuid lane() const { return liveBoard().swimLanes().first().id; }
    KanbanBoard* boardView() const { return window->findChild<KanbanBoard*>(); }
    QStringList shown(const QUuid& columnId) const {
        return boardView()->cell(columnId, lane())->cellModel()->taskIds();
    }
    // Drags the card from its cell and drops it on the top of another, as
    // the pointer would.
    void drag(const QString& taskId, const QUuid& from, const QUuid& to) {
        BoardCellModel* model = boardView()->cell(from, lane())->cellModel();
        const int row = int(model->taskIds().indexOf(taskId));
        ASSERT_GE(row, 0) << taskId.toStdString();
        std::unique_ptr<QMimeData> mime(model->mimeData({model->index(row)}));
        BoardColumnCell* target = boardView()->cell(to, lane());
        const QPoint at(10, 4);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        ASSERT_TRUE(drop.isAccepted());
        runAll();
        liveBoard().persistenceQueue().waitUntilIdle();
        settle();
    }
    // Drops text from another application on the top of a column's cell, as
    // the pointer would; answers whether the drop was taken.
    bool dropText(const QUuid& columnId, const QString& text) {
        QMimeData mime;
        mime.setText(text);
        BoardColumnCell* target = boardView()->cell(columnId, lane());
        const QPoint at(10, 4);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        runAll();
        liveBoard().persistenceQueue().waitUntilIdle();
        settle();
        return enter.isAccepted() && drop.isAccepted();
    }
    // The plain-text rows and places stored, as the next start reads them.
    static QStringList storedPlainText() {
        QStringList stored;
        for (const PlainTextTaskRow& row : PersistenceManager::shared().taskService().loadAllTaskRows().value())
            stored.append(QStringLiteral("row ") + row.name);
        for (const PersistentTaskPosition& place : PersistenceManager::shared().positionService().loadAllPositions().value())
            if (place.id.startsWith(QStringLiteral("plaintext-"))) stored.append(QStringLiteral("place ") + place.id);
        return stored;
    }
    static std::optional<PersistentTaskPosition> stored(const QString& id) {
        return PersistenceManager::shared().positionService().loadPosition(id).value();
    }
    static QString fileOf(const QString& taskId) { return taskId.mid(9) + QStringLiteral(".ics"); }

    QString list;
    QStringList toasts;
    QMetaObject::Connection connect;
};

}  // namespace

// Completing a weekly reminder on the board: at once, the occurrence done is
// a completed card in the completed column and the series is back, open and
// due a week later, where it stood; so it stays after a restart; moving the
// completed card out reopens that card's own file.
TEST_F(RemindersOnBoard, ACompletedRepeatingReminderSplitsIntoItsDoneOccurrenceAndItsOpenSeries) {
    const QDate today = m_clock->now().toLocalTime().date();
    const QByteArray due = today.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    write(QStringLiteral("a.ics"), "UID:a\r\nSUMMARY:Call Anna\r\n");
    write(QStringLiteral("b.ics"), "UID:b\r\nSUMMARY:Water plants\r\nDUE;VALUE=DATE:" + due +
                                       "\r\nRRULE:FREQ=WEEKLY\r\nSTATUS:NEEDS-ACTION\r\n");
    write(QStringLiteral("c.ics"), "UID:c\r\nSUMMARY:Pay rent\r\n");
    start();
    const QUuid toDo = column(ColumnType::queue);
    const QUuid done = column(ColumnType::completed);
    const QStringList order{QStringLiteral("reminder_a"), QStringLiteral("reminder_b"), QStringLiteral("reminder_c")};
    ASSERT_EQ(shown(toDo), order);

    drag(QStringLiteral("reminder_b"), toDo, done);

    // The series: open, due next week, back at its index in To Do.
    EXPECT_EQ(shown(toDo), order);
    const WorkItemPtr series = liveBoard().task(QStringLiteral("reminder_b"));
    ASSERT_TRUE(series);
    EXPECT_FALSE(series->isComplete());
    ASSERT_TRUE(series->dueDate());
    EXPECT_EQ(series->dueDate()->toLocalTime().date(), today.addDays(7));
    // The occurrence done: a card of its own in Done.
    const QStringList inDone = shown(done);
    ASSERT_EQ(inDone.size(), 1);
    const QString copyId = inDone.first();
    EXPECT_NE(copyId, QStringLiteral("reminder_b"));
    ASSERT_TRUE(liveBoard().task(copyId));
    EXPECT_TRUE(liveBoard().task(copyId)->isComplete());
    EXPECT_EQ(liveBoard().task(copyId)->name(), QStringLiteral("Water plants"));
    EXPECT_NE(liveBoard().taskOperationStatus(QStringLiteral("reminder_b")).kind(), TaskMoveStatus::Case::failure);
    // Stored where they are shown.
    ASSERT_TRUE(stored(QStringLiteral("reminder_b")));
    EXPECT_EQ(stored(QStringLiteral("reminder_b"))->columnId, toDo);
    ASSERT_TRUE(stored(copyId));
    EXPECT_EQ(stored(copyId)->columnId, done);
    EXPECT_TRUE(readFile(list + QLatin1Char('/') + fileOf(copyId)).contains("STATUS:COMPLETED"));
    EXPECT_TRUE(readFile(list + QStringLiteral("/b.ics"))
                    .contains("DUE;VALUE=DATE:" + today.addDays(7).toString(QStringLiteral("yyyyMMdd")).toLatin1()));

    // After a restart the board is the same.
    stop();
    start();
    EXPECT_EQ(shown(toDo), order);
    EXPECT_EQ(shown(done), QStringList{copyId});
    EXPECT_FALSE(liveBoard().task(QStringLiteral("reminder_b"))->isComplete());

    // The completed card moved out of Done reopens its own file; the series
    // stays as it is.
    const QByteArray seriesFile = readFile(list + QStringLiteral("/b.ics"));
    drag(copyId, done, toDo);
    EXPECT_NE(liveBoard().taskOperationStatus(copyId).kind(), TaskMoveStatus::Case::failure);
    EXPECT_FALSE(liveBoard().task(copyId)->isComplete());
    EXPECT_TRUE(readFile(list + QLatin1Char('/') + fileOf(copyId)).contains("STATUS:NEEDS-ACTION"));
    EXPECT_EQ(readFile(list + QStringLiteral("/b.ics")), seriesFile);
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'\n').toStdString();
}

// A reminder deleted elsewhere (synced, the board not yet refreshed), then
// changed on the board by any path: the user is told it no longer exists in
// its list, and its card and stored place go, as a completion takes them.
TEST_F(RemindersOnBoard, AChangeToAReminderDeletedElsewhereTakesItsCardOffTheBoard) {
    MessageCapture::expectInTest(QStringLiteral("Could not find reminder with ID"));
    MessageCapture::expectInTest(QStringLiteral("Failed to update Reminders for task"));
    MessageCapture::expectInTest(QStringLiteral("Failed to set priority for reminder"));
    MessageCapture::expectInTest(QStringLiteral("Failed to mark task complete: The task no longer exists in its list"));
    MessageCapture::expectInTest(QStringLiteral("Skipping reminder file"));
    for (int n = 1; n <= 5; ++n)
        write(QStringLiteral("r%1.ics").arg(n), "UID:r" + QByteArray::number(n) + "\r\nSUMMARY:Task " +
                                                    QByteArray::number(n) + "\r\n");
    write(QStringLiteral("stays.ics"), "UID:stays\r\nSUMMARY:Stays\r\n");
    {
        QFile name(list + QStringLiteral("/displayname"));
        ASSERT_TRUE(name.open(QIODevice::WriteOnly));
        name.write("Errands\n");
    }
    start();
    const QUuid toDo = column(ColumnType::queue);
    const QUuid done = column(ColumnType::completed);
    const auto finish = [this](auto future) {
        ASSERT_TRUE(QTest::qWaitFor([&] { runAll(); return future.isFinished(); }, 10000));
    };
    struct Change {
        const char* name;
        std::function<void(const QString& taskId)> run;
        QString toldBefore;  // what the toast says before the card's own words
    };
    const Change changes[] = {
        {"completed by a drag", [&](const QString& id) { drag(id, toDo, done); }, {}},
        {"renamed",
         [&](const QString& id) { finish(CardRename::rename(liveBoard(), id, QStringLiteral("Renamed"), window.get())); },
         {}},
        {"given a priority",
         [&](const QString& id) {
             finish(TaskContextMenuActions::setReminderPriority(
                 1, std::dynamic_pointer_cast<ReminderWorkItem>(liveBoard().task(id)), liveBoard()));
         },
         {}},
        {"given a priority with another selected card",
         [&](const QString& id) {
             finish(TaskContextMenuActions::setBatchReminderPriority(1, {id, QStringLiteral("reminder_stays")},
                                                                     liveBoard()));
         },
         QStringLiteral("Set priority to High for 1 reminders. ")},
        {"completed from its menu",
         [&](const QString& id) {
             finish(TaskContextMenuActions::changeCompletionFromMenu(liveBoard().task(id), liveBoard(), true));
         },
         {}},
    };
    int n = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const QString id = QStringLiteral("reminder_r%1").arg(++n);
        ASSERT_TRUE(stored(id));
        ASSERT_TRUE(QFile::remove(list + QStringLiteral("/r%1.ics").arg(n)));
        toasts.clear();
        change.run(id);
        liveBoard().persistenceQueue().waitUntilIdle();
        settle();
        EXPECT_FALSE(liveBoard().task(id));
        EXPECT_FALSE(shown(toDo).contains(id));
        EXPECT_FALSE(shown(done).contains(id));
        EXPECT_FALSE(stored(id));
        // Told once, in those words.
        EXPECT_EQ(toasts, QStringList{change.toldBefore + QStringLiteral("\u201CTask %1\u201D no longer exists in its "
                                                                        "list \u201CErrands\u201D; its card was taken "
                                                                        "off the board")
                                                              .arg(n)});
    }
    EXPECT_EQ(shown(toDo), QStringList{QStringLiteral("reminder_stays")});

    // A reminder file another client damaged is not taken for a deleted one:
    // the change fails and the card and its place stay.
    QFile damaged(list + QStringLiteral("/stays.ics"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:no uid\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    damaged.close();
    const QFuture<SourceWrite::Outcome> refused =
        CardRename::rename(liveBoard(), QStringLiteral("reminder_stays"), QStringLiteral("Stays too"), window.get());
    runAll();
    ASSERT_TRUE(refused.isFinished());
    EXPECT_EQ(refused.result(), SourceWrite::Outcome::refused);
    EXPECT_TRUE(liveBoard().task(QStringLiteral("reminder_stays")));
    EXPECT_TRUE(stored(QStringLiteral("reminder_stays")));
}

// A list folder that is no longer a folder, replaced by a file or moved away
// (a sync tool at work), says nothing of whether its reminders were deleted:
// completing one fails, its card goes back where it was and stays stored
// there, and the user is told.
TEST_F(RemindersOnBoard, AListFolderNoLongerThereIsAFailedWriteNotADeletion) {
    MessageCapture::expectInTest(QStringLiteral("Could not find reminder with ID"));
    MessageCapture::expectInTest(QStringLiteral("Failed to update Reminders for task"));
    struct Fault {
        const char* name;
        bool leaveAFile;
    };
    for (const Fault& fault : {Fault{"replaced by a file", true}, Fault{"moved away", false}}) {
        SCOPED_TRACE(fault.name);
        ASSERT_TRUE(QDir().mkpath(list));
        write(QStringLiteral("r1.ics"), "UID:r1\r\nSUMMARY:Buy milk\r\n");
        start();
        const QUuid toDo = column(ColumnType::queue);
        const QUuid done = column(ColumnType::completed);
        ASSERT_EQ(shown(toDo), QStringList{QStringLiteral("reminder_r1")});
        const QString aside = m_env->root() + QStringLiteral("/chores-aside");
        ASSERT_TRUE(QDir().rename(list, aside));
        if (fault.leaveAFile) {
            QFile file(list);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a folder");
        }
        toasts.clear();

        drag(QStringLiteral("reminder_r1"), toDo, done);
        ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !toasts.isEmpty(); }, 10000));
        EXPECT_TRUE(toasts.last().startsWith(QStringLiteral("Could not complete \u201CBuy milk\u201D")))
            << toasts.last().toStdString();
        ASSERT_TRUE(liveBoard().task(QStringLiteral("reminder_r1")));
        EXPECT_FALSE(liveBoard().task(QStringLiteral("reminder_r1"))->isComplete());
        EXPECT_EQ(shown(toDo), QStringList{QStringLiteral("reminder_r1")});
        EXPECT_TRUE(shown(done).isEmpty());
        liveBoard().persistenceQueue().waitUntilIdle();
        ASSERT_TRUE(stored(QStringLiteral("reminder_r1")));
        EXPECT_EQ(stored(QStringLiteral("reminder_r1"))->columnId, toDo);

        stop();
        QFile::remove(list);
        ASSERT_TRUE(QDir(aside).removeRecursively());
    }
}

// A reminders location that names a file: the reminders source failed, and
// the window says so for that source with its path, on the error screen
// (no other task to show) and in a toast; nothing speaks of permissions,
// and the file stays as it is.
TEST_F(RemindersOnBoard, AStoreThatNamesAFileIsToldAsTheRemindersSourcesFailure) {
    MessageCapture::expectInTest(QStringLiteral("The reminders store cannot be used: The reminders folder"));
    MessageCapture::expectInTest(QStringLiteral("Permission check failed for Reminders"));
    MessageCapture::expectInTest(QStringLiteral("Error fetching tasks: Reminders: The reminders folder"));
    MessageCapture::expectInTest(QStringLiteral("Error type: AppError"));
    MessageCapture::expectInTest(QStringLiteral("NSError domain: TaskRepositoryError, code"));
    MessageCapture::expectInTest(QStringLiteral("Error during async BoardState loading: Reminders: The reminders"));
    const QString file = m_env->root() + QStringLiteral("/reminders.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
    }
    UserDefaults::standard().setString(QStringLiteral("remindersStorePath"), file);
    open();
    const QString told = QStringLiteral("The reminders folder %1 is not a folder. Its reminders are hidden, and their "
                                        "places on the board are kept, until it is one: set \u201CremindersStorePath"
                                        "\u201D to a folder (or move what stands there away) and refresh.")
                             .arg(file);
    ASSERT_EQ(liveBoard().loadingState().kind(), BoardLoadingState::Case::error);
    const QString described = window->contentView()->errorView()->descriptionLabel()->text();
    EXPECT_TRUE(described.contains(QStringLiteral("Reminders: ") + told)) << described.toStdString();
    EXPECT_FALSE(described.contains(QStringLiteral("ermission"))) << described.toStdString();
    EXPECT_TRUE(toasts.contains(told)) << toasts.join(u'\n').toStdString();
    EXPECT_EQ(readFile(file), QByteArray("not a folder"));
}

// Text dropped while the plain-text source is off: no source would show the
// task, so the drop is refused with a toast that says why, no row or place
// is written, and nothing of it turns up after a refresh or a restart.
TEST_F(RemindersOnBoard, TextDroppedWhilePlainTextIsOffIsRefusedAndNothingIsWritten) {
    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), false);
    write(QStringLiteral("a.ics"), "UID:a\r\nSUMMARY:Call Anna\r\n");
    start();
    const QUuid toDo = column(ColumnType::queue);
    ASSERT_EQ(shown(toDo), QStringList{QStringLiteral("reminder_a")});

    EXPECT_FALSE(dropText(toDo, QStringLiteral("Buy milk")));
    EXPECT_EQ(toasts, QStringList{QStringLiteral(
                          "Could not add the dropped text as a task: plain text tasks are disabled in settings")});
    EXPECT_EQ(shown(toDo), QStringList{QStringLiteral("reminder_a")});
    EXPECT_EQ(liveBoard().tasks().size(), 1);
    EXPECT_EQ(storedPlainText(), QStringList());

    // A card of an enabled source still moves by a drop.
    drag(QStringLiteral("reminder_a"), toDo, column(ColumnType::active));
    EXPECT_EQ(shown(column(ColumnType::active)), QStringList{QStringLiteral("reminder_a")});

    stop();
    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), true);
    start();
    EXPECT_EQ(liveBoard().tasks().size(), 1);
    EXPECT_EQ(storedPlainText(), QStringList());
}

// Text of several lines dropped on the board becomes one task named "Task "
// and the text whole; its card shows the lines as lines, not run together,
// and so does the next start.
TEST_F(RemindersOnBoard, DroppedLinesStayLinesOnTheCardAndInTheStore) {
    start();
    const QUuid toDo = column(ColumnType::queue);
    const QString text = QStringLiteral("Line one\r\nLine two\n");
    ASSERT_TRUE(dropText(toDo, text));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'\n').toStdString();
    const auto cardName = [&]() -> QString {
        BoardCellView* list = boardView()->cell(toDo, lane())->cellView();
        auto* delegate = qobject_cast<TaskCardDelegate*>(list->itemDelegate());
        if (!delegate || list->model()->rowCount() != 1) return QStringLiteral("(no single card)");
        return delegate->layoutFor(list->model()->index(0, 0), list->viewport()->width()).nameText();
    };
    const QString lines = QStringLiteral("Task Line one") + QChar(QChar::LineSeparator) + QStringLiteral("Line two");
    EXPECT_EQ(cardName(), lines);
    const QStringList tasks = liveBoard().tasks().keys();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(liveBoard().task(tasks.first())->name(), QStringLiteral("Task ") + text);

    stop();
    start();
    ASSERT_EQ(liveBoard().tasks().size(), 1);
    EXPECT_EQ(liveBoard().tasks().cbegin().value()->name(), QStringLiteral("Task ") + text);
    EXPECT_EQ(cardName(), lines);
}
