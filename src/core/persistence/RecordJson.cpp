/*
 * Reads typed fields out of JSON objects without coercing one kind into another. The required
 * readers give no value for a missing key, a null or a wrong type alike, since a missing key reads
 * as undefined and fails the type check. The optional readers accept a missing or null field and
 * report a wrong type separately. Both integer readers share integerOf().
 */
#include "core/persistence/RecordJson.h"

#include "core/model/UuidText.h"

#include <QVariant>

#include <cmath>

// Accepts whole numbers however they are written: 1e3 gives 1000, while 2.5 and the string "5"
// give nothing.
std::optional<qint64> RecordJson::integerOf(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // A number written without fraction or exponent that fits 64 bits keeps
    // its exact value; as a double the largest ones would round up to 2^63.
    if (value.toVariant().metaType().id() == QMetaType::LongLong) return value.toInteger();
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d) return std::nullopt;
    // Outside the 64-bit range the value cannot be converted at all: a
    // decoding failure, like any other value of the wrong kind.
    constexpr double limit = 9223372036854775808.0;  // 2^63
    // The bounds differ because -2^63 fits a qint64 and 2^63 is one more than its largest value.
    if (d < -limit || d >= limit) return std::nullopt;
    return qint64(d);
}

std::optional<QString> RecordJson::requiredString(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<qint64> RecordJson::requiredInteger(const QJsonObject& o, const QString& key) {
    return integerOf(o.value(key));
}

std::optional<double> RecordJson::requiredNumber(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

std::optional<bool> RecordJson::requiredBool(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}

std::optional<QUuid> RecordJson::requiredUuid(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isString()) return std::nullopt;
    return parseUuidText(v.toString());
}

// A false first member marks a field that is present but of the wrong kind, which a caller can
// tell from one left out.
RecordJson::Optional<QString> RecordJson::optionalString(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isString()) return {false, std::nullopt};
    return {true, v.toString()};
}

RecordJson::Optional<qint64> RecordJson::optionalInteger(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return {};
    const auto n = integerOf(v);
    if (!n) return {false, std::nullopt};
    return {true, n};
}

RecordJson::Optional<QUuid> RecordJson::optionalUuid(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isString()) return {false, std::nullopt};
    const auto u = parseUuidText(v.toString());
    if (!u) return {false, std::nullopt};
    return {true, u};
}
