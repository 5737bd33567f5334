#pragma once

#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/DbResult.h"
#include "core/persistence/DatabaseStamp.h"
#include "core/persistence/PersistentTaskPosition.h"
#include "core/persistence/PlainTextTaskRepository.h"
#include "core/services/Loggable.h"
#include "core/sources/PlaceIndex.h"
#include "core/sources/ReloadableTaskSource.h"
#include "core/sources/TaskCreationError.h"
#include "core/sources/TaskManagerProtocol.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <source_location>

class PersistenceManager;

// The tasks the program keeps itself, in the board database: one row per task
// and, like every card, one position row. The source caches the task objects
// of its last load (`loadedTasks`), the very objects the board shows, and
// changes them in place before writing them back.
//
// A load whose database read failed fails as a whole: it builds no
// placeholder task, writes no position and deletes nothing, so the board
// keeps what it has and the stored rows stay as they are.
//
// A forced reload leaves the main thread free while the tables are read on
// the database's thread, then builds the tasks, telling how far it is as it
// goes. Reloads run one after another in the order asked for, and one that
// finds the stored tasks changed through this source while it read them
// reads them again, so it never hands back a task as it was before such a
// change.
class PlainTextTaskManager : public QObject,
                             public TaskManagerProtocol,
                             public ReloadableTaskSource,
                             public Loggable<PlainTextTaskManager> {
    Q_OBJECT
public:
    static PlainTextTaskManager& shared();
    explicit PlainTextTaskManager(QObject* parent = nullptr);

    QList<std::shared_ptr<PlainTextWorkItem>> loadedTasks() const { return m_loadedTasks; }

    QFuture<WorkItemList> fetchTasks() override;
    // Reads both tables for the next forced reload, which takes them when
    // the database has not changed since.
    void readAhead() override;
    QFuture<WorkItemList> forceReloadTasks() override;
    QFuture<WorkItemList> forceReloadTasksTelling(const std::function<void(double)>& progress) override;
    QFuture<WorkItemList> fetchCompletedTasks(int lookbackDays) override;
    QFuture<void> fetchDueSoonSettings() override { return readyFuture(); }
    QFuture<bool> setTaskName(const QString& taskID, const QString& name) override;
    QFuture<bool> flagTask(const QString& taskID, bool flagged) override;
    QFuture<bool> markTaskComplete(const QString& taskID) override;
    QFuture<bool> markTaskIncomplete(const QString& taskID) override;
    QFuture<QString> createTask(const QString& name, const std::optional<QString>& note,
                                const std::optional<QDateTime>& dueDate, const std::optional<QDateTime>& deferDate,
                                const std::optional<QString>& project, const QStringList& tags) override;

    bool canHandle(const QString& taskID) const override { return taskID.startsWith(QLatin1String(taskIdPrefix)); }
    QString taskManagerName() const override { return QStringLiteral("Plain Text"); }
    bool checkPermissions() override { return true; }
    QString getPermissionsGuidance() const override {
        return QStringLiteral("No permissions required for plain text tasks.");
    }

    // Stores a task made on the board (imported, or text dropped on it) and
    // takes it in with the tasks of the last load, so it can be changed at
    // once; false, with nothing taken in, when the database refused it.
    bool addTask(const std::shared_ptr<PlainTextWorkItem>& task);

    // Removes every plain-text task, cached and stored, with its board
    // position; false when the database refused part of it.
    bool removeAllPlainTextTasks();
    // Removes the given tasks, cached and stored, with their positions;
    // false when the database refused part of it.
    bool removePlainTextTasks(const QStringList& taskIDs);

    static constexpr const char* taskIdPrefix = "plaintext-";

private:
    // On the database executor: places and stores a new task; the failure, if any.
    static std::optional<TaskCreationError> storeNewTask(PersistenceManager& persistence, const PlainTextWorkItem& task,
                                                         const QString& id);
    // Both tables as read, for a load that need not read them itself.
    struct StoredTables {
        QList<PlainTextTaskRow> rows;
        QList<PersistentTaskPosition> positions;
        // The plain-text places among `positions`, in stored order, and each
        // one's index by id, once indexPlaces() has run.
        QList<const PersistentTaskPosition*> places;
        PlaceIndex placeIndex;
        bool indexed = false;
    };
    static void indexPlaces(StoredTables& tables);
    struct PlaceMatch;
    struct Reload;
    using TaskList = QList<std::shared_ptr<PlainTextWorkItem>>;

    // The steps of a forced reload: the tables read, what they hold checked,
    // the tasks built and taken in.
    void readForReload(const std::shared_ptr<Reload>& reload);
    void readTablesForReload(const std::shared_ptr<Reload>& reload);
    void checkReloadedTables(const std::shared_ptr<Reload>& reload);
    void endReload(const std::shared_ptr<Reload>& reload, const WorkItemList& tasks, std::exception_ptr failure);

    // Reads both tables at once into `into`: the positions beside the
    // executor, which reads the rows; the places are indexed as soon as the
    // positions are in, while the rows are still being read. Throws, with
    // the failure logged, when the rows cannot be read; answers whether the
    // positions could not, which the caller tells after what the rows told.
    bool readTables(StoredTables& into);
    // The same from reads already finished.
    using PositionsRead = QFuture<DbResult<QList<PersistentTaskPosition>>>;
    using RowsRead = QFuture<DbResult<QList<PlainTextTaskRow>>>;
    // `indexedEarly`, when given, may hold the places read and indexed already.
    static bool takeTables(StoredTables& into, PositionsRead positionsReading, RowsRead rowsReading,
                           StoredTables* indexedEarly = nullptr);
    // The places of a finished read, indexed into `into`; nothing when the read failed.
    static void indexPlacesRead(const PositionsRead& positionsReading, StoredTables& into);
    // Both reads begun: the positions beside the executor, the rows on it
    // (with the database's stamp written first, when one is given).
    struct TableReads {
        PositionsRead positions;
        RowsRead rows;
    };
    static TableReads startTableReads(const std::shared_ptr<DatabaseStamp>& stamp = {});
    void takeTablesForReload(const std::shared_ptr<Reload>& reload, PositionsRead positionsReading,
                             RowsRead rowsReading);
    // What a reload makes of the tables read ahead, or of those it reads
    // itself, made on the pool as soon as they are in; its progress counts
    // the tasks built.
    struct BuiltAhead;
    using BuildingAhead = QFuture<std::shared_ptr<BuiltAhead>>;
    static BuildingAhead buildAhead(const TableReads& reads);
    // Takes what was built ahead into the reload, or, if that failed, the
    // tables as a reload takes them.
    void takeBuiltAhead(const std::shared_ptr<Reload>& reload, const TableReads& reads, const BuildingAhead& building);
    // Tasks built ahead and not taken are freed on this thread.
    void dropBuiltAhead(const BuildingAhead& building);
    // Both tables read ahead of a reload, with where the database stood when
    // the rows were read (known once they are in) and this source's changes
    // then, and the tasks being built from them.
    struct ReadAhead {
        TableReads reads;
        std::shared_ptr<DatabaseStamp> stamp;
        quint64 changesAtRead = 0;
        BuildingAhead built;
        // Since the reads began: a fetch that takes them counts from here.
        QElapsedTimer sinceRead;
    };
    // Goes on with the tables read ahead when `now` (absent: not known) is
    // the stamp taken with them, else reads them again.
    void takeReadAhead(const std::shared_ptr<Reload>& reload, const ReadAhead& ahead,
                       const std::optional<DatabaseStamp>& now);
    // Builds the tasks from the tables (read here when none are given; the
    // tables given are taken). With `keepUnchanged`, a previous task that
    // holds what a new build would is handed back as it is.
    WorkItemList load(StoredTables* stored, bool keepUnchanged);
    // The steps of a load from tables read in full to its placed tasks, on
    // any thread; `match` is told which row each place has.
    static TaskList load(const StoredTables& tables, PlaceMatch& match, const TaskList& previousTasks,
                         const std::function<void(const TaskList&)>& placedAll,
                         const std::function<void(qsizetype)>& built);
    // The steps of a load, in order. The per-task records are written at
    // `site`, the load's own place in the code.
    static void logRowsRead(const QList<PlainTextTaskRow>& rows);
    static PlaceMatch matchRowsToPlaces(const StoredTables& tables);
    static void logMismatches(const StoredTables& tables, const PlaceMatch& match);
    // One task for every place, in place order, each place's records with
    // it; safe on any thread. A previous task that holds what a new build
    // would is handed back as it is. `placedAll`, when given, is told the
    // tasks as soon as every place has its task; `built`, when given, how
    // many are built, now and then.
    static TaskList buildPlacedTasks(const StoredTables& tables, const PlaceMatch& match, const TaskList& previousTasks,
                                     const std::source_location& site,
                                     const std::function<void(const TaskList&)>& placedAll = {},
                                     const std::function<void(qsizetype)>& built = {});
    // One task for every row without a place, each given a place at the end
    // of the target cell; throws when the board's columns cannot be read.
    static void appendTasksWithoutPosition(const QList<PlainTextTaskRow>& rows, const PlaceMatch& match,
                                           QList<std::shared_ptr<PlainTextWorkItem>>& result);
    // The tasks as the caller takes them; the tables go to be freed.
    static WorkItemList handOver(const QList<std::shared_ptr<PlainTextWorkItem>>& tasks, StoredTables& tables);
    std::shared_ptr<PlainTextWorkItem> cachedTask(const QString& taskID) const;
    QFuture<bool> change(const QString& taskID, const std::function<void(PlainTextWorkItem&)>& apply);

    QList<std::shared_ptr<PlainTextWorkItem>> m_loadedTasks;
    // Counts the changes this source made to its stored tasks.
    quint64 m_storedChanges = 0;
    // The forced reload under way, if any, and those waiting for it.
    std::shared_ptr<Reload> m_reload;
    QList<std::shared_ptr<Reload>> m_waitingReloads;
    std::optional<ReadAhead> m_readAhead;
};
