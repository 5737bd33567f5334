// A card held near an edge of the board, of a lane row or of a long cell
// scrolls what is out of view into reach; the drop then lands where the
// pointer rests and is stored. The drag is delivered to the board's window
// as the platform delivers it, and time moves on the fake clock.

#include "BoardViewTestSupport.h"

#include "ui/board/DragAutoScroller.h"
#include "support/MessageCapture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

namespace {

class BoardDragScrollTest : public BoardViewTest {
protected:
    void TearDown() override {
        DragAutoScroller::dragEnded();
        BoardViewTest::TearDown();
    }

    // The pointer moves to `pos` (board coordinates) carrying `mime`.
    void hold(const QMimeData& mime, const QPoint& pos) {
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->windowHandle(), &move);
    }
    bool release(const QMimeData& mime, const QPoint& pos) {
        QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->windowHandle(), &drop);
        return drop.isAccepted();
    }
    // The cell under `pos` (board coordinates), if any.
    BoardColumnCell* cellUnder(const QPoint& pos) const {
        for (QWidget* w = view->childAt(pos); w; w = w->parentWidget())
            if (auto* cell = qobject_cast<BoardColumnCell*>(w))
                return cell;
        return nullptr;
    }
    // Lets the clock run step by step while the pointer rests, until `done`
    // or the scrolling stops; answers the steps taken.
    int waitWhileHeld(const std::function<bool()>& done) {
        int steps = 0;
        while (!done() && DragAutoScroller::isActive() && steps < 2000) {
            m_clock->advance(DragAutoScroller::stepIntervalMs);
            QApplication::processEvents();
            ++steps;
        }
        return steps;
    }
    void landed(const QString& id) {
        pump([&] { return board->taskOperationStatus(id).kind() != TaskMoveStatus::Case::doing; });
        flushView();
        m_clock->runAll();
        board->persistenceQueue().waitUntilIdle();
        flushDatabase();
    }
    QPoint inBoard(QWidget* w, const QPoint& p) const { return w->mapTo(view.get(), p); }
    // Four more active columns after the board's own; answers the last.
    QUuid addFourColumns() {
        QUuid last;
        for (const char* name : {"Review", "Waiting", "Later", "Parked"}) {
            Column extra;
            extra.id = last = QUuid::createUuid();
            extra.name = QString::fromLatin1(name);
            extra.type = ColumnType::active;
            board->addColumn(extra);
        }
        return last;
    }
};

}  // namespace

TEST_F(BoardDragScrollTest, HeldNearTheBoardsBottomEdgeTheLanesBelowTheFoldComeIntoReach) {
    placePlain(2);
    QUuid last;
    for (const char* name : {"Work", "Home", "Errands", "Someday"})
        last = addLane(*board, QString::fromLatin1(name));
    showBoard(QSize(1000, 520));
    QScrollArea* lanes = view->lanesScrollArea();
    ASSERT_GT(lanes->verticalScrollBar()->maximum(), 0);
    BoardColumnCell* target = cellOf(doing, last);
    ASSERT_FALSE(lanes->viewport()->rect().intersects(
        QRect(target->mapTo(lanes->viewport(), QPoint(0, 0)), target->size())));

    auto mime = cardPayload(QStringLiteral("plaintext-p1"));
    const QPoint nearBottom = inBoard(lanes->viewport(), QPoint(target->mapTo(lanes->viewport(), QPoint(20, 0)).x(),
                                                                lanes->viewport()->height() - 6));
    // Resting in the middle scrolls nothing.
    hold(*mime, inBoard(lanes->viewport(), lanes->viewport()->rect().center()));
    EXPECT_FALSE(DragAutoScroller::step());
    EXPECT_EQ(lanes->verticalScrollBar()->value(), 0);

    hold(*mime, nearBottom);
    ASSERT_TRUE(DragAutoScroller::isActive());
    m_clock->advance(DragAutoScroller::stepIntervalMs);
    const int afterOneStep = lanes->verticalScrollBar()->value();
    EXPECT_GT(afterOneStep, 0);
    waitWhileHeld([&] { return cellUnder(nearBottom) == target; });
    ASSERT_EQ(cellUnder(nearBottom), target);
    EXPECT_GT(lanes->verticalScrollBar()->value(), afterOneStep);
    // The window found the cell under the resting pointer again.
    EXPECT_TRUE(target->isTargeted());

    ASSERT_TRUE(release(*mime, nearBottom));
    EXPECT_FALSE(DragAutoScroller::isActive());
    landed(QStringLiteral("plaintext-p1"));
    EXPECT_EQ(stored(doing, last), QStringList{QStringLiteral("plaintext-p1")});
    const auto row = PlacementTest::stored(QStringLiteral("plaintext-p1"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->columnId, doing);
    EXPECT_EQ(row->swimLaneId, last);
}

TEST_F(BoardDragScrollTest, HeldNearALaneRowsEndItsColumnsOutOfViewComeIntoReachFasterNearerTheEdge) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    const QUuid farColumn = addFourColumns();
    placePlain(2);
    showBoard(QSize(700, 700));
    BoardLaneRow* row = view->laneRow(lane);
    auto* area = qobject_cast<QAbstractScrollArea*>(row->columnsArea());
    ASSERT_TRUE(area);
    QScrollBar* bar = area->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    BoardColumnCell* target = cellOf(farColumn, lane);
    ASSERT_FALSE(area->viewport()->rect().contains(target->mapTo(area->viewport(), target->rect().center())));

    // A step is larger at the edge than at the inner end of its band.
    DragAutoScroller* scroller = DragAutoScroller::of(area);
    ASSERT_TRUE(scroller);
    const QPoint middleOfRow = area->viewport()->mapToGlobal(QPoint(0, 60));
    const int right = area->viewport()->width() - 1;
    const int atEdge = scroller->stepAt(middleOfRow + QPoint(right, 0)).x();
    const int innerBand = scroller->stepAt(middleOfRow + QPoint(right - DragAutoScroller::edgeBand + 2, 0)).x();
    EXPECT_GT(atEdge, innerBand);
    EXPECT_GT(innerBand, 0);
    EXPECT_EQ(scroller->stepAt(middleOfRow + QPoint(right / 2, 0)), QPoint());
    EXPECT_EQ(scroller->stepAt(middleOfRow).x(), 0) << "already at the start";

    auto mime = cardPayload(QStringLiteral("plaintext-p2"));
    const QPoint nearEnd = inBoard(area->viewport(), QPoint(right - 4, 60));
    hold(*mime, nearEnd);
    waitWhileHeld([&] { return cellUnder(nearEnd) == target; });
    ASSERT_EQ(cellUnder(nearEnd), target);
    EXPECT_GT(bar->value(), 0);

    ASSERT_TRUE(release(*mime, nearEnd));
    landed(QStringLiteral("plaintext-p2"));
    EXPECT_EQ(stored(farColumn, lane), QStringList{QStringLiteral("plaintext-p2")});
    EXPECT_EQ(PlacementTest::stored(QStringLiteral("plaintext-p2"))->columnId, farColumn);
}

TEST_F(BoardDragScrollTest, HeldNearTheEndOfALongCellTheDropLandsDeepInTheColumn) {
    placePlain(60);
    put(QStringLiteral("plaintext-p60"), doing, lane);
    for (const char* name : {"Work", "Home"})
        addLane(*board, QString::fromLatin1(name));
    showBoard(QSize(1200, 900));
    BoardColumnCell* cell = cellOf(todo, lane);
    BoardCellView* list = cell->cellView();
    // The board's bottom edge just below the list's, so both bands hold the
    // pointer: the inner list scrolls first.
    QScrollArea* lanes = view->lanesScrollArea();
    const int listBottom = list->viewport()->mapTo(lanes->viewport(), QPoint(0, list->viewport()->height())).y();
    view->resize(1200, view->height() - (lanes->viewport()->height() - listBottom - 12));
    flushView();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    ASSERT_GT(lanes->verticalScrollBar()->maximum(), 0);
    const int visibleBefore = list->slotAt(QPoint(10, list->viewport()->height() - 1));
    ASSERT_LT(visibleBefore, 40);

    auto mime = cardPayload(QStringLiteral("plaintext-p60"));
    const QPoint nearEnd = inBoard(list->viewport(), QPoint(list->viewport()->width() / 2,
                                                             list->viewport()->height() - 4));
    ASSERT_LT(lanes->viewport()->height() - lanes->viewport()->mapFrom(view.get(), nearEnd).y(),
              DragAutoScroller::edgeBand);
    hold(*mime, nearEnd);
    const int steps = waitWhileHeld([&] {
        return list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
    });
    EXPECT_GT(steps, 1);
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    EXPECT_EQ(lanes->verticalScrollBar()->value(), 0);
    ASSERT_EQ(cellUnder(nearEnd), cell);

    ASSERT_TRUE(release(*mime, nearEnd));
    landed(QStringLiteral("plaintext-p60"));
    EXPECT_GE(stored(todo, lane).indexOf(QStringLiteral("plaintext-p60")), 55);
    EXPECT_EQ(PlacementTest::stored(QStringLiteral("plaintext-p60"))->columnId, todo);
    EXPECT_EQ(PlacementTest::stored(QStringLiteral("plaintext-p60"))->swimLaneId, lane);
}

TEST_F(BoardDragScrollTest, LeavingTheBoardOrDroppingStopsTheScrolling) {
    placePlain(2);
    for (const char* name : {"Work", "Home", "Errands"})
        addLane(*board, QString::fromLatin1(name));
    showBoard(QSize(1000, 480));
    QScrollArea* lanes = view->lanesScrollArea();
    auto mime = cardPayload(QStringLiteral("plaintext-p1"));
    hold(*mime, inBoard(lanes->viewport(), QPoint(40, lanes->viewport()->height() - 3)));
    ASSERT_TRUE(DragAutoScroller::isActive());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view->windowHandle(), &leave);
    EXPECT_FALSE(DragAutoScroller::isActive());
    const int value = lanes->verticalScrollBar()->value();
    m_clock->advance(10 * DragAutoScroller::stepIntervalMs);
    EXPECT_EQ(lanes->verticalScrollBar()->value(), value);
}

// The board's scroll bar at the window's right edge belongs to the band of
// the lane beside it: held there, the lane brings its far columns in, and a
// drop there lands in the cell beside the bar.
TEST_F(BoardDragScrollTest, TheScrollBarAtTheRightEdgeScrollsTheLaneBesideItAndTakesTheDrop) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    addFourColumns();
    placePlain(2);
    for (const char* name : {"Work", "Home", "Errands", "Someday"})
        addLane(*board, QString::fromLatin1(name));
    showBoard(QSize(900, 520));
    QScrollBar* edge = view->lanesScrollArea()->verticalScrollBar();
    ASSERT_TRUE(edge->isVisible());
    BoardLaneRow* row = view->laneRow(lane);
    auto* area = qobject_cast<QAbstractScrollArea*>(row->columnsArea());
    ASSERT_TRUE(area);
    QScrollBar* columns = area->horizontalScrollBar();
    ASSERT_GT(columns->maximum(), 0);

    auto mime = cardPayload(QStringLiteral("plaintext-p1"));
    const int y = area->viewport()->mapTo(view.get(), QPoint(0, 60)).y();
    const QPoint onBar = inBoard(edge, QPoint(edge->width() / 2, 0)) + QPoint(0, y - inBoard(edge, QPoint()).y());
    ASSERT_EQ(view->childAt(onBar), edge);
    // Coming from the middle of the lane onto the bar scrolls at once.
    hold(*mime, inBoard(area->viewport(), QPoint(area->viewport()->width() / 2, 60)));
    hold(*mime, onBar);
    ASSERT_TRUE(DragAutoScroller::isActive());
    const QPoint besideBar = inBoard(area->viewport(), QPoint(area->viewport()->width() - 4, 60));
    BoardColumnCell* first = cellUnder(besideBar);
    waitWhileHeld([&] { return cellUnder(besideBar) && cellUnder(besideBar) != first; });
    BoardColumnCell* target = cellUnder(besideBar);
    ASSERT_TRUE(target && target != first) << "no column further right came in beside the bar";
    EXPECT_GT(columns->value(), 0);
    const QUuid column = target->column().id;

    ASSERT_TRUE(release(*mime, onBar));
    landed(QStringLiteral("plaintext-p1"));
    EXPECT_EQ(stored(column, lane), QStringList{QStringLiteral("plaintext-p1")});
    EXPECT_EQ(PlacementTest::stored(QStringLiteral("plaintext-p1"))->columnId, column);
}

// On a board whose columns fit its width the last column ends far from the
// board's scroll bar at the window's right edge; the bar still stands for the
// lane beside it: a card held there and released lands in the lane's last
// column, at the height of the pointer. Beside a lane's header no column
// lies: the drag is refused there and the card stays where it was.
TEST_F(BoardDragScrollTest, OnABoardThatFitsTheRightEdgeScrollBarTakesTheDropIntoTheLastColumn) {
    // The last column takes the card as a plain move, without completing it.
    for (Column column : board->columns())
        if (column.id == done) {
            column.type = ColumnType::active;
            board->updateColumn(column);
        }
    placePlain(2);
    for (const char* name : {"Work", "Home", "Errands", "Someday"})
        addLane(*board, QString::fromLatin1(name));
    showBoard(QSize(1600, 520));
    QScrollBar* edge = view->lanesScrollArea()->verticalScrollBar();
    ASSERT_TRUE(edge->isVisible());
    BoardLaneRow* row = view->laneRow(lane);
    auto* area = qobject_cast<QAbstractScrollArea*>(row->columnsArea());
    ASSERT_TRUE(area);
    ASSERT_EQ(area->horizontalScrollBar()->maximum(), 0) << "the lane does not fit";
    BoardColumnCell* last = cellOf(done, lane);
    const int lastRight = last->mapTo(view.get(), QPoint(last->width(), 0)).x();
    const int barLeft = inBoard(edge, QPoint()).x();
    ASSERT_GT(barLeft - lastRight, DragAutoScroller::edgeBand) << "the last column reaches the bar";
    const QStringList before = stored(todo, lane);

    const auto onBarAt = [&](int y) { return QPoint(barLeft + edge->width() / 2, y); };
    auto mime = cardPayload(QStringLiteral("plaintext-p1"));
    // Beside the lane's header: nothing takes the card.
    const int headerY = row->mapTo(view.get(), QPoint(0, 6)).y();
    QDragMoveEvent overHeader(onBarAt(headerY), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->windowHandle(), &overHeader);
    EXPECT_FALSE(overHeader.isAccepted());
    EXPECT_FALSE(release(*mime, onBarAt(headerY)));
    landed(QStringLiteral("plaintext-p1"));
    EXPECT_EQ(stored(todo, lane), before);

    // Beside the lane's columns, held 1.5 s and released: into the last column.
    const QPoint onBar = onBarAt(last->mapTo(view.get(), QPoint(0, last->height() / 2)).y());
    ASSERT_EQ(view->childAt(onBar), edge);
    hold(*mime, inBoard(area->viewport(), QPoint(area->viewport()->width() / 2, 60)));
    hold(*mime, onBar);
    for (int i = 0; i < 1500 / DragAutoScroller::stepIntervalMs; ++i) {
        m_clock->advance(DragAutoScroller::stepIntervalMs);
        QApplication::processEvents();
    }
    ASSERT_TRUE(release(*mime, onBar));
    landed(QStringLiteral("plaintext-p1"));
    EXPECT_EQ(stored(done, lane), QStringList{QStringLiteral("plaintext-p1")});
    const auto place = PlacementTest::stored(QStringLiteral("plaintext-p1"));
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->columnId, done);
    EXPECT_EQ(place->swimLaneId, lane);
}

// A drag that starts in a band and only nudges scrolls nothing until the
// pointer has rested there for restBeforeScrollMs: dropped before, the card
// stays put. Rested, the cell scrolls; a drop back on the card's own place
// after that still changes nothing.
TEST_F(BoardDragScrollTest, ANudgeNearACellsEdgeScrollsOnlyAfterARestAndAnOwnPlaceDropChangesNothing) {
    placePlain(40);
    showBoard(QSize(1200, 900));
    BoardColumnCell* cell = cellOf(todo, lane);
    BoardCellView* list = cell->cellView();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const QStringList before = stored(todo, lane);
    ASSERT_EQ(before.size(), 40);

    // The card under a point in the list's bottom band.
    const QPoint press(list->viewport()->width() / 2, list->viewport()->height() - 12);
    const int row = list->indexAt(press).row();
    ASSERT_GE(row, 0);
    const QString id = cell->cellModel()->taskIds().at(row);
    auto mime = cardPayload(id);
    ASSERT_TRUE(PlacementTest::stored(id).has_value());
    const qint64 position = PlacementTest::stored(id)->position;
    const int restSteps = DragAutoScroller::restBeforeScrollMs / DragAutoScroller::stepIntervalMs;

    hold(*mime, inBoard(list->viewport(), press));
    hold(*mime, inBoard(list->viewport(), press + QPoint(1, 4)));
    for (int i = 0; i < restSteps - 2; ++i) {
        m_clock->advance(DragAutoScroller::stepIntervalMs);
        QApplication::processEvents();
    }
    EXPECT_EQ(bar->value(), 0) << "a nudge scrolled the cell";
    ASSERT_TRUE(release(*mime, inBoard(list->viewport(), press + QPoint(1, 4))));
    landed(id);
    EXPECT_EQ(stored(todo, lane), before);

    // Resting longer scrolls it.
    hold(*mime, inBoard(list->viewport(), press));
    m_clock->advance(DragAutoScroller::restBeforeScrollMs);
    QApplication::processEvents();
    for (int i = 0; i < 4; ++i) {
        m_clock->advance(DragAutoScroller::stepIntervalMs);
        QApplication::processEvents();
    }
    ASSERT_GT(bar->value(), 0);
    // Back on the card's own place (now higher up in the list), and dropped.
    const QRect own = list->visualRect(cell->cellModel()->index(cell->cellModel()->rowOf(id)));
    ASSERT_TRUE(list->viewport()->rect().contains(own.center()));
    const QPoint back = inBoard(list->viewport(), own.center());
    hold(*mime, back);
    ASSERT_TRUE(release(*mime, back));
    landed(id);
    EXPECT_EQ(stored(todo, lane), before);
    EXPECT_EQ(PlacementTest::stored(id)->position, position);
}
