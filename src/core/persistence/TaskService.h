#pragma once

#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/DbResult.h"
#include "core/persistence/PlainTextTaskRepository.h"
#include "core/services/Loggable.h"

#include <QFuture>
#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

class PersistenceManager;
class PositionService;

// The application's own plain-text tasks. Operations run on the database
// executor (inline when already there).
class TaskService : public Loggable<TaskService> {
public:
    TaskService(PersistenceManager* manager, PositionService* positionService);

    PlainTextTaskRepository& repository() { return m_repository; }

    // Stores a new task and its place in one transaction: both or neither.
    // `index` is where the card enters the cell.
    bool saveTaskWithPosition(const PlainTextWorkItem& task, const QUuid& columnId, qint64 index,
                              const std::optional<QUuid>& swimLaneId, const std::optional<QString>& stableColumnId,
                              const std::optional<QString>& stableSwimLaneId);
    DbResult<QList<std::shared_ptr<PlainTextWorkItem>>> loadAllTasks();
    // The same rows, unconverted, for a caller that builds its own tasks from them.
    DbResult<QList<PlainTextTaskRow>> loadAllTaskRows();
    // How many rows loadAllTasks() would answer; absent when the count fails.
    std::optional<int> countTasks();
    bool saveTask(const PlainTextWorkItem& task);
    // The same write queued on the executor: the task's values are taken
    // now, and nobody waits while another program holds the database. A row
    // not written fails the future with the database's reason.
    QFuture<bool> saveTaskLater(const PlainTextWorkItem& task);
    bool deleteTask(const QString& taskId);

private:
    PlainTextTaskRepository m_repository;
    PositionService* m_positionService;
    PersistenceManager* m_manager;
};
