#pragma once

#include "core/omnifocus/FolderInfo.h"
#include "core/omnifocus/FolderTree.h"
#include "core/omnifocus/OmniFocusConfiguration.h"
#include "core/services/Loggable.h"

#include <QDialog>
#include <QFuture>
#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class ToggleSwitch;

// The sheet "Configure OmniFocus Import": the OmniFocus folders as a
// collapsible tree with one switch per folder. Switching a folder off
// excludes it and its whole subtree from import; every change is stored at
// once in the OmniFocus configuration (the project and tag lists are kept).
class OmniFocusConfigurationView : public QDialog, public Loggable<OmniFocusConfigurationView> {
    Q_OBJECT
public:
    using FolderLoader = std::function<QFuture<QList<FolderInfo>>()>;

    // Without a loader the folders come from the OmniFocus bridge.
    explicit OmniFocusConfigurationView(FolderLoader loader = {}, QWidget* parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    const QList<FolderNode>& folderNodes() const { return m_folderNodes; }
    QSet<QString> excludedFolderIDs() const { return m_excludedFolderIDs; }

    // The tree and the switch of one folder (none when it is not shown).
    QTreeWidget* tree() const { return m_tree; }
    QTreeWidgetItem* itemFor(const QString& folderID) const { return m_items.value(folderID); }
    ToggleSwitch* switchFor(const QString& folderID) const { return m_switches.value(folderID); }
    // Which of the loading, error, empty and tree views is on show.
    QString currentState() const;
    QLabel* errorLabel() const { return m_errorLabel; }

    // What a folder's switch does with its new value.
    void toggleFolder(const QString& folderID, bool included);

signals:
    void loadingFinished();

private:
    void loadFolders();
    void showFolders(const QList<FolderInfo>& folders);
    void showFailure(const QString& message);
    void addItems(const QList<FolderNode>& nodes, QTreeWidgetItem* parent);
    void refreshSwitches();
    void saveConfiguration();

    FolderLoader m_loader;
    OmniFocusConfiguration m_configuration;
    QList<FolderInfo> m_folders;
    QList<FolderNode> m_folderNodes;
    QSet<QString> m_excludedFolderIDs;
    bool m_isLoading = true;
    std::optional<QString> m_errorMessage;

    QStackedWidget* m_stack;
    QWidget* m_loadingView;
    QWidget* m_errorView;
    QWidget* m_emptyView;
    QWidget* m_treeView;
    QLabel* m_errorLabel;
    QTreeWidget* m_tree;
    QHash<QString, QTreeWidgetItem*> m_items;
    QHash<QString, ToggleSwitch*> m_switches;
};
