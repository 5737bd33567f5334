/*
 * Turns drags and one-step moves into index-based moves on the board. A drag starts in one row's
 * modifier, which records the id in the shared draggedItem; the drop arrives at another row's
 * modifier, whose delegate calls handleColumnMove. Indexes are looked up by id right before each
 * move, because the stored column copy does not follow the board's order. A move the board refuses
 * is neither posted nor announced.
 */
#include "ui/editors/DraggableColumnModifier.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"

DraggableColumnModifier::DraggableColumnModifier(Column column, std::optional<QUuid>& draggedItem, BoardState& board,
                                                 Announce announce, bool postsChanges)
    : m_column(std::move(column)), m_draggedItem(draggedItem), m_board(&board), m_announce(std::move(announce)),
      m_postsChanges(postsChanges) {}

QString DraggableColumnModifier::startDrag() {
    m_draggedItem = m_column.id;
    if (m_announce) m_announce(QStringLiteral("Started dragging column ") + m_column.name);
    return uuidText(m_column.id);
}

// The ids are a snapshot of the current order, and the callback captures this, so the delegate
// should be used at once and must not outlive the modifier.
ColumnDropDelegate DraggableColumnModifier::makeDelegate() {
    QList<QUuid> ids;
    if (m_board)
        for (const Column& c : m_board->columnManager().columns()) ids.append(c.id);
    return ColumnDropDelegate(m_column.id, ids, m_draggedItem,
                              [this](const QUuid& from, const QUuid& to) { handleColumnMove(from, to); });
}

std::optional<int> DraggableColumnModifier::indexOf(const QUuid& id) const {
    if (!m_board) return std::nullopt;
    const QList<Column>& columns = m_board->columnManager().columns();
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).id == id) return i;
    return std::nullopt;
}

// Static so that the settings pane can send the same pair after an add, edit or delete.
void DraggableColumnModifier::postChanges() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(NotificationNames::columnsUpdated, QString(NotificationNames::fromSettings));
    center.post(NotificationNames::boardStateChanged, QString(NotificationNames::fromSettings));
}

void DraggableColumnModifier::handleColumnMove(const QUuid& from, const QUuid& to) {
    // A column that left the board meanwhile: nothing moves.
    const std::optional<int> fromIndex = indexOf(from);
    const std::optional<int> toIndex = indexOf(to);
    if (!fromIndex || !toIndex || !m_board) return;
    if (!m_board->moveColumn(*fromIndex, *toIndex)) return;
    if (m_postsChanges) postChanges();
    // The spoken position is read back after the move instead of being taken from toIndex. The
    // name also comes from the list, because m_column is the column of the row dropped on, not the
    // one that moved.
    const std::optional<int> now = indexOf(from);
    if (!now || !m_announce) return;
    const QList<Column>& columns = m_board->columnManager().columns();
    m_announce(QStringLiteral("Moved column %1 to position %2 of %3")
                   .arg(columns.at(*now).name, QString::number(*now + 1), QString::number(columns.size())));
}

void DraggableColumnModifier::moveColumnUp() { moveBy(-1); }
void DraggableColumnModifier::moveColumnDown() { moveBy(1); }

void DraggableColumnModifier::moveBy(int step) {
    const std::optional<int> index = indexOf(m_column.id);
    if (!index || !m_board) return;
    const int count = int(m_board->columnManager().columns().size());
    // These two checks keep index + step within the list: with 3 columns, index 0 cannot go up and
    // index 2 cannot go down.
    if (step < 0 && *index == 0) {
        if (m_announce) m_announce(QStringLiteral("Column ") + m_column.name + QStringLiteral(" is already at the top"));
        return;
    }
    if (step > 0 && *index >= count - 1) {
        if (m_announce) m_announce(QStringLiteral("Column ") + m_column.name + QStringLiteral(" is already at the bottom"));
        return;
    }
    if (!m_board->moveColumn(*index, *index + step)) return;
    if (m_postsChanges) postChanges();
    if (m_announce)
        m_announce(QStringLiteral("Moved column ") + m_column.name + (step < 0 ? QStringLiteral(" up") : QStringLiteral(" down")));
}
