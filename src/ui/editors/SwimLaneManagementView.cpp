#include "ui/editors/SwimLaneManagementView.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "platform/IconMap.h"
#include "ui/editors/EditorStyle.h"
#include "ui/editors/SwimLaneEditView.h"
#include "ui/editors/SwimLaneRow.h"
#include "ui/editors/SwimlanesSettingsPaneView.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SwimLaneManagementView::SwimLaneManagementView(BoardState& board, QWidget* parent)
    : QDialog(parent), m_board(&board), m_newSwimLane(SwimlanesSettingsPaneView::makeTemplate()) {
    setObjectName(QStringLiteral("SwimLaneManagementView"));
    setWindowTitle(tr("Manage Swimlanes"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(500, 400);
    setAccessibleName(QStringLiteral("Manage Swimlanes"));
    setAccessibleDescription(QStringLiteral("Drag swimlanes to reorder them, or edit swimlane properties"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_list.build(this, {QStringLiteral("Swimlanes"), QMargins(16, 16, 16, 8), false, {}, {}, {}, {}}), 1);

    m_add = EditorRowList::button(QStringLiteral("Add Swimlane"), QStringLiteral("addSwimLane"), {}, {}, this);
    const QColor blue = EditorStyle::accentBlue(palette());
    m_add->setIcon(IconMap::shared().icon(QStringLiteral("plus.circle.fill"), blue));
    QColor tint = blue;
    tint.setAlphaF(0.10);
    m_add->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; padding: 8px; }")
                             .arg(tint.name(QColor::HexArgb)));
    connect(m_add, &QPushButton::clicked, this, &SwimLaneManagementView::addSwimLane);
    auto* buttonBox = new QVBoxLayout;
    buttonBox->setContentsMargins(16, 0, 16, 16);
    buttonBox->addWidget(m_add);
    buttonBox->addWidget(EditorStyle::doneButtons(this));
    outer->addLayout(buttonBox);

    connect(&board.swimLaneManager(), &SwimLaneManager::swimLanesChanged, this, &SwimLaneManagementView::rebuildRows);
    rebuildRows();
}

SwimLaneRow* SwimLaneManagementView::rowFor(const QString& name) const {
    return m_list.find<SwimLaneRow>([&](SwimLaneRow* row) { return row->swimLane().name == name; });
}

void SwimLaneManagementView::rebuildRows() {
    const QList<SwimLane> lanes = m_board ? m_board->swimLaneManager().swimLanes() : QList<SwimLane>();
    m_list.rebuild(lanes.size(), [&](qsizetype i, QWidget* frame) {
        auto* row = new SwimLaneRow(lanes.at(i), *m_board, true, m_draggedItem, SwimLaneRow::Style::manageSheet, frame);
        connect(row, &SwimLaneRow::editRequested, this, &SwimLaneManagementView::editSwimLane);
        connect(row, &SwimLaneRow::deleteRequested, this, &SwimLaneManagementView::deleteSwimLane);
        return row;
    });
}

void SwimLaneManagementView::addSwimLane() {
    m_newSwimLane = SwimlanesSettingsPaneView::makeTemplate();
    openEditorFor(m_newSwimLane, true);
}

void SwimLaneManagementView::editSwimLane(const SwimLane& lane) { openEditorFor(lane, false); }

void SwimLaneManagementView::openEditorFor(const SwimLane& lane, bool isNew) {
    if (!m_board || m_editor) return;
    QPointer<BoardState> board = m_board;
    EditorRowList::openOnce(m_editor, new SwimLaneEditView(*m_board, lane, isNew, [board, isNew](const SwimLane& finished) {
        if (board) SwimlanesSettingsPaneView::storeLane(*board, finished, isNew);
    }, this));
}

void SwimLaneManagementView::deleteSwimLane(const SwimLane& lane) {
    if (m_board) m_board->removeSwimLane(lane.id);
}
