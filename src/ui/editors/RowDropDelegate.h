#pragma once

#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

// The drop logic of one row of a reorderable editor list: which row moves
// is decided by the list's shared dragged id alone; the dropped text only
// makes the drag acceptable. A pinned row takes no drop while it is first.
class RowDropDelegate {
public:
    using MoveAction = std::function<void(const QUuid& dragged, const QUuid& target)>;

    RowDropDelegate(QUuid item, QList<QUuid> items, std::optional<QUuid>& draggedItem, MoveAction moveAction,
                    std::optional<QUuid> pinnedFirst = std::nullopt)
        : m_item(item), m_items(std::move(items)), m_draggedItem(draggedItem), m_moveAction(std::move(moveAction)),
          m_pinnedFirst(pinnedFirst) {}

    QUuid item() const { return m_item; }
    const QList<QUuid>& items() const { return m_items; }

    // Hovering moves nothing.
    void dropEntered() {}
    // False, keeping the dragged id, when nothing is dragged, the row is its
    // own target, or the row is pinned and first; otherwise moves, clears the
    // id and answers true, also when the board refused the move.
    bool performDrop() {
        if (!m_draggedItem || *m_draggedItem == m_item) return false;
        if (m_pinnedFirst && m_item == *m_pinnedFirst && !m_items.isEmpty() && m_items.constFirst() == *m_pinnedFirst)
            return false;
        const QUuid dragged = *m_draggedItem;
        if (m_moveAction) m_moveAction(dragged, m_item);
        m_draggedItem.reset();
        return true;
    }

protected:
    std::optional<QUuid> pinnedFirst() const { return m_pinnedFirst; }

private:
    QUuid m_item;
    QList<QUuid> m_items;
    std::optional<QUuid>& m_draggedItem;
    MoveAction m_moveAction;
    std::optional<QUuid> m_pinnedFirst;
};
