#pragma once

#include "core/updates/SemVerVersion.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The application's version texts, read from an information dictionary. The
// running program's dictionary is made from the build's version and build
// number; tests make bundles of their own.
class Bundle {
public:
    explicit Bundle(std::optional<QVariantMap> infoDictionary = std::nullopt)
        : m_info(std::move(infoDictionary)) {}

    // The running application's bundle.
    static const Bundle& main();

    std::optional<QVariantMap> infoDictionary() const { return m_info; }

    // "CFBundleShortVersionString", or "1.0" when missing or not text.
    QString releaseVersionNumber() const;
    // "CFBundleVersion", or "0" when missing or not text.
    QString buildVersionNumber() const;
    // The version this bundle carries; no value when the build text is not an
    // integer or the short version text does not begin with one.
    std::optional<SemVerVersion> appVersion() const;

private:
    std::optional<QString> textForKey(const QString& key) const;

    std::optional<QVariantMap> m_info;
};
