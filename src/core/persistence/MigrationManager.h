#pragma once

#include "core/services/Loggable.h"

#include <QString>
#include <QList>
#include <QStringList>

#include <optional>

class PersistenceManager;

// Brings the board database to the current schema through named migrations
// applied in a fixed order and recorded in schema_migrations. A migration is
// recorded only when every one of its steps succeeded; its steps are safe to
// run again, so a failed migration is retried at the next start.
class MigrationManager : public Loggable<MigrationManager> {
public:
    explicit MigrationManager(PersistenceManager* manager);

    // Runs on the database executor (the manager calls it there while opening).
    void runMigrations();

    // The recorded names, in the order they run.
    static QStringList migrationNames();

private:
    bool ensureSchemaMigrationsTableExists();
    void seedMigrationsFromUserDefaultsIfNeeded();
    bool hasRunMigration(const QString& name);
    bool markMigrationComplete(const QString& name);
    bool runSteps(const QString& name);

    bool createInitialSchema();
    bool migratePositionsToGappedScheme();
    bool createFolderAssociationsTable();
    bool upgradeColumnsStorage();
    bool migrateColumnsFromJSON();
    bool dropLegacyColumnsTable();
    bool addTaskSourceColumn();
    bool backfillTaskSource();
    bool upgradeSwimLanesStorage();
    bool migrateLegacySwimlanesData();
    bool migrateSwimlanesFromJSON();
    bool createPlainTextCreationDateIndex();
    bool createReminderListsTable();

    bool tableExists(const QString& table);
    // Whether the table lacks a column (name compared without case); a missing table lacks every column.
    bool tableLacksColumn(const QString& table, const QString& column);
    bool columnsTableNeedsUpgrade() { return tableLacksColumn(QStringLiteral("columns"), QStringLiteral("boardId")); }
    bool swimlanesTableNeedsUpgrade() {
        return tableLacksColumn(QStringLiteral("swimLanes"), QStringLiteral("boardId"));
    }
    bool tablePopulated(const char* countSql);
    // One legacy board file and the messages of its import.
    struct LegacyFile {
        const char* countSql;
        QString fileName;
        QString populatedMessage;
        QString noFileMessage;
        QString migratingMessage;
        QString errorMessage;
        QString emptyMessage;
    };
    template <typename Record, typename Item>
    std::optional<QList<Item>> readLegacyFile(const LegacyFile& file, Item (Record::*convert)() const);
    QString legacyFilePath(const QString& fileName) const;
    void backUpImportedFile(const QString& path, const QString& successText);

    PersistenceManager* m_manager;
};
