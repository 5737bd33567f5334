#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

// A published version: three numbers read from a version text plus a build
// number given beside it. Ordered field by field (major, minor, patch, build),
// so the build number decides only between equal version numbers.
class SemVerVersion {
public:
    SemVerVersion(qint64 major, qint64 minor, qint64 patch, qint64 build)
        : m_major(major), m_minor(minor), m_patch(patch), m_build(build) {}

    // Reads "major[.minor[.patch[...]]]"; pieces after the third are ignored.
    // The first piece must be an integer, or there is no value; a second or
    // third piece that is not an integer reads as 0.
    static std::optional<SemVerVersion> fromString(const QString& versionString, qint64 build);

    // A whole text as an integer: optional single sign, ASCII digits only,
    // fitting a signed 64-bit value. Anything else gives no value.
    static std::optional<qint64> parseInteger(QStringView text);

    qint64 major() const { return m_major; }
    qint64 minor() const { return m_minor; }
    qint64 patch() const { return m_patch; }
    qint64 build() const { return m_build; }

    // "1.4.0"
    QString versionString() const;
    // "1.4.0 (build 57)"
    QString description() const;

    friend bool operator==(const SemVerVersion&, const SemVerVersion&) = default;
    friend std::strong_ordering operator<=>(const SemVerVersion&, const SemVerVersion&) = default;

private:
    // Declaration order is the comparison order.
    qint64 m_major;
    qint64 m_minor;
    qint64 m_patch;
    qint64 m_build;
};
