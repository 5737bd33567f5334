#pragma once

#include "core/board/BoardLoadingState.h"
#include "core/board/ExportResult.h"
#include "core/board/TaskMoveStatus.h"
#include "core/board/TaskPosition.h"
#include "core/board/TaskUpdateResult.h"
#include "core/model/Column.h"
#include "core/model/SwimLane.h"
#include "core/model/WorkItem.h"
#include "core/omnifocus/FolderInfo.h"
#include "core/persistence/PersistenceOperation.h"
#include "core/plaintext/ExportFormat.h"
#include "core/plaintext/ExportScope.h"
#include "core/services/AppError.h"
#include "core/services/Loggable.h"
#include "core/sources/TaskCompletion.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

template <typename T>
class QPromise;

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ColumnManager;
class DragDropManager;
class FilterManager;
class PersistenceManager;
class PersistenceQueue;
class PlainTextWorkItem;
class PriorityManager;
class ReloadableTaskSource;
class SelectionManager;
class SwimLaneManager;
class TaskManagerProtocol;
class TaskPlacement;
class TaskRepository;
class WIPGaugeSettings;

// The one model object of the kanban board: every task on it, the place of
// each card, the board's managers and the state of loading, search, lane
// isolation and task focus. Main thread only.
//
// Sources of truth: `tasks` (id -> task) and `taskPositions` (id -> place).
// The per-column and per-lane lists are derived from them and rebuilt when
// `needsRecalculation` is set; code that changes places goes through the
// mutators below, never edits the lists.
//
// Change notification: `willChange()` fires before any published field
// changes; each published field then has its own `...Changed` signal. Card
// places are also published one by one (`taskPlaceChanged`) so a view model
// of a cell can insert, remove or move a single row; a wholesale replacement
// of the places sends `taskPositionsReset` instead, and a replaced task object
// `taskUpdated`.
//
// The implementation is split by feature:
//   BoardState.cpp                 construction, published fields, observers
//   BoardStatePositions.cpp        places and the derived per-column/per-lane lists
//   BoardStateMoves.cpp            moveTask and reordering
//   BoardStateSearch.cpp           the board search
//   BoardStatePlacement.cpp        placement of loaded tasks, loading, write-back
//   BoardStateLayout.cpp           column and lane operations, layout notifications,
//                                  isolation, WIP counting, zoom
//   BoardStateTaskOperations.cpp   selection, focus, filters, priorities, blocking
class BoardState : public QObject, public Loggable<BoardState> {
    Q_OBJECT
    Q_PROPERTY(double loadingProgress READ loadingProgress WRITE setLoadingProgress NOTIFY loadingProgressChanged)
    Q_PROPERTY(QString loadingStatusMessage READ loadingStatusMessage WRITE setLoadingStatusMessage NOTIFY
                   loadingStatusMessageChanged)
    Q_PROPERTY(double zoomLevel READ zoomLevel WRITE setZoomLevel NOTIFY zoomLevelChanged)
    Q_PROPERTY(int selectionVersion READ selectionVersion WRITE setSelectionVersion NOTIFY selectionVersionChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool isBoardSearchVisible READ isBoardSearchVisible WRITE setIsBoardSearchVisible NOTIFY
                   isBoardSearchVisibleChanged)
    Q_PROPERTY(bool isBoardSearchActive READ isBoardSearchActive NOTIFY normalizedSearchTokensChanged)

public:
    using TaskMap = QHash<QString, WorkItemPtr>;
    using PositionMap = QHash<QString, TaskPosition>;
    using TasksByColumn = QHash<QUuid, QList<WorkItemPtr>>;
    using TasksBySwimLane = QHash<QUuid, QHash<QUuid, QList<WorkItemPtr>>>;

    // Cards of a stored cell are numbered index * gap.
    static constexpr qint64 positionGap = 1024;
    // Posted 0.5 s after construction, after loads and moves; object: the board.
    static QString swimLaneWIPCountsChanged() { return QStringLiteral("swimLaneWIPCountsChanged"); }

    // Builds the board: write queue, selection/filter/drag managers, then the
    // column manager (whose first use of PersistenceManager::shared() opens
    // and migrates the database), the lane manager, the priority manager and
    // the WIP gauge settings; registers the board's observers; reads the zoom.
    // A non-empty task list is handed to organizeTasks().
    explicit BoardState(const QList<WorkItemPtr>& tasks = {}, QObject* parent = nullptr);
    ~BoardState() override;

    QUuid id() const { return m_id; }
    // "BoardState(id: <UUID>, columns: <n>, swimLanes: <n> items)"
    QString debugDescription() const;

    // ---- managers and the write queue
    PersistenceQueue& persistenceQueue() { return *m_persistenceQueue; }
    SelectionManager& selectionManager() { return *m_selectionManager; }
    FilterManager& filterManager() { return *m_filterManager; }
    DragDropManager& dragDropManager() { return *m_dragDropManager; }
    ColumnManager& columnManager() { return *m_columnManager; }
    const ColumnManager& columnManager() const { return *m_columnManager; }
    SwimLaneManager& swimLaneManager() { return *m_swimLaneManager; }
    const SwimLaneManager& swimLaneManager() const { return *m_swimLaneManager; }
    PriorityManager& priorityManager() { return *m_priorityManager; }
    WIPGaugeSettings& wipGaugeSettings() { return *m_wipGaugeSettings; }
    const QList<Column>& columns() const;
    const QList<SwimLane>& swimLanes() const;

    // Where the re-gapped cells go. Unset: the board's PersistenceQueue.
    // Tests capture the batches here.
    using PositionBatchSink = std::function<void(const PersistenceOperation&)>;
    void setPositionBatchSink(PositionBatchSink sink) { m_batchSink = std::move(sink); }

    // ---- published fields (each setter: willChange(), store, its signal)
    BoardLoadingState loadingState() const { return m_loadingState; }
    void setLoadingState(const BoardLoadingState& state);
    double loadingProgress() const { return m_loadingProgress; }
    void setLoadingProgress(double progress);
    // The load's last step: its tasks are placed, and "Finalizing..." shows
    // for a while before the board does.
    static constexpr double finalizingProgress = 0.9;
    QString loadingStatusMessage() const { return m_loadingStatusMessage; }
    void setLoadingStatusMessage(const QString& message);
    double zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(double zoom);
    bool isSwimLaneIsolationActive() const { return m_isSwimLaneIsolationActive; }
    void setIsSwimLaneIsolationActive(bool active);
    std::optional<QUuid> isolatedSwimLaneId() const { return m_isolatedSwimLaneId; }
    void setIsolatedSwimLaneId(const std::optional<QUuid>& id);
    bool isTaskFocusActive() const { return m_isTaskFocusActive; }
    void setIsTaskFocusActive(bool active);
    std::optional<QString> focusedTaskId() const { return m_focusedTaskId; }
    void setFocusedTaskId(const std::optional<QString>& id);
    int selectionVersion() const { return m_selectionVersion; }
    void setSelectionVersion(int version);
    bool tagSidebarVisible() const { return m_tagSidebarVisible; }
    void setTagSidebarVisible(bool visible);
    const QHash<QString, TaskMoveStatus>& taskOperationStatus() const { return m_taskOperationStatus; }
    TaskMoveStatus taskOperationStatus(const QString& taskId) const { return m_taskOperationStatus.value(taskId); }
    void setTaskOperationStatus(const QString& taskId, const TaskMoveStatus& status);
    // Sets success and, 1.5 s later, idle again unless something else changed it.
    void markTaskOperationSuccessful(const QString& taskId);

    // Remembered lane states of the isolation (plain fields).
    QHash<QUuid, bool>& preIsolationExpansionStates() { return m_preIsolationExpansionStates; }
    QHash<QUuid, double>& preIsolationHeights() { return m_preIsolationHeights; }

    // Plain guards.
    bool isUpdating() const { return m_isUpdating; }
    void setIsUpdating(bool updating) { m_isUpdating = updating; }
    bool isOrganizing() const { return m_isOrganizing; }
    void setIsOrganizing(bool organizing) { m_isOrganizing = organizing; }
    // The placement run under way has placed every task and set the board's
    // lists; only its closing steps (the lanes' counts, the blocking
    // service), due a moment later, are left.
    bool hasPlacedTasks() const { return m_isOrganizing && m_placedTasks; }
    // A placement run has cleared the cards' places and reads the stored
    // ones: until it sets them again the board holds no places, and a view
    // keeps showing the cards it has rather than none.
    bool arePlacesBeingRead() const { return m_placesBeingRead; }

    // Zoom of a stored configuration clamped to 0.5...2.0; not a number gives 0.5.
    static double clampedZoom(double zoom);

    // ---- tasks and places (BoardStatePositions.cpp)
    const TaskMap& tasks() const { return m_tasks; }
    WorkItemPtr task(const QString& taskId) const { return m_tasks.value(taskId); }
    // Plain writes of `tasks`; they mark the derived lists stale.
    void insertTask(const WorkItemPtr& task);
    void removeTask(const QString& taskId);
    void setTasks(const TaskMap& tasks);

    const PositionMap& taskPositions() const { return m_taskPositions; }
    std::optional<TaskPosition> taskPosition(const QString& taskId) const;
    // Published writes of one place (taskPlaceChanged) or of the whole map
    // (taskPositionsReset); they mark the derived lists stale.
    void setTaskPosition(const TaskPosition& position);
    void removeTaskPosition(const QString& taskId);
    void setTaskPositions(const PositionMap& positions);

    // True when the derived lists may be stale; setting it forces a full rebuild.
    bool needsRecalculation() const { return m_needsRecalculation; }
    void setNeedsRecalculation(bool needed);
    void rebuildDerivedCollections();

    // Places (or re-places) one card; no lane: the default lane; no position:
    // after the cell's last card. Stores the cell unless its column is of the
    // completed type.
    void addTaskToColumn(const WorkItemPtr& task, const QUuid& columnId,
                         const std::optional<QUuid>& swimLaneId = std::nullopt,
                         const std::optional<qint64>& position = std::nullopt);
    // Stores one cell (lane given) or the column across every lane, gapped.
    void updateTaskPositions(const QUuid& columnId, const std::optional<QUuid>& swimLaneId = std::nullopt);
    // Takes the card's place away when it lies in that column (and lane).
    void removeTaskFromColumn(const QString& taskId, const QUuid& columnId,
                              const std::optional<QUuid>& swimLaneId = std::nullopt);
    // Replaces the task object; its place is not touched.
    void updateTaskInColumn(const WorkItemPtr& task, const QUuid& columnId = {},
                            const std::optional<QUuid>& swimLaneId = std::nullopt);

    // Derived lists as task objects, rebuilt first when stale.
    TasksByColumn tasksByColumn();
    TasksBySwimLane tasksBySwimLane();
    // Writes every listed card at its plain index (0, 1, 2, ...) in its cell.
    void setTasksBySwimLane(const TasksBySwimLane& lanes);
    // Gives a new lane an empty list under every column.
    void initializeSwimLaneTaskMap(const QUuid& swimLaneId);
    // The ids of one cell in order (rebuilt first when stale); cheap, for views.
    QStringList cellTaskIds(const QUuid& columnId, const QUuid& swimLaneId);

    // ---- moves and reordering (BoardStateMoves.cpp)
    // Puts a card into a column, a lane (absent: its current lane) and
    // optionally a slot of that cell; a reorder when the cell is its own.
    void moveTask(const WorkItemPtr& task, const QUuid& columnId, const std::optional<QUuid>& swimLaneId = std::nullopt,
                  const std::optional<qint64>& position = std::nullopt);

    // Feedback of a completed move or of focus mode: a sound with a spoken
    // announcement. The application installs the sound player; until then
    // only the announcement reaches the screen reader.
    enum class MoveSound { columnMove, swimlaneMove, completion, taskFocus };
    using MoveFeedback = std::function<void(MoveSound sound, const QString& announcement)>;
    static void setMoveFeedback(MoveFeedback feedback);

    // ---- search (BoardStateSearch.cpp)
    QString searchQuery() const { return m_searchQuery; }
    // Published; the query is handled 150 ms after the last change.
    void setSearchQuery(const QString& query);
    const QStringList& normalizedSearchTokens() const { return m_normalizedSearchTokens; }
    const QSet<QString>& searchResultTaskIds() const;
    bool isBoardSearchActive() const { return !m_normalizedSearchTokens.isEmpty(); }
    bool isBoardSearchVisible() const { return m_isBoardSearchVisible; }
    void setIsBoardSearchVisible(bool visible);
    void presentBoardSearchOverlay();
    // Hiding leaves the query, tokens and results as they are.
    void dismissBoardSearchOverlay(bool clearQuery = false);
    const QHash<QString, QString>& searchableTextCache() const { return m_searchableTextCache; }

    void configureBoardSearchPipeline();
    void handleSearchQueryChange(const QString& query);
    void evaluateSearchResults(const QStringList& tokens);
    void reevaluateSearchIfNeeded();
    void refreshSearchableText(const QString& taskId);
    void rebuildSearchableTextCache(const QList<WorkItemPtr>& tasks);
    QString buildSearchableText(const WorkItem& task) const;
    // Whether buildSearchableText(task) would give exactly `text`.
    bool searchTextMatches(const WorkItem& task, const QString& text) const;
    // Case and diacritic folded, cut at every non-alphanumeric character.
    static QString normalizeSearchableText(const QString& text);
    // Folded runs of letters and digits, in order, duplicates kept.
    static QStringList normalizedTokens(const QString& query);
    // Case and diacritic folding shared by both.
    static QString foldSearchText(const QString& text);
    // "omnifocus", "reminders", "plaintext", or none.
    static std::optional<QString> sourceIdentifier(const WorkItem& task);
    // The debounce of the query.
    static constexpr qint64 searchDebounceMs = 150;

    // ======================================================================
    // Placement of loaded tasks, loading, write-back of moves, completion
    // status, source reset, removal of plain-text tasks
    // (BoardStatePlacement.cpp, BoardStateLoading.cpp, BoardStateWriteBack.cpp,
    // BoardStateSourceReset.cpp, BoardStatePlainTextRemoval.cpp). Members of
    // that work go here.
    // ======================================================================
    using FolderHierarchy = QHash<QString, std::optional<QString>>;

    // The sources a load asked, when the caller knows them: a stored place
    // or priority is removed only for a task that one of them answers for
    // and that the load no longer brought. Absent: every source.
    using SourceList = QList<const TaskManagerProtocol*>;
    using LoadedSources = std::optional<SourceList>;

    // The reload entry: clears the selection, organises the list and posts
    // the lane WIP refresh 0.2 s later. `failedSources` are the sources whose
    // load failed: their cards stay on the board as they were, and their
    // stored places, blocks and priorities are kept. `loadedSources` are the
    // sources that answered; what is stored for any other source (switched
    // off, say) is kept too.
    void updateTasks(const QList<WorkItemPtr>& tasks, const QList<const TaskManagerProtocol*>& failedSources = {},
                     const LoadedSources& loadedSources = std::nullopt);
    // Replaces the tasks and places every one of them: the database is read
    // in the background, the folders are fetched (only while OmniFocus is
    // enabled), then every task is placed on the main thread, the places are
    // saved and the lists rebuilt. Refused while a run is under way. Returns
    // once the run is set up.
    void organizeTasks(const QList<WorkItemPtr>& tasks, const QList<const TaskManagerProtocol*>& failedSources = {},
                       const LoadedSources& loadedSources = std::nullopt);
    // Whether this board was given the user's tasks (by a load or a reload).
    // Only such a board deletes stored places or priorities of vanished
    // tasks, or hands itself to the blocking service.
    bool holdsUserTasks() const { return m_holdsUserTasks; }
    // Main-thread time of the last completed organisation run.
    double lastOrganizeMainThreadMs() const { return double(m_lastOrganizeMainThreadNs) / 1e6; }

    // Folder id -> parent folder id, one entry per folder.
    static FolderHierarchy buildFolderHierarchy(const QList<FolderInfo>& folders);
    // The lane of a task placed by rule, reading its stored row and the
    // folder associations now; always a lane id.
    QUuid determineSwimlaneForTask(const WorkItem& task, const FolderHierarchy& folderHierarchy,
                                   const QUuid& defaultSwimlaneId);
    // Where the runs get the OmniFocus folders. Unset: the script bridge.
    using FolderFetcher = std::function<QFuture<QList<FolderInfo>>()>;
    static void setFolderFetcher(FolderFetcher fetcher);
    // Whether a debug line would be written; loops skip building lines otherwise.
    static bool isDebugLogEnabled();

    // A board that starts its first load on the next turn of the main loop.
    static BoardState* createDefault(QObject* parent = nullptr);
    // Fetches every enabled source's tasks through the repository (none: the
    // shared one) and places them; reports through loadingState,
    // loadingProgress and loadingStatusMessage. Never fails: a failure ends
    // in the error state. The future finishes with the load.
    QFuture<void> loadDataAsync(TaskRepository* repository = nullptr);
    // The load's failure when the board database cannot be opened or read:
    // its message names the file and the reason; "path" in its user info.
    static inline const QString boardDatabaseErrorDomain = QStringLiteral("BoardDatabaseError");
    static AppError boardDatabaseError(const PersistenceManager& persistence);

    // True when exactly one of the two columns is of the completed type.
    static bool shouldUpdateOmniFocus(const Column& source, const Column& target);
    // Completes or reopens the task in its source after a move across the
    // completed boundary; settles taskOperationStatus. A refusal is told to
    // the user, and the card goes back to `previousPlace` (its place before
    // the move), on the board and in the store, unless it was moved since.
    void updateTaskManagerForTaskMove(const WorkItemPtr& task, const Column& sourceColumn, const Column& targetColumn,
                                      const QUuid& targetColumnId,
                                      const std::optional<TaskPosition>& previousPlace = std::nullopt);
    // Sets success and, after the delay, idle again unless something else changed it.
    void markTaskOperationSuccessful(const QString& taskId, double delaySeconds);
    // Repeats the source operation implied by the column that holds the card.
    void retryFailedOperation(const QString& taskID);
    // The shared manager of the task's model class, enabled or not; throws
    // an AppError ("TaskManagerError", 1) for any other class.
    static TaskManagerProtocol* getTaskManager(const WorkItem& task);
    // The first enabled manager that handles the id.
    static TaskManagerProtocol* taskManager(const QString& taskId);
    // Runs the operation; a refused permission is retried once after 0.5 s.
    QFuture<bool> withRetryOnPermissionError(const std::function<QFuture<bool>()>& operation);
    // How a refused write-back reaches the user. Unset: an error toast,
    // which the screen reader speaks too.
    using WriteBackFailureReporter = std::function<void(const QString& message)>;
    static void setWriteBackFailureReporter(WriteBackFailureReporter reporter);

    // Takes the card of a task its source no longer holds off the board, and
    // its stored place with it; answers what to tell the user.
    QString removeVanishedTask(const QString& taskId);

    struct CompletionStatusResult {
        bool success = false;
        WorkItemPtr task;
    };
    // Sets a board task's completion state without moving its card.
    CompletionStatusResult updateTaskCompletionStatus(const QString& taskId, bool isComplete);

    struct SourceResetResult {
        bool success = false;
        int count = 0;
        std::optional<QString> error;
    };
    // Forgets the places of one source's open tasks ("omnifocus",
    // "reminders", "plaintext") and places them again by rule; blocks stay.
    QFuture<SourceResetResult> resetTaskPositionsForTaskSource(const QString& taskSource);

    // Takes plain-text tasks off the board and out of the plain-text store;
    // the answer is the store's. Ids of other sources are ignored.
    QFuture<bool> removeAllPlainTextTasks();
    QFuture<bool> removePlainTextTasks(const QStringList& taskIDs);


    // ======================================================================
    // Column and lane operations, layout notifications and direct moves,
    // lane isolation and heights, WIP counting, zoom (BoardStateLayout.cpp,
    // BoardStateLayoutNotifications.cpp, BoardStateLanes.cpp,
    // BoardStateIsolation.cpp, BoardStateWip.cpp, BoardStateZoom.cpp).
    // Members of that work go here.
    // ======================================================================
    // Columns. Each hands the list to the column manager, brings the cards in
    // line, reloads the manager's list from the store and fires willChange().
    void addColumn(const Column& column);
    // Cards of the removed column go to the column the manager chooses, each
    // in its own lane; their stored rows keep their block flag and reason.
    void removeColumn(const QUuid& id);
    // A change into the completed type completes the column's tasks; a change
    // out of it reopens them and stores each card's row at its cell index.
    void updateColumn(const Column& column);
    // Moves the column at `from` to `to`, renumbers and stores the order.
    // False (nothing changed) when the indexes or the resulting type order
    // are refused.
    bool moveColumn(int from, int to);
    // More than one column of the board has this column's type.
    bool canRemoveColumn(const Column& column) const;

    // Layout notifications. The update guard `isUpdating` drops these while
    // set: 0.5 s after triggerUIUpdate, 0.1 s after a handled
    // "BoardStateChanged" or direct move.
    void triggerUIUpdate();
    void handleSwimLaneChangedNotification(const Notification& notification);
    // Object: a QVariantMap with "task" (WorkItemPtr), "columnId" and
    // "swimLaneId" (QUuid) and "position" (an integer index in that cell).
    void handleDirectTaskMoveNotification(const Notification& notification);
    void handleColumnsUpdatedNotification(const Notification& notification);
    void handleSwimlanesUpdatedNotification(const Notification& notification);

    // Lanes. A removed lane's cards go to the bottom of the default lane, in
    // their own columns and old order, in memory and in the store.
    void removeSwimLane(const QUuid& id);
    // Same column, end of the target lane's cell; both cells stored.
    void moveTaskToSwimLane(const QString& taskId, const QUuid& swimLaneId);

    // Lane isolation: one lane expanded and tall, the others collapsed.
    // Isolating the isolated lane again ends the isolation.
    void isolateSwimLane(const QUuid& id);
    void clearSwimLaneIsolation();
    // The height to draw a lane at: its stored height; while a lane is
    // isolated 60 for the others and most of the screen for that one (never
    // below the lane manager's minimum); 300 for an unknown id.
    double heightForSwimLane(const QUuid& id) const;
    bool isSwimLaneIsolated(const QUuid& id) const;
    // The height of the main screen in points, absent without a screen.
    // Unset: the primary screen's geometry. Tests inject a height.
    using MainScreenHeightProvider = std::function<std::optional<double>()>;
    static void setMainScreenHeightProvider(MainScreenHeightProvider provider);

    // Work in progress. Open: a task that is not complete. Every count
    // rebuilds the derived lists first when they are stale.
    int calculateSwimLaneIncompleteWorkItems(const QUuid& swimLaneId);
    int calculateTotalIncompleteWorkItems();
    // "33%": the lane's share of the board's open tasks, truncated.
    QString calculateSwimLaneIncompletePercentage(const QUuid& swimLaneId);
    int calculateColumnTaskCount(const QUuid& columnId);
    // Open cards of the active columns, and of the queue columns when the
    // gauge includes them.
    int calculateTotalWIP();
    struct WIPStatus {
        int count = 0;
        bool isWarning = false;
        bool isOverLimit = false;
    };
    WIPStatus getWIPStatus();
    // Posts "WIPThresholdChanged" when the count moved across a threshold
    // since `previousWIPCount`; remembers the current count as lastWIPCount().
    void notifyWIPThresholdChanges(int previousWIPCount);
    // The work in progress just before the last move: taken when a move
    // starts, and kept up with every other change of the count (loading,
    // placement, completion in place, column types, the gauge's settings;
    // taken on the next turn of the event loop).
    // Callers reacting to "TaskMoved" pass it as the previous count.
    int lastWIPCount() const { return m_lastWIPCount; }
    void recordWIPCount() { m_lastWIPCount = calculateTotalWIP(); }

    // Zoom, 0.5 to 2.0 in steps of 0.1; every change is stored in the
    // application configuration.
    static constexpr double minimumZoom = 0.5;
    static constexpr double maximumZoom = 2.0;
    static constexpr double zoomStep = 0.1;
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void setZoom(double level);

private:
    void storeCurrentSwimLaneStates();
    void storeZoomLevel();
    void trackWIPCounts();
    void scheduleWIPRecount();

    int m_lastWIPCount = 0;
    bool m_wipRecountPending = false;
    quint64 m_wipChecks = 0;

public:

    // ======================================================================
    // Task operations: notification handlers, selection, focus, filters,
    // queries, priorities, blocking, property updates, export
    // (BoardStateTaskOperations.cpp, BoardStateTaskQueries.cpp,
    // BoardStateTaskUpdates.cpp, BoardStatePlainTextImport.cpp,
    // BoardStateClipboardExport.cpp). Members of that work go here.
    // ======================================================================
    void handlePriorityFilterChangedNotification(const Notification& notification);
    void handleToggleTaskFocusModeNotification(const Notification& notification);
    void handleTaskAddedToBoardStateNotification(const Notification& notification);

    // Where the task-added handler reloads the plain-text tasks from. Unset:
    // the plain-text source the board's tasks are loaded from. Tests put a
    // source of their own here.
    using PlainTextSourceProvider = std::function<ReloadableTaskSource*()>;
    static void setPlainTextSourceProvider(PlainTextSourceProvider provider);

    // Selection through the board: each bumps selectionVersion once, always.
    void removeFromSelection(const QStringList& taskIds);
    void clearSelection();
    // What a reload does before it places the tasks again: clearSelection().
    void clearSelectionOnReload();

    // Focus mode: one task singled out. Focusing the focused task ends it.
    bool isTaskFocused(const QString& taskId) const;
    void focusTask(const QString& taskId);
    void clearTaskFocus();

    // Queries. The column and cell queries apply the filters and the board
    // search only while either is active; the place queries read the places only.
    QList<WorkItemPtr> tasksForColumn(const QUuid& columnId);
    QList<WorkItemPtr> tasksForColumnAndSwimLane(const QUuid& columnId, const QUuid& swimLaneId);
    std::optional<std::pair<QUuid, QUuid>> findTaskLocation(const QString& taskId) const;
    std::optional<QUuid> findColumnContainingTask(const QString& taskId) const;
    std::optional<QUuid> findSwimLaneForTask(const QString& taskId) const;
    // Tasks of the non-completed columns in board order, then the other open
    // tasks; each once, no filter.
    QList<WorkItemPtr> getAllTasks();

    // Property updates of the board's own task object; nothing is written to
    // the task's source and no card moves. Unknown id: (false, none).
    TaskUpdateResult updateTaskFlagStatus(const QString& taskId, bool isFlagged);
    TaskUpdateResult updateTaskName(const QString& taskId, const QString& name);
    // Reopening clears the completion date; completing without a date keeps
    // the earlier one; completing drops the task's Eisenhower priority.
    TaskUpdateResult updateTaskCompletionStatus(const QString& taskId, bool isComplete,
                                                const std::optional<QDateTime>& completionDate);

    // Eisenhower priorities (stored through the priority manager).
    void assignEisenhowerPriority(const QString& taskId, EisenhowerPriority priority);
    void removeEisenhowerPriority(const QString& taskId);
    void updateEisenhowerTaskCategorization();
    int getTaskCount(EisenhowerPriority priority) const;

    // The blocked flag and reason of one task object; Reminders tasks cannot
    // be blocked. The blocking service stores them.
    TaskUpdateResult updateTaskBlockedStatus(const QString& taskId, bool isBlocked);
    TaskUpdateResult updateTaskBlockReason(const QString& taskId, const std::optional<QString>& reason);

    // Plain-text tasks into the board: each gets a tag from its first
    // hashtag, a card at position 0 of the column (absent: the first queue
    // column) and lane (absent: the default lane), and the same place in its
    // stored row (its stored block kept). Answers how many were placed.
    int importPlainTextTasks(const QList<std::shared_ptr<PlainTextWorkItem>>& tasks,
                             const std::optional<QUuid>& columnId = std::nullopt,
                             const std::optional<QUuid>& swimLaneId = std::nullopt);
    bool registerPlainTextTask(const std::shared_ptr<PlainTextWorkItem>& task, const QUuid& columnId,
                               const std::optional<QUuid>& swimLaneId = std::nullopt,
                               const std::optional<qint64>& position = std::nullopt);
    // Text dropped from another application that names no card: a new
    // plain-text task "Task <text>" (completed when dropped on a completed
    // column), stored, known to its source and placed on top of the cell.
    // Refused, with the reason for the user, when the plain-text source is
    // off (no load would show the task), the database refused it or no cell
    // could take it.
    struct DroppedTextTask {
        std::shared_ptr<PlainTextWorkItem> task;
        QString refusal;
    };
    DroppedTextTask addTaskFromDroppedText(const QString& text, const QUuid& columnId,
                                           const std::optional<QUuid>& swimLaneId);

    // Clipboard export as markdown checkbox lines, flat or grouped under
    // "# " headers per column or lane; announced when written.
    ExportResult exportTasksToClipboard(ExportScope scope, ExportFormat format,
                                        const std::optional<QUuid>& columnId = std::nullopt,
                                        const std::optional<QUuid>& swimLaneId = std::nullopt);
    QList<std::shared_ptr<PlainTextWorkItem>> getAllPlainTextTasks();
    ExportResult quickExportPlainTextTasks();
    // Every task: the placed ones column by column in board order, then the
    // rest by id. The order of exports and of the priority groups.
    QList<WorkItemPtr> tasksInBoardOrder();

signals:
    // Before any published field changes.
    void willChange();

    void loadingStateChanged();
    void loadingProgressChanged(double progress);
    void loadingStatusMessageChanged(const QString& message);
    void zoomLevelChanged(double zoom);
    void isSwimLaneIsolationActiveChanged(bool active);
    void isolatedSwimLaneIdChanged();
    void isTaskFocusActiveChanged(bool active);
    void focusedTaskIdChanged();
    void selectionVersionChanged(int version);
    void tagSidebarVisibleChanged(bool visible);
    void taskOperationStatusChanged(const QString& taskId);
    // After plain-text tasks were imported onto the board: the ids placed,
    // in the order given.
    void plainTextTasksImported(const QStringList& taskIds);
    // A placement run has placed every task (hasPlacedTasks()), on the
    // event-loop turn after.
    void tasksPlaced();

    // After one card's place changed.
    void taskPlaceChanged(const TaskPlaceChange& change);
    // After the whole map of places was replaced.
    void taskPositionsReset();
    // After any change of taskPositions (one card or all).
    void taskPositionsChanged();
    // After a task object was replaced or stored anew; its place is unchanged.
    void taskUpdated(const QString& taskId);

    void searchQueryChanged(const QString& query);
    void normalizedSearchTokensChanged();
    void searchResultTaskIdsChanged();
    void isBoardSearchVisibleChanged(bool visible);

    // The board received a notification it observes (before its handler runs).
    void notificationReceived(const QString& name);
    // A completed move's feedback, as handed to the sound player.
    void moveFeedbackGiven(BoardState::MoveSound sound, const QString& announcement);

private:
    using CellKey = std::pair<QUuid, QUuid>;  // (lane id, column id)
    // The tasks of each cell as a placement run filed them, in the cells' order.
    using CellTasks = QHash<CellKey, QList<WorkItemPtr>>;

    void registerObservers();
    void observe(const QString& name, void (BoardState::*handler)(const Notification&));
    void enqueueBatch(const PersistenceOperation& operation);

    // Places and derived lists (BoardStatePositions.cpp).
    void markPlaceChanged(const QString& taskId);
    void rebuildAllCells();
    void applyDirtyCells();
    // The places of a placement run with the cells it filed: the cells a
    // full rebuild would give, as every placed card's task is held.
    void setTaskPositions(const PositionMap& positions, QHash<CellKey, QStringList> cells);
    // Fills m_cellOf from the cells when a full rebuild left it empty.
    void ensureCellIndex();
    bool cellLess(const QString& a, const QString& b) const;
    void reindexTaskPositions(const QUuid& columnId, const QUuid& swimLaneId);
    std::optional<QUuid> defaultSwimLaneId() const;
    // The cards of a cell in order, ids with a task only, without rebuilding.
    QStringList cellIds(const CellKey& key) const;
    // The place of a card newly put into a cell at `slot` (absent: last).
    qint64 positionForInsert(const QUuid& columnId, const QUuid& swimLaneId, const QString& taskId,
                             const std::optional<qint64>& slot);

    // Moves (BoardStateMoves.cpp).
    void handleReorderWithinLocation(const WorkItemPtr& task, const QUuid& columnId, const QUuid& swimLaneId,
                                     const std::optional<qint64>& targetPosition);
    void handleMoveBetweenLocations(const WorkItemPtr& task, const Column& sourceColumn, const Column& targetColumn,
                                    const QUuid& sourceColumnId, const QUuid& targetColumnId,
                                    const QUuid& sourceSwimLaneId, const QUuid& targetSwimLaneId,
                                    const std::optional<qint64>& targetPosition);
    void updatePositionsAfterMove(const Column& sourceColumn, const QUuid& sourceColumnId,
                                  const QUuid& sourceSwimLaneId, const QUuid& targetColumnId,
                                  const QUuid& targetSwimLaneId, bool isSameColumn, bool isSameSwimLane);
    void giveMoveFeedback(MoveSound sound, const QString& announcement);

    // Search (BoardStateSearch.cpp).
    void deliverDebouncedQuery();
    void cancelSearchEvaluation();
    void setNormalizedSearchTokens(const QStringList& tokens);
    void setSearchResultTaskIds(const QSet<QString>& ids);
    // Publishes every id of the board as the result; the set is built when
    // first read, as nothing reads it while no search runs.
    void publishAllTaskIds();
    // The same with the card's place given, or null when it has none.
    bool searchTextMatches(const WorkItem& task, const QString& text, const TaskPosition* place) const;
    // Whether every task's search text is as cached, the tasks taken from
    // the cells a placement run filed, which tell each card's place.
    bool searchTextsUnchanged(const QList<WorkItemPtr>& tasks, const CellTasks* cellTasks);

    // Placement, loading and write-back (BoardStatePlacement.cpp,
    // BoardStateLoading.cpp, BoardStateWriteBack.cpp, BoardStateSourceReset.cpp).
    struct OrganizeRun;
    struct ResetState {
        QHash<QString, std::optional<QString>> blocks;  // stored blocks of the rows a reset deletes
        std::optional<QString> failure;                 // the first database write that failed
    };
    static QFuture<QList<FolderInfo>> fetchFoldersForRouting();
    // The run behind organizeTasks(); `sparedIds` are ids whose stored data
    // stays, besides those of `failedSources` and of sources not loaded.
    // The board's tasks in the order the last run was given them while the
    // map stands as that run built it (a run given them again keeps the map);
    // otherwise in the map's order.
    QList<WorkItemPtr> heldTasksForRePlacement() const;
    void organizeTasks(const QList<WorkItemPtr>& tasks, const QList<const TaskManagerProtocol*>& failedSources,
                       const QSet<QString>& sparedIds, const LoadedSources& loadedSources);
    void abandonOrganizeRun(const std::shared_ptr<OrganizeRun>& run, const QString& reason);
    void continueOrganizeTasks(const std::shared_ptr<OrganizeRun>& run);
    void continueOrganizeTasksWithFolderHierarchy(const std::shared_ptr<OrganizeRun>& run,
                                                  const FolderHierarchy& folderHierarchy);
    void syncEisenhowerPriorities(const QList<WorkItemPtr>& tasks);
    void removeStaleCompletedTasks(const OrganizeRun& run);
    // Whether the placement from stored rows done beside the database reads
    // still holds for the run.
    bool savedPlacementHolds(const OrganizeRun& run, const TaskPlacement& placement) const;
    // `held`: every task the board holds, each once. Takes what is saved and
    // answers the step that queues the save (empty when nothing is saved).
    // `placedFrom`: the write queue's places the run placed cards from.
    std::function<void()> saveAllTaskPositions(const QList<WorkItemPtr>& held,
                                               const QHash<QString, TaskPositionUpdate>& placedFrom);
    void finalizeOrganization(const QList<WorkItemPtr>& tasks, const OrganizeRun& run, const CellTasks& cellTasks);
    // Tells the user, once per start, that stored places are held back.
    void tellOfHeldStoredPlaces();
    void rebuildSearchableTextCache(const QList<WorkItemPtr>& tasks, const CellTasks* cellTasks);
    // The column and lane names, with their ids, that the searchable texts
    // take in (a card's text holds its column's and lane's names).
    QList<std::pair<QUuid, QString>> searchedPlaceNames() const;
    // The matrix groups from the tasks in board order, given in runs.
    void updateEisenhowerTaskCategorization(const QList<QList<WorkItemPtr>>& boardOrder);
    void failLoad(std::exception_ptr failure, const std::shared_ptr<QPromise<void>>& promise);
    void fetchAndPlace(TaskRepository* repository, const std::shared_ptr<QPromise<void>>& promise);
    // The columns, lanes, priorities and zoom as stored, once the database opens again.
    void reloadStoredLayout();
    // Once per database: the board is shown but its changes cannot be stored.
    void tellIfChangesAreNotSaved();
    // Ends a placement run, then starts what waited for it (source resets).
    void finishOrganizing();
    // The reset itself, once no placement run is under way.
    QFuture<SourceResetResult> resetTaskPositionsNow(const QString& taskSource);
    void finishWriteBack(const WorkItemPtr& task, bool completed, const TaskCompletion& completion = {});
    // A completed repeating task that carries on: the occurrence done takes
    // the card's place in the completed column and the task, open at its
    // next occurrence, goes back to the place it held before the move.
    void placeCarriedOnTask(const QString& taskId, const TaskCompletion& completion);
    // Puts a card whose write-back was refused back where it was before the move.
    void revertRefusedMove(const TaskPosition& previousPlace, const TaskPosition& movedTo);
    void reportWriteBackFailure(const WorkItem& task, bool completing, const QString& managerName,
                                const QString& description);
    void reportFailureText(const QString& message);
    QFuture<void> reprocessTasksForSource(const QString& taskSource, const std::shared_ptr<ResetState>& state);
    void replaceTasksOfSource(const QString& taskSource, const FolderHierarchy& hierarchy, ResetState& state);
    std::optional<QUuid> determineColumnForTask(const WorkItem& task) const;
    std::optional<QUuid> determineSwimlaneForTask(const WorkItem& task, const FolderHierarchy& folderHierarchy);

    // Task operations (BoardStateTaskQueries.cpp and neighbours).
    // A column's ids across its lanes: the board's lanes in order, then lanes
    // it does not know, by id. Derived lists must be current.
    QStringList columnTaskIds(const QUuid& columnId) const;
    // The same cells in the same order, handed over one by one, uncopied.
    void forEachColumnCell(const QUuid& columnId, const std::function<void(const QStringList&)>& visit) const;
    void forEachColumnCell(const QUuid& columnId,
                           const std::function<void(const CellKey&, const QStringList&)>& visit) const;
    // The tasks of the ids that the filters and the search let through.
    QList<WorkItemPtr> visibleTasksOf(const QStringList& ids) const;
    // The placed tasks column by column (completed columns too, or not), then
    // the others (only the open ones, or all) by id; each once.
    QList<WorkItemPtr> orderedTasks(bool includeCompletedColumns, bool restOpenOnly);
    // The same list in runs (a cell's tasks each, then the rest). `cellTasks`,
    // when given, holds the tasks of the cells as they stand, which saves
    // looking each id up.
    QList<QList<WorkItemPtr>> orderedTaskRuns(bool includeCompletedColumns, bool restOpenOnly,
                                              const CellTasks* cellTasks);
    // The task when its kind keeps a blocked state (not a reminder).
    WorkItemPtr blockableTask(const QString& taskId) const;
    TaskUpdateResult updateTaskProperty(const QString& taskId, const std::function<void(WorkItem&)>& change);
    TagPtr findOrCreateTag(const QString& name) const;
    static bool writeToClipboard(const QString& text);

    // ---- fields
    BoardLoadingState m_loadingState = BoardLoadingState::notLoaded();
    double m_loadingProgress = 0.0;
    QString m_loadingStatusMessage;
    double m_zoomLevel = 1.0;
    bool m_isSwimLaneIsolationActive = false;
    std::optional<QUuid> m_isolatedSwimLaneId;
    QHash<QUuid, bool> m_preIsolationExpansionStates;
    QHash<QUuid, double> m_preIsolationHeights;
    bool m_isTaskFocusActive = false;
    std::optional<QString> m_focusedTaskId;

    std::unique_ptr<PersistenceQueue> m_persistenceQueue;
    SelectionManager* m_selectionManager = nullptr;
    int m_selectionVersion = 0;
    FilterManager* m_filterManager = nullptr;
    DragDropManager* m_dragDropManager = nullptr;
    ColumnManager* m_columnManager = nullptr;
    SwimLaneManager* m_swimLaneManager = nullptr;
    PriorityManager* m_priorityManager = nullptr;
    WIPGaugeSettings* m_wipGaugeSettings = nullptr;
    PositionBatchSink m_batchSink;

    TaskMap m_tasks;
    // What a placement run last built m_tasks from, kept while the map stays
    // exactly as built: every change of m_tasks drops it. A run given the
    // same task objects again takes the map as it stands.
    struct TasksLastGiven;
    std::shared_ptr<const TasksLastGiven> m_tasksLastGiven;
    PositionMap m_taskPositions;
    bool m_isUpdating = false;
    bool m_isOrganizing = false;
    bool m_placedTasks = false;
    bool m_placesBeingRead = false;
    bool m_needsRecalculation = true;
    bool m_tagSidebarVisible = false;
    bool m_holdsUserTasks = false;
    // Stored rows and priority assignments that belong to a source whose last
    // load failed or that the last load did not ask. A re-placement of the
    // board's own tasks (after a priority change) has no load result of its
    // own and keeps sparing them.
    QSet<QString> m_idsOfFailedSources;
    // A source reset and a placement run never overlap: the run would place
    // the cards at the rows it read before the reset and save them back.
    // Resets asked during a run wait for its end; a run asked during a reset
    // waits for the reset (the latest run asked is the one that runs).
    QList<std::function<void()>> m_afterOrganizing;
    int m_resetsRunning = 0;
    std::function<void()> m_organizeAfterReset;
    qint64 m_lastOrganizeMainThreadNs = 0;

    // Derived lists: one ordered id list per (lane, column) group, kept with
    // the cell each id was filed under, so a few changed places are re-filed
    // without a full rebuild.
    QHash<CellKey, QStringList> m_cells;
    QHash<QString, CellKey> m_cellOf;
    bool m_cellOfValid = false;
    QSet<QString> m_dirtyTaskIds;
    bool m_cellsValid = false;
    // The cells stand as a placement run handed them over: nothing changed since.
    bool m_cellsAsPlaced = false;
    // The tasks of the cells and of the board, looked up from their ids when
    // first counted and kept until the cell or the task set changes, so that
    // the open counts taken after every move look up no id. Their open count
    // is kept too, until any task's completion is set.
    struct CountedTasks {
        QList<const WorkItem*> tasks;
        int open = -1;  // not yet counted
        quint64 completionRevision = 0;
    };
    int openInCell(const CellKey& key, const QStringList& ids);
    int openOnBoard();
    static int countOpen(CountedTasks& counted);
    void dropCountedTasks() {
        m_countedCells.clear();
        m_countedTasks.reset();
        m_cellTaskLists.clear();
    }
    QHash<CellKey, CountedTasks> m_countedCells;
    std::optional<CountedTasks> m_countedTasks;
    // The tasks of each cell in order, as a board without filter or search
    // shows them: looked up when first asked and then kept in step with the
    // cards that leave or join the cell, so a card list follows a move
    // without looking up every card of its cell.
    QHash<CellKey, QList<WorkItemPtr>> m_cellTaskLists;

    QString m_searchQuery;
    QStringList m_normalizedSearchTokens;
    mutable QSet<QString> m_searchResultTaskIds;
    // The tasks whose ids are the published result, until it is first read.
    mutable std::optional<TaskMap> m_resultIsAllIdsOf;
    bool m_isBoardSearchVisible = false;
    QHash<QString, QString> m_searchableTextCache;
    // Task id -> (raw search text, its folded form) of the last full rebuild,
    // so a reload folds only texts that changed.
    QHash<QString, std::pair<QString, QString>> m_foldedSearchTexts;
    // searchedPlaceNames() as of the last rebuild of the texts.
    QList<std::pair<QUuid, QString>> m_searchedPlaceNames;
    // The same ids and raw texts in the order the last check that found them
    // unchanged walked the tasks, so the next check of that order compares
    // entry by entry instead of looking each id up. Emptied whenever the
    // texts above change.
    QList<std::pair<QString, QString>> m_searchTextsInCheckOrder;
    bool m_searchPipelineConfigured = false;
    Scheduler::TaskId m_searchDebounceId = 0;
    std::optional<QString> m_lastDeliveredQuery;
    struct SearchEvaluation {
        Scheduler::TaskId scheduled = 0;
        std::shared_ptr<bool> cancelled;
    };
    std::optional<SearchEvaluation> m_searchEvaluationTask;

    // Bumped whenever the set of task ids changes; lets the inactive search
    // skip re-listing every id when none came or went.
    quint64 m_taskIdsVersion = 0;
    std::optional<quint64> m_resultsListAllIdsOf;

    QHash<QString, TaskMoveStatus> m_taskOperationStatus;
    // Where a card stood before a move that is being written back to its
    // source: its place and its index in that cell.
    struct PlaceBeforeMove {
        TaskPosition place;
        qsizetype index = 0;
    };
    QHash<QString, PlaceBeforeMove> m_placesBeforeWriteBack;
    QUuid m_id;
};
