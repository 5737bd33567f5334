#pragma once

#include "core/omnifocus/FolderInfo.h"
#include "core/omnifocus/FolderTree.h"
#include "core/omnifocus/OmniFocusConfiguration.h"
#include "core/services/Loggable.h"
#include "ui/common/FolderSheet.h"

#include <QHash>
#include <QSet>

class QTreeWidget;
class QTreeWidgetItem;
class ToggleSwitch;

// The sheet "Configure OmniFocus Import": the OmniFocus folders as a
// collapsible tree with one switch per folder. Switching a folder off
// excludes it and its whole subtree from import; every change is stored at
// once in the OmniFocus configuration (the project and tag lists are kept).
class OmniFocusConfigurationView : public FolderSheet, public Loggable<OmniFocusConfigurationView> {
    Q_OBJECT
public:
    // Without a loader the folders come from the OmniFocus bridge.
    explicit OmniFocusConfigurationView(FolderLoader loader = {}, QWidget* parent = nullptr);

    const QList<FolderNode>& folderNodes() const { return m_folderNodes; }
    QSet<QString> excludedFolderIDs() const { return m_excludedFolderIDs; }

    // The tree and the switch of one folder (none when it is not shown).
    QTreeWidget* tree() const { return m_tree; }
    QTreeWidgetItem* itemFor(const QString& folderID) const { return m_items.value(folderID); }
    ToggleSwitch* switchFor(const QString& folderID) const { return m_switches.value(folderID); }
    // Which of the loading, error, empty and tree views is on show.
    QString currentState() const;

    // What a folder's switch does with its new value.
    void toggleFolder(const QString& folderID, bool included);

protected:
    bool showFolders(const QList<FolderInfo>& folders) override;

private:
    void addItems(const QList<FolderNode>& nodes, QTreeWidgetItem* parent);
    void refreshSwitches();
    void saveConfiguration();

    OmniFocusConfiguration m_configuration;
    QList<FolderInfo> m_folders;
    QList<FolderNode> m_folderNodes;
    QSet<QString> m_excludedFolderIDs;

    QTreeWidget* m_tree;
    QHash<QString, QTreeWidgetItem*> m_items;
    QHash<QString, ToggleSwitch*> m_switches;
};
