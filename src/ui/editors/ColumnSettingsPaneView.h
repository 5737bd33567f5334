#pragma once

#include "core/model/Column.h"
#include "ui/common/AccessibleActionContainer.h"
#include "ui/editors/ColumnEditView.h"
#include "ui/editors/ColumnRow.h"
#include "ui/editors/EditorRowList.h"

#include <QList>
#include <QPointer>
#include <QUuid>

#include <optional>

class BoardState;
class QPushButton;

// The settings window's Columns page: the board's columns in board order,
// and, while editing is allowed, adding, editing, deleting and reordering
// them. Every change goes through the board; after each one the pane posts
// "ColumnsUpdated" and then "BoardStateChanged" with the object
// "fromSettings", so the main window's board follows.
class ColumnSettingsPaneView : public AccessibleActionContainer {
    Q_OBJECT
public:
    ColumnSettingsPaneView(BoardState& board, bool editingEnabled, QWidget* parent = nullptr);

    bool editingEnabled() const { return m_editingEnabled; }
    QList<ColumnRow*> rows() const { return m_list.rows<ColumnRow>(); }
    ColumnRow* rowFor(const QString& name) const;
    QPushButton* addButton() const { return m_add; }
    // The sheet on display, if any.
    ColumnEditView* openSheet() const { return m_sheet; }
    const Column& newColumnTemplate() const { return m_newColumn; }
    std::optional<QUuid> draggedItem() const { return m_draggedItem; }

    void showAddColumn();
    void editColumn(const Column& column);
    void deleteColumn(const Column& column);

    static Column makeTemplate();

private:
    void rebuildRows();
    void openEditor(const Column& column, bool isNew);

    QPointer<BoardState> m_board;
    bool m_editingEnabled;
    EditorRowList m_list;
    QPushButton* m_add = nullptr;
    QPointer<ColumnEditView> m_sheet;
    Column m_newColumn;
    std::optional<QUuid> m_draggedItem;
};
