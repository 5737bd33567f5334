/*
 * Brings the board database to its present tables by running named migrations in a fixed order.
 * runMigrations goes through the names, passes over those recorded in schema_migrations and gives
 * the rest to runSteps; a name is recorded after its steps succeed, so a failed one is tried again
 * at the next start and has to cope with its own half-done work. The steps send SQL through the
 * PersistenceManager. Two of them also import older JSON board files, which are decoded whole,
 * saved through ConfigRepository and then renamed out of the way.
 */
#include "core/persistence/MigrationManager.h"

#include "core/persistence/ConfigRepository.h"
#include "core/persistence/DatabaseSchema.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistentKanbanColumn.h"
#include "core/persistence/PersistentSwimLane.h"
#include "core/services/AppConfig.h"
#include "core/services/Preferences.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// Neighbouring rows of a cell end up this far apart (0, 1024, 2048), which leaves 1023 whole
// positions free between two of them.
constexpr qint64 positionGap = 1024;

// These texts are stored in schema_migrations, and the first five also form UserDefaults keys. A
// changed text would make a finished migration look pending on existing databases.
const QString createInitialSchemaName = QStringLiteral("createInitialSchema");
const QString positionsGappedName = QStringLiteral("positionsGappedMigration");
const QString folderAssociationsName = QStringLiteral("createFolderAssociationsTable");
const QString upgradeColumnsName = QStringLiteral("upgradeColumnsStorage");
const QString addTaskSourceName = QStringLiteral("addTaskSourceColumn");
const QString upgradeSwimLanesName = QStringLiteral("upgradeSwimLanesStorage");
const QString swimlanesJsonName = QStringLiteral("migrateSwimlanesFromJSON");
const QString plainTextCreationDateIndexName = QStringLiteral("createPlainTextCreationDateIndex");
const QString reminderListsName = QStringLiteral("createReminderListsTable");

bool isTestingEnvironment() { return AppConfig::shared().currentEnvironment() == AppEnvironment::testing; }

// Decodes a legacy file: a JSON array whose every element is a record.
template <typename Record>
std::optional<QList<Record>> decodeLegacyArray(const QByteArray& bytes, QString& failure) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        failure = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isArray()) {
        failure = QStringLiteral("the file does not hold a JSON array");
        return std::nullopt;
    }
    QList<Record> records;
    const QJsonArray array = document.array();
    // All or nothing: one element that is not an object, or that fromJson refuses, gives up the
    // whole file, so a partial board is not imported. The index in the message counts from zero,
    // so "element 2" is the third.
    for (qsizetype i = 0; i < array.size(); ++i) {
        const auto record = array.at(i).isObject() ? Record::fromJson(array.at(i).toObject()) : std::nullopt;
        if (!record) {
            failure = QStringLiteral("element %1 could not be decoded").arg(i);
            return std::nullopt;
        }
        records.append(*record);
    }
    return records;
}

}  // namespace

MigrationManager::MigrationManager(PersistenceManager* manager) : m_manager(manager) {}

// The order matters: the first migration makes the tables that later ones rename, extend or index,
// and the lane import follows the upgrade of the table it fills. A new name also needs a branch in
// runSteps, which answers false for a name it does not know, so that it would stay pending.
QStringList MigrationManager::migrationNames() {
    return {createInitialSchemaName, positionsGappedName,  folderAssociationsName,
            upgradeColumnsName,      addTaskSourceName,    upgradeSwimLanesName,
            swimlanesJsonName,       plainTextCreationDateIndexName, reminderListsName};
}

// A migration that fails does not end the loop; those after it still run in the same start. None
// may therefore assume that its predecessors succeeded, and each reports its own failure.
void MigrationManager::runMigrations() {
    if (!m_manager) return;
    info(QStringLiteral("Checking for pending migrations..."));
    ensureSchemaMigrationsTableExists();
    // Has to come before the loop, which would otherwise run again what an older installation
    // finished and noted only in UserDefaults.
    seedMigrationsFromUserDefaultsIfNeeded();
    for (const QString& name : migrationNames()) {
        if (hasRunMigration(name)) continue;
        info(QStringLiteral("Running migration: ") + name);
        // The steps and the record are separate writes. If the program stops between them, the
        // steps run again at the next start, so they must bear being repeated.
        if (runSteps(name)) {
            markMigrationComplete(name);
        } else {
            error(QStringLiteral("Migration '") + name +
                  QStringLiteral("' did not complete; it will be retried at the next start"));
        }
    }
    info(QStringLiteral("All migrations complete"));
}

bool MigrationManager::runSteps(const QString& name) {
    if (name == createInitialSchemaName) return createInitialSchema();
    if (name == positionsGappedName) return migratePositionsToGappedScheme();
    if (name == folderAssociationsName) return createFolderAssociationsTable();
    // The short-circuit keeps the order: the new table must exist before the import fills it, and
    // the legacy table is dropped only when neither earlier step has failed.
    if (name == upgradeColumnsName) return upgradeColumnsStorage() && migrateColumnsFromJSON() && dropLegacyColumnsTable();
    if (name == addTaskSourceName) return addTaskSourceColumn() && backfillTaskSource();
    if (name == upgradeSwimLanesName) return upgradeSwimLanesStorage();
    if (name == swimlanesJsonName) return migrateSwimlanesFromJSON();
    if (name == plainTextCreationDateIndexName) return createPlainTextCreationDateIndex();
    if (name == reminderListsName) return createReminderListsTable();
    return false;
}

// ---------------------------------------------------------------- recording

bool MigrationManager::ensureSchemaMigrationsTableExists() {
    const bool ok = m_manager->executeSQL(QString::fromUtf8(DatabaseSchema::schemaMigrations));
    if (ok)
        debug(QStringLiteral("schema_migrations table ready"));
    else
        error(QStringLiteral("Failed to create schema_migrations table"));
    return ok;
}

void MigrationManager::seedMigrationsFromUserDefaultsIfNeeded() {
    // Carries completion flags over from UserDefaults while schema_migrations is still empty. One
    // recorded row is enough to end this, so the flags are not consulted again once a migration
    // has been recorded.
    sqlite3* db = m_manager->db();
    if (db) {
        sqlite3_stmt* statement = nullptr;
        int count = 0;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM schema_migrations", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        if (count > 0) return;
    }
    info(QStringLiteral("Seeding migration tracking from UserDefaults (one-time upgrade)"));
    // The four later migrations have no flag here, so on a database seeded this way they start as
    // pending.
    const QStringList flagged{createInitialSchemaName, positionsGappedName, folderAssociationsName, upgradeColumnsName,
                              addTaskSourceName};
    for (const QString& name : flagged) {
        if (UserDefaults::standard().boolForKey(Preferences::migrationCompletedKey(name), false)) {
            debug(QStringLiteral("  Seeding: ") + name + QStringLiteral(" from UserDefaults"));
            markMigrationComplete(name);
        }
    }
}

bool MigrationManager::hasRunMigration(const QString& name) {
    const auto rows = m_manager->query<int>(
        QStringLiteral("SELECT 1 FROM schema_migrations WHERE migration_name = ? LIMIT 1"), {name},
        [](sqlite3_stmt*) -> std::optional<int> { return 1; });
    const bool applied = !rows.value().isEmpty();
    debug(QStringLiteral("Migration '") + name + QStringLiteral("': ") +
          (applied ? QStringLiteral("already applied") : QStringLiteral("pending")));
    return applied;
}

bool MigrationManager::markMigrationComplete(const QString& name) {
    // The name is the table's primary key, so marking it a second time renews applied_at through
    // the conflict clause instead of failing. The row count tells whether the record was really
    // written.
    const auto count = m_manager->executeSQLWithRowCount(
        QStringLiteral("INSERT INTO schema_migrations (migration_name, applied_at) VALUES (?, ?)\n"
                       "ON CONFLICT(migration_name) DO UPDATE SET applied_at = excluded.applied_at"),
        {name, PersistenceManager::nowRef()});
    if (count && *count >= 1) {
        info(QStringLiteral("Migration '") + name + QStringLiteral("' marked complete"));
        return true;
    }
    error(QStringLiteral("Failed to mark migration '") + name + QStringLiteral("' as complete"));
    return false;
}

// ---------------------------------------------------------------- table checks

bool MigrationManager::tableExists(const QString& table) {
    // This comparison is case-sensitive, although SQLite itself finds tables regardless of case.
    // Pass the name spelled as in its CREATE statement: "swimLanes", not "swimlanes".
    const auto rows = m_manager->query<int>(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? LIMIT 1"), {table},
        [](sqlite3_stmt*) -> std::optional<int> { return 1; });
    return !rows.value().isEmpty();
}

bool MigrationManager::tableLacksColumn(const QString& table, const QString& column) {
    // A table that does not exist lacks every column, so the caller goes on to its ALTER, which
    // then fails and is reported.
    if (!tableExists(table)) return true;
    // PRAGMA arguments cannot be bound; the table names are our own constants.
    const auto names = m_manager->query<QString>(
        QStringLiteral("PRAGMA table_info(%1)").arg(table), {},
        [](sqlite3_stmt* s) { return PersistenceManager::columnText(s, 1); });
    // Field 1 of each table_info row is the column's name. Case is ignored because SQLite ignores
    // it too: adding taskSource beside an existing tasksource would fail as a duplicate.
    for (const QString& name : names.value())
        if (name.compare(column, Qt::CaseInsensitive) == 0) return false;
    return true;
}

bool MigrationManager::tablePopulated(const char* countSql) {
    sqlite3* db = m_manager->db();
    // Expects a query whose first field is a count. Without a connection, or when the query fails,
    // the answer is false, the same as for an empty table.
    if (!db) return false;
    sqlite3_stmt* statement = nullptr;
    bool populated = false;
    if (sqlite3_prepare_v2(db, countSql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        populated = sqlite3_column_int64(statement, 0) > 0;
    sqlite3_finalize(statement);
    return populated;
}

// ---------------------------------------------------------------- migration 1

bool MigrationManager::createInitialSchema() {
    // Turns false on the first failure and stays so, which leaves the migration pending. Below,
    // the call stands left of && so that it runs even then; the other way round, the remaining
    // tables would be skipped. On the retry, IF NOT EXISTS lets the tables already made pass.
    bool ok = true;
    for (const char* sql : {DatabaseSchema::taskPositions, DatabaseSchema::plainTextTasks,
                            DatabaseSchema::eisenhowerAssignments, DatabaseSchema::columnsEarlier,
                            DatabaseSchema::swimLanes}) {
        // Each statement on its own: one failure does not stop the next.
        ok = m_manager->executeSQL(QString::fromUtf8(sql)) && ok;
    }
    if (ok) info(QStringLiteral("Initial schema created"));
    return ok;
}

// ---------------------------------------------------------------- migration 2

bool MigrationManager::migratePositionsToGappedScheme() {
    // Reads all rows, groups them into cells (a column and a lane), then renumbers each cell in
    // one transaction. A cell with positions 3, 5, 9 becomes 0, 1024, 2048: the order is kept and
    // only the spacing changes.
    info(QStringLiteral("Starting migration to gapped position scheme..."));
    sqlite3* db = m_manager->db();
    sqlite3_stmt* statement = nullptr;
    if (!db || sqlite3_prepare_v2(db,
                                  "SELECT columnId, swimLaneId, id, position\nFROM taskPositions\n"
                                  "ORDER BY columnId, swimLaneId, position",
                                  -1, &statement, nullptr) != SQLITE_OK) {
        error(QStringLiteral("Failed to prepare migration query: ") +
              QString::fromUtf8(db ? sqlite3_errmsg(db) : "DB not established"));
        sqlite3_finalize(statement);
        return false;
    }
    struct Row {
        QString id;
        qint64 position;
    };
    // Keeps the cells in the order the query gave them, since a QHash has no defined order to walk
    // in.
    QList<QString> cellOrder;
    QHash<QString, QList<Row>> cells;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto columnId = PersistenceManager::columnText(statement, 0);
        const auto laneId = PersistenceManager::columnText(statement, 1);
        const auto id = PersistenceManager::columnText(statement, 2);
        if (!columnId || !id) continue;  // no writer of this system leaves such a row
        // Rows without a lane form a cell of their own in each column: column "a" without a lane
        // has the key "a:nil".
        const QString key = *columnId + QLatin1Char(':') + laneId.value_or(QStringLiteral("nil"));
        if (!cells.contains(key)) cellOrder.append(key);
        cells[key].append(Row{*id, sqlite3_column_int64(statement, 3)});
    }
    sqlite3_finalize(statement);
    // The loop also ends on an error, and a partly read cell must not be renumbered. With
    // positions 1, 2, 3 and a read cut off after two rows, those would become 0 and 1024 while the
    // third stayed at 3, now ahead of the second.
    if (rc != SQLITE_DONE) {
        error(QStringLiteral("Failed to read positions for migration: ") + QString::fromUtf8(sqlite3_errmsg(db)));
        return false;
    }

    if (!m_manager->beginTransaction()) {
        error(QStringLiteral("Failed to begin transaction for position migration"));
        return false;
    }
    int updated = 0;
    for (const QString& key : cellOrder) {
        QList<Row> rows = cells.value(key);
        // Stable, so rows that share a position keep the order they were read in and are then
        // pulled apart: 4, 4, 7 becomes 0, 1024, 2048.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.position < b.position; });
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const qint64 target = qint64(i) * positionGap;
            // A row already in place is not written, so running this again over gapped cells
            // updates nothing.
            if (rows.at(i).position == target) continue;
            const auto count = m_manager->executeSQLWithRowCount(
                QStringLiteral("UPDATE taskPositions SET position = ? WHERE id = ?"),
                {QVariant::fromValue(target), rows.at(i).id});
            // A count of zero means that no row has this id any more. It is treated like a failed
            // statement, and the rollback restores the old positions in all cells, not just this
            // one.
            if (!count || *count < 1) {
                error(QStringLiteral("Failed to update position for task ") + rows.at(i).id);
                m_manager->rollbackTransaction();
                return false;
            }
            ++updated;
        }
    }
    if (!m_manager->commitTransaction()) {
        error(QStringLiteral("Failed to commit position migration"));
        return false;
    }
    info(QStringLiteral("Migration complete: updated %1 task positions with gaps of %2").arg(logging::argText(updated),
                                                                                             logging::argText(positionGap)));
    return true;
}

// ---------------------------------------------------------------- migration 3

bool MigrationManager::createFolderAssociationsTable() {
    if (m_manager->executeSQL(QString::fromUtf8(DatabaseSchema::folderAssociations))) {
        info(QStringLiteral("Created folderAssociations table"));
        return true;
    }
    error(QStringLiteral("Failed to create folderAssociations table"));
    return false;
}

// ---------------------------------------------------------------- migration 4

bool MigrationManager::upgradeColumnsStorage() {
    auto run = [this](const char* sql, const char* failure) {
        if (m_manager->executeSQL(QString::fromUtf8(sql))) return true;
        error(QStringLiteral("Columns schema upgrade failed: ") + QString::fromUtf8(failure));
        return false;
    };
    // Asked once, before anything is renamed or created, because the closing message needs to know
    // how the table stood at the start.
    const bool needsUpgrade = columnsTableNeedsUpgrade();
    if (!needsUpgrade) {
        info(QStringLiteral("Columns table already uses upgraded schema"));
    } else {
        info(QStringLiteral("Upgrading columns table schema"));
        // After an interrupted earlier run the old table may already carry its legacy name.
        if (tableExists(QStringLiteral("columns")) &&
            !run("ALTER TABLE columns RENAME TO columns_legacy", "Failed to rename existing columns table"))
            return false;
        // The definition says IF NOT EXISTS, so it would do nothing while the old table still held
        // the name; that is why the rename comes first.
        if (!run(DatabaseSchema::columns, "Failed to create upgraded columns table")) return false;
    }
    // Also on a rerun: an earlier run may have stopped before its indexes.
    if (!run(DatabaseSchema::columnsBoardIdIndex, "Failed to create idx_columns_boardId")) return false;
    if (!run(DatabaseSchema::columnsPositionIndex, "Failed to create idx_columns_position")) return false;
    if (!run(DatabaseSchema::columnsStableIdIndex, "Failed to create idx_columns_stableId")) return false;
    if (needsUpgrade) info(QStringLiteral("Columns table schema upgraded successfully"));
    return true;
}

bool MigrationManager::dropLegacyColumnsTable() {
    // No legacy table counts as success: there was none to rename, or an earlier run dropped it.
    if (!tableExists(QStringLiteral("columns_legacy"))) return true;
    if (m_manager->executeSQL(QStringLiteral("DROP TABLE IF EXISTS columns_legacy"))) {
        info(QStringLiteral("Dropped legacy columns_legacy table"));
        return true;
    }
    warning(QStringLiteral("Failed to drop columns_legacy table; manual cleanup may be required"));
    // The false leaves the whole columns migration unrecorded. The next start finds the columns
    // table already upgraded, skips the import if that table has rows, and tries the drop again.
    return false;
}

// ---------------------------------------------------------------- migration 5

bool MigrationManager::addTaskSourceColumn() {
    info(QStringLiteral("Adding taskSource column to taskPositions table"));
    // Added only when missing, so a retried migration does not fail on it.
    if (tableLacksColumn(QStringLiteral("taskPositions"), QStringLiteral("taskSource")) &&
        !m_manager->executeSQL(QString::fromUtf8(DatabaseSchema::addTaskSourceColumn))) {
        error(QStringLiteral("Failed to add taskSource column to taskPositions table"));
        return false;
    }
    // Must follow the ALTER, because the index is on the column that it adds.
    if (!m_manager->executeSQL(QString::fromUtf8(DatabaseSchema::taskSourceIndex))) {
        error(QStringLiteral("Failed to create index on taskSource column"));
        return false;
    }
    info(QStringLiteral("Successfully added taskSource column and index"));
    return true;
}

bool MigrationManager::backfillTaskSource() {
    info(QStringLiteral("Backfilling taskSource values based on task ID prefixes"));
    // One transaction around the three updates, so a failure in a later one also takes back the
    // sources set by the earlier ones.
    if (!m_manager->beginTransaction()) {
        error(QStringLiteral("Failed to begin transaction for taskSource backfill"));
        return false;
    }
    // Each prefix is bound twice, for its length and for the comparison: "plaintext-42" matches on
    // its first 10 characters, "reminder_7" on its first 9. LIKE would not do, since it ignores
    // ASCII case and reads the underscore as any character, so that "reminderX7" would match too.
    const QString plain = QString::fromUtf8(DatabaseSchema::plainTextPrefix);
    const QString reminders = QString::fromUtf8(DatabaseSchema::remindersPrefix);
    // Exact, case-sensitive prefixes: the same rule as every position write.
    const auto plainCount = m_manager->executeSQLWithRowCount(
        QStringLiteral("UPDATE taskPositions\nSET taskSource = 'plaintext'\nWHERE substr(id, 1, length(?)) = ?"),
        {plain, plain});
    // Only a missing count is a failure here; zero rows simply means that the board has no such
    // tasks.
    if (!plainCount) {
        error(QStringLiteral("Failed to backfill plain text task sources"));
        m_manager->rollbackTransaction();
        return false;
    }
    info(QStringLiteral("Backfilled %1 plain text task positions").arg(*plainCount));
    const auto remindersCount = m_manager->executeSQLWithRowCount(
        QStringLiteral("UPDATE taskPositions\nSET taskSource = 'reminders'\nWHERE substr(id, 1, length(?)) = ?"),
        {reminders, reminders});
    if (!remindersCount) {
        error(QStringLiteral("Failed to backfill Reminders task sources"));
        m_manager->rollbackTransaction();
        return false;
    }
    info(QStringLiteral("Backfilled %1 Reminders task positions").arg(*remindersCount));
    // Takes what the two updates above left over, so an id such as "abc" becomes 'omnifocus'.
    // Unlike them it touches only rows whose source is still NULL and keeps a value already there.
    const auto omniFocusCount = m_manager->executeSQLWithRowCount(
        QStringLiteral("UPDATE taskPositions\nSET taskSource = 'omnifocus'\nWHERE taskSource IS NULL\n"
                       "AND substr(id, 1, length(?)) != ?\nAND substr(id, 1, length(?)) != ?"),
        {plain, plain, reminders, reminders});
    if (!omniFocusCount) {
        error(QStringLiteral("Failed to backfill OmniFocus task sources"));
        m_manager->rollbackTransaction();
        return false;
    }
    info(QStringLiteral("Backfilled %1 OmniFocus task positions").arg(*omniFocusCount));
    if (!m_manager->commitTransaction()) {
        error(QStringLiteral("Failed to commit taskSource backfill"));
        return false;
    }
    // The three updates match separate sets of rows, so the sum counts no row twice.
    info(QStringLiteral("Backfill complete: updated %1 task positions with taskSource")
             .arg(*plainCount + *remindersCount + *omniFocusCount));
    return true;
}

// ---------------------------------------------------------------- migration 6

bool MigrationManager::upgradeSwimLanesStorage() {
    auto run = [this](const char* sql, const char* failure) {
        if (m_manager->executeSQL(QString::fromUtf8(sql))) return true;
        error(QStringLiteral("SwimLanes schema upgrade failed: ") + QString::fromUtf8(failure));
        return false;
    };
    const bool needsUpgrade = swimlanesTableNeedsUpgrade();
    if (!needsUpgrade) {
        info(QStringLiteral("SwimLanes table already uses upgraded schema"));
    } else {
        info(QStringLiteral("Upgrading swimLanes table schema"));
        // The old table is moved aside rather than altered; its rows are copied into the new one
        // further down. The table may be missing here if an earlier run stopped between the rename
        // and the create.
        if (tableExists(QStringLiteral("swimLanes")) &&
            !run("ALTER TABLE swimLanes RENAME TO swimLanes_legacy", "Failed to rename existing swimLanes table"))
            return false;
        if (!run(DatabaseSchema::swimLanes, "Failed to create upgraded swimLanes table")) return false;
    }
    // Also on a rerun: an earlier run may have stopped before its indexes.
    if (!run(DatabaseSchema::swimLanesBoardIdIndex, "Failed to create idx_swimLanes_boardId")) return false;
    if (!run(DatabaseSchema::swimLanesPositionIndex, "Failed to create idx_swimLanes_position")) return false;
    if (!run(DatabaseSchema::swimLanesStableIdIndex, "Failed to create idx_swimLanes_stableId")) return false;
    // Also finishes a legacy table left by an earlier run whose copy failed.
    if (tableExists(QStringLiteral("swimLanes_legacy"))) {
        // The copy has to succeed before the drop, as the legacy table is the source of these
        // rows. If only the drop fails, the next start copies them again.
        if (!migrateLegacySwimlanesData()) {
            warning(QStringLiteral("Keeping swimLanes_legacy table until its rows are copied"));
            return false;
        }
        if (!m_manager->executeSQL(QStringLiteral("DROP TABLE IF EXISTS swimLanes_legacy"))) {
            warning(QStringLiteral("Failed to drop swimLanes_legacy table; manual cleanup may be required"));
            return false;
        }
        info(QStringLiteral("Dropped legacy swimLanes_legacy table"));
    }
    if (needsUpgrade) info(QStringLiteral("SwimLanes table schema upgraded successfully"));
    return true;
}

bool MigrationManager::migrateLegacySwimlanesData() {
    info(QStringLiteral("Migrating data from legacy swimLanes table"));
    // A single statement, so either all legacy rows arrive or none do. The two placeholders are,
    // in order, the default board and the time of the update. A lane at indexPosition 2 becomes
    // position 2 on that board, expanded, 300.0 high, without icon or colour. OR REPLACE lets a
    // repeated copy overwrite rows of the same id; as stableId is UNIQUE, legacy rows that share
    // one end up as a single lane.
    const auto count = m_manager->executeSQLWithRowCount(
        QStringLiteral("INSERT OR REPLACE INTO swimLanes (id, boardId, name, icon, position, colorHex, isExpanded, "
                       "stableId, height, updatedAt)\nSELECT\n    id,\n    ? AS boardId,\n    name,\n    NULL AS icon,\n"
                       "    indexPosition AS position,\n    NULL AS colorHex,\n    1 AS isExpanded,\n    stableId,\n"
                       "    300.0 AS height,\n    ? AS updatedAt\nFROM swimLanes_legacy"),
        {m_manager->defaultBoardId(), PersistenceManager::nowRef()});
    if (!count) {
        error(QStringLiteral("Failed to migrate legacy swimLanes data"));
        return false;
    }
    if (*count > 0)
        info(QStringLiteral("Successfully migrated legacy swimLanes data"));
    else
        info(QStringLiteral("Legacy swimLanes table held no rows"));
    return true;
}

// ---------------------------------------------------------------- migration 8

bool MigrationManager::createPlainTextCreationDateIndex() {
    // Safe to run again: an index already made is kept as it is.
    if (m_manager->executeSQL(QString::fromUtf8(DatabaseSchema::plainTextCreationDateIndex))) {
        info(QStringLiteral("Created idx_plainTextTasks_creationDate"));
        return true;
    }
    error(QStringLiteral("Failed to create idx_plainTextTasks_creationDate"));
    return false;
}

// ---------------------------------------------------------------- migration 9

bool MigrationManager::createReminderListsTable() {
    // Nothing to fill in: the reminders source records each reminder's list
    // at its next read.
    if (m_manager->executeSQL(QString::fromUtf8(DatabaseSchema::reminderLists))) {
        info(QStringLiteral("Created reminderLists table"));
        return true;
    }
    error(QStringLiteral("Failed to create reminderLists table"));
    return false;
}

// ---------------------------------------------------------------- legacy board files

QString MigrationManager::legacyFilePath(const QString& fileName) const {
    // In the testing environment the name gets a prefix, "dev-swimlanes.json" instead of
    // "swimlanes.json", so the import and the later rename there work on a separate file.
    return PersistenceManager::ensureAppDirectoryExists() + QLatin1Char('/') +
           (isTestingEnvironment() ? QStringLiteral("dev-") + fileName : fileName);
}

void MigrationManager::backUpImportedFile(const QString& path, const QString& successText) {
    // The path must end in "json": cutting 4 characters from "swimlanes.json" leaves "swimlanes.",
    // and the addition makes it "swimlanes.json.migrated". A failed rename is only a warning,
    // because the rows are already saved when this is called.
    QString backup = path;
    backup.chop(4);  // ".json"
    backup += QStringLiteral("json.migrated");
    // One rename replaces an older backup with the file: a move that fails
    // leaves both as they were, rather than the older backup removed and
    // the file still in place.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) == 0)
        info(successText + backup);
    else
        warning(QStringLiteral("Could not back up JSON file: ") + qt_error_string(errno));
}

// Reads one legacy file into the items it holds. Absent when there is nothing
// to import: the table already has rows, there is no file, or the file cannot
// be read, decoded or holds nothing. Such content problems leave the file in
// place and are not retried; only a failed save is.
template <typename Record, typename Item>
std::optional<QList<Item>> MigrationManager::readLegacyFile(const LegacyFile& file, Item (Record::*convert)() const) {
    // Checked before the file is looked at. A save makes the board's rows exactly those given, so
    // importing over a filled table would remove rows that the file does not hold.
    if (tablePopulated(file.countSql)) {
        info(file.populatedMessage);
        return std::nullopt;
    }
    const QString path = legacyFilePath(file.fileName);
    if (!QFileInfo::exists(path)) {
        info(file.noFileMessage + path + QStringLiteral("; nothing to migrate"));
        return std::nullopt;
    }
    info(file.migratingMessage + path);
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        error(file.errorMessage + input.errorString());
        return std::nullopt;
    }
    QString failure;
    const auto records = decodeLegacyArray<Record>(input.readAll(), failure);
    if (!records) {
        error(file.errorMessage + failure);
        return std::nullopt;
    }
    QList<Item> items;
    for (const Record& record : *records) items.append((record.*convert)());
    // A file holding just [] decodes without error and ends here.
    if (items.isEmpty()) {
        warning(file.emptyMessage);
        return std::nullopt;
    }
    return items;
}

bool MigrationManager::migrateColumnsFromJSON() {
    // The fields are filled by position, so these texts must keep the order of the struct. Those
    // ending in a space have a path or an error text appended.
    const LegacyFile file{"SELECT COUNT(1) FROM columns",
                          QStringLiteral("brevant-board-configuration.json"),
                          QStringLiteral("Columns table already populated; skipping JSON migration"),
                          QStringLiteral("No column JSON file found at "),
                          QStringLiteral("Migrating columns from JSON file at "),
                          QStringLiteral("Error migrating columns from JSON: "),
                          QStringLiteral("Column JSON file contains no columns; skipping migration")};
    const auto columns = readLegacyFile(file, &PersistentKanbanColumn::toColumn);
    if (!columns) return true;
    ConfigRepository repository(m_manager);
    // saveColumns works on the calling thread and needs that to be the database executor, so the
    // migrations have to be run there.
    if (!repository.saveColumns(*columns, m_manager->defaultBoardId())) {
        error(QStringLiteral("Failed to persist migrated columns to database"));
        return false;
    }
    info(QStringLiteral("Migrated %1 columns into database").arg(columns->size()));
    // Set only after the save, so the cached configuration does not show columns that the database
    // failed to take.
    m_manager->setCachedBoardConfiguration(*columns);
    // Last on purpose: renamed any earlier, the file would be missing from its place when a failed
    // save is retried.
    backUpImportedFile(legacyFilePath(file.fileName), QStringLiteral("Backed up column JSON to "));
    return true;
}

bool MigrationManager::migrateSwimlanesFromJSON() {
    // Lanes copied from a legacy table take precedence over the file: if upgradeSwimLanesStorage
    // brought in even one, the count is above zero and the file is left unread and in place.
    const LegacyFile file{"SELECT COUNT(1) FROM swimLanes",
                          QStringLiteral("swimlanes.json"),
                          QStringLiteral("SwimLanes table already populated; skipping JSON migration"),
                          QStringLiteral("No swimlanes JSON file found at "),
                          QStringLiteral("Migrating swimlanes from JSON file at "),
                          QStringLiteral("Error migrating swimlanes from JSON: "),
                          QStringLiteral("Swimlanes JSON file contains no swimlanes; skipping migration")};
    const auto lanes = readLegacyFile(file, &PersistentSwimLane::toSwimLane);
    // Nothing to import counts as done, so the migration is recorded and a file that turns up
    // later is not picked up.
    if (!lanes) return true;
    info(QStringLiteral("Decoded %1 swimlanes from JSON").arg(lanes->size()));
    ConfigRepository repository(m_manager);
    // A false here keeps the migration pending with the file still under its old name, so the next
    // start can read it again.
    if (!repository.saveSwimLanes(*lanes, m_manager->defaultBoardId())) {
        error(QStringLiteral("Failed to persist migrated swimlanes to database"));
        return false;
    }
    info(QStringLiteral("Migrated %1 swimlanes into database").arg(lanes->size()));
    backUpImportedFile(legacyFilePath(file.fileName), QStringLiteral("Backed up swimlanes JSON to "));
    return true;
}
