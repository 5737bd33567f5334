#include "core/updates/UpdateService.h"

#include "core/services/Preferences.h"
#include "core/updates/UpdateConfig.h"
#include "core/updates/VersionManifest.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

namespace {

UpdateService*& injectedShared() {
    static UpdateService* service = nullptr;
    return service;
}

bool isTransportFailure(QNetworkReply::NetworkError error) {
    // Connection-level (1..99) and proxy (101..199) failures; the rest are
    // answers the server gave.
    const int code = int(error);
    return code > 0 && code < 200;
}

}  // namespace

// One check: its own client, request, time-outs and body buffer. A child of
// the service, so it goes away with it and never reports to a dead service.
class UpdateCheckJob : public QObject {
public:
    UpdateCheckJob(UpdateService* service, UpdateCheck check, UpdateService::Completion completion, QUrl url)
        : QObject(service),
          m_service(service),
          m_check(std::move(check)),
          m_completion(std::move(completion)),
          m_url(std::move(url)) {}

    void start() {
        if (m_check.isCancelled()) {
            deleteLater();
            return;
        }
        // A fresh client per check: no disk cache, and cookies or credentials
        // are neither sent nor kept.
        m_manager = new QNetworkAccessManager(this);
        QNetworkRequest request(m_url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setTransferTimeout(int(m_service->idleTimeout().count()));

        m_reply = m_manager->get(request);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });

        m_totalTimer = new QTimer(this);
        m_totalTimer->setSingleShot(true);
        connect(m_totalTimer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            if (m_reply) m_reply->abort();
        });
        m_totalTimer->start(m_service->totalTimeout());

        QPointer<UpdateCheckJob> self(this);
        QMutexLocker lock(&m_check.d->mutex);
        m_check.d->abort = [self] {
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self && self->m_reply) self->m_reply->abort();
                },
                Qt::QueuedConnection);
        };
    }

private:
    void readAvailable() {
        if (m_oversize) return;
        m_body += m_reply->read(m_service->m_maximumManifestSize + 1 - m_body.size());
        if (m_body.size() > m_service->m_maximumManifestSize) {
            m_oversize = true;
            m_reply->abort();
        }
    }

    void finish() {
        m_totalTimer->stop();
        {
            QMutexLocker lock(&m_check.d->mutex);
            m_check.d->abort = nullptr;
        }
        if (m_check.isCancelled()) {
            UpdateService::debug(QStringLiteral("Update check cancelled; its result is dropped"));
            m_reply->deleteLater();
            deleteLater();
            return;
        }
        // An aborted reply (timed out, too large, cancelled) is closed: nothing is left to read.
        if (!m_oversize && m_reply->isOpen()) readAvailable();

        // Every reply counts as a check, whatever its outcome.
        m_service->updateLastCheckTimestamp();

        const UpdateCheckResult result = evaluate();
        m_reply->deleteLater();
        deleteLater();
        // The user may have cancelled from within the log or timestamp hooks.
        if (m_check.isCancelled()) return;
        m_check.d->finished = true;
        if (m_completion) m_completion(result);
    }

    UpdateCheckResult evaluate() {
        const QNetworkReply::NetworkError error = m_reply->error();
        if (m_timedOut || (!m_oversize && isTransportFailure(error))) {
            const bool timedOut = m_timedOut || error == QNetworkReply::OperationCanceledError ||
                                  error == QNetworkReply::TimeoutError;
            const UpdateError failure =
                timedOut ? UpdateError::networkError(int(QNetworkReply::TimeoutError),
                                                     QStringLiteral("The request timed out."))
                         : UpdateError::networkError(int(error), m_reply->errorString());
            UpdateService::error(QStringLiteral("Network error checking for updates: ") +
                                 failure.networkDescription());
            return UpdateCheckResult::failure(failure);
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299) {
            UpdateService::error(QStringLiteral("Invalid response checking for updates"));
            return UpdateCheckResult::failure(UpdateError::invalidResponse());
        }
        if (m_oversize) {
            UpdateService::error(QStringLiteral("Error parsing update manifest: the reply is larger than %1 bytes")
                                     .arg(m_service->m_maximumManifestSize));
            return UpdateCheckResult::failure(UpdateError::invalidManifestData());
        }
        if (error != QNetworkReply::NoError) {
            UpdateService::error(QStringLiteral("Network error checking for updates: ") + m_reply->errorString());
            return UpdateCheckResult::failure(UpdateError::networkError(int(error), m_reply->errorString()));
        }
        return m_service->evaluateManifest(m_body);
    }

    UpdateService* m_service;
    UpdateCheck m_check;
    UpdateService::Completion m_completion;
    QUrl m_url;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_totalTimer = nullptr;
    QByteArray m_body;
    bool m_timedOut = false;
    bool m_oversize = false;
};

UpdateService::UpdateService(UserDefaults* defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {
    // Replies are delivered where the network client lives: the main thread.
    if (!parent && QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

UpdateService::~UpdateService() = default;

UpdateService& UpdateService::shared() {
    if (UpdateService* injected = injectedShared()) return *injected;
    static UpdateService service;
    return service;
}

UpdateService* UpdateService::setShared(UpdateService* service) {
    UpdateService* previous = injectedShared();
    injectedShared() = service;
    return previous;
}

UserDefaults& UpdateService::defaults() const { return m_defaults ? *m_defaults : UserDefaults::standard(); }

QDateTime UpdateService::now() const { return m_now ? m_now() : Clock::shared().now(); }

namespace {
QUrl webAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return {};
    // The manifest is fetched over the web only: no local files or other schemes.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return {};
    return url;
}
}  // namespace

QUrl UpdateService::defaultManifestURL() {
    return webAddress(UpdateConfig::websiteAddress() + QStringLiteral("/assets/dmg") + QStringLiteral("/latest.json"));
}

QUrl UpdateService::manifestURL() const {
    const QString stored = Preferences::updateManifestAddress.value(defaults()).trimmed();
    return stored.isEmpty() ? defaultManifestURL() : webAddress(stored);
}

bool UpdateService::isAutoCheckEnabled() const {
    return Preferences::checkUpdatesOnStartup.value(defaults());
}

bool UpdateService::shouldCheckAutomatically() const {
    const bool enabled = isAutoCheckEnabled();
    debug(QStringLiteral("Auto-check enabled: ") + (enabled ? QStringLiteral("true") : QStringLiteral("false")));
    if (!enabled) {
        debug(QStringLiteral("Auto-check is disabled in settings"));
        return false;
    }
    const std::optional<QDateTime> last = getLastCheckTimestamp();
    if (!last) {
        debug(QStringLiteral("No previous check found, will perform first check"));
        return true;
    }
    const double elapsed = double(last->msecsTo(now())) / 1000.0;
    const bool due = elapsed >= minimumCheckInterval;
    debug(QStringLiteral("Last check: ") + last->toString(Qt::ISODateWithMs) + QStringLiteral(", elapsed: ") +
          QString::number(elapsed, 'f', 3) + QStringLiteral("s, minimum interval: ") +
          QString::number(minimumCheckInterval, 'f', 1) + QStringLiteral("s, should check: ") +
          (due ? QStringLiteral("true") : QStringLiteral("false")));
    return due;
}

std::optional<QDateTime> UpdateService::getLastCheckTimestamp() const {
    return Preferences::lastUpdateCheck.stored(defaults());
}

void UpdateService::updateLastCheckTimestamp() {
    Preferences::lastUpdateCheck.set(now(), defaults());
}

bool UpdateService::resetLastCheckTimestamp() {
    Preferences::lastUpdateCheck.remove(defaults());
    return !defaults().contains(Preferences::lastUpdateCheck.name());
}

UpdateCheck UpdateService::checkForUpdates(Completion completion) {
    UpdateCheck check = UpdateCheck::make();
    const QUrl url = manifestURL();
    if (!url.isValid()) {
        error(QStringLiteral("Invalid manifest URL"));
        check.d->finished = true;
        if (completion) completion(UpdateCheckResult::failure(UpdateError::invalidURL()));
        return check;
    }
    debug(QStringLiteral("Checking for updates at: ") + url.toString(QUrl::FullyEncoded));

    if (QThread::currentThread() == thread()) {
        auto* job = new UpdateCheckJob(this, check, std::move(completion), url);
        job->start();
    } else {
        QMetaObject::invokeMethod(
            this,
            [this, check, completion = std::move(completion), url]() mutable {
                auto* job = new UpdateCheckJob(this, check, std::move(completion), url);
                job->start();
            },
            Qt::QueuedConnection);
    }
    return check;
}

UpdateCheckResult UpdateService::evaluateManifest(const QByteArray& body) const {
    const auto decoded = VersionManifest::decode(body);
    if (const QString* problem = std::get_if<QString>(&decoded)) {
        error(QStringLiteral("Error parsing update manifest: ") + *problem);
        return UpdateCheckResult::failure(UpdateError::invalidManifestData());
    }
    const VersionManifest& manifest = std::get<VersionManifest>(decoded);
    debug(QStringLiteral("Manifest parsed successfully: ") + manifest.latest.version + QStringLiteral(" (build ") +
          QString::number(manifest.latest.build) + QStringLiteral(")"));

    const std::optional<SemVerVersion> current = bundle().appVersion();
    if (!current) {
        error(QStringLiteral("Could not determine current app version"));
        return UpdateCheckResult::failure(UpdateError::invalidVersion());
    }
    const std::optional<SemVerVersion> latest =
        SemVerVersion::fromString(manifest.latest.version, manifest.latest.build);
    if (!latest) {
        error(QStringLiteral("Could not parse latest version from manifest"));
        return UpdateCheckResult::failure(UpdateError::invalidVersion());
    }
    if (*current < *latest) {
        debug(QStringLiteral("Update available: ") + latest->versionString() + QStringLiteral(" (build ") +
              QString::number(latest->build()) + QStringLiteral(")") + QStringLiteral(" > ") +
              current->versionString() + QStringLiteral(" (build ") + QString::number(current->build()) +
              QStringLiteral(")"));
        return UpdateCheckResult::updateAvailable(*current, *latest,
                                                  VersionManifest::usableNotesUrl(manifest.latest.notesUrl));
    }
    debug(QStringLiteral("App is up to date: ") + current->versionString() + QStringLiteral(" (build ") +
          QString::number(current->build()) + QStringLiteral(")"));
    return UpdateCheckResult::upToDate();
}

bool UpdateService::openUpdateWebsite() {
    const QUrl url = UpdateConfig::websiteURL();
    const bool opened = m_openUrl ? m_openUrl(url) : Workspace::shared().openUrl(url);
    if (opened)
        debug(QStringLiteral("Opened update website: ") + url.toString());
    else
        error(QStringLiteral("Failed to open update website"));
    return opened;
}
