#pragma once

#include "ui/card/TaskRowsModel.h"

#include <functional>

// The cards of one list of the priority matrix (a quadrant or the unsorted
// list), synced to the list the screen computes now. A selection change
// repaints the rows; a drag carries no source column or lane.
class MatrixTaskModel : public TaskRowsModel {
    Q_OBJECT
public:
    using Source = std::function<QList<WorkItemPtr>()>;
    MatrixTaskModel(BoardState& board, Source source, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    // Brings the rows in line with the source's current list.
    void sync();

signals:
    // After a sync that changed the rows.
    void tasksChanged();

private:
    Source m_source;
};
