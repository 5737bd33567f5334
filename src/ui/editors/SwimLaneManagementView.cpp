#include "ui/editors/SwimLaneManagementView.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "platform/IconMap.h"
#include "ui/editors/EditorStyle.h"
#include "ui/editors/SwimLaneEditView.h"
#include "ui/editors/SwimLaneRow.h"
#include "ui/editors/SwimlanesSettingsPaneView.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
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
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(16, 16, 16, 8);
    listLayout->setSpacing(0);
    QLabel* header = EditorStyle::label(QStringLiteral("Swimlanes"), list);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setFont(EditorStyle::semibold(font()));
    listLayout->addWidget(header);
    listLayout->addSpacing(6);
    auto* rowsFrame = new QFrame(list);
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

    m_add = new QPushButton(QStringLiteral("Add Swimlane"), this);
    m_add->setObjectName(QStringLiteral("addSwimLane"));
    m_add->setAutoDefault(false);
    const QColor blue = EditorStyle::isDark(palette()) ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff);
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
    for (SwimLaneRow* row : m_rows)
        if (row->swimLane().name == name) return row;
    return nullptr;
}

void SwimLaneManagementView::rebuildRows() {
    for (SwimLaneRow* row : m_rows) {
        m_rowsLayout->removeWidget(row);
        row->retire();
    }
    m_rows.clear();
    if (!m_board) return;
    QWidget* rowsFrame = m_rowsLayout->parentWidget();
    for (const SwimLane& lane : m_board->swimLaneManager().swimLanes()) {
        auto* row = new SwimLaneRow(lane, *m_board, true, m_draggedItem, SwimLaneRow::Style::manageSheet, rowsFrame);
        connect(row, &SwimLaneRow::editRequested, this, &SwimLaneManagementView::editSwimLane);
        connect(row, &SwimLaneRow::deleteRequested, this, &SwimLaneManagementView::deleteSwimLane);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

void SwimLaneManagementView::addSwimLane() {
    m_newSwimLane = SwimlanesSettingsPaneView::makeTemplate();
    openEditorFor(m_newSwimLane, true);
}

void SwimLaneManagementView::editSwimLane(const SwimLane& lane) { openEditorFor(lane, false); }

void SwimLaneManagementView::openEditorFor(const SwimLane& lane, bool isNew) {
    if (!m_board || m_editor) return;
    QPointer<BoardState> board = m_board;
    auto* editor = new SwimLaneEditView(*m_board, lane, isNew, [board, isNew](const SwimLane& finished) {
        if (!board) return;
        if (isNew) {
            if (board->swimLaneManager().addSwimLane(finished)) board->initializeSwimLaneTaskMap(finished.id);
        } else {
            board->swimLaneManager().updateSwimLane(finished);
        }
    }, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    editor->open();
}

void SwimLaneManagementView::deleteSwimLane(const SwimLane& lane) {
    if (m_board) m_board->removeSwimLane(lane.id);
}
