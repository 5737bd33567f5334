// Placement of loaded tasks, loading, write-back of moves to the task
// sources, completion status and source reset.
//
// Until the placement and the write-back are built here, organizeTasks only
// takes the tasks in (placing none) and a move across the completed boundary
// stays `doing`.

#include "core/board/BoardState.h"

void BoardState::organizeTasks(const QList<WorkItemPtr>& tasks) {
    TaskMap map;
    for (const WorkItemPtr& task : tasks)
        if (task) map.insert(task->id(), task);
    setTasks(map);
    setTaskPositions({});
}

bool BoardState::shouldUpdateOmniFocus(const Column& source, const Column& target) {
    return (source.type == ColumnType::completed) != (target.type == ColumnType::completed);
}

void BoardState::updateTaskManagerForTaskMove(const WorkItemPtr& task, const Column& /*sourceColumn*/,
                                              const Column& /*targetColumn*/, const QUuid& /*targetColumnId*/) {
    if (task) debug(QStringLiteral("Write-back to the task source not available yet for task ") + task->id());
}
