// Lane operations of the board: removing a lane (its cards go to the default
// lane) and moving one card to another lane of its column.

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/MovingCard.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"

#include <QSet>

#include <algorithm>

void BoardState::removeSwimLane(const QUuid& id) {
    // The lane's cards in their cell order, taken from the places themselves:
    // neither stale derived lists nor cards without a stored row may leave a
    // card behind in a lane that no longer exists.
    QHash<QUuid, QStringList> cardsByColumn;
    for (auto it = m_taskPositions.cbegin(); it != m_taskPositions.cend(); ++it)
        if (it->swimLaneId == id) cardsByColumn[it->columnId].append(it.key());
    for (QStringList& ids : cardsByColumn)
        std::sort(ids.begin(), ids.end(), [this](const QString& a, const QString& b) { return cellLess(a, b); });

    m_swimLaneManager->removeSwimLane(id);
    const QList<SwimLane>& lanes = swimLanes();
    if (std::any_of(lanes.begin(), lanes.end(), [&](const SwimLane& l) { return l.id == id; }))
        return;  // refused: the default lane, the last lane or no default lane
    if (cardsByColumn.isEmpty()) return;

    const std::optional<QUuid> fallback = defaultSwimLaneId();
    if (!fallback) {
        error(QStringLiteral("Default swimlane not found"));
        return;
    }

    // The board's columns first, in board order, then columns it does not show.
    QList<QUuid> columnOrder;
    for (const Column& column : columns())
        if (cardsByColumn.contains(column.id)) columnOrder.append(column.id);
    QList<QUuid> others;
    for (auto it = cardsByColumn.cbegin(); it != cardsByColumn.cend(); ++it)
        if (!columnOrder.contains(it.key())) others.append(it.key());
    std::sort(others.begin(), others.end(), [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
    columnOrder += others;

    for (const QUuid& columnId : std::as_const(columnOrder)) {
        const QStringList moving = cardsByColumn.value(columnId);
        const QSet<QString> movingSet(moving.begin(), moving.end());
        bool any = false;
        qint64 last = 0;
        for (auto it = m_taskPositions.cbegin(); it != m_taskPositions.cend(); ++it) {
            if (it->columnId != columnId || it->swimLaneId != *fallback || movingSet.contains(it.key())) continue;
            last = any ? std::max(last, it->position) : it->position;
            any = true;
        }
        qint64 next = any ? last + positionGap : 0;
        for (const QString& taskId : moving) {
            setTaskPosition({taskId, columnId, *fallback, next});
            next += positionGap;
        }
        // The store follows: the default lane's cell in its new order.
        if (!others.contains(columnId)) updateTaskPositions(columnId, *fallback);
    }
}

void BoardState::moveTaskToSwimLane(const QString& taskId, const QUuid& swimLaneId) {
    info(QStringLiteral("Moving task %1 to swimlane %2").arg(taskId, uuidText(swimLaneId)));
    const std::optional<TaskPosition> place = taskPosition(taskId);
    if (!place) {
        error(QStringLiteral("Task not found in any column or swimlane: ") + taskId);
        return;
    }
    if (place->swimLaneId == swimLaneId) {
        info(QStringLiteral("Task is already in this swimlane - no action needed"));
        return;
    }
    const WorkItemPtr task = m_tasks.value(taskId);
    if (!task) {
        error(QStringLiteral("Task not found: ") + taskId);
        return;
    }
    const QList<SwimLane>& lanes = swimLanes();
    if (std::none_of(lanes.begin(), lanes.end(), [&](const SwimLane& l) { return l.id == swimLaneId; })) {
        error(QStringLiteral("Target swimlane not found: ") + uuidText(swimLaneId));
        return;
    }

    const QUuid columnId = place->columnId;
    const QUuid oldLane = place->swimLaneId;
    const MovingCard moving(taskId);
    info(QStringLiteral("Moving task '%1' from swimlane %2 to %3 (same column %4)")
             .arg(task->name(), uuidText(oldLane), uuidText(swimLaneId), uuidText(columnId)));
    removeTaskFromColumn(taskId, columnId, oldLane);
    addTaskToColumn(task, columnId, swimLaneId);
    updateTaskPositions(columnId, oldLane);
    updateTaskPositions(columnId, swimLaneId);
    info(QStringLiteral("Successfully moved task to new swimlane"));
    emit willChange();
}
