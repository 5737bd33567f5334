#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// One horizontal lane of the board; it holds one cell of every column. A
// plain value; equality compares all eight fields.
struct SwimLane {
    QUuid id;
    QString name;
    std::optional<QString> icon;  // a system symbol name
    qint64 position = 0;
    std::optional<QString> colorHex;  // see ColorHex.h
    bool isExpanded = true;
    // Second identity that survives a change of id; never absent for a lane.
    QString stableId;
    double height = 0.0;  // row height in points

    friend bool operator==(const SwimLane&, const SwimLane&) = default;

    // Keys equal to the field names; an absent icon or colour is left out.
    QJsonObject toJson() const;
    // Strict: every key but "icon" and "colorHex" is required; a missing
    // height is an error, not a default. On failure answers none and, when
    // asked, says why.
    static std::optional<SwimLane> fromJson(const QJsonValue& json, QString* error = nullptr);
};
