/*
 * Nests a flat folder list by starting at each root and rescanning the whole list for the children
 * of every folder reached. One set of ids, passed down the recursion, stops loops. The other
 * methods walk a finished tree, either editing a caller's set of excluded ids or searching depth
 * first.
 */
#include "core/omnifocus/FolderTree.h"

QList<FolderNode> FolderTree::build(const QList<FolderInfo>& folders) {
    QSet<QString> ids;
    for (const FolderInfo& folder : folders) ids.insert(folder.id);
    QList<FolderNode> roots;
    QSet<QString> onPath;
    for (const FolderInfo& folder : folders) {
        if (folder.parentID && ids.contains(*folder.parentID)) continue;
        if (std::optional<FolderNode> node = buildNode(folder.id, folders, onPath)) roots.append(std::move(*node));
    }
    return roots;
}

std::optional<FolderNode> FolderTree::buildNode(const QString& id, const QList<FolderInfo>& folders,
                                                QSet<QString>& onPath) {
    const FolderInfo* found = nullptr;
    for (const FolderInfo& folder : folders) {
        if (folder.id == id) {
            found = &folder;
            break;
        }
    }
    if (!found) return std::nullopt;
    // A folder list in which an id comes back below itself would recurse for ever.
    if (onPath.contains(id)) {
        // Reached with A at the top, B under A and a second A under B: the inner A is dropped and
        // B becomes a leaf.
        warning(QStringLiteral("Folder %1 appears inside its own subtree; skipping it").arg(id));
        return std::nullopt;
    }
    onPath.insert(id);
    QList<FolderNode> children;
    for (const FolderInfo& folder : folders) {
        if (folder.parentID != id) continue;
        if (std::optional<FolderNode> child = buildNode(folder.id, folders, onPath)) children.append(std::move(*child));
    }
    // The set holds only the folders above the current one, so the id leaves once its children are
    // done.
    onPath.remove(id);
    FolderNode node{found->id, found->name, found->parentID, std::nullopt};
    if (!children.isEmpty()) node.children = std::move(children);
    return node;
}

void FolderTree::setSubtreeExcluded(const FolderNode& node, bool excluded, QSet<QString>& excludedIDs) {
    if (excluded) excludedIDs.insert(node.id);
    else excludedIDs.remove(node.id);
    if (!node.children) return;
    for (const FolderNode& child : *node.children) setSubtreeExcluded(child, excluded, excludedIDs);
}

// The pointer aims into the caller's tree and is valid only while that tree lives unchanged.
const FolderNode* FolderTree::find(const QList<FolderNode>& roots, const QString& id) {
    for (const FolderNode& node : roots) {
        if (node.id == id) return &node;
        if (node.children)
            if (const FolderNode* inner = find(*node.children, id)) return inner;
    }
    return nullptr;
}
