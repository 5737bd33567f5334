#pragma once

// What benchmarks of the board's widgets share.

#include "BenchMain.h"

#include "ui/board/BoardCellModels.h"
#include "ui/board/KanbanBoard.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>

// Runs the event loop until it has nothing left to do: posted events, zero
// timers and any layout work the lists do in steps. The cap only guards
// against a timer that never stops re-arming.
inline void settleBoardView(KanbanBoard& view) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < 100000; ++turn) {
        view.cellModels().flush();
        if (!dispatcher->processEvents(QEventLoop::AllEvents) && !view.cellModels().hasPendingChanges())
            return;
    }
}

// The main of a benchmark of widgets alone: temporary profile folders, the
// offscreen platform, the log silenced.
inline int runWidgetBenchmarks(int argc, char** argv) {
    TemporaryXdgFolders folders;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenceLog();
    return runBenchmarks(argc, argv);
}
