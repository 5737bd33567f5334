#pragma once

#include "core/model/EisenhowerPriority.h"
#include "core/persistence/DbResult.h"
#include "core/persistence/Repository.h"

#include <QHash>
#include <QString>

// The eisenhowerAssignments table: one priority row per task. Runs on the
// caller's thread, which is always the database executor.
class PriorityRepository : public Repository {
public:
    using Repository::Repository;

    bool insert(const QString& taskId, EisenhowerPriority priority);
    // Rows whose text is not one of the five priorities are skipped.
    DbResult<QHash<QString, EisenhowerPriority>> findAll();
    bool remove(const QString& taskId);
};
