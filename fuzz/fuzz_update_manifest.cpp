// Feeds arbitrary bytes, as the body of a successful reply from the web site,
// to the update check's reading of the version manifest. The running version
// is 1.4.0 build 57.
//
// Checks beyond crashes:
// - a body is read as a manifest exactly when it keeps the manifest's rules
//   (written out below, independently of the reader); a rejected manifest is
//   "Couldn't read update information" and offers no version and no link;
// - an accepted manifest gives an update exactly when its version, read on
//   its own, is newer, and "Couldn't parse version information" exactly when
//   its version text cannot be read;
// - a release-notes link is offered only with an update, only from the
//   manifest's own "notesUrl", and only as an absolute http or https address
//   with a host, which stays that address when handed on as text; a notes
//   text that is such an address is offered;
// - whatever the manifest says, the download link is the web site's home
//   page, https on the site's own host.
#include "FuzzQuietApplication.h"
#include "FuzzRunFolder.h"
#include "core/services/LogManager.h"
#include "core/updates/Bundle.h"
#include "core/updates/SemVerVersion.h"
#include "core/updates/UpdateCheckResult.h"
#include "core/updates/UpdateConfig.h"
#include "core/updates/UpdateService.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "ui/updates/WebAddress.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <source_location>
#include <system_error>
#include <unistd.h>

namespace {

using fuzzsupport::check;

struct Expected {
    QString version;
    qint64 build = 0;
    std::optional<QString> notesUrl;
};

// The manifest's rules: an object whose "latest" object holds the texts
// "version", "filename" and "publishedAt", the whole number "build" and,
// optionally, a "notesUrl" text or null. Other keys do not matter.
std::optional<Expected> readByTheRules(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (body.isEmpty() || error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue latestValue = document.object().value(QStringLiteral("latest"));
    if (!latestValue.isObject()) return std::nullopt;
    const QJsonObject latest = latestValue.toObject();
    for (const char* key : {"version", "filename", "publishedAt"})
        if (!latest.value(QLatin1String(key)).isString()) return std::nullopt;
    const QJsonValue build = latest.value(QStringLiteral("build"));
    if (!build.isDouble()) return std::nullopt;
    Expected expected;
    if (build.toVariant().metaType().id() == QMetaType::LongLong) {
        expected.build = build.toInteger();
    } else {
        const double d = build.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        expected.build = qint64(d);
    }
    const QJsonValue notes = latest.value(QStringLiteral("notesUrl"));
    if (!notes.isUndefined() && !notes.isNull()) {
        if (!notes.isString()) return std::nullopt;
        expected.notesUrl = notes.toString();
    }
    expected.version = latest.value(QStringLiteral("version")).toString();
    return expected;
}

std::unique_ptr<UserDefaults> defaults;
std::unique_ptr<UpdateService> service;
const SemVerVersion running(1, 4, 0, 57);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string runFolder = fuzzsupport::makeRunFolder("update-manifest");
    // Gone before the folder is.
    std::atexit([] {
        service.reset();
        defaults.reset();
    });
    const QString root = fuzzsupport::startQuietApplication(argc, argv, runFolder);
    LogManager::shared().setMinimumLogLevel(LogLevel::debug);  // every log line is built

    defaults = std::make_unique<UserDefaults>(root + QStringLiteral("/preferences.json"));
    service = std::make_unique<UpdateService>(defaults.get());
    service->setBundle(Bundle(QVariantMap{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0")},
                                          {QStringLiteral("CFBundleVersion"), QStringLiteral("57")}}));
    return 0;
}

void checkDownloadLink() {
    static const QUrl site(QString::fromLatin1(UpdateConfig::defaultWebsiteAddress), QUrl::StrictMode);
    const QUrl link = UpdateConfig::websiteURL();
    check(link == site && link.scheme() == QLatin1String("https") && link.host() == QLatin1String("brevant.example"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const UpdateCheckResult result = service->evaluateManifest(body);
    checkDownloadLink();
    const std::optional<Expected> expected = readByTheRules(body);

    if (!expected) {
        check(result.kind() == UpdateCheckResult::Kind::failure);
        check(result.error()->kind() == UpdateError::Kind::invalidManifestData);
        check(!result.latest() && !result.notesUrl());
        return 0;
    }
    const std::optional<SemVerVersion> latest = SemVerVersion::fromString(expected->version, expected->build);
    if (!latest) {
        check(result.kind() == UpdateCheckResult::Kind::failure);
        check(result.error()->kind() == UpdateError::Kind::invalidVersion);
        check(!result.notesUrl());
        return 0;
    }
    if (!(running < *latest)) {
        check(result.kind() == UpdateCheckResult::Kind::upToDate && !result.notesUrl());
        return 0;
    }
    check(result.kind() == UpdateCheckResult::Kind::updateAvailable);
    check(result.current() == running && result.latest() == latest);

    const std::optional<QUrl> link = result.notesUrl();
    const std::optional<QUrl> given =
        expected->notesUrl ? std::optional<QUrl>(QUrl(*expected->notesUrl, QUrl::StrictMode)) : std::nullopt;
    // Offered exactly when the manifest's text is a web address, and then as that address.
    check(link.has_value() == (given && isWebAddress(*given)));
    if (!link) return 0;
    check(*link == *given);
    const QString scheme = link->scheme();
    check(scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    check(!link->host().isEmpty() && !link->isRelative() && link->isValid());
    // The browser gets the address as text; read back, it names the same place.
    const QUrl handedOn(link->toString(QUrl::FullyEncoded), QUrl::StrictMode);
    check(isWebAddress(handedOn) && handedOn.scheme() == scheme && handedOn.host() == link->host() &&
          handedOn.port() == link->port());
    return 0;
}
