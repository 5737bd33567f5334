#pragma once

#include "core/model/ColumnType.h"
#include "core/model/WIPLimitType.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One vertical column of the board. A plain value; equality compares all
// eight fields.
struct Column {
    QUuid id;
    QString name;
    ColumnType type = ColumnType::queue;
    qint64 position = 0;
    std::optional<qint64> wipLimit;  // absent: no limit
    WIPLimitType wipLimitType = WIPLimitType::swimlane;
    std::optional<QString> colorHex;  // see ColorHex.h
    // Second identity that survives a change of id; lookups by id fall back to it.
    std::optional<QString> stableId;

    friend bool operator==(const Column&, const Column&) = default;

    // "To Do" (queue), "Doing" (active, limit 5), "Done" (completed), each with
    // a new random id and its "default_…" stable id.
    static QList<Column> defaultColumns();

    // "Column { id: …, name: …, type: queue, position: 0, wipLimit: nil, … }".
    QString debugDescription() const;

    // Keys equal to the field names; absent optional fields are left out.
    QJsonObject toJson() const;
    // Strict: "id", "name", "type", "position" and "wipLimitType" are required,
    // enum texts must match exactly. On failure answers none and, when asked,
    // says why.
    static std::optional<Column> fromJson(const QJsonValue& json, QString* error = nullptr);
};
