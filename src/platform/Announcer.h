#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AnnouncementNotice;
class QAccessibleInterface;
class Scheduler;

// Speaks short texts through the screen reader without any visible change,
// and keeps the recent ones so tests can read what was said.
//
// Qt 6.4 has no announcement event, so each announcement is shown to the
// screen reader as an object of role notification named by the text
// (AnnouncementNotice): Orca speaks such an object when it becomes showing,
// whatever has the focus and whatever closes next. With Qt 6.8 or later the
// proper announcement event is sent on that object instead.
//
// Announcements reach the screen reader spaced apart (deliverySpacingMs()),
// in the order spoken, so that one is not cut short by the next.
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
    // keyboard after speaking has its words heard after the screen reader
    // has told where the keyboard went, which would otherwise cut them off.
    class DeliveryHold {
    public:
        DeliveryHold();
        ~DeliveryHold();
        DeliveryHold(const DeliveryHold&) = delete;
        DeliveryHold& operator=(const DeliveryHold&) = delete;
    };

    // The notices shown so far, oldest first (at most keptNotices()): the
    // newest is showing, the others stay a while for a screen reader that
    // reads them late.
    QList<QAccessibleInterface*> notices() const;
    static constexpr int keptNotices() { return 4; }

signals:
    void announced(const QString& text, Announcer::Priority priority);

private:
    Announcer();
    void deliverAsNotice(const QString& text, Priority priority);
    // A screen reader is there to hear the notices (always true for a
    // delivery set by a test).
    bool anyoneListens() const;
    void deliverInTurn();

    mutable QMutex m_mutex;
    QList<Announcement> m_recent;
    Delivery m_delivery;
    bool m_assumeScreenReader = false;
    bool m_deliversAsNotice = true;
    QList<AnnouncementNotice*> m_notices;
    int m_holds = 0;
    QList<std::pair<QString, Priority>> m_held;
    // Announcements waiting for their turn, and when the last one went out.
    QList<std::pair<QString, Priority>> m_waiting;
    std::optional<qint64> m_lastDeliveredMs;
    Scheduler* m_turnScheduler = nullptr;
    quint64 m_turn = 0;
};
