#pragma once

#include "core/model/WorkItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class BoardState;

// The cards of one list of the priority matrix (a quadrant or the unsorted
// list). It never resets: sync() turns the difference to the list the screen
// computes now into row removals, moves and insertions, so the views repaint
// only what changed. A task's field change or a selection change repaints
// its row.
class MatrixTaskModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Source = std::function<QList<WorkItemPtr>()>;
    MatrixTaskModel(BoardState& board, Source source, QObject* parent = nullptr);
    ~MatrixTaskModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The task's JSON under the payload type with the bare id as text/plain
    // beside it, no source column or lane (first index only).
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    const QList<WorkItemPtr>& tasks() const { return m_tasks; }
    QStringList taskIds() const;
    WorkItemPtr taskAt(int row) const { return row >= 0 && row < m_tasks.size() ? m_tasks.at(row) : nullptr; }
    int rowOf(const QString& taskId) const { return m_rowOf.value(taskId, -1); }

    // Brings the rows in line with the source's current list.
    void sync();

signals:
    // After a sync that changed the rows.
    void tasksChanged();

private:
    void rebuildIndex();
    void watch(const WorkItemPtr& task);
    void unwatch(const WorkItemPtr& task);
    void refreshRow(const QString& taskId);

    BoardState& m_board;
    Source m_source;
    QList<WorkItemPtr> m_tasks;
    QHash<QString, int> m_rowOf;
    QHash<const WorkItem*, QMetaObject::Connection> m_watches;
};
