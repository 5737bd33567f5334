// The network module: the update check's GET over Qt Network. Only this
// module links Qt Network, so a start does not load it and the libraries it
// brings (Kerberos, the proxy resolver, ...).

#include "core/updates/HttpGet.h"
#include "core/updates/NetworkModule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>
#include <utility>

namespace {

static_assert(HttpGet::timeoutCode == int(QNetworkReply::TimeoutError));

class NetworkGet final : public HttpGet {
public:
    NetworkGet(const Request& request, Events events) : m_events(std::move(events)) {
        // A fresh client per request: no disk cache, and cookies or
        // credentials are neither sent nor kept.
        m_manager = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest get(request.url);
        get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        get.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        get.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        get.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        get.setTransferTimeout(request.idleTimeoutMs);
        m_reply = m_manager->get(get);
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [this] { deliverAvailable(); });
        QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [this] { finish(); });
    }

    ~NetworkGet() override {
        if (!m_reply) return;
        // Gone without a word: nothing reaches the events any more.
        QObject::disconnect(m_reply, nullptr, nullptr, nullptr);
        m_reply->abort();
        delete m_reply;
    }

    void cancel() override {
        if (m_finished || !m_reply) return;
        m_cancelled = true;
        m_reply->abort();
    }

private:
    void deliverAvailable() {
        const QByteArray bytes = m_reply->readAll();
        if (!bytes.isEmpty() && m_events.received) m_events.received(bytes);
    }

    void finish() {
        if (m_finished) return;
        // The receiver may cancel while it reads; an aborted reply is closed.
        if (m_reply->isOpen()) deliverAvailable();
        if (m_finished) return;
        m_finished = true;
        Outcome outcome;
        const QNetworkReply::NetworkError error = m_reply->error();
        const int code = int(error);
        if (error == QNetworkReply::NoError)
            outcome.failure = Failure::none;
        else if (m_cancelled)
            outcome.failure = Failure::cancelled;
        else if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            // Only the idle timeout aborts a request that was not cancelled.
            outcome.failure = Failure::timedOut;
        else if (code < 200)
            // Connection-level (1..99) and proxy (101..199) failures; the
            // rest are answers the server gave.
            outcome.failure = Failure::connection;
        else
            outcome.failure = Failure::other;
        if (error != QNetworkReply::NoError) {
            outcome.code = code;
            outcome.text = m_reply->errorString();
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) outcome.status = status.toInt();
        if (m_events.finished) m_events.finished(outcome);
    }

    Events m_events;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    bool m_cancelled = false;
    bool m_finished = false;
};

}  // namespace

extern "C" Q_DECL_EXPORT HttpGet* brevant_start_http_get(const HttpGet::Request& request,
                                                        const HttpGet::Events& events) {
    return new NetworkGet(request, events);
}

extern "C" Q_DECL_EXPORT int brevant_network_module_interface() { return NetworkModule::interfaceVersion; }
