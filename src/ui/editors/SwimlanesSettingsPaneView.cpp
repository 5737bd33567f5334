/*
 * Builds the settings page that lists a board's swimlanes and lets the user change them. The page
 * keeps no list of its own: a change goes to the board, and the lane manager's swimLanesChanged
 * signal then rebuilds the rows from the stored lanes. Adding and editing share one sheet, whose
 * finished lane passes through storeLane and then postChanges; deleting goes to the board
 * directly. QPointers track the open sheets, so a second one of the same kind is not opened. The
 * id of the dragged lane is kept here, where it outlasts the rows that refer to it.
 */
#include "ui/editors/SwimlanesSettingsPaneView.h"

#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"
#include "platform/IconMap.h"
#include "platform/NotificationCenter.h"
#include "ui/editors/FolderAssociationsView.h"
#include "ui/editors/SwimLaneEditView.h"
#include "ui/editors/SwimLaneRow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Whether editing is allowed is settled here for the life of the pane. When it is off, neither
// button is created, and addButton() and folderAssociationsButton() return null.
SwimlanesSettingsPaneView::SwimlanesSettingsPaneView(BoardState& board, bool editingEnabled, QWidget* parent)
    : AccessibleActionContainer(parent), m_board(&board), m_editingEnabled(editingEnabled), m_newSwimLane(makeTemplate()) {
    setObjectName(QStringLiteral("SwimlanesSettingsPaneView"));
    setProperty("paneTitle", QStringLiteral("Swimlanes"));
    setProperty("paneSubtitle", QStringLiteral("Configure your board swimlanes"));
    // The action is registered even when editing is off, so the flag has to be checked when it
    // runs.
    addAccessibleAction(QStringLiteral("Add New Swimlane"), [this] {
        if (m_editingEnabled) prepareForNewSwimLane();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_listArea = m_list.build(this, {QStringLiteral("Swimlanes"), QMargins(20, 20, 20, 20), true,
                                     QStringLiteral("swimlanesList"), QStringLiteral("Swimlanes list"),
                                     editingEnabled
                                         ? QStringLiteral("Contains swimlanes that can be edited, reordered, or deleted")
                                         : QStringLiteral("Contains swimlanes"),
                                     QString()});
    outer->addWidget(m_listArea, 1);

    if (editingEnabled) {
        m_add = EditorRowList::button(QStringLiteral("Add Swimlane"), QStringLiteral("addSwimLane"),
                                      QStringLiteral("Add new swimlane"), QStringLiteral("Click to create a new swimlane"),
                                      this);
        connect(m_add, &QPushButton::clicked, this, &SwimlanesSettingsPaneView::prepareForNewSwimLane);
        m_folders = EditorRowList::button(QStringLiteral("Configure Folder Associations"),
                                          QStringLiteral("configureFolderAssociations"),
                                          QStringLiteral("Configure folder associations"),
                                          QStringLiteral("Click to configure which folders route to which swimlanes"), this);
        m_folders->setIcon(IconMap::shared().icon(QStringLiteral("folder.badge.gearshape")));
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

    // The signal reports later changes only, so the first set of rows has to be built by hand.
    connect(&board.swimLaneManager(), &SwimLaneManager::swimLanesChanged, this, &SwimlanesSettingsPaneView::rebuildRows);
    rebuildRows();
}

// Each call makes new, independent values for `id` and `stableId`. Reusing one template for two
// additions would give both lanes the same identity. The name starts out empty.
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

// Static, like storeLane, so the sheet's callback can use it without the pane. Reordering does not
// come through here: the row posts its own notification.
void SwimlanesSettingsPaneView::postChanges() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(NotificationNames::swimlanesUpdated, QString(NotificationNames::fromSettings));
    center.post(NotificationNames::boardStateChanged, QString(NotificationNames::fromSettings));
}

void SwimlanesSettingsPaneView::storeLane(BoardState& board, const SwimLane& lane, bool isNew) {
    if (isNew) {
        // The task map is set up only when the manager accepted the lane; otherwise a refused lane
        // would still get entries on the board.
        if (board.swimLaneManager().addSwimLane(lane)) board.initializeSwimLaneTaskMap(lane.id);
    } else {
        board.swimLaneManager().updateSwimLane(lane);
    }
}

SwimLaneRow* SwimlanesSettingsPaneView::rowFor(const QString& name) const {
    return m_list.find<SwimLaneRow>([&](SwimLaneRow* row) { return row->swimLane().name == name; });
}

// If the board is gone, the count is 0, so there is no lane for which the builder would have to
// dereference m_board.
void SwimlanesSettingsPaneView::rebuildRows() {
    const QList<SwimLane> lanes = m_board ? m_board->swimLaneManager().swimLanes() : QList<SwimLane>();
    m_list.rebuild(lanes.size(), [&](qsizetype i, QWidget* frame) {
        // Each row gets a reference to the pane's m_draggedItem, so an id recorded by the dragged
        // row can be read by the row that takes the drop.
        auto* row = new SwimLaneRow(lanes.at(i), *m_board, m_editingEnabled, m_draggedItem,
                                    SwimLaneRow::Style::settingsPane, frame);
        connect(row, &SwimLaneRow::editRequested, this, &SwimlanesSettingsPaneView::editSwimLane);
        connect(row, &SwimLaneRow::deleteRequested, this, &SwimlanesSettingsPaneView::deleteSwimLane);
        return row;
    });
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
    // A request made while a sheet is open is dropped. The QPointer clears itself when the sheet
    // is destroyed, which allows the next one.
    if (!m_board || m_sheet) return;
    QPointer<BoardState> board = m_board;
    // The callback captures the board pointer and the flag but not the pane, because the sheet
    // belongs to the window and may outlast the pane. If the board has gone, nothing is stored or
    // posted.
    EditorRowList::openOnce(m_sheet, new SwimLaneEditView(*m_board, lane, isNew, [board, isNew](const SwimLane& finished) {
        if (!board) return;
        storeLane(*board, finished, isNew);
        postChanges();
    }, window()));
}

// The number of lanes before and after shows whether the removal took place: with three lanes, a
// count that is still 3 means it was refused, and 2 means it went through.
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
    // Closing destroys the sheet, which clears m_folderSheet and lets the button open a new one.
    // Without this attribute a closed sheet would live on and block the check above.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_folderSheet = sheet;
    // open() returns at once, so the sheet is recorded in m_folderSheet beforehand.
    sheet->open();
}
