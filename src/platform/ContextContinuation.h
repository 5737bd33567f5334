#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Continuations that come back to an object's thread, for work the object
// may not outlive: a window closed or a board torn down while its work runs.
//
//     thenIn(future, this, [this](const Value& value) { ... });
//
// QFuture::then(context, ...) requires the context to still exist when the
// work finishes (an assertion in Qt's headers; without assertions the
// continuation is dropped and its future never gets a result). These run the
// continuation on the object's thread while the object lives; once it is gone
// nothing of the continuation runs and its future ends cancelled, so a later
// step or onCanceled sees that. Call them on the object's thread, for an
// object of the application's thread.
//
// thenOnPool, thenAtOnceOrOnPool, thenOnMain and unwrapped are then() and unwrap() for
// steps bound to no object, safe to attach from any thread while another
// thread finishes the work. A plain then() is safe only where the future is certainly finished
// on the attaching thread, or cannot finish before the attach is done.

namespace context_continuation {

// What Qt's then() is handed as its context: one object of the application's
// thread that is never destroyed, so Qt's check always holds; the real
// object is checked on that thread just before the continuation would run.
QObject* relay();

template <typename F>
struct Signature : Signature<decltype(&std::decay_t<F>::operator())> {};
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (*)(A...)> {};

// The continuation with the parameters of the one it wraps (Qt reads them to
// decide what to pass), run only while the object lives.
template <typename F, typename R, typename Args>
class Guarded;

template <typename F, typename R, typename... A>
class Guarded<F, R, std::tuple<A...>> {
public:
    Guarded(QObject* context, F function, std::shared_ptr<QFuture<R>> own)
        : m_context(context), m_function(std::move(function)), m_own(std::move(own)) {}

    R operator()(A... args) {
        if (m_context) return std::invoke(m_function, std::forward<A>(args)...);
        // Whatever this returns is discarded: the future is cancelled first.
        m_own->cancel();
        if constexpr (!std::is_void_v<R>) {
            static_assert(std::is_default_constructible_v<R>,
                          "a continuation bound to an object must return a default-constructible type");
            return R{};
        }
    }

private:
    QPointer<QObject> m_context;
    F m_function;
    // The continuation's own future, set once Qt has made it.
    std::shared_ptr<QFuture<R>> m_own;
};

// The outcome of a finished future (its results, its exception or its
// cancellation) given to a promise of this thread.
template <typename T>
void settleFrom(QPromise<T>& promise, const QFuture<T>& done) {
    try {
        QFuture<T>(done).waitForFinished();  // rethrows what the work threw
    } catch (...) {
        promise.setException(std::current_exception());
        promise.finish();
        return;
    }
    if (done.isCanceled()) {
        promise.future().cancel();
    } else if constexpr (!std::is_void_v<T>) {
        static_assert(std::is_copy_constructible_v<T>, "a continuation's value must be copyable");
        for (const T& result : done.results()) promise.addResult(result);
    }
    promise.finish();
}

// Calls done(future) once the future is finished: at once, on this thread,
// when it already is; otherwise on the relay's thread. Nothing is attached to
// the future itself, so any thread may call this whoever finishes the future.
// Qt 6.4 runs a continuation twice when it is attached in the moment another
// thread finishes the future: it runs it at once and also keeps it for the
// finishing thread, which runs it again, and the second run finds its promise
// already spent and crashes. A watcher is told under the future's own lock,
// once.
template <typename T, typename Done>
void whenFinished(const QFuture<T>& future, Done done) {
    if (future.isFinished()) {
        done(future);
        return;
    }
    auto watch = [future, done = std::move(done)]() mutable {
        auto* watcher = new QFutureWatcher<T>(relay());
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
            watcher->disconnect();
            watcher->deleteLater();
            done(watcher->future());
        });
        watcher->setFuture(future);
    };
    // A watcher lives on a thread with an event loop; a worker has none.
    if (QThread::currentThread() == relay()->thread()) {
        watch();
    } else {
        QMetaObject::invokeMethod(relay(), std::move(watch), Qt::QueuedConnection);
    }
}

// The future's outcome, on a future that only the relay's thread finishes
// (or this one, when the future is already finished): continuations attached
// to the copy on the relay's thread run once.
template <typename T>
QFuture<T> settledHere(const QFuture<T>& future) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> settled = promise->future();
    whenFinished(future, [promise](const QFuture<T>& done) { settleFrom(*promise, done); });
    return settled;
}

// attachTo(copy) on a copy of the future that nothing can finish yet, so Qt
// keeps what is attached and runs it once; the copy takes the future's
// outcome afterwards. Safe from any thread.
template <typename T, typename Attach>
auto attachedToCopy(const QFuture<T>& future, Attach&& attachTo) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    auto attached = std::forward<Attach>(attachTo)(promise->future());
    whenFinished(future, [promise](const QFuture<T>& done) { settleFrom(*promise, done); });
    return attached;
}

template <typename F, typename Attach>
auto attach(QObject* context, F&& function, Attach&& attachTo) {
    using Function = std::decay_t<F>;
    using R = typename Signature<Function>::Result;
    if (!context) return QFuture<R>();  // already cancelled
    Q_ASSERT(context->thread() == QThread::currentThread());
    Q_ASSERT(context->thread() == relay()->thread());
    auto own = std::make_shared<QFuture<R>>();
    *own = attachTo(relay(), Guarded<Function, R, typename Signature<Function>::Args>(
                                 context, Function(std::forward<F>(function)), own));
    return *own;
}

}  // namespace context_continuation

// future.then(context, function), safe when context is gone first.
template <typename T, typename F>
auto thenIn(QFuture<T> future, QObject* context, F&& function) {
    return context_continuation::attach(context, std::forward<F>(function), [&future](QObject* relay, auto guarded) {
        return context_continuation::settledHere(future).then(relay, std::move(guarded));
    });
}

// future.onFailed(context, handler), safe when context is gone first.
template <typename T, typename F>
QFuture<T> onFailedIn(QFuture<T> future, QObject* context, F&& handler) {
    return context_continuation::attach(context, std::forward<F>(handler), [&future](QObject* relay, auto guarded) {
        return context_continuation::settledHere(future).onFailed(relay, std::move(guarded));
    });
}

// future.onCanceled(context, handler), safe when context is gone first.
template <typename T, typename F>
QFuture<T> onCanceledIn(QFuture<T> future, QObject* context, F&& handler) {
    return context_continuation::attach(context, std::forward<F>(handler), [&future](QObject* relay, auto guarded) {
        return context_continuation::settledHere(future).onCanceled(relay, std::move(guarded));
    });
}

// future.then(step), attached safely from any thread, whichever thread
// finishes the future. The step runs on a thread of the global pool, so work
// such as decoding a large reply never lands on the application's thread;
// failures and cancellation pass to the result as with then().
template <typename T, typename F>
auto thenOnPool(QFuture<T> future, F&& step) {
    return context_continuation::attachedToCopy(future, [&step](QFuture<T> copy) {
        return copy.then(QThreadPool::globalInstance(), std::forward<F>(step));
    });
}

// thenOnPool, but a future already finished runs the step at once on this
// thread, as Qt's then() does: a source that answers at once is read on, and
// shaped on, the caller's thread as before.
template <typename T, typename F>
auto thenAtOnceOrOnPool(QFuture<T> future, F&& step) {
    return context_continuation::attachedToCopy(future, [&step, &future](QFuture<T> copy) {
        return future.isFinished() ? copy.then(std::forward<F>(step))
                                   : copy.then(QThreadPool::globalInstance(), std::forward<F>(step));
    });
}

// future.then(step) for a step too small to send to the pool, attached
// safely from any thread: it runs at once, on this thread, when the work has
// already ended, and otherwise on the application's thread as soon as it
// ends, one event-loop turn later, so a chain of such steps settles within a
// few turns rather than whenever a pool thread gets to it.
template <typename T, typename F>
auto thenOnMain(QFuture<T> future, F&& step) {
    return context_continuation::attachedToCopy(future, [&step](QFuture<T> copy) {
        return copy.then(std::forward<F>(step));
    });
}

// future.unwrap() for work that hands back more work, attached safely from
// any thread: the inner work's outcome, or the outer's failure or cancel.
template <typename T>
QFuture<T> unwrapped(QFuture<QFuture<T>> outer) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> result = promise->future();
    context_continuation::whenFinished(outer, [promise](const QFuture<QFuture<T>>& done) {
        try {
            QFuture<QFuture<T>>(done).waitForFinished();  // rethrows what the outer work threw
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        if (done.isCanceled() || done.resultCount() == 0) {
            promise->future().cancel();
            promise->finish();
            return;
        }
        context_continuation::whenFinished(done.result(), [promise](const QFuture<T>& inner) {
            context_continuation::settleFrom(*promise, inner);
        });
    });
    return result;
}
