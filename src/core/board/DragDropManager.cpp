/*
 * Works out, on a copy, the column list a drag would give, and answers it only when the caller's
 * validator accepts the resulting type order.
 */
#include "core/board/DragDropManager.h"

DragDropManager::MoveResult DragDropManager::moveColumn(int from, int to, const QList<Column>& columns,
                                                        const ValidateColumnOrder& validateColumnOrder) const {
    const int n = int(columns.size());
    if (from < 0 || from >= n || to < 0 || to >= n) {
        warning(QStringLiteral("Invalid source or destination index"));
        return {};
    }
    QList<Column> copy = columns;
    const Column moved = copy.takeAt(from);
    // `to` counts in the list after the removal: moving 0 to 2 in A, B, C gives B, C, A.
    copy.insert(to, moved);
    QList<ColumnType> types;
    types.reserve(copy.size());
    for (const Column& c : copy) types.append(c.type);
    if (!validateColumnOrder || !validateColumnOrder(types)) {
        warning(QStringLiteral("Cannot move column - would violate type ordering constraints"));
        return {};
    }
    return {true, copy};
}
