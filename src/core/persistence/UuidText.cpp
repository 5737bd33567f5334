/*
 * Writes UUIDs as upper-case text without braces and parses them only after checking each
 * character.
 */
#include "core/persistence/UuidText.h"
#include <cctype>

QString UuidText::text(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> UuidText::parse(const QString& text) {
    if (text.size() != 36) return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        const bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
        // The cast avoids passing isxdigit a negative value, and the 127 limit admits only ASCII
        // digits and letters.
        if (dash ? c != QLatin1Char('-') : !std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 127)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}
