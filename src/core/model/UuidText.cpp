#include "core/model/UuidText.h"

namespace {
bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}
}  // namespace

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuidText(const QString& text) {
    if (text.size() != 36) return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const bool dashPlace = (i == 8 || i == 13 || i == 18 || i == 23);
        if (dashPlace ? text.at(i) != QLatin1Char('-') : !isHexDigit(text.at(i))) return std::nullopt;
    }
    // The form is checked above, so a nil result is the real nil UUID.
    return QUuid::fromString(text);
}
