#pragma once

#include "core/services/LogManager.h"
#include "support/DebugMessageCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Collects every Qt log message while alive, debug lines included (the
// Loggable records end up there), so tests can check the lines a component writes.
using LogCapture = DebugMessageCapture;

// Runs the event loop until the future has finished (continuations that
// come back to the main thread need it), failing the test after a while.
template <typename T>
bool waitFor(const QFuture<T>& future, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(future.isFinished()) << "future did not finish in time";
    return future.isFinished();
}

// The result of a future after waiting for it (rethrows its failure).
template <typename T>
T awaitResult(const QFuture<T>& future) {
    waitFor(future);
    return future.result();
}
