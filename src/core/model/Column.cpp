/*
 * Builds the three starting columns of a board, and turns a column into debug text, into a JSON
 * object and back. Writing leaves out the optionals that are absent and reading takes a missing
 * key as absent, so unset fields survive the round trip. Reading sends all the fields through one
 * JsonReader, which remembers the first error, so success is checked once, after the last field.
 */
#include "core/model/Column.h"

#include "core/model/JsonReader.h"
#include "core/model/UuidText.h"

namespace {

// The id is random on each call, so two sets of defaults share no ids and can be matched only by
// stable id. The limit counts per swimlane and no colour is set.
Column makeDefault(const QString& name, ColumnType type, qint64 position, std::optional<qint64> wipLimit,
                   const QString& stableId) {
    return Column{QUuid::createUuid(), name, type, position, wipLimit, WIPLimitType::swimlane, std::nullopt,
                  stableId};
}

// How an optional prints in a debug text: nil, Optional(5), Optional("#FF0000").
QString optionalDebugText(const std::optional<qint64>& value) {
    return value ? QStringLiteral("Optional(%1)").arg(*value) : QStringLiteral("nil");
}
// An empty text prints as Optional("") and so stays distinct from nil.
QString optionalDebugText(const std::optional<QString>& value) {
    return value ? QStringLiteral("Optional(\"%1\")").arg(*value) : QStringLiteral("nil");
}

}  // namespace

QList<Column> Column::defaultColumns() {
    return {
        makeDefault(QStringLiteral("To Do"), ColumnType::queue, 0, std::nullopt, QStringLiteral("default_todo")),
        makeDefault(QStringLiteral("Doing"), ColumnType::active, 1, 5, QStringLiteral("default_doing")),
        makeDefault(QStringLiteral("Done"), ColumnType::completed, 2, std::nullopt, QStringLiteral("default_done")),
    };
}

// The stable id is not printed: two columns that differ only there can give the same text.
QString Column::debugDescription() const {
    return QStringLiteral("Column { id: ") + uuidText(id) + QStringLiteral(", name: ") + name +
           QStringLiteral(", type: ") + caseName(type) + QStringLiteral(", position: ") + QString::number(position) +
           QStringLiteral(", wipLimit: ") + optionalDebugText(wipLimit) + QStringLiteral(", wipLimitType: ") +
           caseName(wipLimitType) + QStringLiteral(", colorHex: ") + optionalDebugText(colorHex) +
           QStringLiteral(" }");
}

QJsonObject Column::toJson() const {
    QJsonObject json{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("type"), rawValue(type)},
        {QStringLiteral("position"), position},
        {QStringLiteral("wipLimitType"), rawValue(wipLimitType)},
    };
    if (wipLimit) json.insert(QStringLiteral("wipLimit"), *wipLimit);
    if (colorHex) json.insert(QStringLiteral("colorHex"), *colorHex);
    if (stableId) json.insert(QStringLiteral("stableId"), *stableId);
    return json;
}

std::optional<Column> Column::fromJson(const QJsonValue& json, QString* error) {
    if (!json.isObject()) {
        if (error) *error = QStringLiteral("a column is not a JSON object");
        return std::nullopt;
    }
    JsonReader reader(json.toObject());
    // From here on a failed read yields a filler, such as a null id or an empty name, so the
    // column must not leave this method before the check of ok() below.
    Column column;
    column.id = reader.requiredUuid(QStringLiteral("id"));
    column.name = reader.requiredString(QStringLiteral("name"));
    column.type = reader.requiredEnum(QStringLiteral("type"), ColumnType::queue);
    column.position = reader.requiredInt64(QStringLiteral("position"));
    // A null or missing limit means no limit, but a limit of "5" as text or 2.5 fails the whole
    // column.
    column.wipLimit = reader.optionalInt64(QStringLiteral("wipLimit"));
    column.wipLimitType = reader.requiredEnum(QStringLiteral("wipLimitType"), WIPLimitType::swimlane);
    column.colorHex = reader.optionalString(QStringLiteral("colorHex"));
    column.stableId = reader.optionalString(QStringLiteral("stableId"));
    if (!reader.ok()) {
        if (error) *error = reader.error();
        return std::nullopt;
    }
    return column;
}
