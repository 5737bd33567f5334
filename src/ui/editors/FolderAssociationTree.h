#pragma once

#include "core/omnifocus/FolderInfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One folder of the association editor's tree. Equal by id alone.
struct FolderAssociationItem {
    QString id;
    QString name;
    std::optional<QString> parentID;
    // Subfolders in delivered order; none (never empty) for a leaf.
    std::optional<QList<FolderAssociationItem>> children;
    // Its own lane, else the inherited one, else none.
    std::optional<QUuid> associatedSwimlaneId;
    // No lane of its own, and an ancestor has one.
    bool isInherited = false;

    friend bool operator==(const FolderAssociationItem& a, const FolderAssociationItem& b) { return a.id == b.id; }
};

// The folder tree of the association editor and the rules of its changes:
// a folder's lane is its own association, else that of its nearest
// associated ancestor. Walks over parent ids stop on a cycle: a folder that
// only a cycle leads to is shown at the top level, and the upward walk ends
// where it meets a folder it has already passed, as the board's placement does.
namespace FolderAssociationTree {

using Associations = QHash<QString, QUuid>;

QList<FolderAssociationItem> build(const QList<FolderInfo>& folders, const Associations& associations);
// The lane of the nearest ancestor with an association of its own.
std::optional<QUuid> findInheritedAssociation(const QString& folderId, const QList<FolderInfo>& folders,
                                              const Associations& associations);
// The ids of the item's descendants that have an association of their own,
// in tree order, at every depth.
QStringList descendantsWithAssociations(const FolderAssociationItem& item, const Associations& associations);
const FolderAssociationItem* find(const QList<FolderAssociationItem>& roots, const QString& id);

}  // namespace FolderAssociationTree
