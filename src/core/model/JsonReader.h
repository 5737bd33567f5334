#pragma once

#include "core/model/EnumText.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// Strict reading of one JSON object into a value. A required key that is
// missing, null or of the wrong kind, or an optional key present with the
// wrong kind, records the first error; the caller then produces no value.
// Optional keys that are missing or null read as absent. Unknown keys are
// ignored.
class JsonReader {
public:
    explicit JsonReader(const QJsonObject& object) : m_object(object) {}

    bool ok() const { return m_error.isEmpty(); }
    // "missing key "height"" and the like; empty while every read succeeded.
    QString error() const { return m_error; }

    QString requiredString(const QString& key);
    std::optional<QString> optionalString(const QString& key);
    qint64 requiredInt64(const QString& key);
    std::optional<qint64> optionalInt64(const QString& key);
    bool requiredBool(const QString& key);
    double requiredDouble(const QString& key);
    QUuid requiredUuid(const QString& key);
    std::optional<QUuid> optionalUuid(const QString& key);

    template <TextEnum E>
    E requiredEnum(const QString& key, E fallback) {
        const QString text = requiredString(key);
        if (!ok()) return fallback;
        if (auto value = fromRawValue<E>(text)) return *value;
        fail(key, QStringLiteral("is not a known value"));
        return fallback;
    }

private:
    // The value under key, or none when it is missing or null; a missing
    // required key records an error.
    std::optional<QJsonValue> take(const QString& key, bool required);
    void fail(const QString& key, const QString& problem);

    // Reads key with convert (none means the wrong kind).
    template <typename Convert>
    auto read(const QString& key, bool required, Convert convert) -> decltype(convert(QJsonValue())) {
        const std::optional<QJsonValue> value = take(key, required);
        if (!value) return std::nullopt;
        auto converted = convert(*value);
        if (!converted) fail(key, QStringLiteral("has the wrong kind of value"));
        return converted;
    }

    QJsonObject m_object;
    QString m_error;
};
