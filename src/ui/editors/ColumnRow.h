#pragma once

#include "core/model/Column.h"
#include "ui/editors/DraggableColumnModifier.h"
#include "ui/editors/EditorListRow.h"

#include <memory>
#include <optional>

class BoardState;

// One column of a column list: type symbol, name and WIP badge on the
// shared editor row, whose edit and delete buttons appear while editing is
// allowed. The settings pane's rows also offer the one-step move actions,
// post their changes and speak; the board's Manage Columns sheet uses quiet
// rows whose buttons name their column.
class ColumnRow : public EditorListRow {
    Q_OBJECT
public:
    enum class Style { settingsPane, manageSheet };

    ColumnRow(const Column& column, BoardState& board, bool editingEnabled, std::optional<QUuid>& draggedItem,
              Style style = Style::settingsPane, QWidget* parent = nullptr);

    const Column& column() const { return m_column; }
    QLabel* wipBadge() const { return m_caption; }
    DraggableColumnModifier* modifier() const { return m_modifier.get(); }
    // Records the dragged id; the drag's data is the column id as text.
    QMimeData* startDragData() override;
    // "Type: active, WIP limit: 5, Position 2 of 3".
    static QString accessibilityValue(const Column& column, const QList<Column>& columns);
    // The symbol of a column type and the tint of a column's symbol.
    static QString typeSymbol(ColumnType type);
    // Why a column's delete button is disabled: it is the last of its type.
    static QString cannotDeleteHint(const Column& column);
    static QColor iconColour(const Column& column, const QPalette& palette);

signals:
    void editRequested(const Column& column);
    void deleteRequested(const Column& column);

protected:
    bool performDrop() override;
    QString symbolName() const override { return typeSymbol(m_column.type); }
    QColor symbolColour() const override { return iconColour(m_column, palette()); }
    QColor editTint() const override;

private:
    Column m_column;
    Style m_style;
    std::unique_ptr<DraggableColumnModifier> m_modifier;
};
