/*
 * Keeps a current time and an unsorted list of pending work, which runs only when a test asks.
 * advance() and runAll() take items one at a time through popDue(), which searches the list
 * afresh, so running work may schedule or cancel other work. Work whose context object has been
 * destroyed is dropped unrun.
 */
#include "support/FakeClock.h"

#include <algorithm>

FakeClock::FakeClock(const QDateTime& start) : m_now(start) {}

FakeClock::~FakeClock() {
    // Without install() the saved pointers are still null and must not be put back.
    if (m_installed) {
        Clock::setShared(m_previousClock);
        Scheduler::setShared(m_previousScheduler);
    }
}

void FakeClock::install() {
    if (m_installed) return;
    m_previousClock = Clock::setShared(this);
    m_previousScheduler = Scheduler::setShared(this);
    m_installed = true;
}

Scheduler::TaskId FakeClock::schedule(qint64 delayMs, QObject* context, Work work) {
    const TaskId id = m_nextId++;
    // A negative delay counts as 0. Whether a context was given is stored apart, because a
    // QPointer to a destroyed object is null too.
    m_items.push_back(Item{id, m_now.addMSecs(std::max<qint64>(0, delayMs)), m_nextOrder++, context != nullptr,
                           QPointer<QObject>(context), std::move(work)});
    return id;
}

void FakeClock::cancel(TaskId id) {
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [id](const Item& i) { return i.id == id; }),
                  m_items.end());
}

bool FakeClock::popDue(const QDateTime& limit, Item& out) {
    auto best = m_items.end();
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->due > limit) continue;
        if (best == m_items.end() || it->due < best->due || (it->due == best->due && it->order < best->order))
            best = it;
    }
    if (best == m_items.end()) return false;
    // The item leaves the list before its work runs, so that work can change the list freely.
    out = std::move(*best);
    m_items.erase(best);
    return true;
}

void FakeClock::advance(qint64 ms) {
    const QDateTime target = m_now.addMSecs(std::max<qint64>(0, ms));
    Item item;
    while (popDue(target, item)) {
        // Overdue work, possible after setNow(), must not turn time back.
        if (item.due > m_now) m_now = item.due;
        if (item.hasContext && item.context.isNull()) continue;
        item.work();
    }
    m_now = target;
}

int FakeClock::runAll(int limit) {
    static const QDateTime endOfTime(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC);
    int ran = 0;
    Item item;
    while (ran < limit && popDue(endOfTime, item)) {
        if (item.due > m_now) m_now = item.due;
        // Dropped work does not count towards the limit.
        if (item.hasContext && item.context.isNull()) continue;
        item.work();
        ++ran;
    }
    return ran;
}

int FakeClock::pendingCount() const {
    return int(std::count_if(m_items.begin(), m_items.end(),
                             [](const Item& i) { return !(i.hasContext && i.context.isNull()); }));
}

qint64 FakeClock::nextDueIn() const {
    qint64 best = -1;
    for (const Item& i : m_items) {
        if (i.hasContext && i.context.isNull()) continue;
        // Overdue work reports 0, keeping -1 for nothing pending.
        const qint64 in = std::max<qint64>(0, m_now.msecsTo(i.due));
        if (best < 0 || in < best) best = in;
    }
    return best;
}
