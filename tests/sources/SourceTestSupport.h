#pragma once

#include "core/services/LogManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Collects every Qt log message while alive (the Loggable records end up
// there), so tests can check the lines a component writes.
class LogCapture {
public:
    LogCapture() {
        m_previousLevel = LogManager::shared().minimumLogLevel();
        LogManager::shared().setMinimumLogLevel(LogLevel::debug);
        setCurrent(this);
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        setCurrent(nullptr);
        LogManager::shared().setMinimumLogLevel(m_previousLevel);
    }
    QStringList messages() const {
        QMutexLocker lock(&guard());
        return m_messages;
    }
    // Messages containing the text.
    int count(const QString& text) const {
        int n = 0;
        for (const QString& message : messages()) n += message.contains(text) ? 1 : 0;
        return n;
    }
    bool contains(const QString& text) const { return count(text) > 0; }
    void clear() {
        QMutexLocker lock(&guard());
        m_messages.clear();
    }

private:
    // One lock for the capture in place and its lines, never freed: the file
    // log's worker reports from its own thread, and a message it is handing
    // over must not reach a capture that is being destroyed.
    static QMutex& guard() {
        static QMutex* const mutex = new QMutex;
        return *mutex;
    }
    static void setCurrent(LogCapture* capture) {
        QMutexLocker lock(&guard());
        current() = capture;
    }
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        QMutexLocker lock(&guard());
        if (LogCapture* capture = current()) {
            capture->m_messages.append(message);
        }
    }
    QtMessageHandler m_previous = nullptr;
    LogLevel m_previousLevel = LogLevel::info;
    QStringList m_messages;
};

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
