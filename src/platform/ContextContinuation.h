#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>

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

// The future's outcome, on a future that only the relay's thread finishes.
// Qt 6.4 runs a continuation twice when it is attached in the moment another
// thread finishes the future: it runs it at once and also keeps it for the
// finishing thread, which runs it again, and the second run finds its promise
// already spent and crashes. A watcher is told under the future's own lock,
// once; continuations attached here to the copy, on the thread that finishes
// it, run once.
template <typename T>
QFuture<T> settledHere(const QFuture<T>& future) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> settled = promise->future();
    if (future.isFinished()) {
        // Whatever the finishing thread still does with the original no
        // longer touches the copy, so a step after a finished one runs at once.
        settleFrom(*promise, future);
        return settled;
    }
    auto* watcher = new QFutureWatcher<T>(relay());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise] {
        watcher->disconnect();
        watcher->deleteLater();
        settleFrom(*promise, watcher->future());
    });
    watcher->setFuture(future);
    return settled;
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
