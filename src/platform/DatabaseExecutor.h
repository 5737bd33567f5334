#pragma once

#include <QException>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

// Raised into the future of work handed to an executor that has shut down.
class ExecutorStoppedError : public QException {
public:
    explicit ExecutorStoppedError(QString name) : m_name(std::move(name)) {}
    void raise() const override { throw *this; }
    ExecutorStoppedError* clone() const override { return new ExecutorStoppedError(*this); }
    const char* what() const noexcept override { return "executor has shut down"; }
    QString executorName() const { return m_name; }

private:
    QString m_name;
};

// A serial queue on one worker thread: everything that touches the board
// database runs here, one piece at a time, in the order it was handed in.
//
// - async(fn) queues fn and answers a QFuture of its result; an exception
//   thrown by fn is carried by the future.
// - sync(fn) runs fn on the queue and waits for it. Called from work already
//   on the queue it runs fn inline, so nested calls never deadlock.
// - shutdown() lets queued work finish, then stops the thread.
class DatabaseExecutor {
public:
    explicit DatabaseExecutor(QString name = QStringLiteral("database"));
    ~DatabaseExecutor();

    DatabaseExecutor(const DatabaseExecutor&) = delete;
    DatabaseExecutor& operator=(const DatabaseExecutor&) = delete;

    QString name() const { return m_name; }

    template <typename F>
    auto async(F&& fn) -> QFuture<std::invoke_result_t<std::decay_t<F>&>>;

    template <typename F>
    auto sync(F&& fn) -> std::invoke_result_t<std::decay_t<F>&>;

    // Whether the caller is running on this executor's worker thread.
    bool isCurrentThread() const;

    // Finishes everything queued so far, then stops the worker; later async()
    // futures fail with ExecutorStoppedError and later sync() calls throw it.
    // Called from work on the queue itself, it only marks the queue closed.
    void shutdown();
    bool isShutDown() const;

    // Work queued but not yet started.
    int pendingCount() const;

private:
    using Job = std::function<void()>;
    // Answers false when the executor no longer accepts work.
    bool enqueue(Job job);
    void run();

    QString m_name;
    mutable std::mutex m_mutex;
    std::mutex m_joinMutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_closed = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

template <typename F>
auto DatabaseExecutor::async(F&& fn) -> QFuture<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    struct State {
        std::decay_t<F> fn;
        QPromise<R> promise;
    };
    auto state = std::make_shared<State>(State{std::forward<F>(fn), QPromise<R>()});
    QFuture<R> future = state->promise.future();
    state->promise.start();
    const bool accepted = enqueue([state] {
        try {
            if constexpr (std::is_void_v<R>) {
                state->fn();
            } else {
                state->promise.addResult(state->fn());
            }
        } catch (const QException& e) {
            state->promise.setException(e);
        } catch (...) {
            state->promise.setException(std::current_exception());
        }
        state->promise.finish();
    });
    if (!accepted) {
        state->promise.setException(ExecutorStoppedError(m_name));
        state->promise.finish();
    }
    return future;
}

template <typename F>
auto DatabaseExecutor::sync(F&& fn) -> std::invoke_result_t<std::decay_t<F>&> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    if (isCurrentThread()) return fn();
    QFuture<R> future = async(std::forward<F>(fn));
    if constexpr (std::is_void_v<R>) {
        future.waitForFinished();  // rethrows what fn threw
    } else {
        return future.result();
    }
}
