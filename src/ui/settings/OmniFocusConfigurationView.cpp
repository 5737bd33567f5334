#include "ui/settings/OmniFocusConfigurationView.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/FolderListLoad.h"
#include "platform/IconMap.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QLabel* symbol(const QString& name, int size, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(IconMap::shared().pixmap(name, QSize(size, size), colour, parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}
QWidget* centred(const QList<QWidget*>& parts, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->setContentsMargins(32, 16, 32, 16);
    for (QWidget* part : parts) {
        part->setParent(box);
        // Wrapped texts take the full width (centred lines); a narrow column would clip them.
        if (auto* text = qobject_cast<QLabel*>(part); text && text->wordWrap()) {
            text->setAlignment(Qt::AlignCenter);
            layout->addWidget(text);
        } else {
            layout->addWidget(part, 0, Qt::AlignHCenter);
        }
    }
    layout->addStretch(1);
    return box;
}
}  // namespace

OmniFocusConfigurationView::OmniFocusConfigurationView(FolderLoader loader, QWidget* parent)
    : QDialog(parent),
      m_loader(std::move(loader)),
      m_configuration(OmniFocusConfiguration::load()),
      m_stack(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("OmniFocusConfigurationView"));
    setWindowTitle(QStringLiteral("Configure OmniFocus Import"));
    setFixedSize(500, 400);
    if (!m_loader) m_loader = [] { return AppleScriptManager::shared().fetchAvailableFolders(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    QLabel* title = SettingsStyle::label(QStringLiteral("Configure OmniFocus Import"), SettingsStyle::headlineFont(),
                                         false, this);
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("done"));
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setStyleSheet(QStringLiteral("color: %1").arg(SettingsStyle::separator(palette()).name()));
    layout->addWidget(rule);
    layout->addWidget(m_stack, 1);

    // Loading
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(QStringLiteral("Loading folders..."));
    m_loadingView = centred({spinner, SettingsStyle::label(QStringLiteral("Loading folders..."),
                                                           SettingsStyle::subheadlineFont(), true)},
                            m_stack);
    // Failure
    m_errorLabel = SettingsStyle::label({}, SettingsStyle::bodyFont(), true);
    m_errorLabel->setObjectName(QStringLiteral("errorMessage"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorView = centred({symbol(QStringLiteral("exclamationmark.triangle"), 40, palette().color(QPalette::WindowText), this),
                           m_errorLabel},
                          m_stack);
    // No folders
    QLabel* noFolders = SettingsStyle::label(QStringLiteral("No folders found"), SettingsStyle::headlineFont(), false);
    noFolders->setContentsMargins(0, 8, 0, 0);
    m_emptyView = centred({symbol(QStringLiteral("folder.badge.questionmark"), 40,
                                  SettingsStyle::secondaryText(palette()), this),
                           noFolders,
                           SettingsStyle::label(QStringLiteral("Your OmniFocus database doesn't contain any folders."),
                                                SettingsStyle::subheadlineFont(), true)},
                          m_stack);
    // The tree
    m_treeView = new QWidget(m_stack);
    auto* treeLayout = new QVBoxLayout(m_treeView);
    treeLayout->setContentsMargins(0, 12, 0, 0);
    treeLayout->setSpacing(8);
    QLabel* instruction = SettingsStyle::label(QStringLiteral("Select folders to import (toggle OFF to exclude):"),
                                               SettingsStyle::subheadlineFont(), true, m_treeView);
    instruction->setContentsMargins(16, 0, 16, 0);
    treeLayout->addWidget(instruction);
    m_tree = new QTreeWidget(m_treeView);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setAccessibleName(QStringLiteral("OmniFocus folders"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_tree->header()->resizeSection(1, 56);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setIconSize(QSize(16, 16));
    treeLayout->addWidget(m_tree, 1);

    for (QWidget* view : {m_loadingView, m_errorView, m_emptyView, m_treeView}) m_stack->addWidget(view);
    m_stack->setCurrentWidget(m_loadingView);
    loadFolders();
}

QString OmniFocusConfigurationView::currentState() const {
    QWidget* shown = m_stack->currentWidget();
    if (shown == m_loadingView) return QStringLiteral("loading");
    if (shown == m_errorView) return QStringLiteral("error");
    if (shown == m_emptyView) return QStringLiteral("empty");
    return QStringLiteral("tree");
}

void OmniFocusConfigurationView::loadFolders() {
    FolderListLoad::start(
        this, m_loader, [this](const QList<FolderInfo>& folders) { showFolders(folders); },
        [this](const QString& message) { showFailure(message); });
}

void OmniFocusConfigurationView::showFolders(const QList<FolderInfo>& folders) {
    m_folders = folders;
    m_folderNodes = FolderTree::build(m_folders);
    m_excludedFolderIDs = QSet<QString>(m_configuration.excludedFolderIDs.cbegin(),
                                        m_configuration.excludedFolderIDs.cend());
    m_isLoading = false;
    if (m_folderNodes.isEmpty()) {
        m_stack->setCurrentWidget(m_emptyView);
    } else {
        addItems(m_folderNodes, nullptr);
        refreshSwitches();
        m_stack->setCurrentWidget(m_treeView);
    }
    emit loadingFinished();
}

void OmniFocusConfigurationView::showFailure(const QString& message) {
    m_errorMessage = QStringLiteral("Failed to load folders: ") + message;
    m_isLoading = false;
    m_errorLabel->setText(*m_errorMessage);
    m_stack->setCurrentWidget(m_errorView);
    emit loadingFinished();
}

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
        const QString id = node.id;
        connect(toggle, &ToggleSwitch::clicked, this, [this, id](bool on) { toggleFolder(id, on); });
        auto* holder = new QWidget;
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 8, 0);
        holderLayout->addWidget(toggle, 0, Qt::AlignVCenter | Qt::AlignRight);
        m_tree->setItemWidget(item, 1, holder);
        m_switches.insert(node.id, toggle);
        if (node.children) addItems(*node.children, item);
    }
}

void OmniFocusConfigurationView::refreshSwitches() {
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        const QSignalBlocker block(it.value());
        it.value()->setChecked(!m_excludedFolderIDs.contains(it.key()));
    }
}

void OmniFocusConfigurationView::toggleFolder(const QString& folderID, bool included) {
    const FolderNode* node = FolderTree::find(m_folderNodes, folderID);
    if (!node) return;
    FolderTree::setSubtreeExcluded(*node, !included, m_excludedFolderIDs);
    refreshSwitches();
    saveConfiguration();
}

void OmniFocusConfigurationView::saveConfiguration() {
    m_configuration.excludedFolderIDs = QStringList(m_excludedFolderIDs.cbegin(), m_excludedFolderIDs.cend());
    // A stable order keeps the stored record from changing on every save.
    m_configuration.excludedFolderIDs.sort();
    m_configuration.save();
}
