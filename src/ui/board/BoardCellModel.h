#pragma once

#include "core/model/WorkItem.h"
#include "ui/card/CardPart.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class BoardState;

// The cards of one board cell (a column within a swim lane): the cell's tasks
// that the filters and the board search let through, in position order. It
// never resets: sync() turns the difference to the board's current list into
// row removals, moves and insertions, so the views repaint only what changed.
// BoardCellModels decides when a cell is synced.
class BoardCellModel : public QAbstractListModel {
    Q_OBJECT
public:
    BoardCellModel(BoardState& board, const QUuid& columnId, const QUuid& swimLaneId, QObject* parent = nullptr);

    QUuid columnId() const { return m_columnId; }
    QUuid swimLaneId() const { return m_swimLaneId; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The drag payload of a card: the task's JSON under the board's MIME type
    // with the bare id as text/plain beside it (first index only).
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    const QList<WorkItemPtr>& tasks() const { return m_tasks; }
    QStringList taskIds() const;
    // Row of a task id; -1 when the cell does not show it.
    int rowOf(const QString& taskId) const;
    BoardState& board() const { return m_board; }
    WorkItemPtr taskAt(int row) const { return row >= 0 && row < m_tasks.size() ? m_tasks.at(row) : nullptr; }

    // Brings the rows in line with the board's current list of this cell.
    void sync();
    // Repaints one task's row (selection, focus, a changed field).
    void refreshRow(const QString& taskId, const QList<int>& roles = {});
    // Repaints every row (zoom, column rename or type change).
    void refreshAll();

    // Card roles that come from the board screen rather than the task.
    void setColumnInfo(const QString& columnName, const QString& columnType);
    void setFocusedTaskId(const std::optional<QString>& taskId);
    void setPartFocus(const std::optional<std::pair<QString, CardPart>>& focus);

signals:
    // A field of a task that the cell shows was written; its row is repainted.
    void taskFieldChanged(const QString& taskId);

private:
    void rebuildIndex() const;
    // Takes a change that only inserts or only removes one run of rows,
    // keeping the rows around it; false when the change is anything else.
    bool syncOneRun(const QList<WorkItemPtr>& target);
    void watch(const WorkItemPtr& task);
    void unwatch(const WorkItemPtr& task);

    BoardState& m_board;
    QUuid m_columnId;
    QUuid m_swimLaneId;
    QList<WorkItemPtr> m_tasks;
    // Row of each task id, rebuilt when first asked after the rows changed.
    mutable QHash<QString, int> m_rowOf;
    mutable bool m_rowOfValid = false;
    QString m_columnName;
    QString m_columnType;
    std::optional<QString> m_focusedTaskId;
    std::optional<std::pair<QString, CardPart>> m_partFocus;
    // One field connection per shown task object, so an edit made anywhere
    // repaints its card.
    QHash<const WorkItem*, QMetaObject::Connection> m_watches;
};
