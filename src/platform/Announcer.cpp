#include "platform/Announcer.h"

#include "platform/AnnouncementNotice.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <utility>

Announcer& Announcer::shared() {
    static Announcer* instance = [] {
        auto* a = new Announcer;  // lives for the whole run
        if (auto* app = QCoreApplication::instance()) a->moveToThread(app->thread());
        return a;
    }();
    return *instance;
}

Announcer::Announcer() { resetDelivery(); }

void Announcer::announce(const QString& text, Priority priority) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, text, priority] { announce(text, priority); }, Qt::QueuedConnection);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_recent.append(Announcement{text, priority, Clock::shared().now()});
        while (m_recent.size() > recentLimit()) m_recent.removeFirst();
    }
    // Words for the screen reader wait for their turn only while one can
    // hear them; otherwise a quick run of moves would pile them up unheard.
    if (!anyoneListens()) {
        emit announced(text, priority);
        return;
    }
    if (m_holds > 0) {
        m_held.append({text, priority});
    } else {
        m_waiting.append({text, priority});
        deliverInTurn();
    }
    emit announced(text, priority);
}

Announcer::DeliveryHold::DeliveryHold() { ++shared().m_holds; }

Announcer::DeliveryHold::~DeliveryHold() {
    Announcer& announcer = shared();
    if (--announcer.m_holds > 0) return;
    announcer.m_waiting += std::exchange(announcer.m_held, {});
    announcer.deliverInTurn();
}

void Announcer::deliverInTurn() {
    while (!m_waiting.isEmpty()) {
        const qint64 now = Clock::shared().nowMSecsSinceEpoch();
        // A clock set back (another clock installed) does not hold delivery up.
        const qint64 wait = m_lastDeliveredMs && *m_lastDeliveredMs <= now
                                ? *m_lastDeliveredMs + deliverySpacingMs() - now
                                : 0;
        if (wait > 0) {
            // One turn is pending at a time. A turn asked of a scheduler that
            // has since been replaced never comes, so it is asked for anew;
            // an announcement after its due time goes out at once anyway.
            // The pending turn is known by its due time (0: none).
            const quint64 due = quint64(now + wait);
            if (m_turn != due || m_turnScheduler != &Scheduler::shared()) {
                m_turnScheduler = &Scheduler::shared();
                m_turn = due;
                m_turnScheduler->schedule(wait, this, [this, due] {
                    if (m_turn == due) m_turn = 0;
                    deliverInTurn();
                });
            }
            return;
        }
        const auto [text, priority] = m_waiting.takeFirst();
        m_lastDeliveredMs = now;
        Delivery delivery;
        {
            QMutexLocker lock(&m_mutex);
            delivery = m_delivery;
        }
        if (delivery) delivery(text, priority);
    }
}

QList<Announcer::Announcement> Announcer::recent() const {
    QMutexLocker lock(&m_mutex);
    return m_recent;
}

QStringList Announcer::recentTexts() const {
    QMutexLocker lock(&m_mutex);
    QStringList texts;
    for (const Announcement& a : m_recent) texts << a.text;
    return texts;
}

void Announcer::clearRecent() {
    QMutexLocker lock(&m_mutex);
    m_recent.clear();
}

bool Announcer::anyoneListens() const {
    if (!m_deliversAsNotice) return true;  // a delivery of a test's own
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           (m_assumeScreenReader || QAccessible::isActive());
}

void Announcer::setDelivery(Delivery delivery) {
    m_deliversAsNotice = false;
    // What waits for its turn was meant for the delivery being replaced.
    m_waiting.clear();
    m_lastDeliveredMs.reset();
    m_turn = 0;
    QMutexLocker lock(&m_mutex);
    m_delivery = std::move(delivery);
}

void Announcer::resetDelivery() {
    setDelivery([this](const QString& text, Priority priority) { deliverAsNotice(text, priority); });
    m_deliversAsNotice = true;
}

QList<QAccessibleInterface*> Announcer::notices() const { return {m_notices.cbegin(), m_notices.cend()}; }

void Announcer::deliverAsNotice(const QString& text, Priority priority) {
    // Nobody listens without an active screen reader.
    if (!anyoneListens()) return;
    auto* holder = new QObject(this);
    auto* notice = new AnnouncementNotice(holder, text);
    QAccessible::registerAccessibleInterface(notice);
    if (!m_notices.isEmpty()) m_notices.constLast()->setShowing(false);
    m_notices.append(notice);
    // The cache deletes a notice with its holder.
    while (m_notices.size() > keptNotices()) delete m_notices.takeFirst()->object();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(holder, text);
    event.setPoliteness(priority == Priority::High ? QAccessible::AnnouncementPoliteness::Assertive
                                                   : QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    Q_UNUSED(priority);
    notice->setShowing(true);
#endif
}
