#pragma once

#include "core/model/Column.h"
#include "core/model/ColumnType.h"
#include "core/model/WIPLimitType.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// A column as earlier versions kept it in the legacy board file; read once
// by the migrations and turned into a Column.
struct PersistentKanbanColumn {
    QUuid id;
    QString name;
    ColumnType type = ColumnType::queue;
    qint64 position = 0;
    std::optional<qint64> wipLimit;
    std::optional<WIPLimitType> wipLimitType;
    std::optional<QString> colorHex;
    QString stableId;

    QJsonObject toJson() const;
    static std::optional<PersistentKanbanColumn> fromJson(const QJsonObject& object);
    // A missing WIP-limit type counts the limit per swim lane.
    Column toColumn() const;

    friend bool operator==(const PersistentKanbanColumn&, const PersistentKanbanColumn&) = default;
};
