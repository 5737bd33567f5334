#pragma once

#include "platform/WorkPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Work cut into slices that the long work pool's threads and the calling
// thread take in turn, each slice once. The pool's threads live on between uses,
// so no thread is started or joined for one; and the caller never waits for
// a slice that nobody has begun: on a busy machine it takes the slices
// itself. `finish`, when given, runs once per slice in slice order, one
// slice at a time, on whichever thread made the next slice in order ready.
class SharedSlices {
public:
    using Work = std::function<void(qsizetype)>;

    SharedSlices(qsizetype slices, Work prepare, Work finish = {})
        : m_state(std::make_shared<State>(slices, std::move(prepare), std::move(finish))) {
        const qsizetype helpers = std::min<qsizetype>(slices - 1, QThread::idealThreadCount() - 1);
        for (qsizetype i = 0; i < helpers; ++i)
            longWorkPool()->start([state = m_state] { state->take(); });
    }
    // Waits for every slice: it never returns while a slice is being worked on.
    ~SharedSlices() { complete(); }
    SharedSlices(const SharedSlices&) = delete;
    SharedSlices& operator=(const SharedSlices&) = delete;

    // Takes the slices nobody has begun, then waits until every slice is finished.
    void complete() {
        m_state->take();
        std::unique_lock lock(m_state->mutex);
        m_state->allDone.wait(lock, [this] { return m_state->finished == m_state->count; });
    }

private:
    struct State {
        State(qsizetype slices, Work prepareSlice, Work finishSlice)
            : count(slices), prepare(std::move(prepareSlice)), finish(std::move(finishSlice)),
              ready(std::size_t(slices), false) {}

        // Prepares unclaimed slices until none is left, finishing those next in order.
        void take() {
            for (;;) {
                const qsizetype slice = next.fetch_add(1, std::memory_order_relaxed);
                if (slice >= count) return;
                prepare(slice);
                std::unique_lock lock(mutex);
                ready[std::size_t(slice)] = true;
                // The thread finishing slices in order takes this one too when its turn comes.
                if (finishing) continue;
                finishing = true;
                while (finished < count && ready[std::size_t(finished)]) {
                    const qsizetype inOrder = finished;
                    lock.unlock();
                    if (finish) finish(inOrder);
                    lock.lock();
                    ++finished;
                }
                finishing = false;
                if (finished == count) allDone.notify_all();
            }
        }

        const qsizetype count;
        const Work prepare;
        const Work finish;
        std::atomic<qsizetype> next{0};
        std::mutex mutex;
        std::condition_variable allDone;
        std::vector<bool> ready;  // guarded by `mutex`, as are the two below
        qsizetype finished = 0;
        bool finishing = false;
    };
    // Shared with the pool's threads, which may start after the work is done.
    std::shared_ptr<State> m_state;
};

// How many slices of about `size` items `count` makes, at most one per thread.
inline qsizetype sliceCount(qsizetype count, qsizetype size) {
    return std::clamp<qsizetype>(count / size, 1, QThread::idealThreadCount());
}

// Calls `work(begin, end, slice)` over [0, count) in `sliceCount` slices on
// the pool's threads and this one. Returns when all are done.
template <typename Work>
void inSlices(qsizetype count, qsizetype size, const Work& work) {
    const qsizetype slices = sliceCount(count, size);
    if (slices == 1) {
        work(qsizetype(0), count, qsizetype(0));
        return;
    }
    SharedSlices(slices, [&](qsizetype slice) {
        work(count * slice / slices, count * (slice + 1) / slices, slice);
    }).complete();
}
