/*
 * Carries a legacy swim lane record between its JSON object, this struct and the board's SwimLane.
 * Reading is all or nothing: fromJson() collects every field first and builds the lane only when
 * none is refused. toJson() writes the same keys that fromJson() asks for, so the two have to
 * change together.
 */
#include "core/persistence/PersistentSwimLane.h"

#include "core/persistence/RecordJson.h"
#include "core/model/UuidText.h"

QJsonObject PersistentSwimLane::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("name"), name);
    // Only the icon and the colour may be left out; the other keys are written whatever their
    // value.
    if (icon) o.insert(QStringLiteral("icon"), *icon);
    o.insert(QStringLiteral("position"), position);
    if (colorHex) o.insert(QStringLiteral("colorHex"), *colorHex);
    o.insert(QStringLiteral("isExpanded"), isExpanded);
    o.insert(QStringLiteral("stableId"), stableId);
    o.insert(QStringLiteral("height"), height);
    return o;
}

std::optional<PersistentSwimLane> PersistentSwimLane::fromJson(const QJsonObject& o) {
    const auto id = RecordJson::requiredUuid(o, QStringLiteral("id"));
    const auto name = RecordJson::requiredString(o, QStringLiteral("name"));
    const auto position = RecordJson::requiredInteger(o, QStringLiteral("position"));
    // Required although the struct has a default: a record without this key is refused, not read
    // as an expanded lane.
    const auto isExpanded = RecordJson::requiredBool(o, QStringLiteral("isExpanded"));
    const auto stableId = RecordJson::requiredString(o, QStringLiteral("stableId"));
    const auto height = RecordJson::requiredNumber(o, QStringLiteral("height"));
    const auto icon = RecordJson::optionalString(o, QStringLiteral("icon"));
    const auto colorHex = RecordJson::optionalString(o, QStringLiteral("colorHex"));
    // The optional reads are judged by `ok`, not by `value`, so a lane without icon or colour
    // still passes.
    if (!id || !name || !position || !isExpanded || !stableId || !height || !icon.ok || !colorHex.ok)
        return std::nullopt;
    PersistentSwimLane lane;
    lane.id = *id;
    lane.name = *name;
    lane.icon = icon.value;
    lane.position = *position;
    lane.colorHex = colorHex.value;
    lane.isExpanded = *isExpanded;
    lane.stableId = *stableId;
    lane.height = *height;
    return lane;
}

SwimLane PersistentSwimLane::toSwimLane() const {
    SwimLane lane;
    lane.id = id;
    lane.name = name;
    lane.icon = icon;
    lane.position = position;
    lane.colorHex = colorHex;
    lane.isExpanded = isExpanded;
    lane.stableId = stableId;
    lane.height = height;
    return lane;
}
