#pragma once

#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QPointer>

#include <vector>

// A clock and scheduler for tests: time stands still until advance() moves it,
// and advance() runs the work that falls due, in time order (work due at the
// same moment runs in the order it was scheduled), each with now() set to its
// due time. Nothing sleeps and nothing waits for the event loop.
//
// install() makes it the shared Clock and Scheduler until it is destroyed.
class FakeClock : public Clock, public Scheduler {
public:
    explicit FakeClock(const QDateTime& start = QDateTime::fromString(QStringLiteral("2025-01-01T09:00:00Z"),
                                                                      Qt::ISODate));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime& when) { m_now = when; }

    TaskId schedule(qint64 delayMs, QObject* context, Work work) override;
    using Scheduler::schedule;
    void cancel(TaskId id) override;

    // Moves time forward by `ms`, running everything due on the way,
    // including work that due work schedules within the window.
    void advance(qint64 ms);
    // Runs what is due now (delay 0) without moving time.
    void runDue() { advance(0); }
    // Advances to each next due item until nothing is pending; answers how
    // many ran. Stops after `limit` runs so a self-rescheduling loop ends.
    int runAll(int limit = 10000);

    int pendingCount() const;
    // Milliseconds from now until the next pending work, or -1 when none.
    qint64 nextDueIn() const;

    void install();

private:
    struct Item {
        TaskId id;
        QDateTime due;
        quint64 order;
        bool hasContext;
        QPointer<QObject> context;
        Work work;
    };
    bool popDue(const QDateTime& limit, Item& out);

    QDateTime m_now;
    std::vector<Item> m_items;
    TaskId m_nextId = 1;
    quint64 m_nextOrder = 0;
    bool m_installed = false;
    Clock* m_previousClock = nullptr;
    Scheduler* m_previousScheduler = nullptr;
};
