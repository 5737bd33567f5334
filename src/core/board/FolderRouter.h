#pragma once

#include "core/omnifocus/FolderInfo.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class WorkItem;

// Chooses the swim lane of a task that the board places by rule: the lane of
// its stored place first, else the lane associated with its project's
// OmniFocus folder or with the nearest enclosing folder that has one, else
// the default lane.
//
// Where the stored lane and the folder associations come from is given by
// the caller: an organisation run reads them once for the whole run, the
// per-source reset reads the database at every choice.
//
// When the board's lanes are given, a lane that is not on the board counts
// as absent: the choice falls through to the next rule, so a card never
// lands in a lane no view shows.
class FolderRouter {
public:
    // Folder id -> id of its parent folder (none for a top-level folder).
    using FolderHierarchy = QHash<QString, std::optional<QString>>;
    // The lane of a task's stored place, if its stored row names one.
    using StoredLaneLookup = std::function<std::optional<QUuid>(const QString& taskId)>;
    // The lane of a folder or of its nearest associated ancestor.
    using FolderLaneLookup = std::function<std::optional<QUuid>(const QString& folderId, const FolderHierarchy&)>;

    FolderRouter(FolderHierarchy hierarchy, StoredLaneLookup storedLane, FolderLaneLookup folderLane,
                 std::optional<QSet<QUuid>> boardLaneIds = std::nullopt);

    // One entry per folder id; of two folders with the same id the later wins.
    static FolderHierarchy buildFolderHierarchy(const QList<FolderInfo>& folders);

    const FolderHierarchy& hierarchy() const { return m_hierarchy; }

    // Always answers a lane id: the default one when no rule gives another.
    QUuid determineSwimlaneForTask(const WorkItem& task, const QUuid& defaultSwimlaneId) const;

private:
    bool isOnBoard(const QUuid& laneId) const { return !m_boardLaneIds || m_boardLaneIds->contains(laneId); }

    FolderHierarchy m_hierarchy;
    StoredLaneLookup m_storedLane;
    FolderLaneLookup m_folderLane;
    std::optional<QSet<QUuid>> m_boardLaneIds;
};
