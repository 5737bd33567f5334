/*
 * Decodes the published JSON into a manifest, or into a sentence saying what is wrong with it.
 * decode() walks the document from the outside in and returns at the first problem, so a manifest
 * that comes back has its required fields present and of the right type. The notes address is kept
 * as raw text there; usableNotesUrl() judges it later, when a result is built.
 */
#include "core/updates/VersionManifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace {

QString missingKey(const QString& key) { return QStringLiteral("missing key \"%1\"").arg(key); }
QString wrongType(const QString& key, const char* expected) {
    return QStringLiteral("key \"%1\" is not %2").arg(key, QLatin1String(expected));
}

// Writes to problem only when it returns nothing, so callers read it just in that case. An empty
// string is accepted as present.
std::optional<QString> requiredString(const QJsonObject& object, const QString& key, QString& problem) {
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        problem = missingKey(key);
        return std::nullopt;
    }
    if (!it->isString()) {
        problem = wrongType(key, "a string");
        return std::nullopt;
    }
    return it->toString();
}

// A JSON number with an integral value that fits a signed 64-bit integer.
std::optional<qint64> integerOf(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // Integers are taken from the variant because a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.metaType().id() == QMetaType::LongLong || variant.metaType().id() == QMetaType::Int)
        return variant.toLongLong();
    const double d = value.toDouble();
    // 2^63 is the first double that no longer fits.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    // The range was checked first because converting a double that does not fit is undefined. By
    // then 57.5 has been refused, as its truncation, 57, differs from it.
    return qint64(d);
}

}  // namespace

std::variant<VersionManifest, QString> VersionManifest::decode(const QByteArray& data) {
    if (data.isEmpty()) return QStringLiteral("the data is empty");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("not valid JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
    if (!document.isObject()) return QStringLiteral("the document is not a JSON object");

    const QJsonObject root = document.object();
    const auto latestIt = root.constFind(QStringLiteral("latest"));
    if (latestIt == root.constEnd()) return missingKey(QStringLiteral("latest"));
    if (!latestIt->isObject()) return wrongType(QStringLiteral("latest"), "an object");
    const QJsonObject latest = latestIt->toObject();

    VersionManifest manifest;
    QString problem;
    const auto version = requiredString(latest, QStringLiteral("version"), problem);
    if (!version) return problem;
    manifest.latest.version = *version;

    const auto buildIt = latest.constFind(QStringLiteral("build"));
    if (buildIt == latest.constEnd()) return missingKey(QStringLiteral("build"));
    const auto build = integerOf(*buildIt);
    if (!build) return wrongType(QStringLiteral("build"), "an integer number");
    manifest.latest.build = *build;

    // Required like the version, although evaluateManifest() uses neither this nor publishedAt;
    // the date stays text and is not parsed.
    const auto filename = requiredString(latest, QStringLiteral("filename"), problem);
    if (!filename) return problem;
    manifest.latest.filename = *filename;

    const auto publishedAt = requiredString(latest, QStringLiteral("publishedAt"), problem);
    if (!publishedAt) return problem;
    manifest.latest.publishedAt = *publishedAt;

    const auto notesIt = latest.constFind(QStringLiteral("notesUrl"));
    // An absent key and an explicit null both mean no notes, while another type, such as a number,
    // rejects the whole manifest.
    if (notesIt != latest.constEnd() && !notesIt->isNull()) {
        if (!notesIt->isString()) return wrongType(QStringLiteral("notesUrl"), "a string or null");
        manifest.latest.notesUrl = notesIt->toString();
    }
    return manifest;
}

std::optional<QUrl> VersionManifest::usableNotesUrl(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}
