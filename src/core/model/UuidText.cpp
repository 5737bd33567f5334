#include "core/model/UuidText.h"

#include <type_traits>

namespace {
bool isHexDigit(char16_t u) { return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'); }

// Whether the 36 units have the canonical form: hex digits with dashes at 8, 13, 18 and 23.
template <typename Unit>
bool hasCanonicalForm(const Unit* units) {
    for (int i = 0; i < 36; ++i) {
        const auto u = char16_t(static_cast<std::make_unsigned_t<Unit>>(units[i]));
        const bool dashPlace = (i == 8 || i == 13 || i == 18 || i == 23);
        if (dashPlace ? u != u'-' : !isHexDigit(u)) return false;
    }
    return true;
}

int hexValue(char16_t u) {
    if (u <= u'9') return u - u'0';
    if (u <= u'F') return u - u'A' + 10;
    return u - u'a' + 10;
}

// The UUID of units whose canonical form is checked: its 32 hex digits read
// in order, as QUuid::fromString reads them, without the general parser.
template <typename Unit>
QUuid fromCanonicalForm(const Unit* units) {
    quint8 bytes[16];
    int digit = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) continue;
        const int value = hexValue(char16_t(static_cast<std::make_unsigned_t<Unit>>(units[i])));
        if (digit % 2 == 0) bytes[digit / 2] = quint8(value << 4);
        else bytes[digit / 2] |= quint8(value);
        ++digit;
    }
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
}
}  // namespace

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuidText(const QString& text) {
    if (text.size() != 36 || !hasCanonicalForm(text.utf16())) return std::nullopt;
    // The form is checked above, so a nil result is the real nil UUID.
    return fromCanonicalForm(text.utf16());
}

std::optional<QUuid> parseUuidUtf8(QByteArrayView utf8) {
    // The canonical form is ASCII, one byte a character: any other byte fails the check.
    if (utf8.size() != 36 || !hasCanonicalForm(utf8.data())) return std::nullopt;
    return fromCanonicalForm(utf8.data());
}
