#include "ui/editors/SwimlanesSettingsPaneView.h"

#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"
#include "platform/IconMap.h"
#include "platform/NotificationCenter.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorStyle.h"
#include "ui/editors/FolderAssociationsView.h"
#include "ui/editors/SwimLaneEditView.h"
#include "ui/editors/SwimLaneRow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SwimlanesSettingsPaneView::SwimlanesSettingsPaneView(BoardState& board, bool editingEnabled, QWidget* parent)
    : AccessibleActionContainer(parent), m_board(&board), m_editingEnabled(editingEnabled), m_newSwimLane(makeTemplate()) {
    setObjectName(QStringLiteral("SwimlanesSettingsPaneView"));
    setProperty("paneTitle", QStringLiteral("Swimlanes"));
    setProperty("paneSubtitle", QStringLiteral("Configure your board swimlanes"));
    addAccessibleAction(QStringLiteral("Add New Swimlane"), [this] {
        if (m_editingEnabled) prepareForNewSwimLane();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("swimlanesList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(QStringLiteral("Swimlanes list"));
    scroll->setAccessibleDescription(editingEnabled
                                         ? QStringLiteral("Contains swimlanes that can be edited, reordered, or deleted")
                                         : QStringLiteral("Contains swimlanes"));
    m_listArea = scroll;
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(20, 20, 20, 20);
    listLayout->setSpacing(0);
    QLabel* header = EditorStyle::label({}, list);
    EditorAccessibility::install(header, QAccessible::Heading);
    header->setText(QStringLiteral("Swimlanes"));
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setFont(EditorStyle::semibold(font()));
    header->setAccessibleName(QStringLiteral("Swimlanes"));
    listLayout->addWidget(header);
    listLayout->addSpacing(6);
    auto* rowsFrame = new QFrame(list);
    rowsFrame->setObjectName(QStringLiteral("rowsFrame"));
    rowsFrame->setFrameShape(QFrame::StyledPanel);
    rowsFrame->setAutoFillBackground(true);
    rowsFrame->setBackgroundRole(QPalette::Base);
    m_rowsLayout = new QVBoxLayout(rowsFrame);
    m_rowsLayout->setContentsMargins(4, 4, 4, 4);
    m_rowsLayout->setSpacing(0);
    listLayout->addWidget(rowsFrame);
    listLayout->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);

    if (editingEnabled) {
        m_add = new QPushButton(QStringLiteral("Add Swimlane"), this);
        m_add->setObjectName(QStringLiteral("addSwimLane"));
        m_add->setAccessibleName(QStringLiteral("Add new swimlane"));
        m_add->setAccessibleDescription(QStringLiteral("Click to create a new swimlane"));
        m_add->setAutoDefault(false);
        connect(m_add, &QPushButton::clicked, this, &SwimlanesSettingsPaneView::prepareForNewSwimLane);
        m_folders = new QPushButton(QStringLiteral("Configure Folder Associations"), this);
        m_folders->setObjectName(QStringLiteral("configureFolderAssociations"));
        m_folders->setIcon(IconMap::shared().icon(QStringLiteral("folder.badge.gearshape")));
        m_folders->setAccessibleName(QStringLiteral("Configure folder associations"));
        m_folders->setAccessibleDescription(QStringLiteral("Click to configure which folders route to which swimlanes"));
        m_folders->setAutoDefault(false);
        connect(m_folders, &QPushButton::clicked, this, &SwimlanesSettingsPaneView::showFolderAssociations);
        auto* buttonRow = new QHBoxLayout;
        buttonRow->setContentsMargins(20, 0, 20, 16);
        buttonRow->setSpacing(12);
        buttonRow->addStretch(1);
        buttonRow->addWidget(m_add);
        buttonRow->addWidget(m_folders);
        buttonRow->addStretch(1);
        outer->addLayout(buttonRow);
    }

    connect(&board.swimLaneManager(), &SwimLaneManager::swimLanesChanged, this, &SwimlanesSettingsPaneView::rebuildRows);
    rebuildRows();
}

SwimLane SwimlanesSettingsPaneView::makeTemplate() {
    SwimLane lane;
    lane.id = QUuid::createUuid();
    lane.name = QString();
    lane.icon = SwimLaneEditView::defaultIcon();
    lane.position = 0;
    lane.colorHex = std::nullopt;
    lane.isExpanded = true;
    lane.stableId = uuidText(QUuid::createUuid());
    lane.height = 300;
    return lane;
}

void SwimlanesSettingsPaneView::postChanges() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(NotificationNames::swimlanesUpdated, QString(NotificationNames::fromSettings));
    center.post(NotificationNames::boardStateChanged, QString(NotificationNames::fromSettings));
}

SwimLaneRow* SwimlanesSettingsPaneView::rowFor(const QString& name) const {
    for (SwimLaneRow* row : m_rows)
        if (row->swimLane().name == name) return row;
    return nullptr;
}

void SwimlanesSettingsPaneView::rebuildRows() {
    // The row that started this change may still be on the stack: old rows go later.
    for (SwimLaneRow* row : m_rows) {
        m_rowsLayout->removeWidget(row);
        row->retire();
    }
    m_rows.clear();
    if (!m_board) return;
    QWidget* rowsFrame = m_rowsLayout->parentWidget();
    const QList<SwimLane> lanes = m_board->swimLaneManager().swimLanes();
    for (int i = 0; i < lanes.size(); ++i) {
        if (i > 0) {
            auto* line = new QFrame(rowsFrame);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setObjectName(QStringLiteral("rowSeparator"));
            line->setStyleSheet(QStringLiteral("color: palette(mid);"));
            m_rowsLayout->addWidget(line);
            connect(m_rows.constLast(), &QObject::destroyed, line, &QObject::deleteLater);
        }
        auto* row = new SwimLaneRow(lanes.at(i), *m_board, m_editingEnabled, m_draggedItem,
                                    SwimLaneRow::Style::settingsPane, rowsFrame);
        connect(row, &SwimLaneRow::editRequested, this, &SwimlanesSettingsPaneView::editSwimLane);
        connect(row, &SwimLaneRow::deleteRequested, this, &SwimlanesSettingsPaneView::deleteSwimLane);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

void SwimlanesSettingsPaneView::prepareForNewSwimLane() {
    if (!m_editingEnabled) return;
    m_newSwimLane = makeTemplate();
    openEditor(m_newSwimLane, true);
    announce(QStringLiteral("Opening add swimlane dialog"));
}

void SwimlanesSettingsPaneView::editSwimLane(const SwimLane& lane) {
    openEditor(lane, false);
    announce(QStringLiteral("Editing swimlane ") + lane.name);
}

void SwimlanesSettingsPaneView::openEditor(const SwimLane& lane, bool isNew) {
    if (!m_board || m_sheet) return;
    QPointer<BoardState> board = m_board;
    auto* sheet = new SwimLaneEditView(*m_board, lane, isNew, [board, isNew](const SwimLane& finished) {
        if (!board) return;
        if (isNew) {
            if (board->swimLaneManager().addSwimLane(finished)) board->initializeSwimLaneTaskMap(finished.id);
        } else {
            board->swimLaneManager().updateSwimLane(finished);
        }
        postChanges();
    }, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void SwimlanesSettingsPaneView::deleteSwimLane(const SwimLane& lane) {
    if (!m_board) return;
    const qsizetype before = m_board->swimLaneManager().swimLanes().size();
    m_board->removeSwimLane(lane.id);
    // A refused removal (the default lane, the last lane) is neither posted nor spoken.
    if (m_board->swimLaneManager().swimLanes().size() == before) return;
    postChanges();
    announce(QStringLiteral("Deleted swimlane ") + lane.name);
}

void SwimlanesSettingsPaneView::showFolderAssociations() {
    if (!m_board || m_folderSheet) return;
    auto* sheet = new FolderAssociationsView(*m_board, {}, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_folderSheet = sheet;
    sheet->open();
}
