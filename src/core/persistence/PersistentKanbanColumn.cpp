/*
 * Carries a legacy column record between its JSON object, this struct and the board's Column.
 * fromJson() looks at every key before it fills a record, so a caller gets a whole column or
 * nothing, and toColumn() then copies the fields across. The key names are literals in both
 * toJson() and fromJson(), so a key renamed in one must be renamed in the other.
 */
#include "core/persistence/PersistentKanbanColumn.h"

#include "core/persistence/RecordJson.h"
#include "core/model/UuidText.h"

QJsonObject PersistentKanbanColumn::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("type"), rawValue(type));
    o.insert(QStringLiteral("position"), position);
    // An unset optional leaves its key out; no JSON null is written for it.
    if (wipLimit) o.insert(QStringLiteral("wipLimit"), *wipLimit);
    if (wipLimitType) o.insert(QStringLiteral("wipLimitType"), rawValue(*wipLimitType));
    if (colorHex) o.insert(QStringLiteral("colorHex"), *colorHex);
    o.insert(QStringLiteral("stableId"), stableId);
    return o;
}

std::optional<PersistentKanbanColumn> PersistentKanbanColumn::fromJson(const QJsonObject& o) {
    const auto id = RecordJson::requiredUuid(o, QStringLiteral("id"));
    const auto name = RecordJson::requiredString(o, QStringLiteral("name"));
    const auto typeText = RecordJson::requiredString(o, QStringLiteral("type"));
    const auto position = RecordJson::requiredInteger(o, QStringLiteral("position"));
    const auto stableId = RecordJson::requiredString(o, QStringLiteral("stableId"));
    const auto wipLimit = RecordJson::optionalInteger(o, QStringLiteral("wipLimit"));
    const auto wipLimitTypeText = RecordJson::optionalString(o, QStringLiteral("wipLimitType"));
    const auto colorHex = RecordJson::optionalString(o, QStringLiteral("colorHex"));
    // An optional field rejects the record only through `ok`; an empty `value` with `ok` set stays
    // unset.
    if (!id || !name || !typeText || !position || !stableId || !wipLimit.ok || !wipLimitTypeText.ok || !colorHex.ok)
        return std::nullopt;
    // A text that names no ColumnType rejects the record instead of falling back to the struct's
    // default, queue.
    const auto type = fromRawValue<ColumnType>(*typeText);
    if (!type) return std::nullopt;
    std::optional<WIPLimitType> wipLimitType;
    if (wipLimitTypeText.value) {
        wipLimitType = fromRawValue<WIPLimitType>(*wipLimitTypeText.value);
        if (!wipLimitType) return std::nullopt;
    }
    PersistentKanbanColumn c;
    c.id = *id;
    c.name = *name;
    c.type = *type;
    c.position = *position;
    c.wipLimit = wipLimit.value;
    c.wipLimitType = wipLimitType;
    c.colorHex = colorHex.value;
    c.stableId = *stableId;
    return c;
}

Column PersistentKanbanColumn::toColumn() const {
    Column column;
    column.id = id;
    column.name = name;
    column.type = type;
    column.position = position;
    column.wipLimit = wipLimit;
    // From here on, an unset type and a stored swimlane can't be told apart.
    column.wipLimitType = wipLimitType.value_or(WIPLimitType::swimlane);
    column.colorHex = colorHex;
    column.stableId = stableId;
    return column;
}
