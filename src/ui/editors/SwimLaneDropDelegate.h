#pragma once

#include "ui/editors/RowDropDelegate.h"

// The drop logic of one lane row. Nothing is ever placed above the default
// lane while it is first.
class SwimLaneDropDelegate : public RowDropDelegate {
public:
    SwimLaneDropDelegate(QUuid item, QList<QUuid> items, std::optional<QUuid>& draggedItem, std::optional<QUuid> defaultId,
                         MoveAction moveAction)
        : RowDropDelegate(item, std::move(items), draggedItem, std::move(moveAction), defaultId) {}

    std::optional<QUuid> defaultId() const { return pinnedFirst(); }
};
