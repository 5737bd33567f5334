/*
 * Looks up two texts in an information dictionary and combines them into a comparable version,
 * with defaults standing in for absent texts, so a bundle without a dictionary reads as 1.0.0
 * build 0.
 */
#include "core/updates/Bundle.h"

#ifndef BREVANT_BUILD_NUMBER
#define BREVANT_BUILD_NUMBER "0"
#endif

const Bundle& Bundle::main() {
    static const Bundle bundle(QVariantMap{
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral(BREVANT_VERSION)},
        {QStringLiteral("CFBundleVersion"), QStringLiteral(BREVANT_BUILD_NUMBER)},
    });
    return bundle;
}

std::optional<QString> Bundle::textForKey(const QString& key) const {
    if (!m_info) return std::nullopt;
    const auto it = m_info->constFind(key);
    // A stored number counts as missing: toString() would turn an integer 57 into "57", so the
    // type is checked first.
    if (it == m_info->constEnd() || it->metaType().id() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

QString Bundle::releaseVersionNumber() const {
    return textForKey(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("1.0"));
}

QString Bundle::buildVersionNumber() const {
    return textForKey(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("0"));
}

std::optional<SemVerVersion> Bundle::appVersion() const {
    // A build text that is present but malformed, such as "57a", gives no version instead of
    // falling back to 0.
    const std::optional<qint64> build = SemVerVersion::parseInteger(buildVersionNumber());
    if (!build) return std::nullopt;
    return SemVerVersion::fromString(releaseVersionNumber(), *build);
}
