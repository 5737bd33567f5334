/*
 * Shows the board's columns as rows in a dialog and passes adding, editing and deleting on to the
 * board. The methods that change a column leave the rows alone; these are rebuilt whenever the
 * column manager signals columnsChanged. Adding and editing share a single editor slot, and the
 * board is held by a guarded pointer that is tested before use.
 */
#include "ui/board/ColumnManagementSheet.h"

#include "ui/editors/ColumnRow.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "ui/editors/ColumnSettingsPaneView.h"

#include <QPushButton>

ColumnManagementSheet::ColumnManagementSheet(BoardState& board, QWidget* parent)
    : QDialog(parent), m_board(&board), m_newColumn(freshColumn()) {
    m_add = m_list.buildSheet(this, {QStringLiteral("columnManagementSheet"), QStringLiteral("Manage Columns"),
                                     QStringLiteral("Drag columns to reorder them, or edit column properties"),
                                     QStringLiteral("Columns"), QStringLiteral("Add Column"),
                                     QStringLiteral("addColumnButton")});
    connect(m_add, &QPushButton::clicked, this, &ColumnManagementSheet::openAddColumn);

    connect(&board.columnManager(), &ColumnManager::columnsChanged, this, &ColumnManagementSheet::rebuildRows);
    // The signal reports only later changes, so the first set of rows is built here.
    rebuildRows();
}

Column ColumnManagementSheet::freshColumn() { return ColumnSettingsPaneView::makeTemplate(); }

ColumnRow* ColumnManagementSheet::rowFor(const QUuid& columnId) const {
    return m_list.find<ColumnRow>([&](ColumnRow* row) { return row->column().id == columnId; });
}

void ColumnManagementSheet::rebuildRows() {
    // Once the board is gone the list is empty, which leaves the row builder below no index for
    // which to dereference m_board.
    const QList<Column> columns = m_board ? m_board->columnManager().columns() : QList<Column>();
    m_list.rebuild(columns.size(), [&](qsizetype i, QWidget* frame) {
        auto* row = new ColumnRow(columns.at(i), *m_board, true, m_draggedItem, ColumnRow::Style::manageSheet, frame);
        // The handlers capture the id by value: the column list is local to this call, and an
        // index could mean another column after a reorder.
        const QUuid id = columns.at(i).id;
        connect(row, &ColumnRow::editRequested, this, [this, id] { openEditColumn(id); });
        connect(row, &ColumnRow::deleteRequested, this, [this, id] { deleteColumn(id); });
        return row;
    });
}

void ColumnManagementSheet::openAddColumn() {
    m_newColumn = freshColumn();
    openEditor(m_newColumn, true);
}

void ColumnManagementSheet::openEditColumn(const QUuid& columnId) {
    // The column as the board holds it now, not as the row was drawn.
    if (!m_board) return;
    if (const auto column = m_board->columnManager().findColumn(columnId)) openEditor(*column, false);
}

void ColumnManagementSheet::openEditor(const Column& column, bool isNew) {
    // While an editor is open, a further request is dropped, not queued.
    if (!m_board || m_editor) return;
    // The callback holds its own guarded pointer, so finishing an edit after the board is
    // destroyed does nothing.
    QPointer<BoardState> board = m_board;
    EditorRowList::openOnce(m_editor, new ColumnEditView(*m_board, column, isNew, [board, isNew](const Column& finished) {
        if (!board) return;
        if (isNew) board->addColumn(finished);
        else board->updateColumn(finished);
    }, this));
}

void ColumnManagementSheet::deleteColumn(const QUuid& columnId) {
    if (!m_board) return;
    // A repeated request for a column already removed finds nothing and ends here.
    const auto column = m_board->columnManager().findColumn(columnId);
    // The button may show an older state: the rule is checked again here.
    if (column && m_board->canRemoveColumn(*column)) m_board->removeColumn(columnId);
}
