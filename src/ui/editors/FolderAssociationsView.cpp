#include "ui/editors/FolderAssociationsView.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/FolderListLoad.h"
#include "core/persistence/PersistenceManager.h"
#include "platform/IconMap.h"
#include "ui/common/BusySpinner.h"
#include "ui/editors/EditorStyle.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {
const QString inheritedMarker = QStringLiteral(" (\u2193)");

QWidget* centred(QWidget* parent, const QList<QWidget*>& widgets) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    for (QWidget* w : widgets) {
        w->setParent(page);
        layout->addWidget(w, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return page;
}
}  // namespace

FolderAssociationsView::FolderAssociationsView(BoardState& board, FolderLoader loader, QWidget* parent)
    : QDialog(parent), m_board(&board), m_loader(std::move(loader)) {
    setObjectName(QStringLiteral("FolderAssociationsView"));
    setWindowTitle(tr("Configure Swimlane Associations"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(700, 500);
    if (!m_loader) m_loader = [] { return AppleScriptManager::shared().fetchAvailableFolders(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    QLabel* title = EditorStyle::label(QStringLiteral("Configure Swimlane Associations"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(EditorStyle::headline(font()));
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("done"));
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(done);
    layout->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    // Loading.
    auto* spinner = new BusySpinner(24, this);
    QLabel* loadingText = EditorStyle::label(QStringLiteral("Loading folders..."), this);
    QWidget* loadingPage = centred(m_stack, {spinner, loadingText});
    loadingPage->setObjectName(QStringLiteral("loading"));
    m_stack->addWidget(loadingPage);

    // Error.
    m_errorIcon = new QLabel(this);
    m_errorText = EditorStyle::label({}, this);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setMaximumWidth(600);
    QWidget* errorPage = centred(m_stack, {m_errorIcon, m_errorText});
    errorPage->setObjectName(QStringLiteral("error"));
    m_stack->addWidget(errorPage);

    // Empty.
    m_emptyIcon = new QLabel(this);
    QLabel* emptyTitle = EditorStyle::label(QStringLiteral("No folders found"), this);
    emptyTitle->setFont(EditorStyle::headline(font()));
    emptyTitle->setContentsMargins(0, 8, 0, 0);
    QLabel* emptyText = EditorStyle::label(QStringLiteral("Your OmniFocus database doesn't contain any folders."), this);
    emptyText->setObjectName(QStringLiteral("emptyText"));
    QWidget* emptyPage = centred(m_stack, {m_emptyIcon, emptyTitle, emptyText});
    emptyPage->setObjectName(QStringLiteral("empty"));
    m_stack->addWidget(emptyPage);

    // Folders.
    auto* foldersPage = new QWidget(m_stack);
    foldersPage->setObjectName(QStringLiteral("folders"));
    auto* foldersLayout = new QVBoxLayout(foldersPage);
    foldersLayout->setContentsMargins(0, 12, 0, 0);
    foldersLayout->setSpacing(8);
    m_tree = new QTreeWidget(foldersPage);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Swimlane")});
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_tree->header()->resizeSection(1, 216);
    m_tree->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setUniformRowHeights(true);
    foldersLayout->addWidget(m_tree);
    m_stack->addWidget(foldersPage);

    changeEvent(nullptr);
    showState();
}

void FolderAssociationsView::changeEvent(QEvent* event) {
    if (!event || event->type() == QEvent::PaletteChange) {
        const QColor secondary = EditorStyle::secondaryText(palette());
        m_errorIcon->setPixmap(IconMap::shared().pixmap(QStringLiteral("exclamationmark.triangle"), QSize(40, 40),
                                                        palette().color(QPalette::WindowText), devicePixelRatioF()));
        m_emptyIcon->setPixmap(IconMap::shared().pixmap(QStringLiteral("folder.badge.questionmark"), QSize(40, 40),
                                                        secondary, devicePixelRatioF()));
        QPalette p = palette();
        p.setColor(QPalette::WindowText, secondary);
        m_errorText->setPalette(p);
        if (event && !m_isLoading) rebuildTree();
    }
    if (event) QDialog::changeEvent(event);
}

void FolderAssociationsView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_started) return;
    m_started = true;
    loadData();
}

void FolderAssociationsView::loadData() {
    FolderListLoad::start(
        this, m_loader, [this](const QList<FolderInfo>& folders) { finishLoad(folders); },
        [this](const QString& message) { failLoad(message); });
}

void FolderAssociationsView::failLoad(const QString& message) {
    m_errorMessage = QStringLiteral("Failed to load data: ") + message;
    m_errorText->setText(*m_errorMessage);
    m_isLoading = false;
    showState();
}

void FolderAssociationsView::finishLoad(const QList<FolderInfo>& folders) {
    m_folders = folders;
    // The board's own lanes, so a lane added or renamed in this run is offered.
    // Lanes of equal position keep their stored order.
    const QList<SwimLane> lanes = m_board ? m_board->swimLaneManager().swimLanes() : QList<SwimLane>();
    QList<int> order(lanes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lanes[a].position < lanes[b].position; });
    m_swimlanes.clear();
    for (int index : order) m_swimlanes.append(lanes[index]);
    m_associations = PersistenceManager::shared().getAllFolderAssociations().value();
    m_isLoading = false;
    rebuildTree();
    showState();
}

QString FolderAssociationsView::currentState() const {
    if (m_isLoading) return QStringLiteral("loading");
    if (m_errorMessage) return QStringLiteral("error");
    if (m_folderItems.isEmpty()) return QStringLiteral("empty");
    return QStringLiteral("folders");
}

void FolderAssociationsView::showState() {
    const QString state = currentState();
    for (int i = 0; i < m_stack->count(); ++i)
        if (m_stack->widget(i)->objectName() == state) m_stack->setCurrentIndex(i);
}

void FolderAssociationsView::rebuildTree() {
    m_folderItems = FolderAssociationTree::build(m_folders, m_associations);
    m_tree->clear();
    m_itemsById.clear();
    addRows(m_folderItems, nullptr);
    // Every folder starts collapsed.
    m_tree->collapseAll();
}

void FolderAssociationsView::addRows(const QList<FolderAssociationItem>& items, QTreeWidgetItem* parent) {
    const QColor folderBlue = EditorStyle::isDark(palette()) ? QColor(0x4d, 0xa3, 0xff) : QColor(0x1a, 0x6f, 0xd8);
    for (const FolderAssociationItem& item : items) {
        auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        row->setText(0, item.name);
        row->setData(0, Qt::UserRole, item.id);
        row->setIcon(0, IconMap::shared().icon(QStringLiteral("folder.fill"), folderBlue));
        if (item.isInherited) row->setForeground(0, EditorStyle::secondaryText(palette()));
        if (!m_itemsById.contains(item.id)) m_itemsById.insert(item.id, row);
        m_tree->setItemWidget(row, 1, makePicker(item));
        if (item.children) addRows(*item.children, row);
    }
}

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
        picker->setEnabled(false);
    }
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

void FolderAssociationsView::updateAssociation(const QString& folderId, const std::optional<QUuid>& swimlaneId) {
    PersistenceManager& persistence = PersistenceManager::shared();
    const FolderAssociationItem* item = FolderAssociationTree::find(m_folderItems, folderId);
    if (!item) return;
    // A refused write leaves the row's menu showing what is stored.
    auto keepShown = [this, folderId, shown = item->associatedSwimlaneId] {
        if (QComboBox* picker = pickerFor(folderId))
            picker->setCurrentIndex(picker->findData(shown ? uuidText(*shown) : QString()));
    };
    if (swimlaneId) {
        if (!persistence.saveFolderAssociation(item->id, item->name, *swimlaneId)) return keepShown();
        m_associations.insert(item->id, *swimlaneId);
        // The whole subtree follows the folder's new lane.
        for (const QString& descendant : FolderAssociationTree::descendantsWithAssociations(*item, m_associations)) {
            persistence.deleteFolderAssociation(descendant);
            m_associations.remove(descendant);
        }
    } else {
        if (!persistence.deleteFolderAssociation(item->id)) return keepShown();
        m_associations.remove(item->id);
    }
    rebuildTree();
    m_refreshID = QUuid::createUuid();
}

QTreeWidgetItem* FolderAssociationsView::treeItemFor(const QString& folderId) const { return m_itemsById.value(folderId); }

QComboBox* FolderAssociationsView::pickerFor(const QString& folderId) const {
    QTreeWidgetItem* item = treeItemFor(folderId);
    return item ? qobject_cast<QComboBox*>(m_tree->itemWidget(item, 1)) : nullptr;
}
