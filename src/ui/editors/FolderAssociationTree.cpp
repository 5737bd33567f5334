/*
 * Turns a flat folder list and a map of folder associations into a tree whose items know their
 * swimlane and whether it is inherited. build shapes the tree on a copy of the list, where it cuts
 * parent cycles, and toItem then fills each item using the untouched original. The remaining
 * functions search either the parent chain or the finished tree.
 */
#include "ui/editors/FolderAssociationTree.h"

#include "core/omnifocus/FolderTree.h"

#include <QSet>

namespace FolderAssociationTree {

namespace {
// With duplicate ids the first entry wins. The pointer refers into `folders` and holds only while
// that list is unchanged.
const FolderInfo* firstWithId(const QList<FolderInfo>& folders, const QString& id) {
    for (const FolderInfo& folder : folders)
        if (folder.id == id) return &folder;
    return nullptr;
}

void collectIds(const QList<FolderNode>& nodes, QSet<QString>& ids) {
    for (const FolderNode& node : nodes) {
        ids.insert(node.id);
        if (node.children) collectIds(*node.children, ids);
    }
}

// The first folder, in list order, of the parent cycle above `start`, or
// none when the walk up reaches the top.
std::optional<QString> cycleEntry(const QString& start, const QList<FolderInfo>& folders) {
    QList<QString> path;
    QString current = start;
    while (true) {
        if (path.contains(current)) {
            // Drops the folders that merely lead into the cycle. If A's parent is B, B's is C and
            // C's is B, the path from A is A, B, C and the cycle is B, C. Choosing by list order
            // then gives the same entry from any start.
            const QList<QString> cycle = path.mid(path.indexOf(current));
            for (const FolderInfo& folder : folders)
                if (cycle.contains(folder.id)) return folder.id;
            return current;
        }
        path.append(current);
        const FolderInfo* folder = firstWithId(folders, current);
        // An unknown folder, a missing parent or a parent outside the list counts as the top.
        if (!folder || !folder->parentID || !firstWithId(folders, *folder->parentID)) return std::nullopt;
        current = *folder->parentID;
    }
}

FolderAssociationItem toItem(const FolderNode& node, const QList<FolderInfo>& folders, const Associations& associations) {
    FolderAssociationItem item;
    item.id = node.id;
    item.name = node.name;
    // Read from the original list, so a folder lifted to the top to cut a cycle still reports its
    // real parent.
    if (const FolderInfo* original = firstWithId(folders, node.id)) item.parentID = original->parentID;
    if (node.children) {
        QList<FolderAssociationItem> children;
        for (const FolderNode& child : *node.children) children.append(toItem(child, folders, associations));
        item.children = std::move(children);
    }
    const auto own = associations.constFind(node.id);
    const std::optional<QUuid> inherited = findInheritedAssociation(node.id, folders, associations);
    // A folder's own association wins over an inherited one, and isInherited is true only when the
    // value really came from above.
    if (own != associations.constEnd()) item.associatedSwimlaneId = *own;
    else item.associatedSwimlaneId = inherited;
    item.isInherited = own == associations.constEnd() && inherited.has_value();
    return item;
}
}  // namespace

QList<FolderAssociationItem> build(const QList<FolderInfo>& folders, const Associations& associations) {
    // Folders reached only through a parent cycle would be lost: the first
    // folder of each such cycle becomes a top-level folder.
    QList<FolderInfo> shaped = folders;
    QList<FolderNode> roots = FolderTree::build(shaped);
    QSet<QString> reached;
    collectIds(roots, reached);
    for (const FolderInfo& folder : folders) {
        if (reached.contains(folder.id)) continue;
        // Searches the reshaped copy, so a cycle already cut is not found again. For A and B as
        // each other's parent, with A first in the list, A loses its parent; after the rebuild B
        // is reached through A and skipped.
        const std::optional<QString> entry = cycleEntry(folder.id, shaped);
        if (!entry) continue;
        for (FolderInfo& f : shaped)
            if (f.id == *entry) f.parentID.reset();
        roots = FolderTree::build(shaped);
        reached.clear();
        collectIds(roots, reached);
    }
    QList<FolderAssociationItem> items;
    for (const FolderNode& node : roots) items.append(toItem(node, folders, associations));
    return items;
}

// The nearest associated ancestor wins, and the folder's own association is not consulted. The
// visited set ends the walk when parents form a cycle.
std::optional<QUuid> findInheritedAssociation(const QString& folderId, const QList<FolderInfo>& folders,
                                              const Associations& associations) {
    QSet<QString> visited{folderId};
    const FolderInfo* folder = firstWithId(folders, folderId);
    while (folder && folder->parentID) {
        const QString parent = *folder->parentID;
        if (visited.contains(parent)) return std::nullopt;
        visited.insert(parent);
        // Checked before the parent is looked up, so an association counts even if its folder is
        // not in the list.
        if (const auto it = associations.constFind(parent); it != associations.constEnd()) return *it;
        folder = firstWithId(folders, parent);
    }
    return std::nullopt;
}

// Lists direct associations only, parents before their children, and leaves out `item` itself.
QStringList descendantsWithAssociations(const FolderAssociationItem& item, const Associations& associations) {
    QStringList ids;
    if (!item.children) return ids;
    for (const FolderAssociationItem& child : *item.children) {
        if (associations.contains(child.id)) ids.append(child.id);
        ids.append(descendantsWithAssociations(child, associations));
    }
    return ids;
}

// Searches depth first. The result points into `roots`, so it must not outlive that list or a
// change to it.
const FolderAssociationItem* find(const QList<FolderAssociationItem>& roots, const QString& id) {
    for (const FolderAssociationItem& item : roots) {
        if (item.id == id) return &item;
        if (item.children)
            if (const FolderAssociationItem* inner = find(*item.children, id)) return inner;
    }
    return nullptr;
}

}  // namespace FolderAssociationTree
