#pragma once

// What benchmarks of the board's widgets share.

#include "ui/board/BoardCellModels.h"
#include "ui/board/KanbanBoard.h"

#include <QAbstractEventDispatcher>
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
