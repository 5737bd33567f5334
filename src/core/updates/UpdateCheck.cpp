/*
 * Cancels a check once, running its abort hook after the mutex is released.
 */
#include "core/updates/UpdateCheck.h"

void UpdateCheck::cancel() {
    if (!d || d->cancelled.exchange(true)) return;
    std::function<void()> abort;
    {
        QMutexLocker lock(&d->mutex);
        abort = std::move(d->abort);
        d->abort = nullptr;
    }
    if (abort) abort();
}
