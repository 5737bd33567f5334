#pragma once

#include "core/model/SwimLane.h"
#include "core/omnifocus/FolderInfo.h"
#include "ui/editors/FolderAssociationTree.h"

#include <QDialog>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class BoardState;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The sheet that routes OmniFocus folders to swim lanes. Each folder row has
// a lane menu; giving a folder a lane makes its whole subtree follow (the
// subfolders' own associations are deleted), "(None)" removes only the
// folder's own. Every change is written to the board database at once and
// counts the next time the board places its tasks.
class FolderAssociationsView : public QDialog {
    Q_OBJECT
public:
    using FolderLoader = std::function<QFuture<QList<FolderInfo>>()>;

    // The lanes offered are the board's own, in position order. Without a
    // loader the folders come from the script bridge.
    explicit FolderAssociationsView(BoardState& board, FolderLoader loader = {}, QWidget* parent = nullptr);

    // "loading", "error", "empty" or "folders".
    QString currentState() const;
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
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

private:
    void loadData();
    void finishLoad(const QList<FolderInfo>& folders);
    void failLoad(const QString& message);
    void rebuildTree();
    void addRows(const QList<FolderAssociationItem>& items, QTreeWidgetItem* parent);
    QComboBox* makePicker(const FolderAssociationItem& item);
    void showState();

    QPointer<BoardState> m_board;
    FolderLoader m_loader;
    bool m_started = false;
    QList<FolderInfo> m_folders;
    QList<FolderAssociationItem> m_folderItems;
    QList<SwimLane> m_swimlanes;
    FolderAssociationTree::Associations m_associations;
    bool m_isLoading = true;
    std::optional<QString> m_errorMessage;
    QUuid m_refreshID = QUuid::createUuid();

    QStackedWidget* m_stack = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_errorIcon = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QTreeWidget* m_tree = nullptr;
    QHash<QString, QTreeWidgetItem*> m_itemsById;
};
