#include "BenchBoard.h"
#include "BenchMain.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/PersistenceManager.h"
#include "platform/AppPaths.h"
#include "platform/FakeClock.h"
#include "platform/UserDefaults.h"
#include "ui/board/BoardCellModels.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/KanbanBoard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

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
// window system would repaint), in board coordinates.
void paintRegion(KanbanBoard& view, QImage& frame, const QRegion& region) {
    QCoreApplication::processEvents();
    view.cellModels().flush();
    QPainter painter(&frame);
    view.render(&painter, region.boundingRect().topLeft(), region);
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
BENCHMARK(BM_BoardFirstPaint)->Arg(10000)->Unit(benchmark::kMillisecond);

// One frame after scrolling the first cell's list by a few cards: the
// scrolled list is repainted.
void BM_ScrollFrame(benchmark::State& state) {
    BenchBoard b(int(state.range(0)));
    auto view = makeView(*b.board);
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    paintFrame(*view, frame);
    BoardCellView* list = view->cell(b.columns.at(0), b.lanes.at(0))->cellView();
    QScrollBar* bar = list->verticalScrollBar();
    const QRegion dirty(boardRect(*view, list->viewport()));
    int step = 0;
    for (auto _ : state) {
        bar->setValue((++step % 20) * 240);
        paintRegion(*view, frame, dirty);
    }
}
BENCHMARK(BM_ScrollFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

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
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveRepaint)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    TemporaryXdgFolders xdg;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenceLog();
    return runBenchmarks(argc, argv);
}
