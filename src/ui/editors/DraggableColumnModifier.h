#pragma once

#include "core/model/Column.h"
#include "ui/editors/ColumnDropDelegate.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class BoardState;

// What a column row gains while editing is allowed: starting a drag, the
// drop move, and the one-step moves "Move Up" and "Move Down". Every change
// goes through the board, which refuses an order that breaks its column-type
// rule. In the settings pane a real change posts "ColumnsUpdated" and
// "BoardStateChanged" (object "fromSettings") and is spoken; the board's own
// sheet passes no announcer and does not post, since the board follows its
// own column list there.
class DraggableColumnModifier {
public:
    using Announce = std::function<void(const QString&)>;

    DraggableColumnModifier(Column column, std::optional<QUuid>& draggedItem, BoardState& board, Announce announce,
                            bool postsChanges = true);

    // Records the dragged id and speaks; answers the drag's text (the id).
    QString startDrag();
    ColumnDropDelegate makeDelegate();
    void handleColumnMove(const QUuid& from, const QUuid& to);
    void moveColumnUp();
    void moveColumnDown();

    static void postChanges();

private:
    void moveBy(int step);
    std::optional<int> indexOf(const QUuid& id) const;

    Column m_column;
    std::optional<QUuid>& m_draggedItem;
    QPointer<BoardState> m_board;
    Announce m_announce;
    bool m_postsChanges;
};
