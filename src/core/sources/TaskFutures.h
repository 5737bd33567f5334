#pragma once

#include "core/services/AppError.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <utility>

// Small helpers for operations that already know their answer when called.

template <typename T>
QFuture<T> readyFuture(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

inline QFuture<void> readyFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// A finished future that fails with the given error (its concrete type kept).
template <typename T>
QFuture<T> failedFuture(const AppError& error) {
    QPromise<T> promise;
    promise.start();
    try {
        error.raise();
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
    return promise.future();
}

template <typename T>
QFuture<T> failedFuture(std::exception_ptr failure) {
    QPromise<T> promise;
    promise.start();
    promise.setException(failure);
    promise.finish();
    return promise.future();
}
