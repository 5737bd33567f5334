/*
 * Runs jobs one at a time on a single worker thread. enqueue() appends under m_mutex and wakes
 * run(), which takes jobs from the front. shutdown() closes the queue, but run() returns only once
 * it is also empty, so every accepted job still runs.
 */
#include "platform/DatabaseExecutor.h"

DatabaseExecutor::DatabaseExecutor(QString name) : m_name(std::move(name)) {
    std::unique_lock lock(m_mutex);
    m_thread = std::thread([this] { run(); });
    m_threadId = m_thread.get_id();
}

DatabaseExecutor::~DatabaseExecutor() {
    shutdown();
    std::lock_guard joinLock(m_joinMutex);
    // Destroyed by its own work: nothing is left to wait for.
    if (m_thread.joinable() && isCurrentThread()) m_thread.detach();
}

bool DatabaseExecutor::isCurrentThread() const {
    return std::this_thread::get_id() == m_threadId;
}

bool DatabaseExecutor::enqueue(Job job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void DatabaseExecutor::run() {
    {
        // Wait until the constructor has recorded the thread id.
        std::lock_guard lock(m_mutex);
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closed || !m_jobs.empty(); });
            if (m_jobs.empty()) return;  // closed and drained
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with m_mutex released, so a job may itself call enqueue() or pendingCount() without
        // deadlock.
        job();
    }
}

void DatabaseExecutor::shutdown() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_wake.notify_all();
    if (isCurrentThread()) return;
    // Concurrent callers take turns: the first joins, the later ones find nothing joinable.
    // m_mutex would not do, as the worker needs it to drain the queue.
    std::lock_guard joinLock(m_joinMutex);
    if (m_thread.joinable()) m_thread.join();
}

bool DatabaseExecutor::isShutDown() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

int DatabaseExecutor::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_jobs.size());
}
