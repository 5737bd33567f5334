// A completion the reminders folder refuses, asked for on the board with
// Ctrl+Shift+Return and on the matrix with its card's "Mark Complete": the
// card stays where it was, on the screen, in the board database and after a
// restart, and the user is told.

#include "app/RemindersEndToEndSupport.h"

#include "core/board/ColumnManager.h"
#include "core/board/SelectionManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "reminders/ReminderFiles.h"
#include "ui/matrix/MatrixCardList.h"
#include "ui/matrix/MatrixTaskModel.h"
#include "ui/matrix/PrioritizeView.h"
#include "ui/matrix/UnsortedTasksView.h"
#include "support/MessageCapture.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTimer>

namespace {

const QString taskId = QStringLiteral("reminder_water-the-ferns");

class RefusedCompletion : public RemindersEndToEndTest {
protected:
    void SetUp() override {
        RemindersEndToEndTest::SetUp();
        list = root + QStringLiteral("/Home");
        ASSERT_TRUE(QDir().mkpath(list));
        file = list + QStringLiteral("/ferns.ics");
        ReminderFiles::writeFile(file, ReminderFiles::ics("UID:water-the-ferns\r\nSUMMARY:Water the ferns\r\n"
                                                          "DTSTAMP:20250110T081500Z\r\nSTATUS:NEEDS-ACTION\r\n"));
    }

    QUuid columnOf(ColumnType type) {
        for (const Column& column : liveBoard().columns())
            if (column.type == type) return column.id;
        return {};
    }
    QUuid placedColumn() {
        const auto place = liveBoard().taskPosition(taskId);
        return place ? place->columnId : QUuid();
    }
    std::optional<PersistentTaskPosition> storedRow() {
        return PersistenceManager::shared().positionService().loadPosition(taskId).value();
    }
    // The list folder replaced by a file, as a sync tool may leave it for a
    // while: every write to the reminder fails.
    // (Set aside outside the store: any folder in it is a list.)
    void refuseWrites() {
        ASSERT_TRUE(QDir().rename(list, aside()));
        ReminderFiles::writeFile(list, "not a folder");
    }
    void allowWrites() {
        ASSERT_TRUE(QFile::remove(list));
        ASSERT_TRUE(QDir().rename(aside(), list));
    }
    QString aside() const { return m_env->root() + QStringLiteral("/Home-aside"); }
    void waitForFailure() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                runAll();
                return liveBoard().taskOperationStatus(taskId).kind() == TaskMoveStatus::Case::failure;
            },
            30000));
        runAll();
    }

public:
    // The two ways a user completes the card (named by the table of runs).
    void completeWithCtrlShiftReturn() {
        liveBoard().selectionManager().selectTask(taskId, false);
        liveBoard().setSelectionVersion(liveBoard().selectionVersion() + 1);
        runAll();
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    }
    void completeOnTheMatrix() {
        QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
        runAll();
        PrioritizeView* screen = nullptr;
        for (PrioritizeView* shown : window->findChildren<PrioritizeView*>())
            if (shown->isVisible()) screen = shown;
        ASSERT_NE(screen, nullptr);
        MatrixCardList* cards = screen->unsortedView()->cardList();
        ASSERT_EQ(cards->taskModel().taskIds(), QStringList{taskId});
        // The card's menu, and its "Mark Complete" chosen once it is open.
        bool chosen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("Mark Complete")) {
                    chosen = true;
                    action->trigger();
                }
            menu->close();
        });
        poll.start(10);
        const QPoint at = cards->cardRect(0).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, cards->viewport()->mapToGlobal(at));
        QApplication::sendEvent(cards->viewport(), &event);
        poll.stop();
        ASSERT_TRUE(chosen);
        // Back to the board, where the card is looked for.
        QTest::keyClick(window.get(), Qt::Key_1, Qt::AltModifier);
    }

protected:
    QString list, file;
};

struct Path {
    const char* name;
    void (RefusedCompletion::*complete)();
};

class RefusedCompletionPaths : public RefusedCompletion, public ::testing::WithParamInterface<Path> {};

INSTANTIATE_TEST_SUITE_P(Paths, RefusedCompletionPaths,
                         ::testing::Values(Path{"CtrlShiftReturn", &RefusedCompletion::completeWithCtrlShiftReturn},
                                           Path{"MatrixMarkComplete", &RefusedCompletion::completeOnTheMatrix}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(RefusedCompletionPaths, LeavesTheCardAndItsStoredPlaceWhereTheyWere) {
    MessageCapture::expectInTest(QStringLiteral("Could not find reminder with ID"));
    MessageCapture::expectInTest(QStringLiteral("Failed to update Reminders for task"));
    start();
    ASSERT_TRUE(liveBoard().task(taskId));
    const QUuid doing = columnOf(ColumnType::active);
    liveBoard().moveTask(liveBoard().task(taskId), doing, std::nullopt, 0);
    liveBoard().persistenceQueue().waitUntilIdle();
    runAll();
    ASSERT_EQ(placedColumn(), doing);
    const QByteArray before = ReminderFiles::readFile(file);

    refuseWrites();
    ToastManager::shared().resetForTesting();
    (this->*GetParam().complete)();
    waitForFailure();

    EXPECT_EQ(placedColumn(), doing) << "the card went back where it was";
    EXPECT_FALSE(liveBoard().task(taskId)->isComplete());
    EXPECT_EQ(ToastManager::shared().style(), ToastManager::ToastStyle::error);
    EXPECT_TRUE(ToastManager::shared().message().startsWith(QStringLiteral("Could not complete \u201CWater the ferns\u201D")))
        << ToastManager::shared().message().toStdString();
    liveBoard().persistenceQueue().waitUntilIdle();
    ASSERT_TRUE(storedRow());
    EXPECT_EQ(storedRow()->columnId, doing);

    // The folder is back; another card moves (the queue writes again); restart.
    allowWrites();
    stop();
    start();
    EXPECT_EQ(placedColumn(), doing);
    EXPECT_FALSE(liveBoard().task(taskId)->isComplete());
    EXPECT_EQ(ReminderFiles::readFile(file), before);
}
