/*
 * Writes a swim lane as a JSON object and reads it back under the same keys. Reading fills a local
 * lane and checks the reader once at the end, so the caller gets a whole lane or none.
 */
#include "core/model/SwimLane.h"

#include "core/model/JsonReader.h"
#include "core/model/UuidText.h"

QJsonObject SwimLane::toJson() const {
    QJsonObject json{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("position"), position},
        {QStringLiteral("isExpanded"), isExpanded},
        {QStringLiteral("stableId"), stableId},
        {QStringLiteral("height"), height},
    };
    // Presence decides, not content: an icon set to an empty string is still written.
    if (icon) json.insert(QStringLiteral("icon"), *icon);
    if (colorHex) json.insert(QStringLiteral("colorHex"), *colorHex);
    return json;
}

std::optional<SwimLane> SwimLane::fromJson(const QJsonValue& json, QString* error) {
    if (!json.isObject()) {
        if (error) *error = QStringLiteral("a swim lane is not a JSON object");
        return std::nullopt;
    }
    JsonReader reader(json.toObject());
    SwimLane lane;
    lane.id = reader.requiredUuid(QStringLiteral("id"));
    lane.name = reader.requiredString(QStringLiteral("name"));
    lane.icon = reader.optionalString(QStringLiteral("icon"));
    lane.position = reader.requiredInt64(QStringLiteral("position"));
    lane.colorHex = reader.optionalString(QStringLiteral("colorHex"));
    lane.isExpanded = reader.requiredBool(QStringLiteral("isExpanded"));
    lane.stableId = reader.requiredString(QStringLiteral("stableId"));
    lane.height = reader.requiredDouble(QStringLiteral("height"));
    // One check covers all the reads above; a partly filled lane is dropped here, and the reader's
    // message is passed on if the caller asked for it.
    if (!reader.ok()) {
        if (error) *error = reader.error();
        return std::nullopt;
    }
    return lane;
}
