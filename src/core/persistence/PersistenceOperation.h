#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One batch of card places handed to the write queue.
struct PersistenceOperation {
    // One card's place: its column, its lane and its order key in that cell.
    struct TaskPositionUpdate {
        QString taskId;
        QUuid columnId;
        qint64 position = 0;
        std::optional<QUuid> swimLaneId;

        friend bool operator==(const TaskPositionUpdate&, const TaskPositionUpdate&) = default;
    };

    QList<TaskPositionUpdate> taskPositionUpdates;
};

using TaskPositionUpdate = PersistenceOperation::TaskPositionUpdate;
