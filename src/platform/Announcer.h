#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Scheduler;

// Speaks short texts through the screen reader without any visible change,
// and keeps the recent ones so tests can read what was said.
//
// Qt 6.4 has no announcement event, so delivery sets the text as the
// accessible description of the focused object and sends a
// description-change event, which screen readers read out. The focused
// object gets its own description back when focus moves on. With Qt 6.8 or
// later the proper announcement event is sent instead.
//
// A screen reader reads the description only when it gets to the event, so
// announcements reach it spaced apart (deliverySpacingMs()), in the order
// spoken: one made straight after another would otherwise replace it before
// it is read, and be heard twice while the first is never heard.
class Announcer : public QObject {
    Q_OBJECT
public:
    enum class Priority { Low, Default, High };
    Q_ENUM(Priority)

    struct Announcement {
        QString text;
        Priority priority;
        QDateTime at;
    };

    static Announcer& shared();

    // Main thread; callers on other threads are forwarded to it.
    void announce(const QString& text, Priority priority = Priority::Default);

    // Oldest first; at most recentLimit() entries.
    QList<Announcement> recent() const;
    QStringList recentTexts() const;
    void clearRecent();
    static constexpr int recentLimit() { return 200; }

    // Delivery to the screen reader; tests may switch it off or replace it
    // (which drops what still waits for its turn).
    using Delivery = std::function<void(const QString& text, Priority priority)>;
    void setDelivery(Delivery delivery);
    void resetDelivery();
    // Deliver even when Qt sees no screen reader (the offscreen platform of
    // the tests has no accessibility bridge).
    void setAssumeScreenReader(bool on) { m_assumeScreenReader = on; }
    // The least time between two deliveries, on the shared clock.
    static constexpr qint64 deliverySpacingMs() { return 500; }

    // While one lives (main thread), announcements are recorded at once but
    // reach the screen reader when the last one ends: work that moves the
    // keyboard after speaking has its words land where the keyboard ends up,
    // not on an object that loses focus straight away.
    class DeliveryHold {
    public:
        DeliveryHold();
        ~DeliveryHold();
        DeliveryHold(const DeliveryHold&) = delete;
        DeliveryHold& operator=(const DeliveryHold&) = delete;
    };

signals:
    void announced(const QString& text, Announcer::Priority priority);

private:
    Announcer();
    void deliverToFocusedObject(const QString& text, Priority priority);
    void restoreDescription();
    void deliverInTurn();

    mutable QMutex m_mutex;
    QList<Announcement> m_recent;
    Delivery m_delivery;
    bool m_assumeScreenReader = false;
    // The object whose description we borrowed, and what it held before.
    QPointer<QObject> m_borrowed;
    QString m_borrowedDescription;
    QMetaObject::Connection m_focusConnection;
    int m_holds = 0;
    QList<std::pair<QString, Priority>> m_held;
    // Announcements waiting for their turn, and when the last one went out.
    QList<std::pair<QString, Priority>> m_waiting;
    std::optional<qint64> m_lastDeliveredMs;
    Scheduler* m_turnScheduler = nullptr;
    quint64 m_turn = 0;
};
