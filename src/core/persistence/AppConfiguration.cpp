/*
 * Converts the configuration to and from compact JSON. The byte forms wrap the object forms, and
 * reading is all or nothing: a caller gets a complete configuration or nullopt, never a
 * half-filled one.
 */
#include "core/persistence/AppConfiguration.h"

#include "core/persistence/RecordJson.h"
#include "core/model/UuidText.h"

#include <QJsonDocument>

QJsonObject AppConfiguration::toJson() const {
    QJsonObject o;
    // Without a board the key is left out rather than written as null.
    if (lastBoardId) o.insert(QStringLiteral("lastBoardId"), uuidText(*lastBoardId));
    o.insert(QStringLiteral("autoSyncEnabled"), autoSyncEnabled);
    o.insert(QStringLiteral("zoomLevel"), zoomLevel);
    return o;
}

QByteArray AppConfiguration::toJsonBytes() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<AppConfiguration> AppConfiguration::fromJson(const QJsonObject& o) {
    const auto lastBoardId = RecordJson::optionalUuid(o, QStringLiteral("lastBoardId"));
    const auto autoSync = RecordJson::requiredBool(o, QStringLiteral("autoSyncEnabled"));
    const auto zoom = RecordJson::requiredNumber(o, QStringLiteral("zoomLevel"));
    // One bad field rejects the whole object; there is no fallback to the default zoom or sync
    // setting.
    if (!lastBoardId.ok || !autoSync || !zoom) return std::nullopt;
    AppConfiguration c;
    c.lastBoardId = lastBoardId.value;
    c.autoSyncEnabled = *autoSync;
    c.zoomLevel = *zoom;
    return c;
}

std::optional<AppConfiguration> AppConfiguration::fromJsonBytes(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return fromJson(doc.object());
}
