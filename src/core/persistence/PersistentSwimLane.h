#pragma once

#include "core/model/SwimLane.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// A swim lane as earlier versions kept it in the legacy lanes file; read
// once by the migrations and turned into a SwimLane.
struct PersistentSwimLane {
    QUuid id;
    QString name;
    std::optional<QString> icon;
    qint64 position = 0;
    std::optional<QString> colorHex;
    bool isExpanded = true;
    QString stableId;
    double height = 0.0;

    QJsonObject toJson() const;
    static std::optional<PersistentSwimLane> fromJson(const QJsonObject& object);
    SwimLane toSwimLane() const;

    friend bool operator==(const PersistentSwimLane&, const PersistentSwimLane&) = default;
};
