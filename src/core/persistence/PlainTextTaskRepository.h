#pragma once

#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/DbResult.h"
#include "core/persistence/Repository.h"
#include "core/services/Loggable.h"

#include <QList>

#include <memory>

// One stored plain-text task as read, before any task object is built from
// it: a load that builds its own tasks from the rows reads these.
struct PlainTextTaskRow {
    QString id;
    QString name;
    OptionalText note;
    OptionalDate dueDate;
    OptionalDate completionDate;
    QDateTime creationDate;
    OptionalDate modificationDate;  // always present once read
    bool isFlagged = false;
    ProjectPtr project;
    TagPtr tag;
    bool isComplete = false;
    OptionalDate deferDate;
    QStringList hashtags;
    OptionalText originalText;

    // The task as loadAllTasks() answers it for this row.
    std::shared_ptr<PlainTextWorkItem> toTask() const;
};
// Moved in memory as a whole when a list of rows grows.
Q_DECLARE_TYPEINFO(PlainTextTaskRow, Q_RELOCATABLE_TYPE);

// The SQL of the plainTextTasks table and the conversion between rows and
// tasks. Runs on the caller's thread, which is always the database executor.
class PlainTextTaskRepository : public Repository, public Loggable<PlainTextTaskRepository> {
public:
    using Repository::Repository;

    // Writes the task's row, replacing an earlier row of the same id.
    bool insert(const PlainTextWorkItem& task);
    // The same write with the row's values taken already (on any thread).
    bool insertRow(const QVariantList& values);
    // The values of the task's row, in the order insertRow() binds them.
    static QVariantList rowValues(const PlainTextWorkItem& task);
    // An SQL condition true for a row whose id is stored other than as text
    // (bytes another program wrote) while a row with the same id as text is
    // there too: SQLite keeps both under the one key. Reads leave such a twin
    // out and log it, so the one card shown is the text row's, the row this
    // program's own writes update. The look-up is made only for a row whose
    // id is not text: as a column of a read, an AND would work out both of
    // its sides, a look-up in the key's index for every row.
    static constexpr const char* twinCondition =
        "(CASE WHEN typeof(id) <> 'text' THEN EXISTS (SELECT 1 FROM plainTextTasks AS twin\n"
        "     WHERE twin.id = CAST(plainTextTasks.id AS TEXT)) ELSE 0 END)";

    // Every readable row, newest creation date first.
    DbResult<QList<std::shared_ptr<PlainTextWorkItem>>> findAll();
    // The same rows in the same order, as read.
    DbResult<QList<PlainTextTaskRow>> findAllRows();

private:
    static std::optional<PlainTextTaskRow> parseRow(sqlite3_stmt* statement);
};
