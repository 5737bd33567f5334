/*
 * Shows the folder tree with one lane menu per folder and writes each choice to the database as
 * soon as it is made. The first show starts the load. When the folders arrive, showFolders() takes
 * in folders, lanes and stored associations, and rebuildTree() turns them into rows and menus. A
 * user's choice goes through updateAssociation(), which changes the database first, then the copy
 * in memory, and then rebuilds all rows. The rows are therefore throwaway: row and menu pointers
 * hold only until the next rebuild.
 */
#include "ui/editors/FolderAssociationsView.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/persistence/PersistenceManager.h"
#include "platform/IconMap.h"
#include "ui/editors/EditorStyle.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {
// Added to the lane names in the menu of an inheriting row, so the shown lane reads as coming from
// a folder above.
const QString inheritedMarker = QStringLiteral(" (\u2193)");
}  // namespace

// Builds an empty tree page only; no folder is read before the sheet is shown.
FolderAssociationsView::FolderAssociationsView(BoardState& board, FolderLoader loader, QWidget* parent)
    : FolderSheet(tr("Configure Swimlane Associations"), std::move(loader), QStringLiteral("Failed to load data: "),
                  parent),
      m_board(&board) {
    setObjectName(QStringLiteral("FolderAssociationsView"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(700, 500);

    auto* foldersPage = new QWidget(this);
    foldersPage->setObjectName(QStringLiteral("folders"));
    auto* foldersLayout = new QVBoxLayout(foldersPage);
    foldersLayout->setContentsMargins(0, 12, 0, 0);
    foldersLayout->setSpacing(8);
    m_tree = new QTreeWidget(foldersPage);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Swimlane")});
    // Without this the last column would take the spare width; the folder names are to have it,
    // while the lane column stays at 216, enough for the 200 wide menu.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_tree->header()->resizeSection(1, 216);
    m_tree->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setUniformRowHeights(true);
    foldersLayout->addWidget(m_tree);
    setContent(foldersPage);
}

void FolderAssociationsView::changeEvent(QEvent* event) {
    // The rows' colours come from the palette.
    if (event->type() == QEvent::PaletteChange && !isLoading()) rebuildTree();
    FolderSheet::changeEvent(event);
}

// Show events can come more than once in a sheet's life; m_started keeps the load to the first
// one.
void FolderAssociationsView::showEvent(QShowEvent* event) {
    FolderSheet::showEvent(event);
    if (m_started) return;
    m_started = true;
    loadFolders();
}

// The lanes and associations must be in place before rebuildTree(), since the menus list
// m_swimlanes and the tree is resolved from m_associations. Returns false when the built tree has
// no folder.
bool FolderAssociationsView::showFolders(const QList<FolderInfo>& folders) {
    m_folders = folders;
    // The board's own lanes, so a lane added or renamed in this run is offered.
    // Lanes of equal position keep their stored order.
    const QList<SwimLane> lanes = m_board ? m_board->swimLaneManager().swimLanes() : QList<SwimLane>();
    // Sorts indexes instead of the lanes. Positions 2, 0, 0 start as order 0, 1, 2 and end as 1,
    // 2, 0, so the two equal lanes stay in sequence. With the board gone the list is empty and the
    // menus offer "(None)" alone.
    QList<int> order(lanes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lanes[a].position < lanes[b].position; });
    m_swimlanes.clear();
    for (int index : order) m_swimlanes.append(lanes[index]);
    m_associations = PersistenceManager::shared().getAllFolderAssociations().value();
    rebuildTree();
    return !m_folderItems.isEmpty();
}

QString FolderAssociationsView::currentState() const {
    switch (currentPage()) {
    case Page::loading: return QStringLiteral("loading");
    case Page::error: return QStringLiteral("error");
    case Page::empty: return QStringLiteral("empty");
    case Page::content: break;
    }
    return QStringLiteral("folders");
}

// Replaces m_folderItems and deletes every row, so no pointer into either may be used afterwards.
// The id map holds plain row pointers and has to be emptied together with the tree.
void FolderAssociationsView::rebuildTree() {
    m_folderItems = FolderAssociationTree::build(m_folders, m_associations);
    m_tree->clear();
    m_itemsById.clear();
    addRows(m_folderItems, nullptr);
    // Every folder starts collapsed.
    m_tree->collapseAll();
}

// Adds a row, then its subfolders below it by recursion; a null parent means the top level. A row
// is created inside the tree because setItemWidget() needs an item that already belongs to it.
void FolderAssociationsView::addRows(const QList<FolderAssociationItem>& items, QTreeWidgetItem* parent) {
    const QColor folderBlue = EditorStyle::isDark(palette()) ? QColor(0x4d, 0xa3, 0xff) : QColor(0x1a, 0x6f, 0xd8);
    for (const FolderAssociationItem& item : items) {
        auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        row->setText(0, item.name);
        row->setData(0, Qt::UserRole, item.id);
        row->setIcon(0, IconMap::shared().icon(QStringLiteral("folder.fill"), folderBlue));
        if (item.isInherited) row->setForeground(0, EditorStyle::secondaryText(palette()));
        // Should an id occur twice, lookups by id keep leading to the first row.
        if (!m_itemsById.contains(item.id)) m_itemsById.insert(item.id, row);
        m_tree->setItemWidget(row, 1, makePicker(item));
        if (item.children) addRows(*item.children, row);
    }
}

// Each entry carries its lane's id as text, and "(None)" carries an empty one. With lanes A and B
// the indexes are 0 for "(None)", 1 for A and 2 for B. The current entry is found by that text,
// not by name, so lanes of equal name stay distinct.
QComboBox* FolderAssociationsView::makePicker(const FolderAssociationItem& item) {
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("lanePicker:") + item.id);
    picker->setFixedWidth(200);
    picker->setAccessibleName(QStringLiteral("Swimlane for ") + item.name);
    picker->addItem(QStringLiteral("(None)"), QString());
    auto* model = qobject_cast<QStandardItemModel*>(picker->model());
    for (const SwimLane& lane : m_swimlanes) {
        QIcon icon;
        if (lane.icon) icon = IconMap::shared().icon(*lane.icon, palette().color(QPalette::WindowText));
        picker->addItem(icon, lane.name + (item.isInherited ? inheritedMarker : QString()), uuidText(lane.id));
        if (item.isInherited && model) {
            QFont italic = picker->font();
            italic.setItalic(true);
            model->item(picker->count() - 1)->setFont(italic);
        }
    }
    // A stored lane that is not offered shows no choice.
    const QString current = item.associatedSwimlaneId ? uuidText(*item.associatedSwimlaneId) : QString();
    picker->setCurrentIndex(picker->findData(current));
    if (item.isInherited) {
        QFont italic = picker->font();
        italic.setItalic(true);
        picker->setFont(italic);
        // An inherited lane can only be changed at the folder it comes from, so this menu is for
        // reading.
        picker->setEnabled(false);
    }
    // The handler keeps its own copy of the id, because the item lives in m_folderItems, which a
    // rebuild replaces.
    const QString id = item.id;
    // Only a choice the user makes writes anything.
    connect(picker, &QComboBox::activated, this, [this, picker, id](int index) {
        const QString value = picker->itemData(index).toString();
        if (value.isEmpty()) return updateAssociation(id, std::nullopt);
        const QUuid lane = QUuid::fromString(value);
        if (lane.isNull()) return;
        updateAssociation(id, lane);
    });
    return picker;
}

// Example: A has subfolder B, and B has its own lane Y. Choosing X for A stores A with X, deletes
// B's association, and the rebuilt tree shows B inheriting X. Choosing none for A removes A's
// entry alone; A then shows the lane of its nearest associated ancestor, if there is one.
void FolderAssociationsView::updateAssociation(const QString& folderId, const std::optional<QUuid>& swimlaneId) {
    PersistenceManager& persistence = PersistenceManager::shared();
    const FolderAssociationItem* item = FolderAssociationTree::find(m_folderItems, folderId);
    if (!item) return;
    // A refused write leaves the row's menu showing what is stored.
    auto keepShown = [this, folderId, shown = item->associatedSwimlaneId] {
        // Setting the index from code does not emit activated(), so putting the old choice back
        // writes nothing.
        if (QComboBox* picker = pickerFor(folderId))
            picker->setCurrentIndex(picker->findData(shown ? uuidText(*shown) : QString()));
    };
    if (swimlaneId) {
        // The database goes first: if it refuses, m_associations is untouched and still matches
        // what is stored.
        if (!persistence.saveFolderAssociation(item->id, item->name, *swimlaneId)) return keepShown();
        m_associations.insert(item->id, *swimlaneId);
        // The whole subtree follows the folder's new lane.
        for (const QString& descendant : FolderAssociationTree::descendantsWithAssociations(*item, m_associations)) {
            // The loop runs over a finished list of ids, so removing entries from m_associations
            // here does not disturb it.
            persistence.deleteFolderAssociation(descendant);
            m_associations.remove(descendant);
        }
    } else {
        if (!persistence.deleteFolderAssociation(item->id)) return keepShown();
        m_associations.remove(item->id);
    }
    rebuildTree();
    // A new id marks a completed change; a refused write or an unknown folder leaves the old one.
    m_refreshID = QUuid::createUuid();
}

QTreeWidgetItem* FolderAssociationsView::treeItemFor(const QString& folderId) const { return m_itemsById.value(folderId); }

// Null when the folder has no row. Ask again after a change, since the rebuild makes new menus.
QComboBox* FolderAssociationsView::pickerFor(const QString& folderId) const {
    QTreeWidgetItem* item = treeItemFor(folderId);
    return item ? qobject_cast<QComboBox*>(m_tree->itemWidget(item, 1)) : nullptr;
}
