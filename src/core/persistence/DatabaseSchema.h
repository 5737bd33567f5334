#pragma once

// The one place where the tables of the board database are defined. The
// texts are sent to SQLite exactly as written here.
class DatabaseSchema {
public:
    // The schema version this build knows in the file's header (PRAGMA
    // user_version); it writes none. A file with a higher one, or with a
    // recorded migration this build does not know, was made by a later
    // version and is only read.
    static constexpr int userVersion = 0;

    static constexpr const char* schemaMigrations =
        "CREATE TABLE IF NOT EXISTS schema_migrations (\n"
        "    migration_name TEXT PRIMARY KEY,\n"
        "    applied_at REAL NOT NULL\n"
        ");";

    static constexpr const char* taskPositions =
        "CREATE TABLE IF NOT EXISTS taskPositions (\n"
        "    id TEXT PRIMARY KEY,\n"
        "    columnId TEXT NOT NULL,\n"
        "    position INTEGER NOT NULL,\n"
        "    lastUpdated REAL NOT NULL,\n"
        "    stableColumnId TEXT,\n"
        "    swimLaneId TEXT,\n"
        "    stableSwimLaneId TEXT,\n"
        "    isBlocked INTEGER DEFAULT 0,\n"
        "    blockReason TEXT\n"
        ");";

    static constexpr const char* addTaskSourceColumn =
        "ALTER TABLE taskPositions\n"
        "ADD COLUMN taskSource TEXT;";

    static constexpr const char* taskSourceIndex =
        "CREATE INDEX IF NOT EXISTS idx_taskPositions_taskSource ON taskPositions(taskSource);";

    static constexpr const char* plainTextTasks =
        "CREATE TABLE IF NOT EXISTS plainTextTasks (\n"
        "    id TEXT PRIMARY KEY,\n"
        "    name TEXT NOT NULL,\n"
        "    note TEXT,\n"
        "    creationDate REAL NOT NULL,\n"
        "    modificationDate REAL NOT NULL,\n"
        "    dueDate REAL,\n"
        "    deferDate REAL,\n"
        "    completionDate REAL,\n"
        "    isFlagged INTEGER DEFAULT 0,\n"
        "    isComplete INTEGER DEFAULT 0,\n"
        "    projectName TEXT,\n"
        "    projectId TEXT,\n"
        "    tagName TEXT,\n"
        "    tagId TEXT,\n"
        "    hashtags TEXT,\n"
        "    originalText TEXT\n"
        ");";

    // Keeps the read of every plain-text task, newest first, from sorting the
    // table on each load. Descending, so rows of the same creation date come
    // in table order, as the sort gave them.
    static constexpr const char* plainTextCreationDateIndex =
        "CREATE INDEX IF NOT EXISTS idx_plainTextTasks_creationDate ON plainTextTasks(creationDate DESC);";

    static constexpr const char* eisenhowerAssignments =
        "CREATE TABLE IF NOT EXISTS eisenhowerAssignments (\n"
        "    id TEXT PRIMARY KEY,\n"
        "    priority TEXT NOT NULL,\n"
        "    lastUpdated REAL NOT NULL\n"
        ");";

    // The board-less form the first migration creates; replaced by `columns`.
    static constexpr const char* columnsEarlier =
        "CREATE TABLE IF NOT EXISTS columns (\n"
        "    id TEXT PRIMARY KEY,\n"
        "    name TEXT NOT NULL,\n"
        "    stableId TEXT NOT NULL,\n"
        "    indexPosition INTEGER NOT NULL\n"
        ");";

    static constexpr const char* columns =
        "CREATE TABLE IF NOT EXISTS columns (\n"
        "    id TEXT PRIMARY KEY,\n"
        "    boardId TEXT NOT NULL,\n"
        "    name TEXT NOT NULL,\n"
        "    type TEXT NOT NULL,\n"
        "    position INTEGER NOT NULL,\n"
        "    wipLimit INTEGER,\n"
        "    wipLimitType TEXT,\n"
        "    colorHex TEXT,\n"
        "    stableId TEXT,\n"
        "    updatedAt REAL NOT NULL\n"
        ");";
    static constexpr const char* columnsBoardIdIndex =
        "CREATE INDEX IF NOT EXISTS idx_columns_boardId ON columns(boardId);";
    static constexpr const char* columnsPositionIndex =
        "CREATE INDEX IF NOT EXISTS idx_columns_position ON columns(position);";
    static constexpr const char* columnsStableIdIndex =
        "CREATE INDEX IF NOT EXISTS idx_columns_stableId ON columns(stableId);";

    static constexpr const char* swimLanes =
        "CREATE TABLE IF NOT EXISTS swimLanes (\n"
        "    id TEXT PRIMARY KEY,\n"
        "    boardId TEXT NOT NULL,\n"
        "    name TEXT NOT NULL,\n"
        "    icon TEXT,\n"
        "    position INTEGER NOT NULL,\n"
        "    colorHex TEXT,\n"
        "    isExpanded INTEGER NOT NULL DEFAULT 1,\n"
        "    stableId TEXT NOT NULL UNIQUE,\n"
        "    height REAL NOT NULL DEFAULT 300.0,\n"
        "    updatedAt REAL NOT NULL\n"
        ");";
    static constexpr const char* swimLanesBoardIdIndex =
        "CREATE INDEX IF NOT EXISTS idx_swimLanes_boardId ON swimLanes(boardId);";
    static constexpr const char* swimLanesPositionIndex =
        "CREATE INDEX IF NOT EXISTS idx_swimLanes_position ON swimLanes(position);";
    static constexpr const char* swimLanesStableIdIndex =
        "CREATE INDEX IF NOT EXISTS idx_swimLanes_stableId ON swimLanes(stableId);";

    static constexpr const char* folderAssociations =
        "CREATE TABLE IF NOT EXISTS folderAssociations (\n"
        "    id TEXT PRIMARY KEY,\n"
        "    swimlaneId TEXT NOT NULL,\n"
        "    folderID TEXT NOT NULL,\n"
        "    folderName TEXT NOT NULL,\n"
        "    isExplicit INTEGER DEFAULT 1,\n"
        "    updatedAt REAL NOT NULL,\n"
        "    UNIQUE(folderID, swimlaneId)\n"
        ");";

    // The list each reminder was last read from (its folder), by task id:
    // what a start that finds a list missing needs to keep that list's
    // rows rather than take its reminders for deleted.
    static constexpr const char* reminderLists =
        "CREATE TABLE IF NOT EXISTS reminderLists (\n"
        "    id TEXT PRIMARY KEY,\n"
        "    list TEXT NOT NULL\n"
        ");";

    // Task-source kinds written with every position row.
    static constexpr const char* plainTextPrefix = "plaintext-";
    static constexpr const char* remindersPrefix = "reminder_";
    static constexpr const char* testTaskPrefix = "task-";
};
