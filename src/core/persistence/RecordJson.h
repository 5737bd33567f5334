#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// Strict readers for the JSON forms of the stored records: a required key
// must be present with a value of the right kind; an optional key may be
// missing or null, but a present value of the wrong kind fails the record.
class RecordJson {
public:
    // Outcome of reading one optional key.
    template <typename T>
    struct Optional {
        bool ok = true;
        std::optional<T> value;
    };

    static std::optional<QString> requiredString(const QJsonObject& o, const QString& key);
    static std::optional<qint64> requiredInteger(const QJsonObject& o, const QString& key);
    static std::optional<double> requiredNumber(const QJsonObject& o, const QString& key);
    static std::optional<bool> requiredBool(const QJsonObject& o, const QString& key);
    static std::optional<QUuid> requiredUuid(const QJsonObject& o, const QString& key);

    static Optional<QString> optionalString(const QJsonObject& o, const QString& key);
    static Optional<qint64> optionalInteger(const QJsonObject& o, const QString& key);
    static Optional<QUuid> optionalUuid(const QJsonObject& o, const QString& key);

    static std::optional<qint64> integerOf(const QJsonValue& value);
};
