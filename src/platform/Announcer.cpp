#include "platform/Announcer.h"

#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QVariant>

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

void Announcer::setDelivery(Delivery delivery) {
    // What waits for its turn was meant for the delivery being replaced.
    m_waiting.clear();
    m_lastDeliveredMs.reset();
    m_turn = 0;
    QMutexLocker lock(&m_mutex);
    m_delivery = std::move(delivery);
}

void Announcer::resetDelivery() {
    setDelivery([this](const QString& text, Priority priority) { deliverToFocusedObject(text, priority); });
}

void Announcer::deliverToFocusedObject(const QString& text, Priority priority) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Nobody listens without an active screen reader; leave descriptions alone.
    if (!app || !(m_assumeScreenReader || QAccessible::isActive())) return;
    QObject* target = QGuiApplication::focusObject();
    if (!target) return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(target, text);
    event.setPoliteness(priority == Priority::High ? QAccessible::AnnouncementPoliteness::Assertive
                                                   : QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    Q_UNUSED(priority);
    // Widgets expose their description as a property; other focus objects
    // (windows) only get the event.
    bool told = false;
    if (target->metaObject()->indexOfProperty("accessibleDescription") >= 0) {
        if (m_borrowed != target) {
            restoreDescription();
            m_borrowed = target;
            m_borrowedDescription = target->property("accessibleDescription").toString();
            m_focusConnection = connect(app, &QGuiApplication::focusObjectChanged, this,
                                        [this] { restoreDescription(); });
        }
        // A widget sends the change event itself when its description changes;
        // a second one would have the screen reader say the text twice.
        told = target->isWidgetType() && target->property("accessibleDescription").toString() != text;
        target->setProperty("accessibleDescription", text);
    }
    // The same text again leaves the description as it was: only our event
    // tells the screen reader.
    if (!told) {
        QAccessibleEvent event(target, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
#endif
}

void Announcer::restoreDescription() {
    if (m_focusConnection) disconnect(m_focusConnection);
    m_focusConnection = {};
    if (m_borrowed) m_borrowed->setProperty("accessibleDescription", m_borrowedDescription);
    m_borrowed = nullptr;
    m_borrowedDescription.clear();
}
