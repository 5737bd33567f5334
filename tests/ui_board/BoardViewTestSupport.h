#pragma once

#include "board/PlacementTestSupport.h"

#include "core/board/ColumnManager.h"
#include "core/board/FilterManager.h"
#include "core/board/SelectionManager.h"
#include "core/model/TaskTransferable.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellModels.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/BoardLaneRow.h"
#include "ui/board/ColumnHeaderView.h"
#include "ui/board/KanbanBoard.h"
#include "ui/card/CardRoles.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

// A real board over a temporary database, its screen, and helpers to place
// cards and to drop them where a pointer would.
class BoardViewTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        board = storingBoard();
        todo = columnOfType(*board, ColumnType::queue);
        doing = columnOfType(*board, ColumnType::active);
        done = columnOfType(*board, ColumnType::completed);
        lane = defaultLaneId(*board);
    }
    void TearDown() override {
        view.reset();
        board.reset();
        PlacementTest::TearDown();
    }

    // Puts the tasks on the board (all in the first column of the default lane).
    void place(const QList<WorkItemPtr>& tasks) {
        board->updateTasks(tasks);
        settle(*board);
    }
    // Plain-text tasks "p1".."pn" with those names, placed.
    QList<WorkItemPtr> placePlain(int n, const QString& prefix = QStringLiteral("p")) {
        QList<WorkItemPtr> tasks;
        for (int i = 1; i <= n; ++i)
            tasks.append(plainTask(QStringLiteral("plaintext-%1%2").arg(prefix, QString::number(i))));
        place(tasks);
        return tasks;
    }
    // Moves a card into a cell (at its end) and lets the board settle.
    void put(const QString& id, const QUuid& columnId, const QUuid& laneId) {
        board->moveTask(board->task(id), columnId, laneId);
        pump([&] { return board->taskOperationStatus(id).kind() != TaskMoveStatus::Case::doing; });
    }
    // The board of the screenshot tests: eight named tasks, one of them in
    // Doing and one in Done.
    QList<WorkItemPtr> placeScreenshotBoard() {
        QList<WorkItemPtr> tasks;
        for (int i = 1; i <= 8; ++i)
            tasks.append(plainTask(QStringLiteral("plaintext-%1").arg(i), i % 2 ? QStringLiteral("Write report %1").arg(i)
                                                                                 : QStringLiteral("Call Sam %1").arg(i)));
        place(tasks);
        put(tasks.at(0)->id(), doing, lane);
        put(tasks.at(1)->id(), done, lane);
        return tasks;
    }

    KanbanBoard& showBoard(QSize size = QSize(1400, 900)) {
        view = std::make_unique<KanbanBoard>(*board);
        view->resize(size);
        view->show();
        flushView();
        return *view;
    }
    // Lets the cell models sync and the widgets lay themselves out.
    void flushView() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            if (view)
                view->cellModels().flush();
        }
        QApplication::processEvents();
    }

    BoardColumnCell* cellOf(const QUuid& columnId, const QUuid& laneId) const { return view->cell(columnId, laneId); }
    QStringList shown(const QUuid& columnId, const QUuid& laneId) const {
        return cellOf(columnId, laneId)->cellModel()->taskIds();
    }
    QStringList stored(const QUuid& columnId, const QUuid& laneId) { return board->cellTaskIds(columnId, laneId); }

    // The point in cell coordinates a pointer would be at to drop just above
    // the middle of visible row `row` (a slot before that card), or below the
    // last card for row == count.
    static QPoint dropPointBefore(BoardColumnCell* cell, int row) {
        BoardCellView* list = cell->cellView();
        const int count = cell->cellModel()->rowCount();
        QPoint p;
        if (row < count) {
            const QRect r = list->visualRect(cell->cellModel()->index(row));
            p = QPoint(r.center().x(), r.center().y() - 2);
        } else if (count > 0) {
            const QRect r = list->visualRect(cell->cellModel()->index(count - 1));
            p = QPoint(r.center().x(), r.bottom() - 1);
        } else {
            p = QPoint(list->viewport()->width() / 2, 10);
        }
        return list->viewport()->mapTo(cell, p);
    }

    // A synthesized drag enter and drop of `mime` at `pos` (cell coordinates).
    // It has no source, as another program's drag: it offers a copy too.
    static bool drop(BoardColumnCell* cell, const QMimeData& mime, const QPoint& pos) {
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropEvent(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell, &dropEvent);
        return dropEvent.isAccepted();
    }
    static std::unique_ptr<QMimeData> cardPayload(const QString& id) {
        auto mime = std::make_unique<QMimeData>();
        TaskTransferable(id).writeTo(*mime);
        return mime;
    }

    std::unique_ptr<BoardState> board;
    std::unique_ptr<KanbanBoard> view;
    QUuid todo, doing, done, lane;
};
