#pragma once

#include <Qt>

// Item data roles that a card model provides for the card delegate. The
// display role is the task's name.
namespace CardRoles {
enum : int {
    // WorkItemPtr (QVariant::fromValue) of the row's task.
    task = Qt::UserRole + 1,
    // bool: the task is selected on the board.
    selected,
    // QString: the column type's raw value ("Queue", "Active", "Completed").
    columnType,
    // QString: the column's name.
    columnName,
    // int (CardPart) or invalid: the part of this card that holds part focus.
    focusedPart,
    // bool: the card holds the board's keyboard focus.
    focused,
};
}  // namespace CardRoles
