/*
 * Turns version texts into numbers and back: fromString() passes the dotted pieces through
 * parseInteger(), whose empty result rejects the version for the first piece but becomes 0 for the
 * next two.
 */
#include "core/updates/SemVerVersion.h"

#include <QStringList>

#include <limits>

std::optional<qint64> SemVerVersion::parseInteger(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulate as a negative number so that the minimum value fits too.
    qint64 value = 0;
    constexpr qint64 minValue = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = int(c - u'0');
        // Checked before multiplying, since signed overflow is undefined. The division truncates
        // toward zero: at value -922337203685477580, digit 8 gives an equal bound and reaches the
        // minimum, while digit 9 gives -922337203685477579 and is refused.
        if (value < (minValue + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
        // refused here.
        if (value == minValue) return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<SemVerVersion> SemVerVersion::fromString(const QString& versionString, qint64 build) {
    // Empty pieces keep their place, so "1..3" reads as 1.0.3 and not 1.3.0.
    const QStringList pieces = versionString.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const std::optional<qint64> major = parseInteger(pieces.value(0));
    if (!major) return std::nullopt;
    const qint64 minor = pieces.size() > 1 ? parseInteger(pieces[1]).value_or(0) : 0;
    const qint64 patch = pieces.size() > 2 ? parseInteger(pieces[2]).value_or(0) : 0;
    return SemVerVersion(*major, minor, patch, build);
}

QString SemVerVersion::versionString() const {
    return QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
}

QString SemVerVersion::description() const {
    return versionString() + QStringLiteral(" (build ") + QString::number(m_build) + QStringLiteral(")");
}
