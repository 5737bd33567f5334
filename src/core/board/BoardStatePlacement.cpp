// Placement of loaded tasks: the organisation run that gives every task a
// column, a swim lane and a position from the stored rows and the board's
// rules, restores stored blocks and priorities, saves the places and
// rebuilds the lists the views draw from.
//
// A run leaves the main thread twice (the database reads, the OmniFocus
// folder fetch) and places every task in one pass when it comes back. The
// board's places are emptied when a run starts, so until the run's places
// are ready it holds its tasks but shows no cards; those places are built in
// a map of their own (TaskPlacement) and published in one go.

#include "core/board/BoardState.h"

#include "core/services/ToastManager.h"
#include "core/board/ColumnManager.h"
#include "core/board/FilterManager.h"
#include "core/board/PriorityManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/FolderRouter.h"
#include "core/board/SwimLaneManager.h"
#include "core/board/TaskBlockingManager.h"
#include "core/board/TaskPlacement.h"
#include "core/model/UuidText.h"
#include "core/omnifocus/AppleScriptManager.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "core/services/NotificationNames.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/Clock.h"
#include "platform/ContextContinuation.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The board's map walked in its own order: for each entry, the index of its
// task in the list the map was built from, and the address of its key's
// text, by which a later walk knows the map still has that layout.
struct MapOrder {
    std::vector<qsizetype> index;
    std::vector<const QChar*> key;
};

// What the database thread reads for a run.
struct SavedRecords {
    DbResult<QList<PersistentTaskPosition>> positions;
    // The places the write queue had not written when the rows were read;
    // `positions` holds them in place of the stored ones.
    QHash<QString, TaskPositionUpdate> unwritten;
    DbResult<QStringList> blockedTaskIds;
    DbResult<QHash<QString, QString>> blockReasons;
    // The rows indexed where they were read, off the main thread; the
    // column types are added on the main thread.
    LookupMaps lookupMaps;
    // The placement from stored rows, done there too when the run took the
    // tasks' keys. Held by pointer: the result is copied out of its future,
    // and the places must not stay shared with that copy while the main
    // thread changes them.
    struct Placed {
        TaskPlacement placement;
        TaskPlacementResult result;
        bool sorted = false;
    };
    std::shared_ptr<Placed> placed;
};

// A move the write queue still holds (another program has the database) or
// has not reached yet is newer than the stored row: the card is placed where
// the user put it, not where the store last had it.
void takeUnwrittenPlaces(QList<PersistentTaskPosition>& rows, const QHash<QString, TaskPositionUpdate>& unwritten) {
    if (unwritten.isEmpty()) return;
    QSet<QString> taken;
    for (PersistentTaskPosition& row : rows) {
        const auto place = unwritten.constFind(row.id);
        if (place == unwritten.cend()) continue;
        if (row.columnId != place->columnId) row.stableColumnId.reset();
        if (row.swimLaneId != place->swimLaneId) row.stableSwimLaneId.reset();
        row.columnId = place->columnId;
        row.position = place->position;
        row.swimLaneId = place->swimLaneId;
        taken.insert(row.id);
    }
    for (const TaskPositionUpdate& place : unwritten) {
        if (taken.contains(place.taskId)) continue;
        PersistentTaskPosition row;
        row.id = place.taskId;
        row.columnId = place.columnId;
        row.position = place.position;
        row.swimLaneId = place.swimLaneId;
        rows.append(std::move(row));
    }
}

// The database thread's part of a run: the stored rows, blocks and reasons,
// the rows indexed and, given the tasks' keys, the placement from stored rows
// (and the cells' renumbering when that places every task).
SavedRecords readSavedRecords(PersistenceManager& persistence, const QList<WorkItemPtr>& keyedTasks,
                              const QList<TaskPlacement::TaskKey>& keys, const QList<Column>& columns,
                              const QList<SwimLane>& lanes) {
    SavedRecords records;
    records.positions = persistence.positionService().loadAllPositions();
    records.blockedTaskIds = persistence.blockService().loadBlockedTaskIds();
    records.blockReasons = persistence.blockService().loadBlockReasons();
    if (!records.positions.ok()) return records;
    records.unwritten = PersistenceQueue::unwrittenPlaces(persistence);
    takeUnwrittenPlaces(records.positions.value(), records.unwritten);
    records.lookupMaps = TaskPlacement::prepareLookupMaps(records.positions.value(), {});
    if (keys.isEmpty()) return records;
    TaskPlacement placement(columns, lanes);
    TaskPlacementResult result = placement.placeSavedTasks(keyedTasks, keys, records.lookupMaps);
    // Every task placed from its row leaves the later placing steps nothing
    // to place, so the cells are ordered here too.
    const bool sorted = result.unplacedTasks.isEmpty();
    if (sorted) placement.sortTasksWithinColumns();
    records.placed = std::make_shared<SavedRecords::Placed>(
        SavedRecords::Placed{std::move(placement), std::move(result), sorted});
    return records;
}

}  // namespace

namespace {

// The board's map as a run makes it from the given list.
struct GivenMap {
    BoardState::TaskMap map;
    std::shared_ptr<const MapOrder> mapOrder;  // of `map`, when known
    bool gaps = false;      // the list held null tasks
    bool repeated = false;  // the list held an id more than once

    // Builds the map from `tasks`, and their keys when `keyed`.
    void build(const QList<WorkItemPtr>& tasks, bool keyed, QList<TaskPlacement::TaskKey>& keys) {
        map.reserve(tasks.size());
        if (keyed) keys.reserve(tasks.size());
        // Two passes: the first reads the tasks in order and takes their ids
        // and pointers, the second moves those into the map. Taking a
        // reference is an atomic step that waits for its memory; kept out of
        // the inserts, the look-ups of a large map (beyond the core's cache)
        // overlap instead of waiting one by one.
        std::vector<std::pair<QString, WorkItemPtr>> entries;
        entries.reserve(tasks.size());
        for (const WorkItemPtr& task : tasks) {
            if (!task) {
                gaps = true;
                continue;
            }
            QString id = task->id();
            if (keyed) keys.append({id, task->isComplete()});
            entries.emplace_back(std::move(id), task);
        }
        for (auto& [id, task] : entries) {
            // One look-up per task: a repeated id keeps its last task and
            // leaves the map no larger.
            const qsizetype held = map.size();
            map.emplace(std::move(id), std::move(task));
            if (map.size() == held) repeated = true;
        }
    }
};

}  // namespace

// What one run carries from step to step.
struct BoardState::OrganizeRun {
    qsizetype givenCount = 0;
    // The input order, each id once, when the given list had repeated ids
    // (else the order of givenTasks); the run places new cards in it.
    QStringList order;
    // The map the run handed to the board, and its tasks in the input order:
    // while the board still shares that map, nothing came or went meanwhile
    // and the list stands as it is.
    TaskMap givenMap;
    QList<WorkItemPtr> givenTasks;
    bool unchangedSinceStart = false;
    // What the placement from stored rows reads of each task of givenTasks,
    // when it runs beside the database reads (empty otherwise).
    QList<TaskPlacement::TaskKey> keys;
    QList<const TaskManagerProtocol*> failedSources;
    QSet<QString> sparedIds;
    LoadedSources loadedSources;
    // What the board showed before, given back when the run is abandoned.
    TaskMap previousTasks;
    PositionMap previousPositions;
    // When the run refilled the board's map in place: the tasks that map
    // was built from, to build it again from if the run is abandoned. Held
    // to the run's end, so that the old objects go after it, as with
    // previousTasks.
    std::shared_ptr<const TasksLastGiven> previousGiven;

    QList<WorkItemPtr> tasks;
    QList<PersistentTaskPosition> allSavedPositions;
    // The write queue's places taken over the stored ones (SavedRecords).
    QHash<QString, TaskPositionUpdate> unwrittenPlaces;
    QStringList blockedTaskIds;
    QHash<QString, QString> blockReasons;
    LookupMaps lookupMaps;
    // The placement from stored rows as done beside the database reads, from
    // `keys` and the board's columns and lanes as they were then; taken only
    // while all still hold.
    std::optional<TaskPlacement> savedPlacement;
    TaskPlacementResult savedResult;
    bool savedPlacementSorted = false;  // the cells renumbered there too
    TaskAnalysis analysis;
    qsizetype tasksWithStoredRow = -1;
    qint64 mainThreadNs = 0;

    bool claimedByFailedSource(const QString& taskId) const {
        if (sparedIds.contains(taskId)) return true;
        for (const TaskManagerProtocol* source : failedSources)
            if (source && source->canHandle(taskId)) return true;
        return false;
    }
    // Whether what is stored for a task missing from the run stays: the run
    // knows nothing of a task whose source failed or was not asked, nor of
    // one its source cannot vouch is gone (a list of it not read).
    bool keepsStoredDataOf(const QString& taskId) const {
        if (claimedByFailedSource(taskId)) return true;
        if (!loadedSources) return false;
        for (const TaskManagerProtocol* source : *loadedSources)
            if (source && source->canHandle(taskId)) return !source->lastFetchShowsGone(taskId);
        return true;
    }
    bool sparesAny() const { return !failedSources.isEmpty() || !sparedIds.isEmpty() || loadedSources; }

    // A repeated id keeps its first place in the order; the list of tasks
    // then no longer matches the map and is rebuilt later.
    void keepFirstPlaceOfRepeatedIds() {
        QSet<QString> listed;
        for (const WorkItemPtr& task : std::as_const(givenTasks)) {
            const QString id = task->id();
            if (listed.contains(id)) continue;
            listed.insert(id);
            order.append(id);
        }
        givenTasks.clear();
        keys.clear();
    }

    // Steps of organizeTasks() on `board`: replaceTasks() makes the given
    // tasks the board's and answers what the next run may reuse of them (null
    // when nothing); startReads() starts the database reads, which hand over
    // to continueOrganizeTasks().
    std::shared_ptr<const TasksLastGiven> replaceTasks(BoardState& board, const QList<WorkItemPtr>& tasks);
    void keepSameTasks(const BoardState& board, const TasksLastGiven& last, bool keyed, GivenMap& given);
    bool refillTaskMap(BoardState& board, const std::shared_ptr<const TasksLastGiven>& last, GivenMap& given);
    void keepCardsOfFailedSources(const BoardState& board, TaskMap& map, bool keyed);
    static void startReads(BoardState& board, const std::shared_ptr<OrganizeRun>& run);

    // Lets go of a finished run on later passes of the event loop: what it
    // kept of the board before holds thousands of task objects, whose
    // freeing held the window up for milliseconds; those go a slice per
    // pass, after the rest of the run.
    static void releaseLater(BoardState& board, std::shared_ptr<OrganizeRun> run);

    // Takes what the database thread read; false when any read failed.
    bool takeSavedRecords(QFuture<SavedRecords>& read) {
        SavedRecords records;
        try {
            records = read.result();
        } catch (...) {
            return false;
        }
        if (records.positions.failed() || records.blockedTaskIds.failed() || records.blockReasons.failed())
            return false;
        allSavedPositions = std::move(records.positions).value();
        unwrittenPlaces = std::move(records.unwritten);
        blockedTaskIds = std::move(records.blockedTaskIds).value();
        blockReasons = std::move(records.blockReasons).value();
        lookupMaps = std::move(records.lookupMaps);
        if (records.placed) {
            savedPlacement = std::move(records.placed->placement);
            savedResult = std::move(records.placed->result);
            savedPlacementSorted = records.placed->sorted;
            records.placed.reset();
        }
        return true;
    }
};

struct BoardState::TasksLastGiven {
    QList<WorkItemPtr> tasks;  // without gaps or repeated ids
    QList<TaskPlacement::TaskKey> keys;  // of `tasks`, or empty when none were taken
    // Of the board's map and `tasks`; taken on the first reload that refills
    // the map (null until then), and kept while the map keeps its layout.
    std::shared_ptr<const MapOrder> mapOrder;
};


namespace {

BoardState::FolderFetcher& folderFetcher() {
    static BoardState::FolderFetcher fetcher;
    return fetcher;
}

// Whether both lists hold the very same objects in the same order.
bool sameObjects(const QList<WorkItemPtr>& a, const QList<WorkItemPtr>& b) {
    if (a.size() != b.size()) return false;
    if (a.constData() == b.constData()) return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).get() != b.at(i).get()) return false;
    return true;
}

// How many tasks ahead a pass over tasks asks for their memory: each step
// waits on an atomic count, which lets no later read start meanwhile, so
// what is asked for early is there when its step comes.
constexpr qsizetype prefetchDistance = 12;

// The order of `map`, built from `tasks`; nothing when a task of the map is
// not in `tasks`. Looks up objects by address, hashing no id.
std::shared_ptr<const MapOrder> mapOrderOf(const BoardState::TaskMap& map, const QList<WorkItemPtr>& tasks) {
    if (map.size() != tasks.size()) return nullptr;
    QHash<const WorkItem*, qsizetype> indexOf;
    indexOf.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i) indexOf.insert(tasks.at(i).get(), i);
    auto order = std::make_shared<MapOrder>();
    order->index.reserve(size_t(map.size()));
    order->key.reserve(size_t(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const auto found = indexOf.constFind(it.value().get());
        if (found == indexOf.cend()) return nullptr;
        order->index.push_back(*found);
        order->key.push_back(it.key().constData());
    }
    return order;
}

// New objects for the very tasks of `lastTasks`, in the same order (a
// reload from the sources): `map`, built from `lastTasks` (ids in
// `lastKeys`), gets them in place. Answers the keys of `tasks`, or nothing,
// the map then as it was, when an id differs, a task is missing or the map
// is not laid out as `order` says.
//
// The map is walked first, in its own order, noting where each task goes;
// it and `order` are read in order, so the walk reads no memory at random,
// which a map larger than the core's cache makes slow. Then the tasks are
// read once, in the list's order: each id compared, each completion taken,
// each task put in.
std::optional<QList<TaskPlacement::TaskKey>> refillMap(BoardState::TaskMap& map, const MapOrder& order,
                                                       const QList<WorkItemPtr>& tasks,
                                                       const QList<WorkItemPtr>& lastTasks,
                                                       const QList<TaskPlacement::TaskKey>& lastKeys) {
    const qsizetype count = tasks.size();
    if (lastTasks.size() != count || lastKeys.size() != count || map.size() != count ||
        qsizetype(order.index.size()) != count || qsizetype(order.key.size()) != count)
        return std::nullopt;
    std::vector<WorkItemPtr*> valueOf(size_t(count), nullptr);
    size_t at = 0;
    // begin() detaches a map still shared, keeping its layout; its shape
    // does not change after, so the pointers to its values stay valid.
    for (auto it = map.begin(); it != map.end(); ++it, ++at) {
        const qsizetype index = order.index[at];
        if (it.key().constData() != order.key[at] || index < 0 || index >= count || valueOf[size_t(index)])
            return std::nullopt;
        valueOf[size_t(index)] = &it.value();
    }

    std::vector<bool> completions(static_cast<size_t>(count));
    bool completionChanged = false;
    for (qsizetype i = 0; i < count; ++i) {
        if (i + prefetchDistance < count) {
            const qsizetype ahead = i + prefetchDistance;
            __builtin_prefetch(tasks.at(ahead).get());
            __builtin_prefetch(lastTasks.at(ahead).get());  // the entry's task until now
            __builtin_prefetch(valueOf[size_t(ahead)], 1);
            __builtin_prefetch(lastKeys.at(ahead).id.constData());
        }
        const WorkItemPtr& task = tasks.at(i);
        if (!task || task->id() != lastKeys.at(i).id) {
            for (qsizetype j = 0; j < i; ++j) *valueOf[size_t(j)] = lastTasks.at(j);
            return std::nullopt;
        }
        completions[size_t(i)] = task->isComplete();
        completionChanged = completionChanged || completions[size_t(i)] != lastKeys.at(i).complete;
        *valueOf[size_t(i)] = task;
    }
    // The last keys, shared, with the completions that changed: their ids
    // stay the strings the map holds.
    QList<TaskPlacement::TaskKey> keys = lastKeys;
    if (completionChanged)
        for (qsizetype i = 0; i < count; ++i)
            if (keys.at(i).complete != completions[size_t(i)]) keys[i].complete = completions[size_t(i)];
    return keys;
}

// Accumulates the main-thread time of a run's stages.
class StageTimer {
public:
    explicit StageTimer(qint64& total) : m_total(total) { m_timer.start(); }
    ~StageTimer() { m_total += m_timer.nsecsElapsed(); }

private:
    qint64& m_total;
    QElapsedTimer m_timer;
};

}  // namespace

void BoardState::setFolderFetcher(FolderFetcher fetcher) { folderFetcher() = std::move(fetcher); }

QFuture<QList<FolderInfo>> BoardState::fetchFoldersForRouting() {
    if (folderFetcher()) return folderFetcher()();
    return AppleScriptManager::shared().fetchAvailableFolders();
}

bool BoardState::isDebugLogEnabled() { return TaskPlacement::debugEnabled(); }

BoardState::FolderHierarchy BoardState::buildFolderHierarchy(const QList<FolderInfo>& folders) {
    return FolderRouter::buildFolderHierarchy(folders);
}

QUuid BoardState::determineSwimlaneForTask(const WorkItem& task, const FolderHierarchy& folderHierarchy,
                                           const QUuid& defaultSwimlaneId) {
    // Both the stored row and the associations are read now, so an edit in
    // the association editor counts at once.
    PersistenceManager& persistence = PersistenceManager::shared();
    QSet<QUuid> laneIds;
    for (const SwimLane& lane : swimLanes()) laneIds.insert(lane.id);
    const FolderRouter router(
        folderHierarchy,
        [&persistence](const QString& taskId) -> std::optional<QUuid> {
            const auto row = persistence.positionService().loadPosition(taskId);
            if (row.failed() || !row.value()) return std::nullopt;
            return row.value()->swimLaneId;
        },
        [&persistence](const QString& folderId, const FolderHierarchy& hierarchy) {
            return persistence.findSwimlaneForFolder(folderId, hierarchy);
        },
        laneIds);
    return router.determineSwimlaneForTask(task, defaultSwimlaneId);
}

// ---- entry points

void BoardState::updateTasks(const QList<WorkItemPtr>& tasks, const QList<const TaskManagerProtocol*>& failedSources,
                             const LoadedSources& loadedSources) {
    info(QStringLiteral("BOARD STATE TASK UPDATE START - BoardState.updateTasks()"));
    info(QStringLiteral("Received %1 tasks to organize").arg(tasks.size()));
    m_holdsUserTasks = true;
    clearSelectionOnReload();
    organizeTasks(tasks, failedSources, loadedSources);
    Scheduler::shared().schedule(200, this, [this] {
        info(QStringLiteral("Sending notification to update SwimLane WIP counts after updateTasks"));
        NotificationCenter::defaultCenter().post(swimLaneWIPCountsChanged(), QVariant::fromValue<QObject*>(this));
        info(QStringLiteral("BOARD STATE TASK UPDATE COMPLETE"));
    });
}

void BoardState::organizeTasks(const QList<WorkItemPtr>& tasks,
                               const QList<const TaskManagerProtocol*>& failedSources,
                               const LoadedSources& loadedSources) {
    organizeTasks(tasks, failedSources, {}, loadedSources);
}

void BoardState::organizeTasks(const QList<WorkItemPtr>& tasks,
                               const QList<const TaskManagerProtocol*>& failedSources,
                               const QSet<QString>& sparedIds, const LoadedSources& loadedSources) {
    // One run at a time; a source reset first ends.
    if (m_isOrganizing) {
        info(QStringLiteral("SKIPPING ORGANIZE TASKS: Organization already in progress"));
        return;
    }
    if (m_resetsRunning > 0) {
        info(QStringLiteral("Source reset in progress; organizing once it ends"));
        m_organizeAfterReset = [this, tasks, failedSources, sparedIds, loadedSources] {
            organizeTasks(tasks, failedSources, sparedIds, loadedSources);
        };
        return;
    }
    m_isOrganizing = true;
    m_placedTasks = false;

    auto run = std::make_shared<OrganizeRun>();
    {
        StageTimer timer(run->mainThreadNs);
        run->givenCount = tasks.size();
        run->failedSources = failedSources;
        run->sparedIds = sparedIds;
        run->loadedSources = loadedSources;
        run->previousPositions = m_taskPositions;
        std::shared_ptr<const TasksLastGiven> given = run->replaceTasks(*this, tasks);
        setTaskPositions({});
        m_placesBeingRead = true;
        if (given) m_tasksLastGiven = std::move(given);
    }
    OrganizeRun::startReads(*this, run);
}

std::shared_ptr<const BoardState::TasksLastGiven> BoardState::OrganizeRun::replaceTasks(
    BoardState& board, const QList<WorkItemPtr>& newTasks) {
    // The run's list is the given one, shared rather than copied; gaps
    // are dropped and the cards of failed sources appended.
    givenTasks = newTasks;
    // Placing tasks from their stored rows reads only each task's id and
    // completion; taken now, while the tasks are read anyway, it runs beside
    // the database reads. Its per-task debug lines name the tasks, so not
    // while they are written.
    const bool keyed = !TaskPlacement::debugEnabled();
    GivenMap given;
    const std::shared_ptr<const TasksLastGiven> last = board.m_tasksLastGiven;
    // The very task objects, in the same order, that the board's map was
    // built from, the map unchanged since (a re-placement, or a reload
    // that hands the same tasks again): the map and the ids stand, and
    // only the completions are read again. Compared by pointer, so this
    // reads no task object.
    const bool sameAsLast = last && failedSources.isEmpty() && sameObjects(newTasks, last->tasks);
    if (sameAsLast) {
        previousTasks = board.m_tasks;
        keepSameTasks(board, *last, keyed, given);
    } else if (!(keyed && last && failedSources.isEmpty() && refillTaskMap(board, last, given))) {
        previousTasks = board.m_tasks;
        given.build(newTasks, keyed, keys);
    }
    if (!failedSources.isEmpty()) keepCardsOfFailedSources(board, given.map, keyed);
    if (given.gaps) givenTasks.removeIf([](const WorkItemPtr& task) { return !task; });
    if (given.repeated) keepFirstPlaceOfRepeatedIds();
    givenMap = given.map;
    board.setTasks(given.map);
    if (given.gaps || given.repeated || !failedSources.isEmpty()) return nullptr;
    return std::make_shared<const TasksLastGiven>(TasksLastGiven{newTasks, keys, std::move(given.mapOrder)});
}

void BoardState::OrganizeRun::keepSameTasks(const BoardState& board, const TasksLastGiven& last, bool keyed,
                                            GivenMap& given) {
    given.mapOrder = last.mapOrder;
    given.map = board.m_tasks;
    if (!keyed) return;
    if (last.keys.size() == givenTasks.size()) {
        keys = last.keys;
        for (qsizetype i = 0; i < givenTasks.size(); ++i)
            if (const bool complete = givenTasks.at(i)->isComplete(); keys.at(i).complete != complete)
                keys[i].complete = complete;
    } else {
        keys.reserve(givenTasks.size());
        for (const WorkItemPtr& task : std::as_const(givenTasks)) keys.append({task->id(), task->isComplete()});
    }
}

bool BoardState::OrganizeRun::refillTaskMap(BoardState& board, const std::shared_ptr<const TasksLastGiven>& last,
                                            GivenMap& given) {
    // New objects for the very tasks last given, in the same order (the
    // usual reload from the sources): the new map has exactly the keys of
    // the board's map, so that map is given the new tasks in place,
    // hashing nothing, instead of building a map whose inserts each wait
    // on memory. Any difference falls back to building the map.
    const qsizetype count = givenTasks.size();
    if (last->keys.size() != count || board.m_tasks.size() != count) return false;
    std::shared_ptr<const MapOrder> mapOrder =
        last->mapOrder ? last->mapOrder : mapOrderOf(board.m_tasks, last->tasks);
    if (!mapOrder) return false;
    // Filled in place unless shared beyond the board: the search's
    // "every id" result names the same ids, and an abandoned run
    // builds the map again from the tasks it was built from.
    const bool resultShared = board.m_resultIsAllIdsOf && board.m_resultIsAllIdsOf->isSharedWith(board.m_tasks);
    if (resultShared) board.m_resultIsAllIdsOf.reset();
    std::optional<QList<TaskPlacement::TaskKey>> refilled =
        refillMap(board.m_tasks, *mapOrder, givenTasks, last->tasks, last->keys);
    if (resultShared) board.m_resultIsAllIdsOf = board.m_tasks;
    if (!refilled) return false;
    given.map = board.m_tasks;
    given.mapOrder = std::move(mapOrder);
    keys = std::move(*refilled);
    previousGiven = last;
    return true;
}

void BoardState::OrganizeRun::keepCardsOfFailedSources(const BoardState& board, TaskMap& map, bool keyed) {
    // The cards of a source that failed to load stay on the board, as
    // they were, until the source answers again.
    for (auto it = board.m_tasks.cbegin(); it != board.m_tasks.cend(); ++it) {
        if (map.contains(it.key()) || !claimedByFailedSource(it.key())) continue;
        map.insert(it.key(), it.value());
        givenTasks.append(it.value());
        if (keyed) keys.append({it.value()->id(), it.value()->isComplete()});
    }
}

void BoardState::OrganizeRun::startReads(BoardState& board, const std::shared_ptr<OrganizeRun>& run) {
    PersistenceManager* persistence = &PersistenceManager::shared();
    // Placing tasks from their stored rows needs the stored rows and nothing
    // of the main thread but the keys, the tasks' pointers and the board's
    // columns and lanes, all taken now; done beside the reads, it spares the
    // main thread a look-up and a write per task. The main thread checks that
    // all still hold.
    QList<WorkItemPtr> keyedTasks;
    QList<TaskPlacement::TaskKey> taskKeys;
    if (!run->keys.isEmpty() && run->keys.size() == run->givenTasks.size()) {
        keyedTasks = run->givenTasks;
        taskKeys = run->keys;
    }
    QFuture<SavedRecords> reading = persistence->dbQueue().async(
        [persistence, keyedTasks, taskKeys, columns = board.columns(), lanes = board.swimLanes()] {
            return readSavedRecords(*persistence, keyedTasks, taskKeys, columns, lanes);
        });
    thenIn(reading, &board, [board = &board, run](QFuture<SavedRecords> read) {
        if (!run->takeSavedRecords(read)) {
            board->abandonOrganizeRun(run, QStringLiteral("the board database could not be read"));
            return;
        }
        debug(QStringLiteral("Starting main task organization with loaded data"));
        board->continueOrganizeTasks(run);
    });
}

QList<WorkItemPtr> BoardState::heldTasksForRePlacement() const {
    if (m_tasksLastGiven && m_tasksLastGiven->tasks.size() == m_tasks.size()) return m_tasksLastGiven->tasks;
    return m_tasks.values();
}

namespace {

void releaseInSlices(QObject* context, std::shared_ptr<QList<WorkItemPtr>> tasks) {
    constexpr qsizetype slice = 1000;
    if (tasks->isEmpty()) return;
    QMetaObject::invokeMethod(
        context,
        [context, tasks] {
            tasks->resize(std::max<qsizetype>(0, tasks->size() - slice));
            releaseInSlices(context, tasks);
        },
        Qt::QueuedConnection);
}

}  // namespace

void BoardState::OrganizeRun::releaseLater(BoardState& board, std::shared_ptr<OrganizeRun> run) {
    auto previous = std::make_shared<QList<WorkItemPtr>>();
    // The list shared, not copied: once the run is gone it is the last
    // holder, and each slice frees its tasks in place.
    if (run->previousGiven) *previous = run->previousGiven->tasks;
    if (!run->previousTasks.isEmpty()) {
        previous->reserve(previous->size() + run->previousTasks.size());
        for (const WorkItemPtr& task : std::as_const(run->previousTasks)) previous->append(task);
    }
    QObject* context = &board;
    QMetaObject::invokeMethod(
        context,
        [context, run = std::move(run), previous]() mutable {
            run.reset();
            releaseInSlices(context, previous);
        },
        Qt::QueuedConnection);
}

void BoardState::abandonOrganizeRun(const std::shared_ptr<OrganizeRun>& run, const QString& reason) {
    // Going on with nothing read would place every task as new and then
    // overwrite the stored places, lanes and blocks.
    error(QStringLiteral("Organization abandoned: %1; the board keeps its previous tasks and places").arg(reason));
    TaskMap previous = run->previousTasks;
    if (run->previousGiven) {
        previous.reserve(run->previousGiven->tasks.size());
        for (const WorkItemPtr& task : run->previousGiven->tasks) previous.insert(task->id(), task);
    }
    setTasks(previous);
    setTaskPositions(run->previousPositions);
    finishOrganizing();
}

void BoardState::finishOrganizing() {
    m_isOrganizing = false;
    m_placedTasks = false;
    const QList<std::function<void()>> waiting = std::exchange(m_afterOrganizing, {});
    for (const std::function<void()>& start : waiting) start();
}

void BoardState::continueOrganizeTasks(const std::shared_ptr<OrganizeRun>& run) {
    {
        StageTimer timer(run->mainThreadNs);
        // The list is taken from `tasks` now, in the input order; a task
        // added while the database was read comes last.
        run->unchangedSinceStart = !run->givenTasks.isEmpty() && m_tasks.isSharedWith(run->givenMap);
        if (run->unchangedSinceStart) {
            run->tasks = std::exchange(run->givenTasks, {});
        } else {
            if (run->order.isEmpty())
                for (const WorkItemPtr& task : std::as_const(run->givenTasks)) run->order.append(task->id());
            run->givenTasks.clear();
            run->tasks.reserve(m_tasks.size());
            for (const QString& id : std::as_const(run->order)) {
                const auto task = m_tasks.constFind(id);
                if (task != m_tasks.cend()) run->tasks.append(*task);
            }
            if (run->tasks.size() != m_tasks.size()) {
                const QSet<QString> listed(run->order.cbegin(), run->order.cend());
                for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
                    if (!listed.contains(it.key())) run->tasks.append(it.value());
            }
        }

        debug(QStringLiteral("↕️ Preparing task position lookups and analyzing placement"));
        for (const Column& column : columns()) run->lookupMaps.columnTypeById.insert(column.id, column.type);
        run->analysis = TaskPlacement::analyzeTaskPlacement(run->tasks, run->lookupMaps);
    }

    // No folder script runs while the OmniFocus source is switched off.
    if (!TaskManagerFactory::getTaskSourceConfiguration().isOmniFocusEnabled) {
        continueOrganizeTasksWithFolderHierarchy(run, {});
        return;
    }
    thenIn(fetchFoldersForRouting(), this, [this, run](QFuture<QList<FolderInfo>> fetched) {
        FolderHierarchy hierarchy;
        try {
            const QList<FolderInfo> folders = fetched.result();
            hierarchy = buildFolderHierarchy(folders);
            debug(QStringLiteral("↕️ Fetched %1 folders, built hierarchy with %2 entries for routing")
                      .arg(logging::argText(folders.size()), logging::argText(hierarchy.size())));
        } catch (...) {
            const AppErrorPtr failure = AppError::fromException(std::current_exception());
            errorAsync(QStringLiteral("Failed to fetch folders for routing: ") + failure->message());
            hierarchy.clear();
        }
        continueOrganizeTasksWithFolderHierarchy(run, hierarchy);
    });
}

void BoardState::continueOrganizeTasksWithFolderHierarchy(const std::shared_ptr<OrganizeRun>& run,
                                                          const FolderHierarchy& folderHierarchy) {
    {
        StageTimer timer(run->mainThreadNs);
        const QList<WorkItemPtr>& tasks = run->tasks;

        // Stored blocks and priorities onto the task objects.
        TaskPlacement::applyTaskProperties(tasks, run->blockedTaskIds, run->blockReasons);
        syncEisenhowerPriorities(tasks);
        // The board holds exactly these tasks unless it changed meanwhile.
        const bool unchanged = run->unchangedSinceStart && m_tasks.isSharedWith(run->givenMap);
        run->givenMap = {};
        if (!unchanged) {
            for (const WorkItemPtr& task : tasks) {
                const auto held = m_tasks.constFind(task->id());
                if (held == m_tasks.cend() || *held != task) insertTask(task);
            }
        }

        // The placement from stored rows done beside the reads stands when the
        // run places the tasks it took the keys of, each key still true, on the
        // same columns and lanes, and no debug line is due.
        std::optional<TaskPlacement> prepared = std::exchange(run->savedPlacement, std::nullopt);
        if (prepared && !(run->unchangedSinceStart && savedPlacementHolds(*run, *prepared))) prepared.reset();
        TaskPlacement placement = prepared ? std::move(*prepared) : TaskPlacement(columns(), swimLanes());
        QSet<QUuid> laneIds;
        for (const SwimLane& lane : placement.lanes()) laneIds.insert(lane.id);

        // The run routes with what it read once: the stored rows it already
        // has, and the associations read when the first task needs them.
        std::optional<QHash<QString, QUuid>> associations;
        const FolderRouter router(
            folderHierarchy,
            [&run](const QString& taskId) -> std::optional<QUuid> {
                const PersistentTaskPosition* row = run->lookupMaps.positionFor(taskId);
                if (!row) return std::nullopt;
                return row->swimLaneId;
            },
            [&associations](const QString& folderId, const FolderHierarchy& hierarchy) {
                if (!associations) associations = PersistenceManager::shared().getAllFolderAssociations().value();
                return PersistenceManager::findSwimlaneInHierarchy(folderId, hierarchy, *associations);
            },
            laneIds);
        const TaskPlacement::LaneChooser chooseLane = [&router](const WorkItem& task, const QUuid& defaultLaneId) {
            return router.determineSwimlaneForTask(task, defaultLaneId);
        };

        // Tasks placed from their stored rows. The later steps look only at
        // what this left, usually little, and keep a set of what they place
        // themselves.
        TaskPlacementResult saved;
        if (prepared) {
            saved = std::exchange(run->savedResult, {});
            TaskPlacement::summarySaved(saved);
        } else {
            saved = placement.placeSavedTasks(tasks, run->lookupMaps, false);
        }
        run->tasksWithStoredRow = saved.withStoredRow;
        const QList<WorkItemPtr>& unplaced = saved.unplacedTasks;
        QSet<QString> placedTaskIds;
        placement.placeUnplacedCompletedTasks(unplaced, placedTaskIds, chooseLane);
        placement.placeRemainingTasksWithSavedPositions(unplaced, placedTaskIds, run->lookupMaps);
        placement.placeNewTasksInQueue(unplaced, placedTaskIds, chooseLane, &run->lookupMaps);
        removeStaleCompletedTasks(*run);
        // The cells renumbered, unless done beside the reads with nothing placed since.
        if (!prepared || !run->savedPlacementSorted || !unplaced.isEmpty()) placement.sortTasksWithinColumns();
        // The placement filed every card under its cell with its task; as
        // every task of the run is held now, those are the board's cells.
        CellTasks cellTasks;
        if (std::optional<TaskPlacement::Cells> cells = placement.takeCells()) {
            QHash<CellKey, QStringList> ids;
            ids.reserve(cells->size());
            cellTasks.reserve(cells->size());
            for (auto cell = cells->begin(); cell != cells->end(); ++cell) {
                const CellKey key{cell.key().second, cell.key().first};  // (lane, column)
                ids.insert(key, std::move(cell->ids));
                cellTasks.insert(key, std::move(cell->tasks));
            }
            setTaskPositions(placement.takePositions(), std::move(ids));
        } else {
            setTaskPositions(placement.takePositions());
        }
        // Every task of the run is held; only a task that came in while the
        // folders were fetched would make the board hold more. The list is
        // walked in its own order, which keeps the tasks' memory in order too.
        const QList<WorkItemPtr> held = m_tasks.size() == tasks.size() ? tasks : m_tasks.values();
        // Saving every card: what is saved is taken now; the save is queued
        // once the closing work is done, so that the database thread does not
        // take the cores the search-text check shares out.
        const std::function<void()> queueSave = saveAllTaskPositions(held, run->unwrittenPlaces);
        finalizeOrganization(held, *run, cellTasks);
        if (queueSave) queueSave();
    }
    m_lastOrganizeMainThreadNs = run->mainThreadNs;
    OrganizeRun::releaseLater(*this, run);

    // The derived lists are current after the closing work; observers
    // read the board once more when the main thread is free, and a screen
    // waiting for the placed cards may be built before the closing steps.
    m_placedTasks = true;
    Scheduler::shared().schedule(0, this, [this] {
        emit willChange();
        if (hasPlacedTasks()) emit tasksPlaced();
    });
}

bool BoardState::savedPlacementHolds(const OrganizeRun& run, const TaskPlacement& placement) const {
    if (TaskPlacement::debugEnabled() || placement.columns() != columns() || placement.lanes() != swimLanes())
        return false;
    const QList<WorkItemPtr>& tasks = run.tasks;
    if (run.keys.size() != tasks.size()) return false;
    // The keys were taken from these very tasks (the run's list is the one
    // it was given); an id never changes once a task is held, but its
    // completion may have.
    for (qsizetype i = 0; i < tasks.size(); ++i)
        if (tasks.at(i)->isComplete() != run.keys.at(i).complete) return false;
    return true;
}

// ---- priorities

void BoardState::syncEisenhowerPriorities(const QList<WorkItemPtr>& tasks) {
    priorityManager().syncPriorities(tasks);
    debug(QStringLiteral("Synced Eisenhower priorities for %1 tasks").arg(tasks.size()));
}

// ---- stored rows of vanished tasks

void BoardState::removeStaleCompletedTasks(const OrganizeRun& run) {
    // A board that holds no tasks of the user (or a run over nothing) knows
    // nothing of what is stale: every row would look so.
    if (!m_holdsUserTasks || run.tasks.isEmpty()) return;
    if (PersistenceManager::shared().storedPlacesHeld()) return;
    // Every stored row is a distinct task of the run: nothing is stale.
    const qsizetype rows = run.allSavedPositions.size();
    if (run.tasksWithStoredRow == rows && run.lookupMaps.rowByTaskId.size() == rows) return;
    // The board holds exactly the run's tasks now.
    const StaleTaskIds stale = TaskPlacement::findStaleTaskIds(
        run.allSavedPositions, [this](const QString& taskId) { return m_tasks.contains(taskId); },
        run.lookupMaps.columnTypeById,
        [&run](const QString& taskId) { return run.keepsStoredDataOf(taskId); });
    if (stale.ids.isEmpty()) return;
    debug(QStringLiteral("Removing %1 stale task positions from database (%2 completed, %3 other)")
              .arg(logging::argText(stale.ids.size()), logging::argText(stale.completed),
                   logging::argText(stale.other)));
    PersistenceManager* persistence = &PersistenceManager::shared();
    persistence->dbQueue().async([persistence, ids = stale.ids] {
        for (const QString& id : ids) persistence->positionService().deletePosition(id);
    });
}

// ---- saving every card

namespace {
// Whether a stored row already says what a row about to be saved says (its
// time of last change aside).
bool holdsSamePlace(const PersistentTaskPosition& stored, const PersistentTaskPosition& row) {
    return stored.columnId == row.columnId && stored.position == row.position &&
           stored.stableColumnId == row.stableColumnId && stored.swimLaneId == row.swimLaneId &&
           stored.stableSwimLaneId == row.stableSwimLaneId && stored.isBlocked == row.isBlocked &&
           stored.blockReason == row.blockReason;
}
}  // namespace

std::function<void()> BoardState::saveAllTaskPositions(const QList<WorkItemPtr>& held,
                                                      const QHash<QString, TaskPositionUpdate>& placedFrom) {
    // Rows are written here from the places as they stand, not as queued.
    m_persistenceQueue->forgetSent();
    // Places worked out without the board's configuration are not the user's.
    if (PersistenceManager::shared().storedPlacesHeld()) {
        warning(QStringLiteral("Task positions not re-saved: the board configuration could not be read at start"));
        return {};
    }
    debug(QStringLiteral("Re-saving all task positions to ensure database consistency"));

    // What the rows are built from. The maps are shared with the board, not
    // copied; the database queue builds the rows, so the main thread only
    // reads what lives on task objects: their blocks.
    struct Snapshot {
        PositionMap positions;
        TaskMap tasks;
        QHash<QUuid, std::optional<QString>> stableColumnIds;
        QHash<QUuid, QString> stableLaneIds;
        QHash<QString, std::pair<bool, std::optional<QString>>> blocks;
        QHash<QString, TaskPositionUpdate> placedFrom;
        QDateTime now;
    };
    auto snapshot = std::make_shared<Snapshot>();
    for (const Column& column : columns())
        if (!snapshot->stableColumnIds.contains(column.id)) snapshot->stableColumnIds.insert(column.id, column.stableId);
    for (const SwimLane& lane : swimLanes())
        if (!snapshot->stableLaneIds.contains(lane.id)) snapshot->stableLaneIds.insert(lane.id, lane.stableId);

    bool anyCard = false;
    for (auto it = m_taskPositions.cbegin(); it != m_taskPositions.cend() && !anyCard; ++it)
        anyCard = m_tasks.contains(it.key()) && snapshot->stableColumnIds.contains(it->columnId);
    if (!anyCard) return {};

    snapshot->positions = m_taskPositions;
    snapshot->tasks = m_tasks;
    snapshot->now = Clock::shared().now();
    snapshot->placedFrom = placedFrom;
    for (const WorkItemPtr& task : held) {
        if (task && (task->isBlocked() || task->blockReason()))
            snapshot->blocks.insert(task->id(), {task->isBlocked(), task->blockReason()});
    }

    // On the database queue, in order with the write queue's batches: a move
    // queued after this save is written after it and so survives.
    PersistenceManager* persistence = &PersistenceManager::shared();
    return [persistence, snapshot] {
        persistence->dbQueue().async([persistence, snapshot] {
            const auto stored = persistence->positionService().loadAllPositions();
            if (stored.failed()) {
                // Without the stored rows the lanes to keep are unknown; write nothing.
                BoardState::error(QStringLiteral("Could not read the stored task positions; the board's "
                                                 "positions were not saved"));
                return;
            }
            // A lane is kept only where the stored row had one (or the unwritten
            // place the card was placed from): a card placed by folder routing
            // is routed again next time.
            QSet<QString> withLane;
            QHash<QString, const PersistentTaskPosition*> storedById;
            storedById.reserve(stored.value().size());
            for (const PersistentTaskPosition& row : stored.value()) {
                if (row.swimLaneId) withLane.insert(row.id);
                storedById.insert(row.id, &row);
            }
            for (const TaskPositionUpdate& place : std::as_const(snapshot->placedFrom))
                if (place.swimLaneId) withLane.insert(place.taskId);
            // A place handed to the write queue after the run read the stored
            // ones is newer than the board's: it is not saved over.
            const QHash<QString, TaskPositionUpdate> unwritten = PersistenceQueue::unwrittenPlaces(*persistence);
            const auto newerThanBoard = [&](const QString& id) {
                const auto place = unwritten.constFind(id);
                if (place == unwritten.cend()) return false;
                const auto seen = snapshot->placedFrom.constFind(id);
                return seen == snapshot->placedFrom.cend() || *seen != *place;
            };

            QList<PersistentTaskPosition> batch;
            batch.reserve(snapshot->positions.size());
            for (auto it = snapshot->positions.cbegin(); it != snapshot->positions.cend(); ++it) {
                if (!snapshot->tasks.contains(it.key()) || newerThanBoard(it.key())) continue;
                const auto stableColumnId = snapshot->stableColumnIds.constFind(it->columnId);
                if (stableColumnId == snapshot->stableColumnIds.cend()) continue;
                PersistentTaskPosition row;
                row.id = it.key();
                row.columnId = it->columnId;
                row.position = it->position;
                row.lastUpdated = snapshot->now;
                row.stableColumnId = *stableColumnId;
                if (withLane.contains(row.id)) {
                    row.swimLaneId = it->swimLaneId;
                    if (const auto lane = snapshot->stableLaneIds.constFind(it->swimLaneId);
                        lane != snapshot->stableLaneIds.cend())
                        row.stableSwimLaneId = *lane;
                }
                if (const auto block = snapshot->blocks.constFind(row.id); block != snapshot->blocks.cend()) {
                    row.isBlocked = block->first;
                    row.blockReason = block->second;
                }
                // A row that already holds this place is left as it is: a
                // start with nothing changed writes nothing, and the row's
                // time of last change stays the time it last changed.
                if (const PersistentTaskPosition* before = storedById.value(row.id);
                    before && holdsSamePlace(*before, row))
                    continue;
                batch.append(std::move(row));
            }
            if (batch.isEmpty()) {
                BoardState::debug(QStringLiteral("Every task position is stored as it is; nothing to save"));
                return;
            }
            BoardState::debug(
                QStringLiteral("Batch saving %1 task positions across all columns and swimlanes").arg(batch.size()));
            // Retried, and told to the user when it still fails; the places stay on the board.
            PersistenceQueue::saveWithRetries(*persistence, batch);
        });
    };
}

// ---- closing work

void BoardState::tellOfHeldStoredPlaces() {
    const QString notice = PersistenceManager::shared().takeStoredPlacesNotice();
    if (notice.isEmpty()) return;
    // Long enough to be read at start; the screen reader speaks it too.
    ToastManager::shared().show(notice, ToastManager::ToastStyle::error, 15.0);
}

void BoardState::finalizeOrganization(const QList<WorkItemPtr>& tasks, const OrganizeRun& run,
                                      const CellTasks& cellTasks) {
    rebuildDerivedCollections();

    if (isDebugLogEnabled()) {
        QSet<QUuid> boardColumns;
        for (const Column& column : columns()) boardColumns.insert(column.id);
        qsizetype placedCount = 0;
        for (auto it = m_taskPositions.cbegin(); it != m_taskPositions.cend(); ++it)
            if (boardColumns.contains(it->columnId) && m_tasks.contains(it.key())) ++placedCount;
        debug(QStringLiteral("ORGANIZE TASKS COMPLETE: Organized %1 tasks, placed %2 tasks across %3 columns")
                  .arg(logging::argText(tasks.size()), logging::argText(placedCount),
                       logging::argText(columns().size())));
    }

    rebuildSearchableTextCache(tasks, &cellTasks);
    // The tag list counts every task, completed ones too; the matrix groups
    // the open ones and drops stale priorities of completed ones.
    filterManager().updateAvailableTags(tasks);
    updateEisenhowerTaskCategorization(orderedTaskRuns(true, false, &cellTasks));

    if (m_holdsUserTasks) tellOfHeldStoredPlaces();
    // Moves the last quit kept and this start could not restore: the user
    // reads where their file was kept, then dismisses it.
    if (const QString notice = PersistenceManager::shared().takeUnsavedPlacesNotice(); !notice.isEmpty())
        ToastManager::shared().show(notice, ToastManager::ToastStyle::error, ToastManager::untilDismissed);

    // Assignments of vanished tasks go, but never on a board that holds no
    // tasks of the user, and never those of a source that failed to load.
    if (m_holdsUserTasks && !tasks.isEmpty()) {
        // Asked per assignment: the board holds exactly the run's tasks.
        std::function<bool(const QString&)> mayRemove;
        if (run.sparesAny()) mayRemove = [&run](const QString& id) { return !run.keepsStoredDataOf(id); };
        priorityManager().cleanupOrphanedAssignments([this](const QString& id) { return m_tasks.contains(id); },
                                                     mayRemove);
    }
    // What the sources that failed or were not asked still own, for
    // re-placements until the next load.
    if (m_holdsUserTasks) {
        QSet<QString> spared;
        if (run.sparesAny()) {
            for (const PersistentTaskPosition& row : run.allSavedPositions)
                if (!m_tasks.contains(row.id) && run.keepsStoredDataOf(row.id)) spared.insert(row.id);
            for (const QString& id : priorityManager().priorityAssignments().keys())
                if (!m_tasks.contains(id) && run.keepsStoredDataOf(id)) spared.insert(id);
        }
        m_idsOfFailedSources = std::move(spared);
    }

    Scheduler::shared().schedule(100, this, [this] {
        debug(QStringLiteral("Sending notification to update SwimLane WIP counts after task organization"));
        NotificationCenter::defaultCenter().post(swimLaneWIPCountsChanged(), QVariant::fromValue<QObject*>(this));
        // Only a board that holds the user's tasks is handed to the blocking service.
        if (m_holdsUserTasks) {
            TaskBlockingManager::shared().setBoardState(this);
            debug(QStringLiteral("Updated TaskBlockingManager with populated BoardState containing %1 tasks")
                      .arg(m_tasks.size()));
        }
        finishOrganizing();
    });
}
