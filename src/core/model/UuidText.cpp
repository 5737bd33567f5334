#include "core/model/UuidText.h"

#include <array>
#include <type_traits>

namespace {

// The value of each byte as a hex digit, -1 for any other byte.
constexpr std::array<qint8, 256> hexValues = [] {
    std::array<qint8, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c) values[std::size_t(c)] = qint8(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) values[std::size_t(c)] = qint8(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) values[std::size_t(c)] = qint8(c - 'A' + 10);
    return values;
}();

int hexValue(unsigned unit) { return unit < hexValues.size() ? hexValues[unit] : -1; }

// The UUID of 36 units in the canonical form (hex digits with dashes at 8,
// 13, 18 and 23, either case), checked and read in one pass; none for any
// other text. The digit pairs never straddle a dash.
template <typename Unit>
std::optional<QUuid> readCanonicalForm(const Unit* units) {
    quint8 bytes[16];
    int byte = 0;
    for (int i = 0; i < 36;) {
        const auto unit = [&](int at) { return unsigned(static_cast<std::make_unsigned_t<Unit>>(units[at])); };
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (unit(i) != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(unit(i));
        const int low = hexValue(unit(i + 1));
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byte++] = quint8(high << 4 | low);
        i += 2;
    }
    // The nil UUID is read like any other: its text was checked.
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
}

}  // namespace

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuidText(const QString& text) {
    if (text.size() != 36) return std::nullopt;
    return readCanonicalForm(text.utf16());
}

std::optional<QUuid> parseUuidUtf8(QByteArrayView utf8) {
    // The canonical form is ASCII, one byte a character: any other byte fails the check.
    if (utf8.size() != 36) return std::nullopt;
    return readCanonicalForm(utf8.data());
}
