#pragma once

#include "ui/editors/RowDropDelegate.h"

// The drop logic of one column row; shared by every list of column rows.
// Any column may take any place the board's type order allows.
class ColumnDropDelegate : public RowDropDelegate {
public:
    ColumnDropDelegate(QUuid item, QList<QUuid> items, std::optional<QUuid>& draggedItem, MoveAction moveAction)
        : RowDropDelegate(item, std::move(items), draggedItem, std::move(moveAction)) {}
};
