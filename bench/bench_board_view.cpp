#include "BenchBoard.h"
#include "BenchMain.h"
#include "BenchView.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/PersistenceManager.h"
#include "platform/AppPaths.h"
#include "support/FakeClock.h"
#include "platform/UserDefaults.h"
#include "ui/board/BoardCellModels.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/BoardLaneRow.h"
#include "ui/board/KanbanBoard.h"
#include "ui/editors/SwimLaneHeaderView.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// The process's resident memory in MB, from /proc.
double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0.0;
    return fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

const QSize kWindow(1600, 1000);

// Lays the screen out and paints one frame into an image, as the window
// system would ask for it.
void paintFrame(KanbanBoard& view, QImage& frame) {
    QCoreApplication::processEvents();
    view.cellModels().flush();
    QPainter painter(&frame);
    view.render(&painter);
}

// Paints the part of the screen that a change made dirty (the region the
// window system would repaint), in board coordinates, once all the work the
// change caused is done.
void paintRegion(KanbanBoard& view, QImage& frame, const QRegion& region) {
    settleBoardView(view);
    QPainter painter(&frame);
    view.render(&painter, region.boundingRect().topLeft(), region);
}

// The thread's processor time in seconds: a figure the other processes of
// a busy machine do not inflate.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

QRect boardRect(KanbanBoard& view, QWidget* widget) {
    return QRect(widget->mapTo(&view, QPoint(0, 0)), widget->size());
}

std::unique_ptr<KanbanBoard> makeView(BoardState& board) {
    auto view = std::make_unique<KanbanBoard>(board);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kWindow);
    view->show();
    return view;
}

// Build the board screen over a loaded board and paint its first frame.
void BM_BoardFirstPaint(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto view = makeView(*b.board);
        paintFrame(*view, frame);
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Memory with one screen built and painted.
    auto view = makeView(*b.board);
    paintFrame(*view, frame);
    state.counters["rss_mb"] = residentMegabytes();
}
BENCHMARK(BM_BoardFirstPaint)->Apply(sizes<10000>)->Unit(benchmark::kMillisecond);

// Build the board screen over a loaded board until every cell in view shows
// its cards with all layout work done, and paint that frame.
void BM_LoadToCardsShown(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto view = makeView(*b.board);
        settleBoardView(*view);
        paintFrame(*view, frame);
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadToCardsShown)->Apply(sizes<10000>)->Unit(benchmark::kMillisecond);

// A resize of the window, until every cell in view shows its cards again.
void BM_ResizeToCardsShown(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    auto view = makeView(*b.board);
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    settleBoardView(*view);
    paintFrame(*view, frame);
    bool smaller = true;
    for (auto _ : state) {
        view->resize(smaller ? QSize(1280, 800) : kWindow);
        smaller = !smaller;
        settleBoardView(*view);
        paintFrame(*view, frame);
    }
}
BENCHMARK(BM_ResizeToCardsShown)->Apply(sizes<10000>)->Unit(benchmark::kMillisecond);

// Scrolls `list` by a few cards `frames` times, painting the scrolled
// viewport after each step; answers the thread time per frame in seconds.
double scrollFrames(QAbstractItemView* list, const std::function<void()>& paint, int frames, int& step) {
    const double start = threadSeconds();
    for (int i = 0; i < frames; ++i) {
        list->verticalScrollBar()->setValue((++step % 20) * 240);
        paint();
    }
    return (threadSeconds() - start) / frames;
}

// A plain list over the same rows whose delegate draws one line of text:
// what a frame of any list view costs on this machine now.
class OneLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), 96};
    }
};

struct BaselineList {
    OneLineDelegate delegate;
    QListView list;
    QImage frame;
    BaselineList(BoardCellView* cell) : frame(cell->size(), QImage::Format_ARGB32_Premultiplied) {
        list.setAttribute(Qt::WA_DontShowOnScreen);
        list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list.setUniformItemSizes(false);
        list.setModel(cell->model());
        list.setItemDelegate(&delegate);
        list.resize(cell->size());
        list.show();
        QCoreApplication::processEvents();
    }
    void paint() {
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        list.viewport()->render(&painter);
    }
};

// One frame after scrolling the first cell's list by a few cards: the
// scrolled list is repainted. The counter compares the frame with the plain
// list's, measured in the same process at the same time.
void BM_ScrollFrame(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    auto view = makeView(*b.board);
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    settleBoardView(*view);
    paintFrame(*view, frame);
    BoardCellView* list = view->cell(b.columns.at(0), b.lanes.at(0))->cellView();
    QScrollBar* bar = list->verticalScrollBar();
    const QRegion dirty(boardRect(*view, list->viewport()));
    const auto paint = [&] { paintRegion(*view, frame, dirty); };
    int step = 0;
    for (auto _ : state) {
        bar->setValue((++step % 20) * 240);
        paint();
    }
    BaselineList baseline(list);
    double board = 0.0, plain = 0.0;
    int baselineStep = 0;
    for (int round = 0; round < 5; ++round) {
        board += scrollFrames(list, paint, 40, step);
        plain += scrollFrames(&baseline.list, [&] { baseline.paint(); }, 40, baselineStep);
    }
    state.counters["x_baseline"] = plain > 0 ? board / plain : 0.0;
}
BENCHMARK(BM_ScrollFrame)->Apply(sizes<10000>)->Unit(benchmark::kMicrosecond);

// The same scroll frame over a plain list of the same rows.
void BM_ScrollFrameBaseline(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    auto view = makeView(*b.board);
    settleBoardView(*view);
    BaselineList baseline(view->cell(b.columns.at(0), b.lanes.at(0))->cellView());
    int step = 0;
    for (auto _ : state) {
        baseline.list.verticalScrollBar()->setValue((++step % 20) * 240);
        baseline.paint();
    }
}
BENCHMARK(BM_ScrollFrameBaseline)->Apply(sizes<10000>)->Unit(benchmark::kMicrosecond);

// One move between two cells of 500 cards and the frame that follows.
void BM_MoveRepaint(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    auto view = makeView(*b.board);
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    paintFrame(*view, frame);
    const WorkItemPtr task = b.board->task(QStringLiteral("plaintext-0"));
    const QUuid fromColumn = b.board->taskPosition(task->id())->columnId;
    const QUuid fromLane = b.board->taskPosition(task->id())->swimLaneId;
    const QUuid toColumn = b.columns.at(1) == fromColumn ? b.columns.at(2) : b.columns.at(1);
    const QUuid toLane = b.lanes.at(0);
    // The two cells whose cards and counts change are repainted.
    const QRegion dirty = QRegion(boardRect(*view, view->cell(fromColumn, fromLane))) +
                          QRegion(boardRect(*view, view->cell(toColumn, toLane)));
    settleBoardView(*view);
    bool forth = true;
    for (auto _ : state) {
        if (forth)
            b.board->moveTask(task, toColumn, toLane, 2);
        else
            b.board->moveTask(task, fromColumn, fromLane, 0);
        forth = !forth;
        paintRegion(*view, frame, dirty);
        state.PauseTiming();
        b.clock.advance(1600);  // the status returns to idle
        settleBoardView(*view);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveRepaint)->Apply(sizes<10000>)->Unit(benchmark::kMicrosecond);

// The whole settled board painted again with nothing changed: the frame a
// board move (a bar sliding in, a lane growing) paints over and over.
void BM_BoardRepaint(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    auto view = makeView(*b.board);
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    settleBoardView(*view);
    paintFrame(*view, frame);
    for (auto _ : state) {
        QPainter painter(&frame);
        view->render(&painter);
    }
}
BENCHMARK(BM_BoardRepaint)->Apply(sizes<10000>)->Unit(benchmark::kMicrosecond);

// The lane headers of the settled board painted again, each on its own, as
// every frame of a board move repaints them; the time is for all of them.
void BM_LaneHeaderRepaint(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    auto view = makeView(*b.board);
    settleBoardView(*view);
    const QList<SwimLaneHeaderView*> headers = view->findChildren<SwimLaneHeaderView*>();
    QList<QImage> frames;
    for (SwimLaneHeaderView* header : headers)
        frames.append(QImage(header->size(), QImage::Format_ARGB32_Premultiplied));
    for (auto _ : state) {
        for (qsizetype i = 0; i < headers.size(); ++i) {
            QPainter painter(&frames[i]);
            headers.at(i)->render(&painter);
        }
    }
    state.counters["headers"] = double(headers.size());
}
BENCHMARK(BM_LaneHeaderRepaint)->Apply(sizes<10000>)->Unit(benchmark::kMicrosecond);

// Counts the paint events one widget gets.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// One wheel step: a wheel event posted to `receiver` at `at` (its
// coordinates). Answers the time from the event to the end of the frame that
// repaints `target`, or a negative time when no frame came.
double wheelStepMs(QObject* receiver, QWidget* target, const QPoint& at, int angle) {
    PaintCount count;
    target->installEventFilter(&count);
    QTimer tick;  // wakes the loop now and then so the guard is checked
    tick.start(5);
    QElapsedTimer clock;
    clock.start();
    auto* wheel = new QWheelEvent(QPointF(at), QPointF(target->mapToGlobal(QPoint())), QPoint(), QPoint(0, angle),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel->setTimestamp(quint64(QDateTime::currentMSecsSinceEpoch()));
    QCoreApplication::postEvent(receiver, wheel);
    // A frame is painted whole within one turn of the loop, so the turn that
    // painted the target ends with the frame.
    while (count.paints == 0 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    target->removeEventFilter(&count);
    return count.paints > 0 ? ms : -1.0;
}

// The board screen in a shown window of its own, every cell laid out.
std::unique_ptr<KanbanBoard> shownBoard(BoardState& board) {
    auto view = std::make_unique<KanbanBoard>(board);
    view->resize(kWindow);
    view->show();
    QElapsedTimer guard;
    guard.start();
    while ((!view->windowHandle() || !view->windowHandle()->isExposed()) && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settleBoardView(*view);
    return view;
}

// Mouse-wheel steps in a shown board, from the event to the end of the
// frame that shows the scrolled cards. Over the first cell's cards the
// event goes to the window, which hands it to the list under the pointer
// (the cell scrolls). Over a lane's header it goes to the lanes' viewport,
// where the header lets it through to (the board's lanes scroll): a posted
// event is not handed on by Qt as one from the window system is. Ten steps
// down, then ten up, so each step moves the content.
void wheelSteps(benchmark::State& state, bool inCell) {
    BenchBoard b(int(state.range(0)));
    auto view = shownBoard(*b.board);
    QObject* receiver = nullptr;
    QWidget* target = nullptr;
    QPoint at;
    if (inCell) {
        BoardCellView* list = view->cell(b.columns.at(0), b.lanes.at(0))->cellView();
        receiver = view->windowHandle();
        target = list->viewport();
        at = target->mapTo(view.get(), target->rect().center());
    } else {
        QWidget* header = view->laneRow(b.lanes.at(1))->header();
        QWidget* viewport = view->lanesScrollArea()->viewport();
        receiver = viewport;
        target = view->lanesScrollArea()->widget();
        at = header->mapTo(viewport, header->rect().center());
    }
    int step = 0;
    double worst = 0.0;
    for (auto _ : state) {
        const int angle = (step++ / 10) % 2 == 0 ? -120 : 120;
        const double ms = wheelStepMs(receiver, target, at, angle);
        if (ms < 0) {
            state.SkipWithError("the wheel step painted no frame");
            break;
        }
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1e3);
        settleBoardView(*view);
    }
    state.counters["worst_ms"] = worst;
}

void BM_WheelStepInCell(benchmark::State& state) { wheelSteps(state, true); }
BENCHMARK(BM_WheelStepInCell)
    ->Apply(sizes<300, 10000>)
    ->UseManualTime()
    ->Apply(iterations<40>)
    ->Unit(benchmark::kMillisecond);

void BM_WheelStepOnBoard(benchmark::State& state) { wheelSteps(state, false); }
BENCHMARK(BM_WheelStepOnBoard)
    ->Apply(sizes<300, 10000>)
    ->UseManualTime()
    ->Apply(iterations<40>)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
