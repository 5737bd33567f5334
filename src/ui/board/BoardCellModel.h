#pragma once

#include "ui/card/CardPart.h"
#include "ui/card/TaskRowsModel.h"

// The cards of one board cell (a column within a swim lane): the cell's tasks
// that the filters and the board search let through, in position order.
// BoardCellModels decides when a cell is synced.
class BoardCellModel : public TaskRowsModel {
    Q_OBJECT
public:
    BoardCellModel(BoardState& board, const QUuid& columnId, const QUuid& swimLaneId, QObject* parent = nullptr);

    QUuid columnId() const { return m_columnId; }
    QUuid swimLaneId() const { return m_swimLaneId; }

    QVariant data(const QModelIndex& index, int role) const override;

    // Brings the rows in line with the board's current list of this cell.
    void sync();

    // Card roles that come from the board screen rather than the task.
    void setColumnInfo(const QString& columnName, const QString& columnType);
    void setFocusedTaskId(const std::optional<QString>& taskId);
    void setPartFocus(const std::optional<std::pair<QString, CardPart>>& focus);

protected:
    std::pair<std::optional<QUuid>, std::optional<QUuid>> dragSource() const override {
        return {m_columnId, m_swimLaneId};
    }

private:
    QUuid m_columnId;
    QUuid m_swimLaneId;
    QString m_columnName;
    QString m_columnType;
    std::optional<QString> m_focusedTaskId;
    std::optional<std::pair<QString, CardPart>> m_partFocus;
};
