#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One task's place on the board: the in-memory form of a taskPositions row.
struct PersistentTaskPosition {
    QString id;
    QUuid columnId;
    qint64 position = 0;
    QDateTime lastUpdated = QDateTime::currentDateTimeUtc();
    std::optional<QString> stableColumnId;
    std::optional<QUuid> swimLaneId;
    std::optional<QString> stableSwimLaneId;
    bool isBlocked = false;
    std::optional<QString> blockReason;

    // "Task(<id>, Column: <UUID>, Position: <n>)"
    QString debugDescription() const;

    QJsonObject toJson() const;
    // Absent when a required key is missing or a value has the wrong kind.
    static std::optional<PersistentTaskPosition> fromJson(const QJsonObject& object);

    friend bool operator==(const PersistentTaskPosition& a, const PersistentTaskPosition& b);
    friend bool operator!=(const PersistentTaskPosition& a, const PersistentTaskPosition& b) { return !(a == b); }
};
// Moved in memory as a whole when a list of positions grows.
Q_DECLARE_TYPEINFO(PersistentTaskPosition, Q_RELOCATABLE_TYPE);
