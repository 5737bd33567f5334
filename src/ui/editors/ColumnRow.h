#pragma once

#include "core/model/Column.h"
#include "ui/editors/DraggableColumnModifier.h"

#include <QFrame>
#include <QPoint>

#include <memory>
#include <optional>

class BoardState;
class QLabel;
class QMimeData;
class QToolButton;

// One column of the Columns pane: drag handle, type symbol, name, WIP badge
// and, while editing is allowed, edit and delete buttons, the drag and drop
// of rows and the one-step move actions.
class ColumnRow : public QFrame {
    Q_OBJECT
public:
    ColumnRow(const Column& column, BoardState& board, bool editingEnabled, std::optional<QUuid>& draggedItem,
              QWidget* parent = nullptr);

    const Column& column() const { return m_column; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }
    QLabel* wipBadge() const { return m_badge; }
    DraggableColumnModifier* modifier() const { return m_modifier.get(); }
    // Starts a drag of this row: records the dragged id and answers the drag's
    // data, the column id as text, marked as coming from this list.
    QMimeData* startDragData();
    // "Type: active, WIP limit: 5, Position 2 of 3".
    static QString accessibilityValue(const Column& column, const QList<Column>& columns);
    // The symbol of a column type and the tint of a column's symbol.
    static QString typeSymbol(ColumnType type);
    static QColor iconColour(const Column& column, const QPalette& palette);
    // Takes the row off the list; a row whose drag is still running goes
    // once its drag has ended.
    void retire();

signals:
    void editRequested(const Column& column);
    void deleteRequested(const Column& column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool acceptsDrop(const QDropEvent* event) const;
    void applyColours();

    Column m_column;
    BoardState& m_board;
    bool m_editingEnabled;
    std::unique_ptr<DraggableColumnModifier> m_modifier;
    QLabel* m_handle = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_delete = nullptr;
    QPoint m_pressAt;
    bool m_dropHover = false;
    bool m_dragging = false;
    bool m_retired = false;
};
