// What the cells of the board screen lay out and paint: a scroll asks the
// card delegate about the cards in view only, a move lays out and repaints
// the two cells it changes and no other, the rows of a cell sit where Qt's
// own list would lay them out after every move in or out and every change of
// a card's height, and the board's scroll bars, painted from kept pictures,
// look as the application's style paints them.

#include "BoardViewTestSupport.h"

#include "core/board/FilterManager.h"
#include "ui/board/BoardScrollBarStyle.h"

#include <QImage>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>

namespace {

// Stands between a cell's list and the board's card delegate, noting the
// rows the list asks to size and to paint.
class CountingDelegate : public QStyledItemDelegate {
public:
    explicit CountingDelegate(QAbstractItemDelegate* real) : m_real(real) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        sized.append(index.row());
        const auto* list = qobject_cast<const QAbstractItemView*>(option.widget);
        widths.append(list ? list->viewport()->width() : option.rect.width());
        return m_real->sizeHint(option, index);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painted.append(index.row());
        m_real->paint(painter, option, index);
    }
    void clear() {
        sized.clear();
        painted.clear();
        widths.clear();
    }
    mutable QList<int> sized;
    // The width of the list at each sizing.
    mutable QList<int> widths;
    mutable QList<int> painted;

private:
    QAbstractItemDelegate* m_real;
};

class BoardCellLayoutTest : public BoardViewTest {
protected:
    // Puts a counting delegate between every cell's list and the card delegate.
    void countEveryCell() {
        for (BoardLaneRow* row : view->laneRows())
            for (BoardColumnCell* cell : row->cells()) {
                BoardCellView* list = cell->cellView();
                auto counter = std::make_unique<CountingDelegate>(list->itemDelegate());
                list->setItemDelegate(counter.get());
                counters.emplace(cell, std::move(counter));
            }
        settleAndPaint();
        for (auto& [cell, counter] : counters)
            counter->clear();
    }
    // Lets the cells sync and lay out, the cards of earlier moves return to
    // rest, and the window paint what changed.
    void settleAndPaint() {
        flushView();
        m_clock->advance(2000);
        flushView();
    }
    CountingDelegate* counter(BoardColumnCell* cell) { return counters.at(cell).get(); }

    std::map<BoardColumnCell*, std::unique_ptr<CountingDelegate>> counters;
};

}  // namespace

TEST_F(BoardCellLayoutTest, AScrollSizesAndPaintsOnlyTheCardsInView) {
    placePlain(300);
    showBoard();
    countEveryCell();
    BoardColumnCell* cell = cellOf(todo, lane);
    BoardCellView* list = cell->cellView();
    ASSERT_EQ(cell->cellModel()->rowCount(), 300);
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);

    for (const int value : {list->verticalScrollBar()->maximum() / 2, 240, list->verticalScrollBar()->maximum()}) {
        SCOPED_TRACE(value);
        counter(cell)->clear();
        list->verticalScrollBar()->setValue(value);
        list->viewport()->repaint();
        flushView();

        const QRect view = list->viewport()->rect();
        const auto inView = [&](int row) { return list->visualRect(cell->cellModel()->index(row)).intersects(view); };
        EXPECT_FALSE(counter(cell)->painted.isEmpty());
        for (int row : std::as_const(counter(cell)->painted))
            EXPECT_TRUE(inView(row)) << "painted row " << row;
        for (int row : std::as_const(counter(cell)->sized))
            EXPECT_TRUE(inView(row)) << "sized row " << row;
        // Every card in view was painted.
        const int first = list->indexAt(QPoint(view.center().x(), 0)).row();
        const int last = list->indexAt(QPoint(view.center().x(), view.bottom())).row();
        for (int row = std::max(0, first); row <= last; ++row)
            EXPECT_TRUE(counter(cell)->painted.contains(row)) << "row " << row << " in view was not painted";
    }
}

TEST_F(BoardCellLayoutTest, ACellTooFullForItsHeightSizesItsCardsOnlyAtTheWidthBesideItsScrollBar) {
    placePlain(300);
    view = std::make_unique<KanbanBoard>(*board);
    view->resize(QSize(1400, 900));
    BoardCellView* list = cellOf(todo, lane)->cellView();
    QAbstractItemDelegate* real = list->itemDelegate();
    CountingDelegate counting(real);
    list->setItemDelegate(&counting);
    view->show();
    flushView();

    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    ASSERT_FALSE(counting.widths.isEmpty());
    // No card was measured at the full width the scroll bar then narrowed.
    const int width = list->viewport()->width();
    for (const int measured : std::as_const(counting.widths))
        EXPECT_EQ(measured, width);
    list->setItemDelegate(real);
}

TEST_F(BoardCellLayoutTest, AMoveLaysOutAndRepaintsOnlyTheTwoCellsItChanges) {
    const QUuid work = addLane(*board, QStringLiteral("Work"));
    placePlain(40);
    // Cards in both open columns of both lanes.
    for (int i = 1; i <= 40; ++i)
        put(QStringLiteral("plaintext-p%1").arg(i), (i / 2) % 2 ? doing : todo, i % 2 ? work : lane);
    showBoard();
    countEveryCell();
    const QList<BoardColumnCell*> moved{cellOf(todo, work), cellOf(doing, lane)};
    ASSERT_TRUE(moved.at(0) && moved.at(1));
    const QString id = board->cellTaskIds(todo, work).first();

    board->moveTask(board->task(id), doing, lane, 1);
    pump([&] { return board->taskOperationStatus(id).kind() != TaskMoveStatus::Case::doing; });
    settleAndPaint();

    ASSERT_EQ(shown(doing, lane).indexOf(id), 1);
    for (auto& [cell, counting] : counters) {
        const bool changed = moved.contains(cell);
        SCOPED_TRACE(QStringLiteral("cell %1 of lane %2")
                         .arg(cell->column().name, cell->swimLaneId() == work ? QStringLiteral("Work") : QString())
                         .toStdString());
        if (changed) {
            // The card that came in is measured; the one that left is not
            // replaced, and the rows below it only shift.
            if (cell == moved.at(1)) {
                EXPECT_FALSE(counting->sized.isEmpty());
            }
            EXPECT_FALSE(counting->painted.isEmpty());
        } else {
            EXPECT_TRUE(counting->sized.isEmpty());
            EXPECT_TRUE(counting->painted.isEmpty());
        }
    }
}

// A card's row follows the length of its name, whether the card was renamed
// while its cell showed it or while a filter hid it and it then came back:
// the heights the cells keep for their cards do not outlive a change.
TEST_F(BoardCellLayoutTest, ARenamedCardsRowTakesTheHeightOfItsNewName) {
    const QList<WorkItemPtr> tasks = placePlain(3);
    showBoard();
    const auto rowHeight = [&](const QString& id) {
        BoardCellView* list = cellOf(todo, lane)->cellView();
        const int row = list->cellModel()->rowOf(id);
        return row < 0 ? -1 : list->visualRect(list->model()->index(row, 0)).height();
    };
    const QString longName =
        QStringLiteral("A name long enough to take several lines on a card of the board, ").repeated(3);
    struct Case {
        const char* what;
        bool hiddenWhileRenamed;
    };
    for (const Case& c : {Case{"renamed in view", false}, Case{"renamed while filtered out", true}}) {
        SCOPED_TRACE(c.what);
        const WorkItemPtr task = tasks.at(c.hiddenWhileRenamed ? 1 : 0);
        const int before = rowHeight(task->id());
        ASSERT_GT(before, 0);
        if (c.hiddenWhileRenamed) {
            board->filterManager().toggleFlaggedFilter();
            flushView();
            ASSERT_EQ(rowHeight(task->id()), -1);
        }
        task->setName(longName);
        if (c.hiddenWhileRenamed) board->filterManager().toggleFlaggedFilter();
        flushView();
        EXPECT_GT(rowHeight(task->id()), before);
    }
}

namespace {

// Qt's own list over the same rows and card delegate at the same width: where
// a fresh layout puts every row, and where its keys take the current row.
struct FreshLayout {
    QListView list;
    explicit FreshLayout(BoardCellView* cells) {
        list.setFrameShape(QFrame::NoFrame);
        list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setUniformItemSizes(false);
        list.setModel(cells->model());
        list.setItemDelegate(cells->itemDelegate());
        list.resize(cells->viewport()->size());
    }
    // Every row's rectangle in the list's contents.
    QList<QRect> rows() {
        list.doItemsLayout();
        QList<QRect> rects;
        for (int row = 0; row < list.model()->rowCount(); ++row)
            rects.append(list.visualRect(list.model()->index(row, 0)).translated(0, list.verticalScrollBar()->value()));
        return rects;
    }
};

QList<QRect> rowsOf(BoardCellView* cells) {
    QList<QRect> rects;
    for (int row = 0; row < cells->model()->rowCount(); ++row)
        rects.append(cells->visualRect(cells->model()->index(row, 0)).translated(0, cells->verticalScrollBar()->value()));
    return rects;
}

// The regions a widget was painted in since the last clear.
class PaintedRegion : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

QString nameOfLines(int i) {
    // One, two or three lines of name, so rows differ in height.
    return QStringLiteral("Card %1 ").arg(i) + QStringLiteral("with a longer name that wraps on the card ").repeated(i % 3);
}

}  // namespace

// Cards come into and leave a cell of cards of different heights at its top,
// middle and end, one grows and shrinks: after each change every row of both
// cells is where Qt's list lays it out from scratch, the scroll range ends at
// the last card, and a point finds the card drawn under it.
TEST_F(BoardCellLayoutTest, RowsSitWhereAFreshLayoutPutsThemAfterEveryMoveAndChangeOfHeight) {
    QList<WorkItemPtr> tasks;
    for (int i = 1; i <= 40; ++i)
        tasks.append(plainTask(QStringLiteral("plaintext-p%1").arg(i), nameOfLines(i)));
    place(tasks);
    for (int i = 31; i <= 40; ++i)
        put(QStringLiteral("plaintext-p%1").arg(i), doing, lane);
    showBoard();
    BoardCellView* from = cellOf(todo, lane)->cellView();
    BoardCellView* to = cellOf(doing, lane)->cellView();
    ASSERT_EQ(from->model()->rowCount(), 30);
    ASSERT_GT(from->verticalScrollBar()->maximum(), 0);
    // The rows in view are not the first ones, so a shift above them shows.
    from->verticalScrollBar()->setValue(from->verticalScrollBar()->maximum() / 2);
    to->verticalScrollBar()->setValue(to->verticalScrollBar()->maximum());

    const auto id = [](int i) { return QStringLiteral("plaintext-p%1").arg(i); };
    // A move to a column and place of a card, or a new name for it.
    struct Step {
        const char* what;
        int card;
        std::optional<QUuid> column;
        std::optional<qint64> position;
        QString name;
    };
    const Step steps[] = {
        {"a card of the middle moves to the top of the other cell", 12, doing, 0, {}},
        {"the first card moves into the middle of the other cell", 1, doing, 5, {}},
        {"the last card moves to the end of the other cell", 30, doing, std::nullopt, {}},
        {"a card comes back to the top", 12, todo, 0, {}},
        {"a card of the middle takes a name of three lines", 15, std::nullopt, std::nullopt, nameOfLines(2)},
        {"and one line again", 15, std::nullopt, std::nullopt, QStringLiteral("Short")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QString card = id(step.card);
        if (step.column) {
            if (step.position)
                board->moveTask(board->task(card), *step.column, lane, *step.position);
            else
                board->moveTask(board->task(card), *step.column, lane);
            pump([&] { return board->taskOperationStatus(card).kind() != TaskMoveStatus::Case::doing; });
        } else {
            board->task(card)->setName(step.name);
        }
        flushView();
        for (BoardCellView* cells : {from, to}) {
            SCOPED_TRACE(cells == from ? "To Do" : "Doing");
            FreshLayout fresh(cells);
            const QList<QRect> expected = fresh.rows();
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(rowsOf(cells), expected);
            const int contents = expected.last().bottom() + 1;
            EXPECT_EQ(cells->verticalScrollBar()->maximum(), std::max(0, contents - cells->viewport()->height()));
            const int offset = cells->verticalScrollBar()->value();
            for (const int y : {0, cells->viewport()->height() / 3, cells->viewport()->height() - 1}) {
                const QPoint at(cells->viewport()->width() / 2, y);
                int row = -1;
                for (int r = 0; r < expected.size(); ++r)
                    if (expected.at(r).translated(0, -offset).contains(at))
                        row = r;
                EXPECT_EQ(cells->indexAt(at).row(), row) << "at y " << y;
            }
        }
    }
}

// A card that comes in above the cards in view pushes them all down: the
// whole view is painted again. One that comes in below them changes nothing
// in view.
TEST_F(BoardCellLayoutTest, ACardComingInRepaintsTheRowsItPushesDown) {
    QList<WorkItemPtr> tasks;
    for (int i = 1; i <= 40; ++i)
        tasks.append(plainTask(QStringLiteral("plaintext-p%1").arg(i), nameOfLines(i)));
    place(tasks);
    for (int i = 11; i <= 40; ++i)
        put(QStringLiteral("plaintext-p%1").arg(i), doing, lane);
    showBoard();
    BoardCellView* to = cellOf(doing, lane)->cellView();
    ASSERT_GT(to->verticalScrollBar()->maximum(), 0);
    to->verticalScrollBar()->setValue(to->verticalScrollBar()->maximum() / 2);
    settleAndPaint();
    PaintedRegion paints;
    to->viewport()->installEventFilter(&paints);

    struct Case {
        const char* what;
        const char* id;
        qint64 position;
        bool inView;
    };
    for (const Case& c : {Case{"above the view", "plaintext-p1", 0, true}, Case{"in view", "plaintext-p2", -1, true}}) {
        SCOPED_TRACE(c.what);
        // "In view": before the card at the middle of the view.
        const qint64 position =
            c.position >= 0 ? c.position : to->indexAt(QPoint(to->viewport()->width() / 2, to->viewport()->height() / 2)).row();
        ASSERT_GE(position, 0);
        paints.painted = QRegion();
        const QString card = QString::fromLatin1(c.id);
        board->moveTask(board->task(card), doing, lane, position);
        pump([&] { return board->taskOperationStatus(card).kind() != TaskMoveStatus::Case::doing; });
        settleAndPaint();
        const int row = to->cellModel()->rowOf(QString::fromLatin1(c.id));
        ASSERT_GE(row, 0);
        const QRect cameIn = to->visualRect(to->model()->index(row, 0));
        // From the card that came in (or the top of the view) down.
        QRect pushed = to->viewport()->rect();
        pushed.setTop(std::max(cameIn.top(), 0));
        EXPECT_EQ(paints.painted.intersected(pushed), QRegion(pushed));
    }
    to->viewport()->removeEventFilter(&paints);
}

// Page Down, Page Up, End and Home take the current card where Qt's list takes
// it over the same rows, and scroll it into view as Qt's list does.
TEST_F(BoardCellLayoutTest, PageKeysTakeTheCurrentCardWhereQtsListTakesIt) {
    QList<WorkItemPtr> tasks;
    for (int i = 1; i <= 40; ++i)
        tasks.append(plainTask(QStringLiteral("plaintext-p%1").arg(i), nameOfLines(i)));
    place(tasks);
    showBoard();
    BoardCellView* cells = cellOf(todo, lane)->cellView();
    ASSERT_GT(cells->verticalScrollBar()->maximum(), 0);
    FreshLayout fresh(cells);
    fresh.rows();
    struct Case {
        const char* what;
        int startRow;
        QList<int> keys;
    };
    const Case cases[] = {
        {"page down twice from the top", 0, {Qt::Key_PageDown, Qt::Key_PageDown}},
        {"page up from the middle", 20, {Qt::Key_PageUp}},
        {"page up near the top", 2, {Qt::Key_PageUp}},
        {"page down near the end", 37, {Qt::Key_PageDown}},
        {"end, then page up", 5, {Qt::Key_End, Qt::Key_PageUp}},
        {"home from the end", 39, {Qt::Key_Home}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (QListView* list : {static_cast<QListView*>(cells), &fresh.list}) {
            list->verticalScrollBar()->setValue(0);
            list->setCurrentIndex(list->model()->index(c.startRow, 0));
            list->scrollTo(list->currentIndex());
        }
        EXPECT_EQ(cells->verticalScrollBar()->value(), fresh.list.verticalScrollBar()->value());
        for (const int key : c.keys) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(cells, &press);
            QKeyEvent freshPress(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&fresh.list, &freshPress);
            // What a shown list does once its current row changed.
            fresh.list.scrollTo(fresh.list.currentIndex());
            EXPECT_EQ(cells->currentIndex().row(), fresh.list.currentIndex().row()) << "after key " << key;
            EXPECT_EQ(cells->verticalScrollBar()->value(), fresh.list.verticalScrollBar()->value()) << "after key " << key;
        }
    }
}

namespace {

// The bar painted by `style` over a background of `ground`, as a widget's
// paint event would draw it.
QImage paintedBar(QStyle* style, const QStyleOptionSlider& option, const QColor& ground, qreal ratio) {
    QImage image(option.rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ground);
    QPainter painter(&image);
    style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter);
    return image;
}

}  // namespace

TEST_F(BoardCellLayoutTest, TheBoardsScrollBarsLookAsTheApplicationStylePaintsThem) {
    placePlain(300);
    showBoard();
    QScrollBar* bar = cellOf(todo, lane)->cellView()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->style(), BoardScrollBarStyle::instance());

    // The real bar at its ends and between them: grabbed as the cell paints
    // it, then as the application's own style does.
    for (const int value : {0, bar->maximum() / 3, bar->maximum()}) {
        SCOPED_TRACE(value);
        bar->setValue(value);
        const QImage kept = bar->grab().toImage();
        bar->setStyle(nullptr);
        const QImage direct = bar->grab().toImage();
        bar->setStyle(BoardScrollBarStyle::instance());
        EXPECT_EQ(kept, direct);
    }

    struct Case {
        const char* name;
        int value;
        QStyle::State state;
        QStyle::SubControls active;
        bool dark;
        Qt::Orientation orientation = Qt::Vertical;
        qreal ratio = 1.0;
    };
    // Each case differs from one before it in one thing only, so a picture
    // kept for the wrong look shows.
    const auto enabled = QStyle::State_Enabled;
    const Case cases[] = {
        {"in the middle", 500, enabled, QStyle::SC_None, false},
        {"in the middle, dark", 500, enabled, QStyle::SC_None, true},
        {"further down", 700, enabled, QStyle::SC_None, false},
        {"at the top", 0, enabled, QStyle::SC_None, false},
        {"at the bottom", 1000, enabled, QStyle::SC_None, false},
        {"slider under the pointer", 500, enabled | QStyle::State_MouseOver, QStyle::SC_ScrollBarSlider, false},
        {"line button under the pointer", 500, enabled | QStyle::State_MouseOver, QStyle::SC_ScrollBarAddLine, false},
        {"slider pressed", 500, enabled | QStyle::State_Sunken, QStyle::SC_ScrollBarSlider, false},
        {"line button pressed", 500, enabled | QStyle::State_Sunken, QStyle::SC_ScrollBarSubLine, false},
        {"disabled", 500, QStyle::State_None, QStyle::SC_None, false},
        {"lying, as a lane's", 500, enabled, QStyle::SC_None, false, Qt::Horizontal},
        {"lying, further right", 700, enabled, QStyle::SC_None, false, Qt::Horizontal},
        {"on a screen of twice the density", 500, enabled, QStyle::SC_None, false, Qt::Vertical, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = c.orientation;
        option.rect = c.orientation == Qt::Vertical ? QRect(0, 0, bar->width(), 600) : QRect(0, 0, 900, bar->width());
        option.minimum = 0;
        option.maximum = 1000;
        option.pageStep = 100;
        option.singleStep = 24;
        option.sliderValue = option.sliderPosition = c.value;
        option.subControls = QStyle::SC_All;
        option.activeSubControls = c.active;
        option.state = c.state | (c.orientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None);
        if (c.dark) {
            QPalette dark = option.palette;
            dark.setColor(QPalette::Window, QColor(40, 40, 40));
            dark.setColor(QPalette::Button, QColor(50, 50, 50));
            dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
            option.palette = dark;
        }
        const QColor ground = c.dark ? QColor(30, 30, 30) : QColor(236, 236, 236);
        const QImage direct = paintedBar(QApplication::style(), option, ground, c.ratio);
        // Once to keep the picture, once from the picture kept.
        EXPECT_EQ(paintedBar(BoardScrollBarStyle::instance(), option, ground, c.ratio), direct);
        EXPECT_EQ(paintedBar(BoardScrollBarStyle::instance(), option, ground, c.ratio), direct);
    }
}

// The cells' bars take a new height in every frame of a lane's move; the
// lanes' lying bars, dear to draw, keep their look through it, while the
// old standing looks still go.
TEST_F(BoardCellLayoutTest, ALyingBarKeepsItsLookWhileTheStandingBarsChangeSize) {
    BoardScrollBarStyle* style = BoardScrollBarStyle::instance();
    const QColor ground(236, 236, 236);
    const auto bar = [](Qt::Orientation orientation, QSize size) {
        QStyleOptionSlider option;
        option.palette = QApplication::palette();
        option.orientation = orientation;
        option.rect = QRect(QPoint(0, 0), size);
        option.minimum = 0;
        option.maximum = 1000;
        option.pageStep = 100;
        option.singleStep = 24;
        option.sliderValue = option.sliderPosition = 0;
        option.subControls = QStyle::SC_All;
        option.state = QStyle::State_Enabled | (orientation == Qt::Horizontal ? QStyle::State_Horizontal
                                                                              : QStyle::State_None);
        return option;
    };
    const QStyleOptionSlider lying = bar(Qt::Horizontal, QSize(1237, 14));
    paintedBar(style, lying, ground, 1.0);
    for (int height = 101; height < 301; ++height)
        paintedBar(style, bar(Qt::Vertical, QSize(14, height)), ground, 1.0);

    qint64 made = style->looksMade();
    EXPECT_EQ(paintedBar(style, lying, ground, 1.0), paintedBar(QApplication::style(), lying, ground, 1.0));
    EXPECT_EQ(style->looksMade(), made);
    made = style->looksMade();
    paintedBar(style, bar(Qt::Vertical, QSize(14, 101)), ground, 1.0);
    EXPECT_EQ(style->looksMade(), made + 1);
}
