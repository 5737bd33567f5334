/*
 * Runs an update check from address to outcome. checkForUpdates() settles the manifest address and
 * hands the work to a job on the service's thread; the job collects the reply under two time-outs
 * and a size cap, then passes a complete body to evaluateManifest(), which compares versions. Job
 * and caller share the check's state, and the job tests its cancelled flag again before calling
 * the completion. The last-check time, written when a request ends without having been cancelled,
 * is what shouldCheckAutomatically() reads to decide whether another check is due.
 */
#include "core/updates/UpdateService.h"

#include "core/services/Preferences.h"
#include "core/updates/HttpGet.h"
#include "core/updates/NetworkModule.h"
#include "core/updates/UpdateConfig.h"
#include "core/updates/VersionManifest.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// Returns a reference to the pointer, so setShared() can assign through it.
UpdateService*& injectedShared() {
    static UpdateService* service = nullptr;
    return service;
}

}  // namespace

// One check: its request, time-outs and body buffer. A child of the
// service, so it goes away with it and never reports to a dead service.
class UpdateCheckJob : public QObject {
public:
    UpdateCheckJob(UpdateService* service, UpdateCheck check, UpdateService::Completion completion, QUrl url)
        : QObject(service),
          m_service(service),
          m_check(std::move(check)),
          m_completion(std::move(completion)),
          m_url(std::move(url)) {}

    void start() {
        // A check begun from another thread can be cancelled while its start is still queued; then
        // no request is made.
        if (m_check.isCancelled()) {
            deleteLater();
            return;
        }
        QString problem;
        const NetworkModule::StartGet startGet = NetworkModule::start(&problem);
        if (!startGet) {
            // No request can be made: the check fails as a network error
            // would, on the next turn, and is not counted as one.
            UpdateService::error(QStringLiteral("Cannot check for updates: ") + problem);
            // Queued, so a caller on the service's thread holds the returned handle before the
            // completion runs and can still cancel.
            QMetaObject::invokeMethod(
                this,
                [this, problem] {
                    deleteLater();
                    if (m_check.isCancelled()) return;
                    // Set before the completion runs, so isFinished() is already true inside it.
                    m_check.d->finished = true;
                    if (m_completion)
                        m_completion(UpdateCheckResult::failure(UpdateError::networkError(0, problem)));
                },
                Qt::QueuedConnection);
            return;
        }
        HttpGet::Events events;
        events.received = [this](const QByteArray& bytes) { receive(bytes); };
        events.finished = [this](const HttpGet::Outcome& outcome) { finish(outcome); };
        // The idle limit goes with the request, while the total limit is kept by the timer below,
        // which arriving data does not restart.
        m_get.reset(startGet(HttpGet::Request{m_url, int(m_service->idleTimeout().count())}, events));

        m_totalTimer = new QTimer(this);
        m_totalTimer->setSingleShot(true);
        connect(m_totalTimer, &QTimer::timeout, this, [this] {
            // Raised before the cancel, so evaluate() takes the ending for a time-out.
            m_timedOut = true;
            if (m_get) m_get->cancel();
        });
        m_totalTimer->start(m_service->totalTimeout());

        QPointer<UpdateCheckJob> self(this);
        QMutexLocker lock(&m_check.d->mutex);
        // cancel() may be called from another thread, so the hook only posts the request's cancel
        // to the job's thread. The pointer is weak because copies of the check can outlive the
        // job.
        m_check.d->abort = [self] {
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self && self->m_get) self->m_get->cancel();
                },
                Qt::QueuedConnection);
        };
    }

private:
    void receive(const QByteArray& bytes) {
        // Bytes that still arrive after the cap was passed or the request ended are ignored.
        if (m_oversize || m_done) return;
        // Keeps at most one byte beyond the cap, which is enough to tell "too large" from "exactly
        // full". With a cap of 65536 and 65000 bytes held, a chunk of 1000 is cut to 537, giving
        // 65537 and tripping the test; a body of exactly 65536 passes.
        m_body += bytes.left(m_service->m_maximumManifestSize + 1 - m_body.size());
        if (m_body.size() > m_service->m_maximumManifestSize) {
            // Must be set before the cancel, or evaluate() would read the cancelled request as a
            // time-out.
            m_oversize = true;
            m_get->cancel();
        }
    }

    void finish(const HttpGet::Outcome& outcome) {
        if (m_done) return;
        m_done = true;
        m_totalTimer->stop();
        {
            // The lock is needed because cancel() may be moving the hook out on another thread.
            // Once it is cleared, a later cancel() only sets the flag.
            QMutexLocker lock(&m_check.d->mutex);
            m_check.d->abort = nullptr;
        }
        // Deferred, because this runs from a callback of m_get, which the job owns and would
        // destroy along with itself.
        deleteLater();
        // Tested before the timestamp is written, so a check cancelled by now does not postpone
        // the next automatic one.
        if (m_check.isCancelled()) {
            UpdateService::debug(QStringLiteral("Update check cancelled; its result is dropped"));
            return;
        }

        // Every reply counts as a check, whatever its outcome.
        m_service->updateLastCheckTimestamp();

        const UpdateCheckResult result = evaluate(outcome);
        // The user may have cancelled from within the log or timestamp hooks.
        if (m_check.isCancelled()) return;
        m_check.d->finished = true;
        if (m_completion) m_completion(result);
    }

    // Turns the end of the request into a result, and the order of the tests decides which error
    // is reported: time-out or transport failure, then status, then size, then remaining failures.
    // Only a body that passes them all is parsed.
    UpdateCheckResult evaluate(const HttpGet::Outcome& outcome) {
        using Failure = HttpGet::Failure;
        const bool transportFailure = outcome.failure == Failure::connection || outcome.failure == Failure::timedOut ||
                                      outcome.failure == Failure::cancelled;
        // Passing the cap also cancels the request, so m_oversize keeps that ending out of this
        // branch. If the total time-out fired as well, the time-out wins.
        if (m_timedOut || (!m_oversize && transportFailure)) {
            // Only the time-outs stop a request the user has not cancelled.
            const bool timedOut =
                m_timedOut || outcome.failure == Failure::timedOut || outcome.failure == Failure::cancelled;
            const UpdateError failure =
                timedOut ? UpdateError::networkError(HttpGet::timeoutCode, QStringLiteral("The request timed out."))
                         : UpdateError::networkError(outcome.code, outcome.text);
            UpdateService::error(QStringLiteral("Network error checking for updates: ") +
                                 failure.networkDescription());
            return UpdateCheckResult::failure(failure);
        }
        // Comes before the size test, so an oversized error page is reported by its status. 200 to
        // 299 pass; 304 or a missing status is an invalid response.
        if (!outcome.status || *outcome.status < 200 || *outcome.status > 299) {
            UpdateService::error(QStringLiteral("Invalid response checking for updates"));
            return UpdateCheckResult::failure(UpdateError::invalidResponse());
        }
        if (m_oversize) {
            UpdateService::error(QStringLiteral("Error parsing update manifest: the reply is larger than %1 bytes")
                                     .arg(m_service->m_maximumManifestSize));
            return UpdateCheckResult::failure(UpdateError::invalidManifestData());
        }
        // Catches the failures not listed in transportFailure, which can come with a success
        // status.
        if (outcome.failure != Failure::none) {
            UpdateService::error(QStringLiteral("Network error checking for updates: ") + outcome.text);
            return UpdateCheckResult::failure(UpdateError::networkError(outcome.code, outcome.text));
        }
        return m_service->evaluateManifest(m_body);
    }

    // Not owned; the service is the job's parent and so outlives it.
    UpdateService* m_service;
    UpdateCheck m_check;
    UpdateService::Completion m_completion;
    QUrl m_url;
    std::unique_ptr<HttpGet> m_get;
    QTimer* m_totalTimer = nullptr;
    QByteArray m_body;
    bool m_timedOut = false;
    bool m_oversize = false;
    // Set by the first finish(); later calls to finish() and receive() return at once.
    bool m_done = false;
};

// A QObject with a parent cannot be moved to another thread, so only a parentless service is.
// Without an application object it stays on the thread that made it.
UpdateService::UpdateService(UserDefaults* defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {
    // Replies are delivered where the network client lives: the main thread.
    if (!parent && QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

UpdateService::~UpdateService() = default;

// The built-in service is created by the first call that finds nothing injected, and it then lasts
// until the program exits.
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
    // A preference of blanks alone counts as unset. One that holds an unusable address does not
    // fall back to the built-in one: the invalid URL makes the check fail, so the wrong setting
    // shows.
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
    // Milliseconds become fractional seconds, so 86399.999 is not yet due and 86400 is.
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
    // Looks the key up again, so true means that the stored value is really gone.
    return !defaults().contains(Preferences::lastUpdateCheck.name());
}

UpdateCheck UpdateService::checkForUpdates(Completion completion) {
    UpdateCheck check = UpdateCheck::make();
    const QUrl url = manifestURL();
    if (!url.isValid()) {
        error(QStringLiteral("Invalid manifest URL"));
        // No job is made on this path, so the completion runs on the calling thread and the
        // last-check time stays as it was.
        check.d->finished = true;
        if (completion) completion(UpdateCheckResult::failure(UpdateError::invalidURL()));
        return check;
    }
    debug(QStringLiteral("Checking for updates at: ") + url.toString(QUrl::FullyEncoded));

    // A child object must be created on its parent's thread, and the job's timer needs that
    // thread's event loop, so a call from elsewhere is queued to it.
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

// Stops at the first problem: the manifest must decode, then the running version must be known,
// then the published one must parse. The last two both give invalidVersion, and the log line tells
// them apart.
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
    // Strictly less, so a published version that is equal to or older than the running one counts
    // as up to date.
    if (*current < *latest) {
        debug(QStringLiteral("Update available: ") + latest->versionString() + QStringLiteral(" (build ") +
              QString::number(latest->build()) + QStringLiteral(")") + QStringLiteral(" > ") +
              current->versionString() + QStringLiteral(" (build ") + QString::number(current->build()) +
              QStringLiteral(")"));
        // An unusable notes address costs only the link; the update is still offered.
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
