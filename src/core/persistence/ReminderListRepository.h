#pragma once

#include "core/persistence/DbResult.h"
#include "core/persistence/Repository.h"
#include "core/services/Loggable.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The reminderLists table: the list each reminder was last read from, by
// task id. Runs on the caller's thread, which is always the database executor.
class ReminderListRepository : public Repository, public Loggable<ReminderListRepository> {
public:
    using Repository::Repository;

    // Task id -> list.
    DbResult<QHash<QString, QString>> findAll();
    // Whether the board has stored a place for any reminder.
    DbResult<bool> holdsReminderPlaces();
    // Sets the list of each task of `lists` and removes the rows of `gone`,
    // all or nothing. Nothing is written to a database that may only be read.
    bool record(const QHash<QString, QString>& lists, const QStringList& gone);
};
