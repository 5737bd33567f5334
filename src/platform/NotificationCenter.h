#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

// A named notification: the name, the posting object (any value, often a
// QObject pointer or an id text) and a map of extra values.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Named notifications delivered synchronously, on the poster's thread, to every
// observer of that name in the order they registered.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // Registers an observer. With a context object, the observer is removed
    // when the context is destroyed and receives nothing afterwards.
    Token addObserver(const QString& name, QObject* context, Handler handler);
    Token addObserver(const QString& name, Handler handler) { return addObserver(name, nullptr, std::move(handler)); }
    void removeObserver(Token token);
    // Removes every observer registered with this context.
    void removeObservers(QObject* context);

    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});
    void post(const Notification& notification) { post(notification.name, notification.object, notification.userInfo); }

    int observerCount(const QString& name) const;

private:
    struct Entry {
        Token token;
        QString name;
        bool hasContext;
        QPointer<QObject> context;
        std::shared_ptr<Handler> handler;
    };
    mutable QMutex m_mutex;
    std::vector<Entry> m_entries;
    Token m_next = 1;
};
