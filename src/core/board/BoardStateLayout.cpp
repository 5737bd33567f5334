// Column operations of the board: add, remove (cards re-homed in their own
// lanes), edit (a type change into or out of the completed type), reorder.
// The column manager owns the list and its storage; the board keeps its card
// places in line and reloads the manager's list from the store afterwards.

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/DragDropManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"

#include <QPointer>

void BoardState::addColumn(const Column& column) {
    info(QStringLiteral("Adding new column: %1 of type %2").arg(column.name, rawValue(column.type)));
    m_columnManager->addColumn(column, tasksByColumn());
    info(QStringLiteral("Adding new column using single source of truth"));
    setNeedsRecalculation(true);

    // Every lane gets an empty list for the new column. The write rewrites
    // the listed cards' places in memory as plain cell indexes; nothing is stored.
    for (const SwimLane& lane : swimLanes()) {
        TasksBySwimLane lanes = tasksBySwimLane();
        if (!lanes.contains(lane.id)) {
            lanes.insert(lane.id, {});
            setTasksBySwimLane(lanes);
            lanes = tasksBySwimLane();
        }
        lanes[lane.id].insert(column.id, {});
        setTasksBySwimLane(lanes);
    }

    m_columnManager->refreshColumns();
    emit willChange();
    info(QStringLiteral("Successfully added new column: %1 of type %2").arg(column.name, rawValue(column.type)));
}

void BoardState::removeColumn(const QUuid& id) {
    info(QStringLiteral("Removing column with ID: ") + uuidText(id));
    const std::optional<Column> removed = m_columnManager->findColumn(id);
    const QString name = removed ? removed->name : QStringLiteral("unknown");

    // Each card stays in its own lane; a card without a place goes to the
    // default lane. The manager moves the stored rows (block fields kept).
    QPointer<BoardState> self(this);
    m_columnManager->removeColumn(
        id, tasksByColumn(), [self](const WorkItemPtr& task, const QUuid& columnId, std::optional<qint64> position) {
            if (!self || !task) return;
            std::optional<QUuid> lane;
            if (const auto place = self->taskPosition(task->id())) lane = place->swimLaneId;
            self->addTaskToColumn(task, columnId, lane, position);
        });
    info(QStringLiteral("Removing column using single source of truth"));
    setNeedsRecalculation(true);

    const PositionMap places = m_taskPositions;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        if (it->columnId == id) removeTaskPosition(it.key());

    m_columnManager->refreshColumns();
    emit willChange();
    info(QStringLiteral("Successfully removed column: %1 (ID: %2)").arg(name, uuidText(id)));
}

void BoardState::updateColumn(const Column& column) {
    info(QStringLiteral("Updating column: ") + column.debugDescription());
    const std::optional<Column> before = m_columnManager->findColumn(column.id);
    m_columnManager->updateColumn(column);

    if (before && before->type != column.type) {
        if (column.type == ColumnType::completed) {
            for (const WorkItemPtr& task : tasksByColumn().value(column.id))
                if (task) updateTaskCompletionStatus(task->id(), true);
        } else if (before->type == ColumnType::completed) {
            // Reopened cards are stored at their index: first over the whole
            // column, then within their own cell, which is the row that stays.
            PositionService& positions = PersistenceManager::shared().positionService();
            const QList<WorkItemPtr> listed = tasksByColumn().value(column.id);
            for (qsizetype i = 0; i < listed.size(); ++i) {
                if (!listed.at(i)) continue;
                updateTaskCompletionStatus(listed.at(i)->id(), false);
                positions.saveTaskPosition(listed.at(i)->id(), column.id, qint64(i), std::nullopt);
            }
            const TasksBySwimLane lanes = tasksBySwimLane();
            for (auto lane = lanes.cbegin(); lane != lanes.cend(); ++lane) {
                const QList<WorkItemPtr> cell = lane->value(column.id);
                for (qsizetype j = 0; j < cell.size(); ++j) {
                    if (!cell.at(j)) continue;
                    updateTaskCompletionStatus(cell.at(j)->id(), false);
                    positions.saveTaskPosition(cell.at(j)->id(), column.id, qint64(j), lane.key());
                }
            }
        }
    }

    m_columnManager->refreshColumns();
    // A type change moves the column into or out of the counted work.
    scheduleWIPRecount();
    emit willChange();
    info(QStringLiteral("Successfully updated column: ") + column.debugDescription());
}

bool BoardState::moveColumn(int from, int to) {
    info(QStringLiteral("Moving column from position %1 to %2").arg(logging::argText(from), logging::argText(to)));
    const DragDropManager::MoveResult result =
        m_dragDropManager->moveColumn(from, to, columns(), [](const QList<ColumnType>& types) {
            return ColumnManager::validateColumnTypeOrder(types);
        });
    if (!result.success || !result.updatedColumns) {
        warning(QStringLiteral("Column move validation failed"));
        return false;
    }

    QList<Column> list = columns();
    if (from < 0 || to < 0 || from >= list.size() || to >= list.size()) {
        error(QStringLiteral("Invalid source or destination index"));
        return false;
    }
    const Column moved = list.takeAt(from);
    list.insert(to, moved);
    for (qsizetype i = 0; i < list.size(); ++i) list[i].position = i;

    PersistenceManager::shared().saveBoardConfiguration(list);
    m_columnManager->refreshColumns();
    emit willChange();
    info(QStringLiteral("Successfully moved column from position %1 to %2").arg(logging::argText(from),
                                                                                logging::argText(to)));
    return true;
}

bool BoardState::canRemoveColumn(const Column& column) const {
    int sameType = 0;
    for (const Column& c : columns())
        if (rawValue(c.type) == rawValue(column.type)) ++sameType;
    return sameType > 1;
}
