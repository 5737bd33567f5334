#pragma once

#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

// The drop logic of one column row: which column moves is decided by the
// list's shared dragged id alone; the dropped text only makes the drag
// acceptable. Shared by every list of column rows.
class ColumnDropDelegate {
public:
    using MoveAction = std::function<void(const QUuid& dragged, const QUuid& target)>;

    ColumnDropDelegate(QUuid item, QList<QUuid> items, std::optional<QUuid>& draggedItem, MoveAction moveAction)
        : m_item(item), m_items(std::move(items)), m_draggedItem(draggedItem), m_moveAction(std::move(moveAction)) {}

    QUuid item() const { return m_item; }
    const QList<QUuid>& items() const { return m_items; }

    // Hovering moves nothing.
    void dropEntered() {}
    // False, keeping the dragged id, when nothing is dragged or the row is
    // its own target; otherwise moves, clears the id and answers true, also
    // when the board refused the move.
    bool performDrop() {
        if (!m_draggedItem || *m_draggedItem == m_item) return false;
        const QUuid dragged = *m_draggedItem;
        if (m_moveAction) m_moveAction(dragged, m_item);
        m_draggedItem.reset();
        return true;
    }

private:
    QUuid m_item;
    QList<QUuid> m_items;
    std::optional<QUuid>& m_draggedItem;
    MoveAction m_moveAction;
};
