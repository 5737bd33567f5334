/*
 * Shows the board's lanes as rows in a dialog and passes adding, editing and deleting on to the
 * board. The handlers do not touch the rows: the lane manager's swimLanesChanged signal runs
 * rebuildRows, which makes them anew from the current lanes. Adding and editing share one editor,
 * whose callback stores the finished lane.
 */
#include "ui/editors/SwimLaneManagementView.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "ui/editors/SwimLaneEditView.h"
#include "ui/editors/SwimLaneRow.h"
#include "ui/editors/SwimlanesSettingsPaneView.h"

#include <QPushButton>

SwimLaneManagementView::SwimLaneManagementView(BoardState& board, QWidget* parent)
    : QDialog(parent), m_board(&board), m_newSwimLane(SwimlanesSettingsPaneView::makeTemplate()) {
    m_add = m_list.buildSheet(this, {QStringLiteral("SwimLaneManagementView"), QStringLiteral("Manage Swimlanes"),
                                     QStringLiteral("Drag swimlanes to reorder them, or edit swimlane properties"),
                                     QStringLiteral("Swimlanes"), QStringLiteral("Add Swimlane"),
                                     QStringLiteral("addSwimLane")});
    connect(m_add, &QPushButton::clicked, this, &SwimLaneManagementView::addSwimLane);

    connect(&board.swimLaneManager(), &SwimLaneManager::swimLanesChanged, this, &SwimLaneManagementView::rebuildRows);
    // The signal reports later changes only, so the first rows are made by hand.
    rebuildRows();
}

SwimLaneRow* SwimLaneManagementView::rowFor(const QString& name) const {
    return m_list.find<SwimLaneRow>([&](SwimLaneRow* row) { return row->swimLane().name == name; });
}

void SwimLaneManagementView::rebuildRows() {
    // Without a board the list is empty, so no row is built from the null pointer.
    const QList<SwimLane> lanes = m_board ? m_board->swimLaneManager().swimLanes() : QList<SwimLane>();
    m_list.rebuild(lanes.size(), [&](qsizetype i, QWidget* frame) {
        auto* row = new SwimLaneRow(lanes.at(i), *m_board, true, m_draggedItem, SwimLaneRow::Style::manageSheet, frame);
        connect(row, &SwimLaneRow::editRequested, this, &SwimLaneManagementView::editSwimLane);
        connect(row, &SwimLaneRow::deleteRequested, this, &SwimLaneManagementView::deleteSwimLane);
        return row;
    });
}

void SwimLaneManagementView::addSwimLane() {
    // Renewed at each press, so that a lane does not start from the template of an earlier one.
    m_newSwimLane = SwimlanesSettingsPaneView::makeTemplate();
    openEditorFor(m_newSwimLane, true);
}

void SwimLaneManagementView::editSwimLane(const SwimLane& lane) { openEditorFor(lane, false); }

void SwimLaneManagementView::openEditorFor(const SwimLane& lane, bool isNew) {
    // While an editor is open, further requests to add or edit are ignored.
    if (!m_board || m_editor) return;
    // The callback holds this guarded pointer and not the dialog, so a save after the board has
    // gone stores nothing.
    QPointer<BoardState> board = m_board;
    EditorRowList::openOnce(m_editor, new SwimLaneEditView(*m_board, lane, isNew, [board, isNew](const SwimLane& finished) {
        if (board) SwimlanesSettingsPaneView::storeLane(*board, finished, isNew);
    }, this));
}

void SwimLaneManagementView::deleteSwimLane(const SwimLane& lane) {
    if (m_board) m_board->removeSwimLane(lane.id);
}
