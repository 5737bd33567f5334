#pragma once

#include "core/model/WorkItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class BoardState;

// A list of cards (a board cell, a matrix list) that never resets: syncTo()
// turns the difference to the wanted list into row removals, moves and
// insertions, so the views repaint only what changed. A field written on a
// shown task repaints its row.
class TaskRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    ~TaskRowsModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The drag payload of a card: the task's JSON under the board's MIME type
    // with the bare id as text/plain beside it (first index only).
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    const QList<WorkItemPtr>& tasks() const { return m_tasks; }
    QStringList taskIds() const;
    WorkItemPtr taskAt(int row) const { return row >= 0 && row < m_tasks.size() ? m_tasks.at(row) : nullptr; }
    // Row of a task id; -1 when the list does not show it.
    int rowOf(const QString& taskId) const;
    BoardState& board() const { return m_board; }

    // Repaints one task's row (selection, focus, a changed field).
    void refreshRow(const QString& taskId, const QList<int>& roles = {});
    // Repaints every row.
    void refreshAll();

    // Rows the last sync gave a new object of the same task (a reload's).
    int swappedInLastSync() const { return m_swappedInLastSync; }

signals:
    // A field of a task that the list shows was written; its row is repainted.
    void taskFieldChanged(const QString& taskId);

protected:
    TaskRowsModel(BoardState& board, const QList<WorkItemPtr>& tasks, QObject* parent);

    // The column and lane a drag starts from, where the list has them.
    virtual std::pair<std::optional<QUuid>, std::optional<QUuid>> dragSource() const { return {}; }
    // Brings the rows in line with `target` (unique ids, no null); true when
    // rows were removed, moved or inserted.
    bool syncTo(const QList<WorkItemPtr>& target);
    // Whether a row may show the board's task of that id. Until the row index
    // is built this asks whether the list watches the board's object, which
    // spares building the index of every list to repaint one card; a row
    // still holding an object the board has since replaced is repainted when
    // the list takes the new one.
    bool mayShowBoardTask(const QString& taskId) const;

    BoardState& m_board;

private:
    void rebuildIndex() const;
    void invalidateIndex();
    // Takes a change that only inserts or only removes one run of rows,
    // keeping the rows around it; nothing when the change is anything else.
    std::optional<bool> syncOneRun(const QList<WorkItemPtr>& target);
    // Swaps the row's task object in; false when it is the same object.
    bool replaceAt(int row, const WorkItemPtr& task);
    void watch(const WorkItemPtr& task);
    void unwatch(const WorkItemPtr& task);

    QList<WorkItemPtr> m_tasks;
    // Row of each task id, rebuilt when first asked after the rows changed.
    mutable QHash<QString, int> m_rowOf;
    mutable bool m_rowOfValid = false;
    // Looks for a row since the rows changed, each through the rows; past
    // `looksBeforeIndex` the index is built. Ids are unique in a list.
    static constexpr int looksBeforeIndex = 4;
    mutable int m_looksWithoutIndex = 0;
    int m_swappedInLastSync = 0;
    // The shown task objects, followed through the tasks' field relay, so an
    // edit made anywhere repaints its card.
    QSet<const WorkItem*> m_watched;
};
