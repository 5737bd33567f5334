#pragma once

#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/DbResult.h"
#include "core/persistence/Repository.h"

#include <QList>

#include <memory>

// The SQL of the plainTextTasks table and the conversion between rows and
// tasks. Runs on the caller's thread, which is always the database executor.
class PlainTextTaskRepository : public Repository {
public:
    using Repository::Repository;

    // Writes the task's row, replacing an earlier row of the same id.
    bool insert(const PlainTextWorkItem& task);
    // Every readable row, newest creation date first.
    DbResult<QList<std::shared_ptr<PlainTextWorkItem>>> findAll();

private:
    static std::optional<std::shared_ptr<PlainTextWorkItem>> parseTask(sqlite3_stmt* statement);
};
