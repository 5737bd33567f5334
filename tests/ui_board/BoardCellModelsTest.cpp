// The cell models follow the board row by row: moves, removals and
// insertions, repaints of changed rows, and never a reset.

#include "BoardViewTestSupport.h"

#include "ui/board/BoardStatusBars.h"
#include "ui/card/CardRoles.h"
#include "ui/common/FrameClock.h"
#include "ui/common/Motion.h"
#include "support/MessageCapture.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Counts every structural signal of a set of models.
struct ModelSignals {
    // Each lambda holds this, so the spy must stay at one address and stay alive while the models
    // can emit. Rows that arrived before it was built are not counted, which is why the tests
    // build it after showBoard().
    explicit ModelSignals(const QList<BoardCellModel*>& models) {
        for (BoardCellModel* m : models) {
            QObject::connect(m, &QAbstractItemModel::modelReset, [this] { ++resets; });
            QObject::connect(m, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
            QObject::connect(m, &QAbstractItemModel::rowsMoved, [this, m] { ++moves; touched.insert(m); });
            QObject::connect(m, &QAbstractItemModel::rowsInserted, [this, m] { ++inserts; touched.insert(m); });
            QObject::connect(m, &QAbstractItemModel::rowsRemoved, [this, m] { ++removes; touched.insert(m); });
            QObject::connect(m, &QAbstractItemModel::dataChanged,
                             [this, m](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                                 // The range is inclusive at both ends: a signal for rows 3 to 5
                                 // adds 3. One wide repaint therefore counts the same as several
                                 // single ones.
                                 changedRows += b.row() - a.row() + 1;
                                 // Each signal overwrites the roles of the one before, so a check
                                 // on them says something only right after a step that repaints
                                 // for one reason.
                                 lastRoles = roles;
                                 touched.insert(m);
                             });
        }
    }
    // moves, inserts and removes count signals, however many rows one of them covers, while
    // changedRows counts rows.
    int resets = 0, layouts = 0, moves = 0, inserts = 0, removes = 0, changedRows = 0;
    QList<int> lastRoles;
    // Moves, inserts, removes and repaints put a model in here; resets and layout changes raise
    // their counters alone.
    QSet<BoardCellModel*> touched;
};

class BoardCellModelsTest : public BoardViewTest {};

}  // namespace

// Takes the cheapest signal for each kind of change in turn: a reorder inside a cell, a move to
// another cell, a selection, a flag. The structural counters run on through the whole test, so
// later expectations build on the earlier ones.
TEST_F(BoardCellModelsTest, MovesAreRowMovesOrRemoveAndInsertAndSelectionRepaintsOneRow) {
    placePlain(4);
    showBoard();
    BoardCellModel* queue = cellOf(todo, lane)->cellModel();
    BoardCellModel* active = cellOf(doing, lane)->cellModel();
    ModelSignals spy({queue, active});

    // The card stays in its own cell and goes to index 0, so the model can report one row move and
    // leave the other rows alone.
    board->moveTask(board->task(QStringLiteral("plaintext-p4")), todo, lane, 0);
    flushView();
    EXPECT_EQ(queue->taskIds().first(), QStringLiteral("plaintext-p4"));
    EXPECT_EQ(spy.moves, 1);
    // Neither counter can go below zero, so a zero sum means that both are zero.
    EXPECT_EQ(spy.inserts + spy.removes, 0);

    board->moveTask(board->task(QStringLiteral("plaintext-p1")), doing, lane);
    flushView();
    // Both counters stood at zero after the first move, so these are this move's alone: one row
    // out of queue, one into active.
    EXPECT_EQ(spy.removes, 1);
    EXPECT_EQ(spy.inserts, 1);
    EXPECT_EQ(active->taskIds(), QStringList{QStringLiteral("plaintext-p1")});

    // Starts the repaint count afresh, so that repaints from the two moves do not mix with the one
    // for the selection.
    spy.changedRows = 0;
    board->selectionManager().selectTask(QStringLiteral("plaintext-p2"), false);
    board->setSelectionVersion(board->selectionVersion() + 1);
    flushView();
    EXPECT_EQ(spy.changedRows, 1);
    EXPECT_EQ(spy.lastRoles, QList<int>{CardRoles::selected});
    EXPECT_TRUE(queue->index(queue->rowOf(QStringLiteral("plaintext-p2"))).data(CardRoles::selected).toBool());

    // A field written anywhere repaints its row.
    spy.changedRows = 0;
    // No flushView() follows, so the repaint has to arrive during the call itself. The check is
    // for at least one row because a single write may be reported more than once.
    board->updateTaskFlagStatus(QStringLiteral("plaintext-p3"), true);
    EXPECT_GE(spy.changedRows, 1);
    EXPECT_EQ(spy.resets + spy.layouts, 0);
}

TEST_F(BoardCellModelsTest, AFocusChangeRepaintsTheRowItLeavesAndTheRowItReachesAndNoOther) {
    placePlain(4);
    showBoard();
    board->moveTask(board->task(QStringLiteral("plaintext-p1")), doing, lane);
    flushView();
    BoardCellModel* queue = cellOf(todo, lane)->cellModel();
    BoardCellModel* active = cellOf(doing, lane)->cellModel();
    // The spy listens to the model of every cell on the board, not just the two in use, so a stray
    // repaint elsewhere would show up in touched.
    QList<BoardCellModel*> all;
    for (BoardLaneRow* row : view->laneRows())
        for (BoardColumnCell* cell : row->cells())
            all.append(cell->cellModel());
    BoardCellModels& models = view->cellModels();
    // Done before the spy exists, so the first step starts from no focus and has no row to leave.
    models.setFocusedTaskId(std::nullopt);  // the board's first card had it
    const auto focused = [](BoardCellModel* model, const QString& id) {
        return model->index(model->rowOf(id)).data(CardRoles::focused).toBool();
    };

    // One focus change and the models that must repaint for it. No focus is std::nullopt. The size
    // of repainted also serves as the expected number of rows, which holds because a step changes
    // at most one row in a cell.
    struct Step {
        const char* name;
        std::optional<QString> focus;
        QSet<BoardCellModel*> repainted;
    };
    // The steps depend on their order, as each leaves the focus the previous one set. Going from
    // p2 to p1 repaints one row in queue and one in active, two in all. Going on to the unknown id
    // repaints just the row of p1, and leaving that id repaints nothing.
    const Step steps[] = {
        {"onto a card", QStringLiteral("plaintext-p2"), {queue}},
        {"to a card of another cell", QStringLiteral("plaintext-p1"), {queue, active}},
        {"to a card the board does not have", QStringLiteral("plaintext-gone"), {active}},
        {"away", std::nullopt, {}},
    };
    ModelSignals spy(all);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        spy.changedRows = 0;
        spy.touched.clear();
        models.setFocusedTaskId(step.focus);
        EXPECT_EQ(spy.touched, step.repainted);
        EXPECT_EQ(spy.changedRows, step.repainted.size());
        // When nothing is repainted, lastRoles still holds the roles of an earlier step, so it is
        // looked at only if a repaint was due.
        if (!step.repainted.isEmpty()) {
            EXPECT_EQ(spy.lastRoles, QList<int>{CardRoles::focused});
        }
        // An empty optional never equals a string, so in the last step both cards are expected to
        // be without focus.
        EXPECT_EQ(focused(queue, QStringLiteral("plaintext-p2")), step.focus == QStringLiteral("plaintext-p2"));
        EXPECT_EQ(focused(active, QStringLiteral("plaintext-p1")), step.focus == QStringLiteral("plaintext-p1"));
    }
}

// Looks up the same ids many times after the rows of a cell change, so that both ways of finding a
// row have to give the same answers, for ids that are there and for ids that are not.
TEST_F(BoardCellModelsTest, EveryCardIsFoundAtItsRowBeforeAndAfterItsCellIsIndexedAgain) {
    placePlain(12);
    showBoard();
    BoardCellModel* queue = cellOf(todo, lane)->cellModel();
    // A card leaving the cell changes its rows: the next few looks go through
    // the rows, the later ones through an index built anew.
    board->moveTask(board->task(QStringLiteral("plaintext-p3")), doing, lane);
    flushView();
    ASSERT_EQ(queue->rowCount(), 11);
    // An id with no row in this cell gives -1, whether the card went to another cell or the board
    // never had it.
    EXPECT_EQ(queue->rowOf(QStringLiteral("plaintext-p3")), -1);
    EXPECT_EQ(queue->rowOf(QStringLiteral("plaintext-gone")), -1);
    for (int row = 0; row < queue->rowCount(); ++row) {
        const QString id = queue->taskAt(row)->id();
        EXPECT_EQ(queue->rowOf(id), row) << id.toStdString();
    }
    // Asked again after the eleven lookups above: an index built in the meantime must not still
    // know the card that left.
    EXPECT_EQ(queue->rowOf(QStringLiteral("plaintext-p3")), -1);
    // And again once it is back, at the end of the cell.
    board->moveTask(board->task(QStringLiteral("plaintext-p3")), todo, lane);
    flushView();
    ASSERT_EQ(queue->rowCount(), 12);
    // moveTask() without an index puts the card last, so it comes back at row 11 of 12 and not at
    // its old place.
    EXPECT_EQ(queue->rowOf(QStringLiteral("plaintext-p3")), 11);
    for (int row = 0; row < queue->rowCount(); ++row) EXPECT_EQ(queue->rowOf(queue->taskAt(row)->id()), row);
}

// Compares the models with the board's own answer after batches of random moves, a filter and a
// search. The spy runs through all of it, so one reset or layout change at any step fails the test
// at the end.
TEST_F(BoardCellModelsTest, FiltersAndSearchRemoveAndInsertRowsAndTheRowsAlwaysMatchTheBoard) {
    const QList<WorkItemPtr> tasks = placePlain(12);
    // The lane is added before the board is shown, and the cells of both lanes are looked up below
    // for all three columns.
    const QUuid second = addLane(*board, QStringLiteral("Second"));
    showBoard();
    const QList<QUuid> columns = {todo, doing, done};
    const QList<QUuid> lanes = {lane, second};
    QList<BoardCellModel*> models;
    for (const QUuid& c : columns)
        for (const QUuid& l : lanes)
            models.append(cellOf(c, l)->cellModel());
    ModelSignals spy(models);

    // Flushes first, so the models have caught up, then compares ids in order for each of the six
    // cells. The step name tells which stage a failure belongs to.
    auto check = [&](const char* step) {
        flushView();
        for (const QUuid& c : columns)
            for (const QUuid& l : lanes) {
                QStringList expected;
                for (const WorkItemPtr& t : board->tasksForColumnAndSwimLane(c, l))
                    expected.append(t->id());
                BoardCellModel* model = cellOf(c, l)->cellModel();
                EXPECT_EQ(model->taskIds(), expected) << step;
                // And each card is found at its row.
                for (int row = 0; row < model->rowCount(); ++row)
                    EXPECT_EQ(model->rowOf(model->taskAt(row)->id()), row) << step;
            }
    };
    // Random moves between and within cells (not into the completed column).
    QRandomGenerator random(27);
    // The generator has a fixed seed, so every run makes the same forty moves. The target index is
    // drawn from 0 to 5 and can lie past the end of a cell that holds fewer cards.
    for (int i = 0; i < 40; ++i) {
        const WorkItemPtr& task = tasks.at(random.bounded(int(tasks.size())));
        const QUuid column = random.bounded(2) ? todo : doing;
        const QUuid target = random.bounded(2) ? lane : second;
        board->moveTask(task, column, target, random.bounded(6));
        // True for i = 4, 9 and so on up to 39, so five moves gather before each flush and the
        // models have to take them in together.
        if (i % 5 == 4)
            check("moves");
    }
    check("moves");
    for (const char* id : {"plaintext-p2", "plaintext-p5", "plaintext-p9"})
        board->updateTaskFlagStatus(QString::fromLatin1(id), true);
    board->filterManager().toggleFlaggedFilter();
    check("flagged filter on");
    // This card was flagged above, so it passes the filter and its move has to show among the
    // filtered rows.
    board->moveTask(board->task(QStringLiteral("plaintext-p5")), doing, second, 0);
    check("move while filtered");
    board->filterManager().toggleFlaggedFilter();
    check("flagged filter off");

    board->setSearchQuery(QStringLiteral("p1"));
    // The search waits for a pause in typing. Moving the test clock 10 ms past that delay lets it
    // start without a real wait, and pump() then runs until results are there.
    m_clock->advance(BoardState::searchDebounceMs + 10);
    pump([&] { return board->isBoardSearchActive() && !board->searchResultTaskIds().isEmpty(); });
    check("search");
    board->setSearchQuery(QString());
    m_clock->advance(BoardState::searchDebounceMs + 10);
    // The board has to report the search as over before the rows are compared, or the check could
    // still see the search results.
    pump([&] { return !board->isBoardSearchActive(); });
    check("search cleared");
    EXPECT_EQ(spy.resets, 0);
    EXPECT_EQ(spy.layouts, 0);
}

// Checks that the work for one move does not grow with the board: of twenty cells, just the one
// the card leaves and the one it reaches may signal.
TEST_F(BoardCellModelsTest, MovingOneCardOnATenThousandCardBoardTouchesOnlyItsTwoCells) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    // 5 columns by 4 lanes; the cards spread over every cell.
    for (const char* name : {"Review", "Waiting", "Later"}) {
        // Stops at five columns whatever the board starts with. From three, for example, Review
        // and Waiting are added and Later is not.
        if (board->columns().size() >= 5)
            break;
        Column extra;
        extra.id = QUuid::createUuid();
        extra.name = QString::fromLatin1(name);
        extra.type = ColumnType::active;
        board->addColumn(extra);
    }
    QList<QUuid> lanes = {lane};
    for (const char* name : {"Work", "Home", "Errands"})
        lanes.append(addLane(*board, QString::fromLatin1(name)));
    // Completed columns get no cards, but their cells still have models and count towards the
    // twenty below.
    QList<QUuid> open;
    for (const Column& c : board->columns())
        if (c.type != ColumnType::completed)
            open.append(c.id);
    ASSERT_EQ(board->columns().size(), 5);
    QList<WorkItemPtr> tasks;
    for (int i = 0; i < 10000; ++i)
        tasks.append(plainTask(QStringLiteral("plaintext-%1").arg(i)));
    place(tasks);
    // Spread the cards into the open cells directly (the board's own writes).
    for (int i = 0; i < tasks.size(); ++i) {
        // The column changes with every card and the lane after each full round of columns. With
        // four open columns, card 5 goes to column 1 and lane 1, and card 16 is back at column 0
        // and lane 0. Positions grow with i, so each cell keeps the list's order.
        TaskPosition p{tasks.at(i)->id(), open.at(i % open.size()), lanes.at((i / open.size()) % lanes.size()),
                       qint64(i) * BoardState::positionGap};
        board->setTaskPosition(p);
    }
    showBoard();
    QList<BoardCellModel*> models = view->cellModels().models();
    ASSERT_EQ(models.size(), 20);
    int total = 0;
    for (BoardCellModel* m : models)
        total += m->rowCount();
    EXPECT_EQ(total, 10000);
    ModelSignals spy(models);

    const QString moved = tasks.at(0)->id();
    // Read before the move, because afterwards the board would give the new cell and the one the
    // card left could not be named.
    const auto from = board->findTaskLocation(moved);
    // Card 0 was put in the first open column and first lane, so both column and lane change and
    // the move must show as one removal and one insertion.
    board->moveTask(board->task(moved), open.at(1), lanes.at(2), 3);
    flushView();
    EXPECT_EQ(spy.resets, 0);
    EXPECT_EQ(spy.layouts, 0);
    EXPECT_EQ(spy.removes, 1);
    EXPECT_EQ(spy.inserts, 1);
    EXPECT_EQ(spy.touched, (QSet<BoardCellModel*>{view->cellModels().existingModel(from->first, from->second),
                                                   view->cellModels().existingModel(open.at(1), lanes.at(2))}));
    EXPECT_EQ(view->cellModels().existingModel(open.at(1), lanes.at(2))->taskIds().indexOf(moved), 3);
}

TEST_F(BoardCellModelsTest, AReloadOfThousandsOfCardsRefillsTheCellsAFewAtATimeAndEndsWithEveryCardInItsPlace) {
    // Two lanes by the two open columns, 1,200 cards in each cell.
    const QList<QUuid> lanes = {lane, addLane(*board, QStringLiteral("Second"))};
    const QList<QUuid> open = {todo, doing};
    QList<WorkItemPtr> tasks;
    QList<PersistentTaskPosition> rows;
    for (int i = 0; i < 4800; ++i) {
        tasks.append(plainTask(QStringLiteral("plaintext-%1").arg(i)));
        PersistentTaskPosition row;
        row.id = tasks.last()->id();
        row.columnId = open.at(i % 2);
        row.swimLaneId = lanes.at((i / 2) % 2);
        row.position = qint64(i) * BoardState::positionGap;
        rows.append(row);
    }
    // The positions are saved before the tasks are placed, and stored() is what the models are
    // compared with, before and after the reload.
    ASSERT_TRUE(PersistenceManager::shared().positionService().batchSavePositions(rows));
    place(tasks);
    showBoard();
    // Returns the cells whose ids, order or count differ from what is stored; an empty list means
    // all is in place.
    const auto asStored = [&] {
        QStringList mismatched;
        for (const QUuid& laneId : lanes)
            for (const QUuid& columnId : open) {
                const BoardCellModel* model = cellOf(columnId, laneId)->cellModel();
                if (model->taskIds() != stored(columnId, laneId) || model->rowCount() != 1200)
                    mismatched.append(columnId.toString() + QLatin1Char('/') + laneId.toString());
                // Compares pointers, not ids: after the reload the ids are the same, so a row
                // still holding an old object would otherwise go unnoticed.
                for (int row = 0; row < model->rowCount(); ++row)
                    if (model->taskAt(row) != board->task(model->taskAt(row)->id()))
                        return QStringList{QStringLiteral("a card shows an object the board let go")};
            }
        return mismatched;
    };
    ASSERT_EQ(asStored(), QStringList());

    // The rows each pass brings (inserted, or new objects swapped in where
    // the cell kept its cards), and the order the cells fill in.
    QList<int> rowsPerPass;
    // Rows renewed since the last cellsSynced; the handler below records the sum and sets it back
    // to zero.
    int renewed = 0;
    QList<std::pair<QUuid, QUuid>> filled;
    for (const QUuid& laneId : lanes)
        for (const QUuid& columnId : open) {
            BoardCellModel* model = cellOf(columnId, laneId)->cellModel();
            // The lambda is copied into two connections, so seen is a shared pointer: insertions
            // and repaints of one cell add to the same total. model and key are copied because
            // they belong to this turn of the loop.
            const auto count = [&, model, key = std::pair(laneId, columnId), seen = std::make_shared<int>(0)](int rows) {
                renewed += rows;
                *seen += rows;
                // A cell counts as filled once 1200 rows were renewed and it has its full length
                // again. Later signals may meet the same condition, so the key is added just once.
                if (*seen >= 1200 && model->rowCount() == 1200 && !filled.contains(key))
                    filled.append(key);
            };
            QObject::connect(model, &QAbstractItemModel::rowsInserted, view.get(),
                             [count](const QModelIndex&, int first, int last) { count(last - first + 1); });
            QObject::connect(model, &QAbstractItemModel::dataChanged, view.get(),
                             [count](const QModelIndex& from, const QModelIndex& to) { count(to.row() - from.row() + 1); });
        }
    // cellsSynced marks the end of a pass. Passes that brought no rows are left out, so they do
    // not count towards the two or more passes expected below.
    QObject::connect(&view->cellModels(), &BoardCellModels::cellsSynced, view.get(), [&] {
        if (renewed > 0)
            rowsPerPass.append(renewed);
        renewed = 0;
    });

    // A reload: new objects for the same tasks.
    QList<WorkItemPtr> reloaded;
    for (const WorkItemPtr& task : std::as_const(tasks))
        reloaded.append(plainTask(task->id()));
    board->updateTasks(reloaded);
    // Both conditions are needed: the board must have finished organizing the new tasks, and the
    // models must have no changes left to take in.
    pump([&] { return !board->isOrganizing() && !view->cellModels().hasPendingChanges(); });
    QApplication::processEvents();

    EXPECT_EQ(asStored(), QStringList());
    // A pass lays out and paints at most one cell of 1,200 new cards, not
    // all of them in one go; the cells fill in the board's order.
    ASSERT_GE(rowsPerPass.size(), 2) << rowsPerPass.size();
    EXPECT_EQ(filled.size(), 4);
    // max_element needs a list that is not empty, which the assertion above makes sure of by
    // ending the test otherwise.
    EXPECT_LE(*std::max_element(rowsPerPass.cbegin(), rowsPerPass.cend()), 1200);
    const QList<std::pair<QUuid, QUuid>> boardOrder = {
        {lanes.at(0), todo}, {lanes.at(0), doing}, {lanes.at(1), todo}, {lanes.at(1), doing}};
    // Turns the order of filling into places in boardOrder, so the right order reads 0, 1, 2, 3.
    // An unknown cell gives -1, which could still be sorted if it came first, hence the separate
    // check for it.
    QList<qsizetype> fillOrder;
    for (const auto& key : std::as_const(filled))
        fillOrder.append(boardOrder.indexOf(key));
    EXPECT_TRUE(std::is_sorted(fillOrder.cbegin(), fillOrder.cend()) && !fillOrder.contains(-1));
}

TEST_F(BoardCellModelsTest, WhileSomethingMovesAPassThatWouldMakeAFrameLateWaitsForThatFrameAndEveryCardStillShows) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    // Two lanes by the two open columns, 1,200 cards in each cell, one in five flagged.
    const QList<QUuid> lanes = {lane, addLane(*board, QStringLiteral("Second"))};
    const QList<QUuid> open = {todo, doing};
    QList<WorkItemPtr> tasks;
    for (int i = 0; i < 4800; ++i)
        tasks.append(plainTask(QStringLiteral("plaintext-%1").arg(i)));
    place(tasks);
    for (int i = 0; i < tasks.size(); ++i)
        board->setTaskPosition({tasks.at(i)->id(), open.at(i % 2), lanes.at((i / 2) % 2),
                                qint64(i) * BoardState::positionGap});
    // Every fifth card makes 960 flagged ones, 240 in each cell, so the filter takes 960 rows out
    // of every cell and brings them back when it goes off.
    for (int i = 0; i < tasks.size(); i += 5)
        board->updateTaskFlagStatus(tasks.at(i)->id(), true);
    showBoard();
    const auto mismatched = [&] {
        QStringList cells;
        for (const QUuid& laneId : lanes)
            for (const QUuid& columnId : open) {
                QStringList expected;
                for (const WorkItemPtr& t : board->tasksForColumnAndSwimLane(columnId, laneId))
                    expected.append(t->id());
                // An empty expected list also counts as a mismatch, so a board that shows nothing
                // cannot pass by agreeing with itself.
                if (cellOf(columnId, laneId)->cellModel()->taskIds() != expected || expected.isEmpty())
                    cells.append(columnId.toString() + QLatin1Char('/') + laneId.toString());
            }
        return cells;
    };
    ASSERT_EQ(mismatched(), QStringList());

    // A move runs on the program's clock and repaints the board every frame.
    FrameClock frameClock;
    MotionValue move(0.0, MotionCurve::easeInOut(5000));
    QObject::connect(&move, &MotionValue::valueChanged, view.get(), [this] { view->update(); });
    // What happens, in order: t a tick, p the board painted, s a pass.
    QString order;
    QObject::connect(&frameClock, &FrameClock::ticked, view.get(), [&] { order += QLatin1Char('t'); });
    // Notes each paint of the view in the shared string. Returning false lets the event go on, so
    // the board is still painted.
    struct PaintSpy : QObject {
        QString* order;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                *order += QLatin1Char('p');
            return false;
        }
    } paints;
    paints.order = &order;
    view->installEventFilter(&paints);
    // Each pass takes longer than a frame, so none fits before a frame is due.
    bool slowed = false;
    for (BoardCellModel* model : view->cellModels().models())
        for (auto rowsSignal : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
            QObject::connect(model, rowsSignal, view.get(), [&] {
                // exchange() returns the old value, so the sleep happens at the first row signal
                // of a pass and not again until cellsSynced clears the flag. Sleeping at every
                // signal would stretch a pass by its number of signals.
                if (!std::exchange(slowed, true))
                    std::this_thread::sleep_for(std::chrono::milliseconds(FrameClock::periodMs + 4));
            });
    QObject::connect(&view->cellModels(), &BoardCellModels::cellsSynced, view.get(), [&] {
        order += QLatin1Char('s');
        slowed = false;
    });

    // Reads the recorded order from the first pass on. What came before it does not matter, as the
    // first pass need not wait for a frame.
    const auto passesWaitedForFrames = [&](const char* step) {
        const QString passes = order.mid(order.indexOf(QLatin1Char('s')));
        SCOPED_TRACE(step);
        SCOPED_TRACE(order.toStdString());
        EXPECT_GE(passes.count(QLatin1Char('s')), 2);
        // After the first pass, each one follows a tick and the board painted for it.
        for (qsizetype at = passes.indexOf(QLatin1Char('s'), 1); at > 0; at = passes.indexOf(QLatin1Char('s'), at + 1)) {
            const qsizetype before = passes.lastIndexOf(QLatin1Char('s'), at - 1);
            const QString between = passes.mid(before + 1, at - before - 1);
            const qsizetype tick = between.lastIndexOf(QLatin1Char('t'));
            // Takes the last tick between two passes and wants a paint after it. "tp" and "ttp"
            // are fine; "pt" fails, because the board was painted before the tick and not again
            // after it.
            EXPECT_TRUE(tick >= 0 && between.indexOf(QLatin1Char('p'), tick) > tick) << "pass at " << at;
        }
    };

    move.animateTo(1.0);
    // Without a running clock there would be no ticks, and the order of ticks, paints and passes
    // could not be judged.
    ASSERT_TRUE(frameClock.isRunning());
    order.clear();
    board->filterManager().toggleFlaggedFilter();
    // Having no pending changes is not enough, as that may also be so before the first pass; at
    // least one recorded pass shows that the filter has reached the models.
    pump([&] { return !view->cellModels().hasPendingChanges() && order.count(QLatin1Char('s')) > 0; });
    EXPECT_EQ(mismatched(), QStringList());
    passesWaitedForFrames("flagged filter on");

    // Everything stops moving while passes wait for the next frame: they
    // still run.
    order.clear();
    // Runs once, at the end of the first pass, and brings both the test's motion and the filter
    // bar's motion to their ends. From then on the remaining passes cannot count on these motions
    // for another frame.
    QObject::connect(
        &view->cellModels(), &BoardCellModels::cellsSynced, &move,
        [&] {
            move.jumpTo(1.0);
            MotionValue* bar = view->statusBars()->filterMotion();
            bar->jumpTo(bar->target());
        },
        Qt::SingleShotConnection);
    board->filterManager().toggleFlaggedFilter();
    pump([&] { return !view->cellModels().hasPendingChanges() && order.count(QLatin1Char('s')) > 0; });
    EXPECT_EQ(mismatched(), QStringList());
    // The first pass is the one that stopped the motion, so a second one shows that work left
    // waiting was still carried out.
    EXPECT_GE(order.count(QLatin1Char('s')), 2) << order.toStdString();
    EXPECT_TRUE(Motion::isSettled());
}
