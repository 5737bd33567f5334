#pragma once

#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

// The drop logic of one lane row: which lane moves is decided by the list's
// shared dragged id alone. Nothing is ever placed above the default lane
// while it is first.
class SwimLaneDropDelegate {
public:
    using MoveAction = std::function<void(const QUuid& dragged, const QUuid& target)>;

    SwimLaneDropDelegate(QUuid item, QList<QUuid> items, std::optional<QUuid>& draggedItem, std::optional<QUuid> defaultId,
                         MoveAction moveAction)
        : m_item(item), m_items(std::move(items)), m_draggedItem(draggedItem), m_defaultId(defaultId),
          m_moveAction(std::move(moveAction)) {}

    QUuid item() const { return m_item; }
    const QList<QUuid>& items() const { return m_items; }
    std::optional<QUuid> defaultId() const { return m_defaultId; }

    // Hovering moves nothing.
    void dropEntered() {}
    // False, keeping the dragged id, without a dragged lane, onto its own
    // row, or onto the default lane's row while that lane is first;
    // otherwise moves, clears the id and answers true.
    bool performDrop() {
        if (!m_draggedItem || *m_draggedItem == m_item) return false;
        if (m_defaultId && m_item == *m_defaultId && !m_items.isEmpty() && m_items.constFirst() == *m_defaultId)
            return false;
        const QUuid dragged = *m_draggedItem;
        if (m_moveAction) m_moveAction(dragged, m_item);
        m_draggedItem.reset();
        return true;
    }

private:
    QUuid m_item;
    QList<QUuid> m_items;
    std::optional<QUuid>& m_draggedItem;
    std::optional<QUuid> m_defaultId;
    MoveAction m_moveAction;
};
