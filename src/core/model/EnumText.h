#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <type_traits>

// The enumerations of the board keep a text value that is also their stored and
// JSON form, and a case name used in debug texts. Each such enumeration
// specialises EnumText with its table; the helpers below work on any of them.
//
//   template <> struct EnumText<ColumnType> {
//       static constexpr std::array<EnumCase<ColumnType>, 3> cases{{...}};
//   };
template <typename E>
struct EnumCase {
    E value;
    const char* rawValue;
    const char* caseName;
};

template <typename E>
struct EnumText;

template <typename E>
concept TextEnum = std::is_enum_v<E> && requires { EnumText<E>::cases; };

// The text value of a case ("Queue" for ColumnType::queue).
template <TextEnum E>
QString rawValue(E value) {
    for (const auto& c : EnumText<E>::cases)
        if (c.value == value) return QString::fromLatin1(c.rawValue);
    return {};
}

// The case's own name ("queue"), as debug texts print it.
template <TextEnum E>
QString caseName(E value) {
    for (const auto& c : EnumText<E>::cases)
        if (c.value == value) return QString::fromLatin1(c.caseName);
    return {};
}

// The case whose text value equals the text exactly (case-sensitive, no trimming).
template <TextEnum E>
std::optional<E> fromRawValue(const QString& text) {
    for (const auto& c : EnumText<E>::cases)
        if (text == QLatin1String(c.rawValue)) return c.value;
    return std::nullopt;
}

// Every case in declaration order.
template <TextEnum E>
QList<E> allCases() {
    QList<E> result;
    for (const auto& c : EnumText<E>::cases) result.append(c.value);
    return result;
}

// JSON form: a single string holding the text value.
template <TextEnum E>
QJsonValue toJson(E value) {
    return QJsonValue(rawValue(value));
}

// Reads the JSON form; anything but a string holding one of the text values gives none.
template <TextEnum E>
std::optional<E> fromJson(const QJsonValue& json) {
    if (!json.isString()) return std::nullopt;
    return fromRawValue<E>(json.toString());
}

// Equal cases have equal texts, so hashing the case is hashing the text value.
template <TextEnum E>
size_t qHash(E value, size_t seed = 0) noexcept {
    return ::qHash(static_cast<std::underlying_type_t<E>>(value), seed);
}
