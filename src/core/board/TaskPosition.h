#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

// The place of one card: its column, its swim lane and its order key within
// that cell (lower first). Order keys are gapped by 1024 when a cell is stored.
struct TaskPosition {
    QString taskId;
    QUuid columnId;
    QUuid swimLaneId;
    qint64 position = 0;

    friend bool operator==(const TaskPosition&, const TaskPosition&) = default;
};

inline size_t qHash(const TaskPosition& p, size_t seed = 0) {
    return qHashMulti(seed, p.taskId, p.columnId, p.swimLaneId, p.position);
}

Q_DECLARE_METATYPE(TaskPosition)


// One change of one card's place, as the board publishes it: `from` absent
// when the card had no place, `to` absent when its place was taken away.
// Models of a cell follow these to insert, remove or move one row.
struct TaskPlaceChange {
    QString taskId;
    std::optional<TaskPosition> from;
    std::optional<TaskPosition> to;
};

Q_DECLARE_METATYPE(TaskPlaceChange)
