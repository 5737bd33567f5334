#pragma once

#include "core/model/Column.h"
#include "core/model/EisenhowerPriority.h"
#include "core/model/SwimLane.h"
#include "core/persistence/AppConfiguration.h"
#include "core/persistence/DatabaseStamp.h"
#include "core/persistence/DbResult.h"
#include "core/persistence/PersistenceOperation.h"
#include "core/persistence/PersistentTaskPosition.h"
#include "core/services/Loggable.h"
#include "platform/DatabaseExecutor.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class BlockService;
class UnsavedPlacesFile;
class ConfigService;
class PlainTextWorkItem;
class PositionService;
class PriorityService;
class TaskService;
class MigrationManager;

// Owns the one SQLite connection of the board database and the serial
// executor through which every statement runs. Opens and migrates the
// database when it is made; closes it only at quit, on the executor, after
// pending writes.
//
// Reads answer DbResult so a failed read can be told from an empty answer;
// writes answer a Boolean; nothing throws.
class PersistenceManager : public Loggable<PersistenceManager> {
public:
    // databasePath empty: <data>/Brevant/taskPositions.sqlite
    // ("devTaskPositions.sqlite" in the testing environment).
    explicit PersistenceManager(const QString& databasePath = {});
    ~PersistenceManager();

    PersistenceManager(const PersistenceManager&) = delete;
    PersistenceManager& operator=(const PersistenceManager&) = delete;

    // The process-wide manager, made on first use; it closes itself at quit.
    static PersistenceManager& shared();
    // The shared manager if one has been made, else none; never makes one.
    static PersistenceManager* existingShared();
    // Tests install their own manager (or none, so the next shared() makes one).
    static void setShared(std::unique_ptr<PersistenceManager> manager);
    static void resetShared();

    // ---- location
    // <data>/Brevant, created when missing.
    static QString ensureAppDirectoryExists();
    QString getAppDirectory() const { return ensureAppDirectoryExists(); }
    QString databasePath() const { return m_databasePath; }
    QString appConfigKey() const { return m_appConfigKey; }

    // ---- executor
    DatabaseExecutor& dbQueue() { return *m_executor; }
    bool isOnDbQueue() const { return m_executor->isCurrentThread(); }
    // Runs fn on the executor and waits (inline when already there).
    template <typename F>
    auto onQueue(F&& fn) {
        return m_executor->sync(std::forward<F>(fn));
    }

    // How long a statement waits for another connection's lock before it fails.
    static constexpr int defaultBusyTimeoutMs = 5000;
    // Tests shorten the wait, of this connection or of those opened later.
    void setBusyTimeout(int milliseconds);
    static std::atomic<int>& busyTimeoutForNewConnections();

    // The connection; null before opening and after closing. Use only on the executor.
    sqlite3* db() const { return m_db; }

    // What SQLite said (its primary result code) when the last statement of
    // this connection failed: SQLITE_FULL tells a full disk, SQLITE_BUSY
    // another program's lock; SQLITE_OK before any failure.
    int lastFailure() const { return m_lastFailure.load(); }

    // Where the database stands now (see DatabaseStamp). Use only on the executor.
    DatabaseStamp changeStamp() const;

    // ---- statements (one whole SQL text, values bound to its ? placeholders)
    // Bindable values: invalid QVariant (NULL), QString, integers, double,
    // bool (1/0), QUuid (upper-case text). Anything else fails the bind.
    // Changed-row count, or absent when prepare, bind or step failed.
    std::optional<int> executeSQLWithRowCount(const QString& sql, const QVariantList& parameters = {});
    bool executeSQL(const QString& sql, const QVariantList& parameters = {});

    // One statement prepared once and run many times, on the executor (a
    // batch runs one upsert per card). Released when it goes out of scope.
    class PreparedStatement {
    public:
        PreparedStatement(PersistenceManager* manager, QString sql);
        ~PreparedStatement();
        PreparedStatement(const PreparedStatement&) = delete;
        PreparedStatement& operator=(const PreparedStatement&) = delete;
        // Changed-row count, or absent on failure (logged as for executeSQLWithRowCount).
        std::optional<int> execute(const QVariantList& parameters);

    private:
        PersistenceManager* m_manager;
        QString m_sql;
        sqlite3_stmt* m_statement = nullptr;
    };

    // Row reader: the value of the current row, or absent to skip it; it may throw to skip it with a message.
    template <typename T>
    using RowReader = std::function<std::optional<T>(sqlite3_stmt*)>;
    // Runs only on the executor. Failure (off the executor, no connection,
    // prepare, bind or step error) is answered as such.
    // `countSql`, when given, answers how many rows the read gives at most
    // (SELECT COUNT(*) FROM its table): asked before a statement's first
    // read, so the list is sized once rather than grown row by row.
    template <typename T>
    DbResult<QList<T>> query(const QString& sql, const QVariantList& binds, const RowReader<T>& row,
                             const char* countSql = nullptr);

    // A read of many rows that runs beside the executor's work, on a second,
    // read-only connection with a thread of its own (a load reads its two
    // tables at once this way). It reads the database as the work queued on
    // the executor before the call leaves it, and nothing queued after the
    // call changes what it reads: the executor holds its place in the queue
    // until the read has taken its snapshot. Where the database cannot be
    // shared so (not in WAL mode, a transaction open on the executor, no
    // second connection), the read runs on the executor in that same place.
    // `countSql` as for query(); `arrange`, when given, puts the rows of a
    // read that succeeded in order on whichever thread read them.
    template <typename T>
    QFuture<DbResult<QList<T>>> readAlongside(const QString& sql, const RowReader<T>& row,
                                              const char* countSql = nullptr,
                                              const std::function<void(QList<T>&)>& arrange = {});

    // Transactions with their results checked. commit() rolls back when COMMIT fails.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();

    // Parameter helpers: absent values bind NULL.
    template <typename T>
    static QVariant param(const std::optional<T>& value) {
        return value ? QVariant::fromValue(*value) : QVariant();
    }

    // Column readers for row readers.
    static std::optional<QString> columnText(sqlite3_stmt* statement, int column);
    // The column's UTF-8 bytes, valid until the statement moves on; null for NULL.
    static QByteArrayView columnBytes(sqlite3_stmt* statement, int column);
    static bool columnIsNull(sqlite3_stmt* statement, int column);
    // The count `sql` (with its parameters bound as texts) answers straight
    // off the connection `db`; 0 when it cannot be read.
    static qsizetype countRows(sqlite3* db, const char* sql, const QStringList& binds = {});

    // ---- services, made once
    PositionService& positionService();
    TaskService& taskService();
    PriorityService& priorityService();
    ConfigService& configService();
    BlockService& blockService();

    // ---- application configuration and default board
    void saveAppConfiguration(const AppConfiguration& configuration);
    AppConfiguration loadAppConfiguration() const;
    // The board whose columns and lanes are stored: the last board id of the
    // configuration, else the board the stored columns (or lanes) belong to,
    // else a new id; fixed for the life of the manager.
    QUuid defaultBoardId();
    static double nowRef(const std::optional<QDateTime>& date = std::nullopt);

    // ---- cached board configuration of the default board
    DbResult<std::optional<QList<Column>>> loadBoardConfiguration();
    DbResult<std::optional<QList<SwimLane>>> loadSwimLaneConfiguration();
    std::optional<QList<Column>> cachedBoardConfiguration() const;
    std::optional<QList<SwimLane>> cachedSwimLaneConfiguration() const;
    void setCachedBoardConfiguration(const std::optional<QList<Column>>& columns);
    void setCachedSwimLaneConfiguration(const std::optional<QList<SwimLane>>& lanes);
    // Stores the columns; on success they become the cached configuration.
    bool saveBoardConfiguration(const QList<Column>& columns, const std::optional<QUuid>& boardId = std::nullopt);
    bool saveColumns(const QList<Column>& columns);
    // Stores the lanes; on success they become the cached lane configuration.
    bool saveSwimLaneConfiguration(const QList<SwimLane>& swimLanes,
                                   const std::optional<QUuid>& boardId = std::nullopt);
    bool saveSwimLanes(const QList<SwimLane>& swimLanes);

    // ---- folder associations
    DbResult<QHash<QString, QUuid>> getAllFolderAssociations();
    // One association per folder: saving replaces the folder's other lanes.
    bool saveFolderAssociation(const QString& folderID, const QString& folderName, const QUuid& swimlaneID);
    bool deleteFolderAssociation(const QString& folderID);
    // The lane of the folder, else of its nearest associated ancestor.
    std::optional<QUuid> findSwimlaneForFolder(const QString& folderID,
                                               const QHash<QString, std::optional<QString>>& folderHierarchy);
    // The same walk over associations the caller read already (an
    // organisation run reads them once for all its tasks).
    static std::optional<QUuid> findSwimlaneInHierarchy(const QString& folderID,
                                                        const QHash<QString, std::optional<QString>>& folderHierarchy,
                                                        const QHash<QString, QUuid>& associations);

    // ---- positions (façades over PositionService)
    DbResult<QList<PersistentTaskPosition>> loadAllTaskPositions();
    DbResult<QList<PersistentTaskPosition>> loadTaskPositions(const QUuid& columnId,
                                                              const std::optional<QUuid>& swimLaneId);
    DbResult<std::optional<PersistentTaskPosition>> loadTaskPosition(const QString& taskId);
    // `position`: the stored order key when the task has a row, else the index where it enters the cell.
    bool saveTaskPosition(const QString& taskId, const QUuid& columnId, qint64 position,
                          const std::optional<QUuid>& swimLaneId);
    bool deleteTaskPosition(const QString& taskId);
    bool deleteColumnTaskPositions(const QUuid& columnId);
    bool batchSaveTaskPositions(const QList<PersistentTaskPosition>& positions);
    // Writes queued card places: each gets the stable ids of its column and
    // lane and keeps its stored block; a task without a row gets an unblocked one.
    bool batchSaveTaskPositions(const QList<TaskPositionUpdate>& updates);

    // ---- plain-text tasks (façades over TaskService)
    bool savePlainTextTask(const PlainTextWorkItem& task);
    DbResult<QList<std::shared_ptr<PlainTextWorkItem>>> loadPlainTextTasks();
    // Looks up the stable ids of the column and lane itself.
    bool savePlainTextTaskWithPosition(const PlainTextWorkItem& task, const QUuid& columnId, qint64 index,
                                       const std::optional<QUuid>& swimLaneId);
    bool saveTaskWithPosition(const PlainTextWorkItem& task, const QUuid& columnId, qint64 index,
                              const std::optional<QUuid>& swimLaneId, const std::optional<QString>& stableColumnId,
                              const std::optional<QString>& stableSwimLaneId);
    bool deletePlainTextTask(const QString& taskId);
    bool deleteAllPlainTextTasks();

    // ---- blocks and priorities (façades)
    bool saveTaskAsBlocked(const QString& taskId, const std::optional<QString>& reason);
    bool removeTaskFromBlocked(const QString& taskId);
    DbResult<QStringList> getBlockedTaskIdsFromSQLite();
    DbResult<QHash<QString, QString>> getBlockReasonsFromSQLite();
    bool saveEisenhowerPriority(const QString& taskId, EisenhowerPriority priority);
    bool deleteEisenhowerPriority(const QString& taskId);
    DbResult<QHash<QString, EisenhowerPriority>> loadEisenhowerPriorities();

    // ---- source clean-up: the work runs later on the executor, after work
    // already queued there; the future finishes when it has run.
    // Removes the positions whose id begins exactly (case-sensitively) with the prefix.
    QFuture<void> deleteTaskPositionsForSource(const QString& sourcePrefix);
    // Removes every position whose id has none of the other sources' prefixes.
    QFuture<void> deleteTaskPositionsForOmniFocus();
    bool hasAnyTaskPositions();

    // ---- closing
    // Forgets the caches and closes the connection on the executor, after
    // the work already queued there. Idempotent; nothing reopens it.
    void cleanup();
    // At quit: waits for the write queues to drain, then cleanup().
    void closeAtQuit();
    bool isOpen();
    // Whether the database file was there before this manager opened it: a
    // board that existed before this start. Waits for the opening.
    bool existedBeforeOpen() const;

    // The opening (and migration) runs on the executor, so the window never
    // waits for it; work handed to the executor runs after it. Another
    // program holding the database makes it wait as long as that lasts.
    bool isOpening() const { return !m_opening.isFinished(); }
    // Finishes when the opening has ended, however it ended.
    QFuture<void> opening() const { return m_opening; }
    // Whether the opening, or a statement after it, has been waiting for
    // another program's lock for a while right now.
    bool isWaitingForLock() const { return m_waitingForLock.load(); }
    void waitUntilOpen() const;
    // Gives up waiting for a lock (the user quits): the opening, and every
    // statement after it, fails at once instead of waiting.
    void stopWaitingForLock() { m_stopWaiting.store(true); }
    // Waits for locks again (a quit that gave up on them was called off).
    void resumeWaitingForLock() { m_stopWaiting.store(false); }
    bool isGivingUpOnLocks() const { return m_stopWaiting.load(); }

    // The small file beside the database where the closing keeps the card
    // places it could not write (another program held the database); the
    // next opening writes them before anything reads a place.
    QString unsavedPlacesPath() const;
    // What keeping the places not written came to: how many there were, and
    // why the file could not be written (empty when it was, or when there
    // was nothing to keep).
    struct KeptPlaces {
        int count = 0;
        QString failure;
        bool failed() const { return !failure.isEmpty(); }
    };
    // Keeps the places not written yet in that file now, on the executor
    // behind the work already queued (the quit's Quit Now, before it quits).
    QFuture<KeptPlaces> keepUnwrittenPlacesNow();
    // What the user is told when the places the last quit kept could not
    // be restored (the file damaged, say): where the file was kept and how
    // many places it held. Handed out once; empty when there is nothing to tell.
    QString takeUnsavedPlacesNotice();

    // Why the board database cannot be used as it should; none while it can.
    // An unusable file is not opened at all (nothing is written to it); a
    // read-only one is opened for reading only.
    struct OpenProblem {
        enum class Kind { unusable, readOnly };
        Kind kind = Kind::unusable;
        // In plain words, as the user is told ("It is damaged.").
        QString reason;
        // What SQLite said, when it said something.
        QString detail;
    };
    std::optional<OpenProblem> openProblem() const;
    // Opens a database that could not be used once more (the user's Retry),
    // on the executor; the future answers whether it can be used now.
    QFuture<bool> reopen();
    // The words telling the user that the board's changes are not saved and
    // why, handed out once per manager; none without an open problem.
    std::optional<QString> unsavedChangesNoticeOnce();

    // ---- stored places held back
    // Without the board's configuration (columns, lanes, folder associations)
    // a card's place cannot be told right from wrong: once a part of it could
    // not be read, no stored place is written or removed for the life of this
    // manager, so a start with a readable configuration finds them all as
    // they were. `part` names what could not be read ("swim lanes").
    void holdStoredPlaces(const QString& part);
    bool storedPlacesHeld() const { return m_storedPlacesHeld.load(); }
    // Answers whether stored places may change; when not, logs that `what`
    // (a write or a removal) was left undone.
    bool mayChangeStoredPlaces(const QString& what);
    // What the user is told about the held places, naming the database file:
    // answered once, empty when nothing is held or it was answered before.
    QString takeStoredPlacesNotice();

private:
    // The hand-over between the executor and the reader for one read beside it.
    template <typename T>
    struct ReadHandOver {
        std::mutex mutex;
        std::condition_variable changed;
        bool executorReached = false;  // everything queued before the read has run
        bool executorReads = false;    // the database cannot be shared: the executor reads
        bool abandoned = false;        // the executor took no more work
        bool snapshotTaken = false;    // the reader has begun its read
        bool readerDeclined = false;   // the reader could not begin: the executor reads
        std::optional<DbResult<QList<T>>> executorResult;
    };
    template <typename T>
    static DbResult<QList<T>> awaitExecutorRead(ReadHandOver<T>& handOver);
    // Appends the rows of a statement already stepped once (`rc` is what that
    // step answered); answers what the last step answered.
    template <typename T>
    static int collectRows(sqlite3_stmt* statement, int rc, const RowReader<T>& row, QList<T>& values);
    // On the reader's thread: the statement prepared on the read-only
    // connection (opened on first use), or null when it cannot be.
    sqlite3_stmt* prepareOnReader(const QString& sql);
    // On the reader's thread: opens a read transaction and fixes its snapshot
    // (the first read of a transaction does); false when it cannot.
    bool beginReaderSnapshot();
    void endReaderSnapshot();
    // On the executor: whether a second connection sees what this one holds.
    bool canShareReads() const;

    // Opens the connection; answers why the file cannot be used, or only read.
    std::optional<OpenProblem> setupDatabase();
    // The busy handler of the connections made while opening: waits for as
    // long as another program holds the lock, saying so, until told to stop.
    static int waitWhileOpening(void* manager, int attempt);
    // The busy handler after the opening: waits up to the busy timeout, and
    // not at all once told to stop.
    static int waitWhileWriting(void* manager, int attempt);
    // On the executor, at the end of the opening: writes the places the last
    // closing kept beside the database, unless written over since.
    void applyUnsavedPlaces();
    // On the executor as the connection closes: keeps the places the write
    // queues could not write.
    KeptPlaces keepUnwrittenPlaces();
    // On the executor: moves a file of kept places that cannot be restored
    // aside and words the notice that tells the user; `lost` places (0: not known).
    void setUnsavedPlacesAside(const UnsavedPlacesFile& file, const QString& problem, int lost);
    // On the executor: opens and migrates, recording why the file cannot be used.
    void openAndMigrate();
    // Why an existing file cannot be used as a board database, or may only be
    // read (a newer version made it); none when it can be used.
    std::optional<OpenProblem> probeExistingFile() const;
    void setOpenProblem(std::optional<OpenProblem> problem);
    // Logs why the file cannot be used, and answers it.
    OpenProblem failedOpening(OpenProblem problem);
    // The journal files beside the database that are not there now.
    QStringList missingSideFiles() const;
    void removeSideFilesMadeSince(const QStringList& missingBefore);
    bool bind(const QVariant& value, int index, sqlite3_stmt* statement);
    // After a statement's step: a wait for another program's lock is over
    // (while opening, the opening says when).
    void lockWaitEnded() {
        if (!m_openingNow && m_waitingForLock.load(std::memory_order_relaxed)) m_waitingForLock.store(false);
    }
    static QString debugValue(const QVariant& value);
    std::optional<QUuid> boardIdInUse();
    void logQueryFailure(const QString& message);
    // Prepared statements are kept for reuse (a batch runs one upsert per
    // card); a statement in use is taken out of the cache until released.
    sqlite3_stmt* acquireStatement(const QString& sql);
    std::optional<int> runStatement(const QString& sql, sqlite3_stmt* statement, const QVariantList& parameters);
    void releaseStatement(const QString& sql, sqlite3_stmt* statement);
    void finalizeCachedStatements();

    QString m_databasePath;
    bool m_existedBeforeOpen = false;
    bool m_openedOnce = false;
    std::optional<OpenProblem> m_openProblem;  // guarded by m_stateMutex
    QStringList m_sideFilesMissingAtOpen;      // used on the executor only
    bool m_diskFullMet = false;                // a write failed for a full disk; executor only
    std::atomic<int> m_lastFailure{SQLITE_OK};
    std::atomic<bool> m_unsavedNoticeGiven{false};
    mutable QFuture<void> m_opening;
    std::atomic<bool> m_waitingForLock{false};
    std::atomic<bool> m_stopWaiting{false};
    std::atomic<int> m_busyTimeoutMs{defaultBusyTimeoutMs};
    bool m_openingNow = false;  // executor only
    QString m_appConfigKey;
    std::unique_ptr<DatabaseExecutor> m_executor;
    sqlite3* m_db = nullptr;
    // The read-only connection and its thread; the connection and its state
    // are used on that thread only.
    enum class ReaderState { unopened, open, unusable, closed };
    std::unique_ptr<DatabaseExecutor> m_reader;
    sqlite3* m_readDb = nullptr;
    ReaderState m_readerState = ReaderState::unopened;
    QHash<QString, qsizetype> m_readRowCountHints;
    // Held while a read beside the executor queues its two halves, so that
    // reads asked from several threads take the same order on both queues:
    // otherwise each queue could wait on a read the other has not reached.
    std::mutex m_alongsideOrder;
    QHash<QString, sqlite3_stmt*> m_statementCache;  // used on the executor only
    // How many rows the last run of each query that read many gave; used on
    // the executor only.
    QHash<QString, qsizetype> m_rowCountHints;

    std::unique_ptr<PositionService> m_positionService;
    std::unique_ptr<TaskService> m_taskService;
    std::unique_ptr<PriorityService> m_priorityService;
    std::unique_ptr<ConfigService> m_configService;
    std::unique_ptr<BlockService> m_blockService;
    std::unique_ptr<MigrationManager> m_migrationManager;

    mutable QMutex m_stateMutex;
    std::optional<QList<Column>> m_cachedBoardConfiguration;
    std::optional<QList<SwimLane>> m_cachedSwimLaneConfiguration;
    std::optional<QUuid> m_defaultBoardId;
    std::atomic<bool> m_storedPlacesHeld = false;
    QStringList m_unreadableParts;  // guarded by m_stateMutex
    bool m_storedPlacesNoticeTaken = false;
    QString m_unsavedPlacesNotice;  // guarded by m_stateMutex

    QMetaObject::Connection m_quitConnection;
};

template <typename T>
DbResult<QList<T>> PersistenceManager::query(const QString& sql, const QVariantList& binds, const RowReader<T>& row,
                                             const char* countSql) {
    if (!isOnDbQueue()) {
        error(QStringLiteral("query called from outside dbQueue - this is a thread safety violation"));
        return DbResult<QList<T>>::failure();
    }
    if (!m_db) {
        error(QStringLiteral("Database connection not established"));
        return DbResult<QList<T>>::failure();
    }
    sqlite3_stmt* statement = acquireStatement(sql);
    if (!statement) {
        error(QStringLiteral("Failed to prepare query: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
        return DbResult<QList<T>>::failure();
    }
    for (int i = 0; i < binds.size(); ++i) {
        if (!bind(binds.at(i), i + 1, statement)) {
            error(QStringLiteral("Failed to bind parameter at index %1: %2").arg(logging::argText(i),
                                                                                 logging::argText(debugValue(binds.at(i)))));
            releaseStatement(sql, statement);
            return DbResult<QList<T>>::failure();
        }
    }
    // A query that read a whole table most likely reads as many rows again:
    // room for them up front spares the list its regrowth.
    QList<T> values;
    const qsizetype rowCountHint = m_rowCountHints.value(sql);
    if (rowCountHint > 0) values.reserve(rowCountHint);
    else if (countSql) values.reserve(countRows(m_db, countSql));
    const int rc = collectRows(statement, sqlite3_step(statement), row, values);
    lockWaitEnded();
    if (rc != SQLITE_DONE) {
        logQueryFailure(QStringLiteral("Query step failed rc=%1: %2").arg(logging::argText(rc), QString::fromUtf8(sqlite3_errmsg(m_db))));
        releaseStatement(sql, statement);
        return DbResult<QList<T>>::failure();
    }
    releaseStatement(sql, statement);
    constexpr qsizetype manyRows = 256;
    if (values.size() >= manyRows || rowCountHint > 0) m_rowCountHints.insert(sql, values.size());
    return values;
}

template <typename T>
int PersistenceManager::collectRows(sqlite3_stmt* statement, int rc, const RowReader<T>& row, QList<T>& values) {
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement)) {
        try {
            std::optional<T> value = row(statement);
            if (value) values.append(std::move(*value));
        } catch (const std::exception& e) {
            error(QStringLiteral("Row processing error: ") + QString::fromUtf8(e.what()));
        }
    }
    return rc;
}

template <typename T>
DbResult<QList<T>> PersistenceManager::awaitExecutorRead(ReadHandOver<T>& handOver) {
    std::unique_lock lock(handOver.mutex);
    handOver.changed.wait(lock, [&] { return handOver.executorResult.has_value(); });
    return std::move(*handOver.executorResult);
}

template <typename T>
QFuture<DbResult<QList<T>>> PersistenceManager::readAlongside(const QString& sql, const RowReader<T>& row,
                                                              const char* countSql,
                                                              const std::function<void(QList<T>&)>& arrange) {
    auto handOver = std::make_shared<ReadHandOver<T>>();
    std::unique_lock order(m_alongsideOrder);
    // The executor's read in place of the reader's.
    const auto readOnExecutor = [this, sql, row, countSql, arrange] {
        DbResult<QList<T>> result = query<T>(sql, {}, row, countSql);
        if (arrange && result.ok()) arrange(result.value());
        return result;
    };
    QFuture<DbResult<QList<T>>> reading = m_reader->async([this, sql, row, handOver, countSql,
                                                           arrange]() -> DbResult<QList<T>> {
        {
            std::unique_lock lock(handOver->mutex);
            handOver->changed.wait(lock, [&] { return handOver->executorReached || handOver->abandoned; });
            if (handOver->abandoned) throw ExecutorStoppedError(m_executor->name());
        }
        if (handOver->executorReads) return awaitExecutorRead(*handOver);
        // The snapshot is taken before the statement's first step, which may
        // sort the whole table: the executor is held only that long.
        sqlite3_stmt* statement = prepareOnReader(sql);
        const bool begun = statement && beginReaderSnapshot();
        {
            std::lock_guard lock(handOver->mutex);
            handOver->snapshotTaken = begun;
            handOver->readerDeclined = !begun;
        }
        handOver->changed.notify_all();
        if (!begun) {
            // Nothing read yet: the executor reads in its place, and reports what fails.
            sqlite3_finalize(statement);
            return awaitExecutorRead(*handOver);
        }
        QList<T> values;
        const qsizetype rowCountHint = m_readRowCountHints.value(sql);
        // Counted within the read's snapshot: as many rows as it will give.
        if (rowCountHint > 0) values.reserve(rowCountHint);
        else if (countSql) values.reserve(countRows(m_readDb, countSql));
        int rc = collectRows(statement, sqlite3_step(statement), row, values);
        if (rc != SQLITE_DONE) {
            error(QStringLiteral("Query step failed rc=%1: %2").arg(logging::argText(rc),
                                                                   QString::fromUtf8(sqlite3_errmsg(m_readDb))));
            sqlite3_finalize(statement);
            endReaderSnapshot();
            return DbResult<QList<T>>::failure();
        }
        sqlite3_finalize(statement);
        endReaderSnapshot();
        m_readRowCountHints.insert(sql, values.size());
        if (arrange) arrange(values);
        return values;
    });
    // Work the reader did not take fails at once; the executor reads instead.
    if (reading.isFinished()) return m_executor->async(readOnExecutor);

    const QFuture<void> place = m_executor->async([handOver, readOnExecutor, this] {
        std::unique_lock lock(handOver->mutex);
        handOver->executorReached = true;
        handOver->executorReads = !canShareReads();
        if (!handOver->executorReads) {
            lock.unlock();
            handOver->changed.notify_all();
            lock.lock();
            // Work queued after the read waits until its snapshot is taken.
            handOver->changed.wait(lock, [&] { return handOver->snapshotTaken || handOver->readerDeclined; });
            if (handOver->snapshotTaken) return;
        }
        lock.unlock();
        DbResult<QList<T>> result = readOnExecutor();
        lock.lock();
        handOver->executorResult.emplace(std::move(result));
        lock.unlock();
        handOver->changed.notify_all();
    });
    if (place.isFinished()) {
        std::lock_guard lock(handOver->mutex);
        if (!handOver->executorReached) handOver->abandoned = true;
    }
    handOver->changed.notify_all();
    return reading;
}
