/*
 * Shows the folders as a tree with a switch in each row and keeps the choice as a set of excluded
 * folder IDs. The constructor loads the stored configuration, builds the tree widget and starts
 * the load; showFolders() then fills the tree. The set alone decides how the switches look:
 * toggleFolder() changes the set for a whole subtree, redraws every switch from it and saves.
 */
#include "ui/settings/OmniFocusConfigurationView.h"

#include "platform/IconMap.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ToggleSwitch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

OmniFocusConfigurationView::OmniFocusConfigurationView(FolderLoader loader, QWidget* parent)
    : FolderSheet(QStringLiteral("Configure OmniFocus Import"), std::move(loader),
                  QStringLiteral("Failed to load folders: "), parent),
      m_configuration(OmniFocusConfiguration::load()) {
    setObjectName(QStringLiteral("OmniFocusConfigurationView"));
    setFixedSize(500, 400);

    auto* treeView = new QWidget(this);
    treeView->setObjectName(QStringLiteral("tree"));
    auto* treeLayout = new QVBoxLayout(treeView);
    treeLayout->setContentsMargins(0, 12, 0, 0);
    treeLayout->setSpacing(8);
    QLabel* instruction = SettingsStyle::label(QStringLiteral("Select folders to import (toggle OFF to exclude):"),
                                               SettingsStyle::subheadlineFont(), true, treeView);
    instruction->setContentsMargins(16, 0, 16, 0);
    treeLayout->addWidget(instruction);
    m_tree = new QTreeWidget(treeView);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setAccessibleName(QStringLiteral("OmniFocus folders"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    // With the last section no longer stretching, the name column takes the remaining width and
    // the switch column stays 56 wide.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_tree->header()->resizeSection(1, 56);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setIconSize(QSize(16, 16));
    treeLayout->addWidget(m_tree, 1);
    setContent(treeView);
    // Comes last because showFolders() adds its items to m_tree, which must exist by then.
    loadFolders();
}

QString OmniFocusConfigurationView::currentState() const {
    switch (currentPage()) {
    case Page::loading: return QStringLiteral("loading");
    case Page::error: return QStringLiteral("error");
    case Page::empty: return QStringLiteral("empty");
    case Page::content: break;
    }
    return QStringLiteral("tree");
}

// Returns whether there is a tree to show. The excluded set is filled before the empty check, so
// excludedFolderIDs() reflects the configuration even when there are no folders.
bool OmniFocusConfigurationView::showFolders(const QList<FolderInfo>& folders) {
    m_folders = folders;
    m_folderNodes = FolderTree::build(m_folders);
    m_excludedFolderIDs = QSet<QString>(m_configuration.excludedFolderIDs.cbegin(),
                                        m_configuration.excludedFolderIDs.cend());
    if (m_folderNodes.isEmpty()) return false;
    addItems(m_folderNodes, nullptr);
    // addItems() creates the switches without setting their state, so they get it here from the
    // excluded set.
    refreshSwitches();
    return true;
}

// Adds the nodes depth first, each item before its children, since a child needs its parent item.
// A null parent means the top level of the tree.
void OmniFocusConfigurationView::addItems(const QList<FolderNode>& nodes, QTreeWidgetItem* parent) {
    const QColor blue(0x0a, 0x84, 0xff);
    const QIcon folderIcon = IconMap::shared().icon(QStringLiteral("folder.fill"), blue);
    for (const FolderNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        // Item text is never interpreted as markup.
        item->setText(0, node.name);
        item->setIcon(0, folderIcon);
        item->setData(0, Qt::UserRole, node.id);
        item->setSizeHint(0, QSize(0, 30));
        m_items.insert(node.id, item);
        auto* toggle = new ToggleSwitch;
        toggle->setAccessibleName(node.name);
        toggle->setAccessibleDescription(QStringLiteral("Include this folder and its subfolders in the import"));
        // The lambda outlives this loop, so it holds its own copy of the ID and no reference to
        // the node.
        const QString id = node.id;
        connect(toggle, &ToggleSwitch::clicked, this, [this, id](bool on) { toggleFolder(id, on); });
        auto* holder = new QWidget;
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 8, 0);
        holderLayout->addWidget(toggle, 0, Qt::AlignVCenter | Qt::AlignRight);
        // The tree takes ownership of the holder, and the holder's layout has made it the parent
        // of the switch, so neither is given a parent above.
        m_tree->setItemWidget(item, 1, holder);
        m_switches.insert(node.id, toggle);
        if (node.children) addItems(*node.children, item);
    }
}

// A switch is on when its folder's own ID is not in the set. Parents are not consulted, so
// excluding a subtree means listing every ID in it.
void OmniFocusConfigurationView::refreshSwitches() {
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        // Keeps the state set here from being signalled as a change; the block ends with each pass
        // of the loop.
        const QSignalBlocker block(it.value());
        it.value()->setChecked(!m_excludedFolderIDs.contains(it.key()));
    }
}

// The switch says "included" but the set holds exclusions, hence the negation. If A has a child B,
// switching A off passes false, so both IDs enter the set, both switches go off and the result is
// saved. An ID that is not in the tree changes nothing and saves nothing.
void OmniFocusConfigurationView::toggleFolder(const QString& folderID, bool included) {
    const FolderNode* node = FolderTree::find(m_folderNodes, folderID);
    if (!node) return;
    FolderTree::setSubtreeExcluded(*node, !included, m_excludedFolderIDs);
    refreshSwitches();
    saveConfiguration();
}

// Only the folder list is replaced; the other fields are written back as they were loaded into
// m_configuration.
void OmniFocusConfigurationView::saveConfiguration() {
    m_configuration.excludedFolderIDs = QStringList(m_excludedFolderIDs.cbegin(), m_excludedFolderIDs.cend());
    // A stable order keeps the stored record from changing on every save.
    m_configuration.excludedFolderIDs.sort();
    m_configuration.save();
}
