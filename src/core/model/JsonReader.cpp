/*
 * Reads typed values out of one JSON object and refuses values of the wrong kind. Each public read
 * passes its key and one of the converters below to read(), which fetches the value with take()
 * and reports trouble through fail(). After the first error take() hands out nothing more, so a
 * caller may read all its keys in a row and then has to ask ok() before using the results.
 */
#include "core/model/JsonReader.h"

#include "core/model/UuidText.h"

namespace {

std::optional<QString> asString(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// JSON numbers arrive as doubles; a whole number in the signed 64-bit range
// reads exactly, anything else (1.5, 1e300) is the wrong kind.
std::optional<qint64> asWholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // toInteger answers its default for a number that is not whole or out of range, so two
    // different defaults expose one: 1.5 gives 0 and 1, while 7 gives 7 twice. One default alone
    // could not be told from a real value.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b) return std::nullopt;
    return a;
}

std::optional<bool> asBool(const QJsonValue& value) {
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

std::optional<double> asDouble(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    return value.toDouble();
}

std::optional<QUuid> asUuid(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return parseUuidText(value.toString());
}

}  // namespace

std::optional<QJsonValue> JsonReader::take(const QString& key, bool required) {
    if (!ok()) return std::nullopt;
    const auto it = m_object.constFind(key);
    // A null counts as missing: an error for a required key, plain absence for an optional one.
    if (it == m_object.constEnd() || it.value().isNull() || it.value().isUndefined()) {
        if (required) fail(key, QStringLiteral("is missing"));
        return std::nullopt;
    }
    return it.value();
}

void JsonReader::fail(const QString& key, const QString& problem) {
    if (m_error.isEmpty()) m_error = QStringLiteral("key \"%1\" %2").arg(key, problem);
}

// In the required reads the value_or default appears only once an error is recorded. An empty
// string in the JSON is accepted as a value.
QString JsonReader::requiredString(const QString& key) { return read(key, true, asString).value_or(QString()); }
std::optional<QString> JsonReader::optionalString(const QString& key) { return read(key, false, asString); }
qint64 JsonReader::requiredInt64(const QString& key) { return read(key, true, asWholeNumber).value_or(0); }
std::optional<qint64> JsonReader::optionalInt64(const QString& key) { return read(key, false, asWholeNumber); }
bool JsonReader::requiredBool(const QString& key) { return read(key, true, asBool).value_or(false); }
double JsonReader::requiredDouble(const QString& key) { return read(key, true, asDouble).value_or(0.0); }
QUuid JsonReader::requiredUuid(const QString& key) { return read(key, true, asUuid).value_or(QUuid()); }
std::optional<QUuid> JsonReader::optionalUuid(const QString& key) { return read(key, false, asUuid); }
