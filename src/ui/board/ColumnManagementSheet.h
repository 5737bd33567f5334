#pragma once

#include "core/model/Column.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>

#include <optional>

class BoardState;
class ColumnSheetEditor;
class QPushButton;
class QToolButton;

// The rows of the "Manage Columns" sheet. A row drag carries the column's
// upper-case id; only a drag that started in this list reorders, and the
// remembered id is forgotten as soon as the drag ends.
class ColumnSheetList : public QListWidget {
    Q_OBJECT
public:
    static QString mimeType() { return QStringLiteral("application/x-brevant-column-id"); }
    explicit ColumnSheetList(QWidget* parent = nullptr);
    std::optional<QUuid> draggedItem() const { return m_dragged; }
    void setDraggedItem(const std::optional<QUuid>& id) { m_dragged = id; }

signals:
    // A row dropped onto another row.
    void moveRequested(const QUuid& dragged, const QUuid& target);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool accepts(const QDropEvent* event) const;
    std::optional<QUuid> m_dragged;
};

// The board's "Manage Columns" sheet: the columns in board order, each with
// its type, name, WIP limit, an edit and a delete button; "Add Column" below.
// Every change goes straight to the board, and the rows follow the board's
// column list, also for changes made elsewhere.
class ColumnManagementSheet : public QDialog {
    Q_OBJECT
public:
    explicit ColumnManagementSheet(BoardState& board, QWidget* parent = nullptr);

    ColumnSheetList* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QToolButton* editButton(const QUuid& columnId) const;
    QToolButton* deleteButton(const QUuid& columnId) const;
    QString wipText(const QUuid& columnId) const;
    // The open editor (add or edit), if any.
    ColumnSheetEditor* editor() const;

    void openAddColumn();
    void openEditColumn(const QUuid& columnId);
    void deleteColumn(const QUuid& columnId);
    // Drags `dragged` onto `target`'s place; the board refuses a type order
    // that puts an open column after a completed one.
    void moveColumn(const QUuid& dragged, const QUuid& target);

    // The values a new column starts from.
    static Column freshColumn();

private:
    void syncRows();
    QWidget* makeRow(const Column& column);
    void openEditor(const Column& column, bool isNew);

    BoardState& m_board;
    ColumnSheetList* m_list;
    QPushButton* m_add;
    QPointer<ColumnSheetEditor> m_editor;
};
