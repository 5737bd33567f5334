#pragma once

#include "core/model/SwimLane.h"
#include "core/omnifocus/FolderInfo.h"
#include "ui/common/FolderSheet.h"
#include "ui/editors/FolderAssociationTree.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <optional>

class BoardState;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

// The sheet that routes OmniFocus folders to swim lanes. Each folder row has
// a lane menu; giving a folder a lane makes its whole subtree follow (the
// subfolders' own associations are deleted), "(None)" removes only the
// folder's own. Every change is written to the board database at once and
// counts the next time the board places its tasks.
class FolderAssociationsView : public FolderSheet {
    Q_OBJECT
public:
    // The lanes offered are the board's own, in position order. Without a
    // loader the folders come from the script bridge.
    explicit FolderAssociationsView(BoardState& board, FolderLoader loader = {}, QWidget* parent = nullptr);

    // "loading", "error", "empty" or "folders".
    QString currentState() const;
    const QList<FolderAssociationItem>& folderItems() const { return m_folderItems; }
    const QList<SwimLane>& swimlanes() const { return m_swimlanes; }
    const FolderAssociationTree::Associations& associations() const { return m_associations; }
    QUuid refreshID() const { return m_refreshID; }

    QTreeWidget* tree() const { return m_tree; }
    QTreeWidgetItem* treeItemFor(const QString& folderId) const;
    QComboBox* pickerFor(const QString& folderId) const;
    // What a row's menu does when the user picks a lane, or none for "(None)".
    void updateAssociation(const QString& folderId, const std::optional<QUuid>& swimlaneId);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

    bool showFolders(const QList<FolderInfo>& folders) override;

private:
    void rebuildTree();
    void addRows(const QList<FolderAssociationItem>& items, QTreeWidgetItem* parent);
    QComboBox* makePicker(const FolderAssociationItem& item);

    QPointer<BoardState> m_board;
    bool m_started = false;
    QList<FolderInfo> m_folders;
    QList<FolderAssociationItem> m_folderItems;
    QList<SwimLane> m_swimlanes;
    FolderAssociationTree::Associations m_associations;
    QUuid m_refreshID = QUuid::createUuid();

    QTreeWidget* m_tree = nullptr;
    QHash<QString, QTreeWidgetItem*> m_itemsById;
};
