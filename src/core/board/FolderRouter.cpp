/*
 * Picks the swimlane for a task by trying sources in a fixed order: the lane stored for the task,
 * then the lane associated with its project's folder, then the caller's default. The two lookups
 * are passed in as functions, and an empty one simply skips its step. A lane found by either
 * counts only if it is on the board.
 */
#include "core/board/FolderRouter.h"

#include "core/board/BoardState.h"
#include "core/model/UuidText.h"
#include "core/model/WorkItem.h"

FolderRouter::FolderRouter(FolderHierarchy hierarchy, StoredLaneLookup storedLane, FolderLaneLookup folderLane,
                           std::optional<QSet<QUuid>> boardLaneIds)
    : m_hierarchy(std::move(hierarchy)), m_storedLane(std::move(storedLane)), m_folderLane(std::move(folderLane)),
      m_boardLaneIds(std::move(boardLaneIds)) {}

FolderRouter::FolderHierarchy FolderRouter::buildFolderHierarchy(const QList<FolderInfo>& folders) {
    FolderHierarchy hierarchy;
    hierarchy.reserve(folders.size());
    // A folder id that occurs twice keeps the parent given last.
    for (const FolderInfo& folder : folders) hierarchy.insert(folder.id, folder.parentID);
    return hierarchy;
}

QUuid FolderRouter::determineSwimlaneForTask(const WorkItem& task, const QUuid& defaultSwimlaneId) const {
    // The lines are built only when someone reads them: a run routes
    // thousands of tasks.
    const bool verbose = BoardState::isDebugLogEnabled();
    // Stays empty when debug lines are off; only those lines use it.
    const QString name = verbose ? task.name() : QString();

    if (m_storedLane) {
        if (const std::optional<QUuid> stored = m_storedLane(task.id())) {
            // A stored lane that is off the board does not end the search. If the task's folder
            // leads to lane L on the board, the answer is L; if L is off the board too, it is the
            // default.
            if (isOnBoard(*stored)) {
                if (verbose)
                    BoardState::debug(QStringLiteral("Task '%1' has saved position, using swimlane: %2")
                                          .arg(name, uuidText(*stored)));
                return *stored;
            }
            if (verbose)
                BoardState::debug(QStringLiteral("Task '%1' has saved swimlane %2 that is not on the board, routing it")
                                      .arg(name, uuidText(*stored)));
        }
    }

    const ProjectPtr project = task.project();
    if (!project) {
        if (verbose) BoardState::debug(QStringLiteral("Task '%1' has no project, using default swimlane").arg(name));
        // The default is answered as given, here and below, without the isOnBoard test, so the
        // caller has to pass a lane that suits the board.
        return defaultSwimlaneId;
    }
    const std::optional<QString>& folderID = project->folderID();
    if (!folderID) {
        if (verbose)
            BoardState::debug(QStringLiteral("Task '%1' project '%2' has no folderID, using default swimlane")
                                  .arg(name, project->name()));
        return defaultSwimlaneId;
    }
    // A folder id that is present but empty never reaches the folder lookup.
    if (folderID->isEmpty()) {
        if (verbose)
            BoardState::debug(QStringLiteral("Task '%1' project '%2' has EMPTY folderID, using default swimlane")
                                  .arg(name, project->name()));
        return defaultSwimlaneId;
    }
    if (m_folderLane) {
        if (const std::optional<QUuid> lane = m_folderLane(*folderID, m_hierarchy)) {
            if (isOnBoard(*lane)) {
                if (verbose)
                    BoardState::debug(QStringLiteral("Task '%1' routed to swimlane %2 via folder association")
                                          .arg(name, uuidText(*lane)));
                return *lane;
            }
            if (verbose)
                BoardState::debug(
                    QStringLiteral("Task '%1' folderID '%2' is associated with swimlane %3, which is not on the "
                                   "board, using default swimlane")
                        .arg(name, *folderID, uuidText(*lane)));
            // The lookup is asked once; when its lane is off the board, no other folder is tried.
            return defaultSwimlaneId;
        }
    }
    if (verbose)
        BoardState::debug(QStringLiteral("Task '%1' folderID '%2' has no association, using default swimlane")
                              .arg(name, *folderID));
    return defaultSwimlaneId;
}
