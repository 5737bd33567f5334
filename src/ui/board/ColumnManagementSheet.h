#pragma once

#include "core/model/Column.h"
#include "ui/editors/ColumnEditView.h"
#include "ui/editors/ColumnRow.h"
#include "ui/editors/EditorRowList.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <optional>

class BoardState;
class QPushButton;

// The board's "Manage Columns" sheet: the columns in board order on the
// shared column rows (type, name, WIP limit, edit and delete), reordered by
// dragging a row, and "Add Column" below. Adding and editing go through the
// one column editor, which keeps names unique and offers the colour. Every
// change goes straight to the board and the rows follow the board's column
// list, also for changes made elsewhere. The sheet is quiet: it posts and
// speaks nothing itself.
class ColumnManagementSheet : public QDialog {
    Q_OBJECT
public:
    explicit ColumnManagementSheet(BoardState& board, QWidget* parent = nullptr);

    QList<ColumnRow*> rows() const { return m_list.rows<ColumnRow>(); }
    ColumnRow* rowFor(const QUuid& columnId) const;
    QPushButton* addButton() const { return m_add; }
    // The open editor (add or edit), if any.
    ColumnEditView* editor() const { return m_editor; }
    const Column& newColumnTemplate() const { return m_newColumn; }
    std::optional<QUuid> draggedItem() const { return m_draggedItem; }

    void openAddColumn();
    void openEditColumn(const QUuid& columnId);
    void deleteColumn(const QUuid& columnId);

    // The values a new column starts from.
    static Column freshColumn();

private:
    void rebuildRows();
    void openEditor(const Column& column, bool isNew);

    QPointer<BoardState> m_board;
    EditorRowList m_list;
    QPushButton* m_add = nullptr;
    QPointer<ColumnEditView> m_editor;
    Column m_newColumn;
    std::optional<QUuid> m_draggedItem;
};
