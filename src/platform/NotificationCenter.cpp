/*
 * Keeps a list of observers and calls those of a given name, in the order they were added, on the
 * thread that posts. post copies its targets under the mutex, then calls each handler with the
 * mutex released, after checking that the observer is still registered. Handlers are shared
 * between the list and that copy, so one that removes itself lives until its call returns.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler) {
    QMutexLocker lock(&m_mutex);
    // The counter only grows, so a late removal with an old token does not hit a newer observer.
    const Token token = m_next++;
    // Whether there was a context is stored apart, because a QPointer turns null when its object
    // dies: a dead context would otherwise look like an observer that never had one.
    m_entries.push_back(Entry{token, name, context != nullptr, QPointer<QObject>(context),
                              std::make_shared<Handler>(std::move(handler))});
    if (context) {
        // Forget the observer as soon as its context goes, so nothing is
        // delivered to a half-destroyed object.
        QObject::connect(context, &QObject::destroyed, context, [this, token] { removeObserver(token); },
                         Qt::DirectConnection);
    }
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    QMutexLocker lock(&m_mutex);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [token](const Entry& e) { return e.token == token; }),
                    m_entries.end());
}

void NotificationCenter::removeObservers(QObject* context) {
    if (!context) return;
    QMutexLocker lock(&m_mutex);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [context](const Entry& e) { return e.hasContext && e.context == context; }),
                    m_entries.end());
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    struct Target {
        Token token;
        bool hasContext;
        QPointer<QObject> context;
        std::shared_ptr<Handler> handler;
    };
    // The mutex is not recursive, so handlers that add, remove or post need it free. An observer
    // added during a post is not in this copy and first hears the next one.
    std::vector<Target> targets;
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry& e : m_entries) {
            if (e.name == name) targets.push_back({e.token, e.hasContext, e.context, e.handler});
        }
    }
    const Notification notification{name, object, userInfo};
    for (const Target& t : targets) {
        if (t.hasContext && t.context.isNull()) continue;
        {
            // An observer removed by an earlier handler of this post is skipped.
            QMutexLocker lock(&m_mutex);
            const bool still = std::any_of(m_entries.begin(), m_entries.end(),
                                           [&](const Entry& e) { return e.token == t.token; });
            if (!still) continue;
        }
        (*t.handler)(notification);
    }
}

int NotificationCenter::observerCount(const QString& name) const {
    QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.name == name && !(e.hasContext && e.context.isNull());
    }));
}
