#pragma once

#include "board/PlacementTestSupport.h"

#include "core/board/FilterManager.h"
#include "core/board/PriorityManager.h"
#include "core/board/SelectionManager.h"
#include "core/model/TaskTransferable.h"
#include "core/persistence/PriorityService.h"
#include "core/services/NotificationNames.h"
#include "platform/Announcer.h"
#include "platform/NotificationCenter.h"
#include "ui/card/CardPopover.h"
#include "ui/common/MatrixPriorityStyle.h"
#include "ui/matrix/MatrixCardActions.h"
#include "ui/matrix/MatrixCardList.h"
#include "ui/matrix/MatrixTaskModel.h"
#include "ui/matrix/PrioritizeHeaderView.h"
#include "ui/matrix/PrioritizeView.h"
#include "ui/matrix/QuadrantView.h"
#include "ui/matrix/UnsortedTasksView.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPromise>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// A source whose flag answers the test decides; completions as scripted.
class FlaggingSource : public ScriptedTaskSource {
public:
    using ScriptedTaskSource::ScriptedTaskSource;
    bool flagAnswer = true;
    QStringList flagged;
    QFuture<bool> flagTask(const QString& taskID, bool flag) override {
        flagged.append(QStringLiteral("%1=%2").arg(taskID, flag ? QStringLiteral("on") : QStringLiteral("off")));
        return readyFuture(flagAnswer);
    }
    // While set, a completion waits until the test answers it.
    bool holdCompletions = false;
    QList<std::shared_ptr<QPromise<bool>>> heldCompletions;
    QFuture<bool> markTaskComplete(const QString& taskID) override {
        if (!holdCompletions) return ScriptedTaskSource::markTaskComplete(taskID);
        completed.append(taskID);
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        heldCompletions.append(promise);
        return promise->future();
    }
};

// A real board over a temporary database with plain-text tasks "p1".."pn",
// the Prioritize screen over it, and drops where a pointer would make them.
class MatrixTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        source = std::make_unique<FlaggingSource>(QStringLiteral("Plain Text"), QStringLiteral("plaintext-"));
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return source.get(); });
        Announcer::shared().clearRecent();
        MatrixCardActions::setFailureReporter([this](const QString& message) { failures.append(message); });
        BoardState::setWriteBackFailureReporter([this](const QString& message) { failures.append(message); });
        board = storingBoard();
    }
    void TearDown() override {
        view.reset();
        board.reset();
        MatrixCardActions::setFailureReporter({});
        QuadrantView::setHapticPerformer({});
        PlacementTest::TearDown();
    }

    static QString pid(int i) { return QStringLiteral("plaintext-p%1").arg(i); }

    void placePlain(int n) {
        tasks.clear();
        for (int i = 1; i <= n; ++i)
            tasks.append(plainTask(pid(i), QStringLiteral("Task %1").arg(i)));
        board->updateTasks(tasks);
        settle(*board);
    }

    PrioritizeView& showScreen(QSize size = QSize(1400, 900)) {
        view = std::make_unique<PrioritizeView>(*board);
        view->resize(size);
        view->show();
        flush();
        return *view;
    }

    // Lets the board's turns and the fake clock run, then the widgets.
    void flush() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            m_clock->advance(20);
        }
        if (board)
            settle(*board);
        QApplication::processEvents();
    }

    // Lets a completion asked of `id`'s source run its course; the source
    // then completed it once, the board has it done, its priority is gone
    // from the database and no list of the screen shows it.
    void expectCompletedOnce(const QString& id) {
        flush();
        m_clock->advance(100);
        flush();
        EXPECT_EQ(source->completed, QStringList{id});
        EXPECT_TRUE(board->task(id)->isComplete());
        EXPECT_FALSE(storedPriorities().contains(id));
        for (EisenhowerPriority p : MatrixPriorityStyle::allPriorities())
            EXPECT_FALSE(shown(p).contains(id)) << caseName(p).toStdString();
        EXPECT_TRUE(failures.isEmpty()) << failures.join(" | ").toStdString();
    }

    QuadrantView* quadrant(EisenhowerPriority p) const { return view->quadrant(p); }
    QStringList shown(EisenhowerPriority p) const {
        return p == EisenhowerPriority::unsorted ? view->unsortedView()->model().taskIds()
                                                 : quadrant(p)->cardList()->taskModel().taskIds();
    }
    std::optional<EisenhowerPriority> priorityOf(const QString& id) const {
        const WorkItemPtr task = board->task(id);
        return task ? task->eisenhowerPriority() : std::nullopt;
    }
    static QHash<QString, EisenhowerPriority> storedPriorities() {
        flushDatabase();
        return PersistenceManager::shared().priorityService().loadAllPriorities().value();
    }

    // The payload a card of `list` carries when dragged, as the list makes it.
    static std::unique_ptr<QMimeData> dragPayload(MatrixCardList* list, const QString& id) {
        const int row = list->taskModel().rowOf(id);
        EXPECT_GE(row, 0) << id.toStdString();
        return std::unique_ptr<QMimeData>(list->taskModel().mimeData({list->taskModel().index(row)}));
    }

    // Presses on a card and moves the pointer as a user starting a drag
    // does; answers the payload of the drag the list started (none if none).
    std::unique_ptr<QMimeData> dragCard(MatrixCardList* list, const QString& id) {
        std::unique_ptr<QMimeData> carried;
        MatrixCardList::setDragRunner([&](QDrag* drag) {
            carried = std::make_unique<QMimeData>();
            for (const QString& format : drag->mimeData()->formats())
                carried->setData(format, drag->mimeData()->data(format));
            EXPECT_FALSE(drag->pixmap().isNull());
        });
        const QPoint start = list->cardRect(list->taskModel().rowOf(id)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 30)), list->viewport()->mapToGlobal(start + QPoint(30, 30)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 30));
        MatrixCardList::setDragRunner({});
        return carried;
    }

    // A synthesized drag enter, move and drop of `mime` at the middle of `target`.
    bool drop(QWidget* target, const QMimeData& mime) {
        const QPoint pos = target->rect().center();
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent dropEvent(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
        const bool accepted = dropEvent.isAccepted();
        flush();
        return accepted;
    }

    // Clicks a card as a pointer would.
    void clickCard(MatrixCardList* list, const QString& id) {
        const QRect r = list->cardRect(list->taskModel().rowOf(id));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        flush();
    }

    // The Organize menu's priority command, as its item or key posts it.
    static void menuCommand(std::optional<EisenhowerPriority> priority) {
        QVariantMap payload;
        payload.insert(QStringLiteral("priority"), priority ? QVariant::fromValue(*priority) : QVariant());
        NotificationCenter::defaultCenter().post(NotificationNames::eisenhowerPriorityUpdated, QVariant(payload));
    }

    std::unique_ptr<FlaggingSource> source;
    std::unique_ptr<BoardState> board;
    std::unique_ptr<PrioritizeView> view;
    QList<WorkItemPtr> tasks;
    QStringList failures;
};
