#pragma once

#include "core/omnifocus/FolderInfo.h"
#include "core/services/AppError.h"
#include "platform/ContextContinuation.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

namespace FolderListLoad {

using Fetch = std::function<QFuture<QList<FolderInfo>>()>;

// Runs one fetch of the external task manager's folder list and hands its
// outcome to `context`'s thread: the folders to `done`, or the failure's
// message to `failed`. A fetch that ends without an answer (cancelled at
// quit) is a failure, not an empty list. Nothing is called once `context`
// is gone.
inline void start(QObject* context, const Fetch& fetch, std::function<void(const QList<FolderInfo>&)> done,
                  std::function<void(const QString&)> failed) {
    QFuture<QList<FolderInfo>> future;
    try {
        future = fetch();
    } catch (...) {
        failed(AppError::fromException(std::current_exception())->message());
        return;
    }
    QPointer<QObject> alive(context);
    auto deliver = [alive, done = std::move(done), failed = std::move(failed)](QFuture<QList<FolderInfo>> finished) {
        if (!alive) return;
        QString failure;
        try {
            if (finished.resultCount() == 0) {
                finished.waitForFinished();  // rethrows the fetch's own failure, if any
                throw AppError(QStringLiteral("Brevant"), 1, QStringLiteral("The folder list did not arrive."));
            }
            done(finished.result());
            return;
        } catch (...) {
            failure = AppError::fromException(std::current_exception())->message();
        }
        failed(failure);
    };
    thenIn(future, context, std::move(deliver));
}

}  // namespace FolderListLoad
