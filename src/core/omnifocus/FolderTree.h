#pragma once

#include "core/omnifocus/FolderInfo.h"
#include "core/services/Loggable.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One folder of the import filter's tree. Equal by id alone.
struct FolderNode {
    QString id;
    QString name;
    std::optional<QString> parentID;
    // Child nodes in delivered order; none (not an empty list) for a leaf.
    std::optional<QList<FolderNode>> children;

    friend bool operator==(const FolderNode& a, const FolderNode& b) { return a.id == b.id; }
};

// Builds the folder tree the import filter shows and edits the set of
// excluded folders over it.
class FolderTree : public Loggable<FolderTree> {
public:
    // Roots are the folders without a parent or whose parent is not in the
    // list, in list order; children keep list order. Folders in a parent
    // cycle are never reached from a root. A folder id met again on the way
    // down (a repeated id, or one repeating an ancestor's) is skipped with a
    // warning, so the walk always ends.
    static QList<FolderNode> build(const QList<FolderInfo>& folders);

    // Inserts (excluded) or removes the node's id and every descendant's;
    // ancestors are left alone.
    static void setSubtreeExcluded(const FolderNode& node, bool excluded, QSet<QString>& excludedIDs);

    // The node with this id anywhere under `roots`, or none.
    static const FolderNode* find(const QList<FolderNode>& roots, const QString& id);

private:
    static std::optional<FolderNode> buildNode(const QString& id, const QList<FolderInfo>& folders,
                                               QSet<QString>& onPath);
};
