#pragma once

#include "core/services/Loggable.h"
#include "core/updates/Bundle.h"
#include "core/updates/UpdateCheck.h"
#include "core/updates/UpdateCheckResult.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class UserDefaults;

// Answers whether a newer version has been published: fetches the version
// manifest from the product's web site and compares it with the running
// version. Also decides whether the automatic check at start-up is due, and
// opens the web site for a download. Its only state is two preferences.
//
// Outcomes are delivered on the main thread, where the network client lives.
class UpdateService : public QObject, public Loggable<UpdateService> {
    Q_OBJECT
public:
    using Completion = std::function<void(const UpdateCheckResult&)>;

    static constexpr double minimumCheckInterval = 86400.0;  // seconds
    static constexpr std::chrono::milliseconds defaultIdleTimeout{5000};
    static constexpr std::chrono::milliseconds defaultTotalTimeout{10000};
    // The manifest is a few hundred bytes; anything far larger is not one.
    static constexpr qint64 defaultMaximumManifestSize = 64 * 1024;

    // `defaults` must outlive the service; nullptr means the standard store.
    explicit UpdateService(UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~UpdateService() override;

    static UpdateService& shared();
    // Tests install their own instance (nullptr restores the built-in one);
    // answers the one installed before. The caller keeps ownership.
    static UpdateService* setShared(UpdateService* service);

    virtual bool isAutoCheckEnabled() const;
    virtual bool shouldCheckAutomatically() const;
    virtual std::optional<QDateTime> getLastCheckTimestamp() const;
    virtual void updateLastCheckTimestamp();
    // Forgets the last check, so the next automatic check is due.
    virtual bool resetLastCheckTimestamp();
    // Returns at once. The completion is called once with the outcome, on the
    // main thread, unless the check is cancelled first. When the manifest
    // address cannot be formed it is called before this returns.
    virtual UpdateCheck checkForUpdates(Completion completion);
    virtual bool openUpdateWebsite();

    // Seams: the running version, the clock, the time-outs, the size cap and
    // the URL opener (the shared workspace unless replaced).
    void setBundle(const Bundle& bundle) { m_bundle = bundle; }
    const Bundle& bundle() const { return m_bundle ? *m_bundle : Bundle::main(); }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds total) {
        m_idleTimeout = idle;
        m_totalTimeout = total;
    }
    std::chrono::milliseconds idleTimeout() const { return m_idleTimeout; }
    std::chrono::milliseconds totalTimeout() const { return m_totalTimeout; }
    void setMaximumManifestSize(qint64 bytes) { m_maximumManifestSize = bytes; }
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    // The built-in manifest address: the site address + "/assets/dmg" + "/latest.json".
    static QUrl defaultManifestURL();
    // The address a check reads: the preference when it holds one, else the
    // built-in one. Only an absolute http or https address is used; anything
    // else gives an invalid URL (the check fails as "Invalid update URL").
    QUrl manifestURL() const;

    // The outcome a check reports for a manifest body that arrived whole with
    // a success status: unreadable data, an unreadable version, an update
    // (with the release notes only when they are a web address) or up to
    // date. Changes nothing; only logs.
    UpdateCheckResult evaluateManifest(const QByteArray& body) const;

private:
    friend class UpdateCheckJob;

    UserDefaults& defaults() const;
    QDateTime now() const;

    UserDefaults* m_defaults;
    std::optional<Bundle> m_bundle;
    std::function<QDateTime()> m_now;
    std::chrono::milliseconds m_idleTimeout = defaultIdleTimeout;
    std::chrono::milliseconds m_totalTimeout = defaultTotalTimeout;
    qint64 m_maximumManifestSize = defaultMaximumManifestSize;
    std::function<bool(const QUrl&)> m_openUrl;
};
