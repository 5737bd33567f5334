#pragma once

#include "core/model/Column.h"
#include "core/model/SwimLane.h"
#include "core/services/Loggable.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// Computes a new column order when a column is dragged elsewhere. Changes
// nothing itself: the board renumbers, stores and reloads the answer.
class DragDropManager : public QObject, public Loggable<DragDropManager> {
    Q_OBJECT
public:
    struct MoveResult {
        bool success = false;
        // Present exactly when success is true; positions are not renumbered.
        std::optional<QList<Column>> updatedColumns;
    };
    using ValidateColumnOrder = std::function<bool(const QList<ColumnType>&)>;

    explicit DragDropManager(QObject* parent = nullptr) : QObject(parent) {}

    // Moves the column at `from` so that it stands at `to`, when both indexes
    // are inside the list and the validator approves the new type order.
    MoveResult moveColumn(int from, int to, const QList<Column>& columns,
                          const ValidateColumnOrder& validateColumnOrder) const;

    // Nothing sets these yet; they stay absent.
    const std::optional<Column>& draggedColumn() const { return m_draggedColumn; }
    const std::optional<SwimLane>& draggedSwimLane() const { return m_draggedSwimLane; }

private:
    std::optional<Column> m_draggedColumn;
    std::optional<SwimLane> m_draggedSwimLane;
};
