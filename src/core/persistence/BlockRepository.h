#pragma once

#include "core/persistence/DbResult.h"
#include "core/persistence/Repository.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Blocked flags and reasons, kept in the task's taskPositions row. Runs on
// the caller's thread, which is always the database executor.
class BlockRepository : public Repository {
public:
    using Repository::Repository;

    // Writes only the two block columns of an existing row; false when the task has none.
    bool setBlocked(const QString& taskId, bool isBlocked, const std::optional<QString>& reason);
    DbResult<QStringList> findAllBlockedTaskIds();
    // Blocked tasks with a non-empty reason.
    DbResult<QHash<QString, QString>> findAllBlockReasons();
};
