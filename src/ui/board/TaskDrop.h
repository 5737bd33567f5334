#pragma once

#include "core/model/WorkItem.h"
#include "core/services/Loggable.h"

#include <QString>
#include <QUuid>
#include <Qt>

#include <functional>
#include <optional>
#include <variant>

class BoardState;
class QDropEvent;
class QMimeData;
class QWidget;

// What a column hands to the board's move: a task with the index of the
// target cell at which it is to appear (0: before the first card; the cell's
// count: after the last).
struct TaskDropWrapper {
    WorkItemPtr task;
    qint64 targetPosition = 0;
};

// A dropped item as the board's move receives it: a wrapper, a bare task, or
// something else (ignored).
using TaskDropPayload = std::variant<std::monostate, TaskDropWrapper, WorkItemPtr>;

// The drop handling of one board cell and the board's landing of a drop.
class TaskDrop : public Loggable<TaskDrop> {
public:
    // The dragged task id from either payload form (the board's JSON format or
    // plain text); none when the data carries neither or the text is empty.
    static std::optional<QString> draggedTaskId(const QMimeData& mime);

    // How a cell answers a drag hovering it (or dropped on it): the action,
    // or IgnoreAction with the reason to tell the user (none for a drag that
    // carries no task id).
    struct DragAnswer {
        Qt::DropAction action = Qt::IgnoreAction;
        QString refusal;
        // The task id the drag carries; empty when it carries none.
        QString taskId;
    };
    // The board's own card dragged within this program moves. Anything else
    // is copied, so the program it comes from keeps it, and refused when it
    // offers no copy, or when its text names no task of the board and no
    // enabled source could keep it as one.
    static DragAnswer answerDrag(BoardState& board, const QDropEvent& event);
    // Shows `refusal` in a toast once for a drag, however many cells of the
    // window it hovers: again only after it left the window or was dropped.
    static void tellRefusal(QWidget& over, const QString& refusal);
    // A drop ends the drag: a refused drag that comes next is told again.
    static void dragEnded();

    // Turns a visible slot of a filtered cell (0 ... visible count) into the
    // index in the cell's full list: the full index of the visible card it
    // precedes, or just after the last visible card.
    static qint64 fullIndexForVisibleSlot(const QStringList& visibleIds, const QStringList& fullIds, int slot);

    using Handler = std::function<void(const TaskDropPayload& payload, const QUuid& columnId)>;
    using FindTask = std::function<WorkItemPtr(const QString& taskId)>;

    // The drop action of a cell: hands every task the drop means to
    // `onTaskDropped`, wrapped with `targetIndex` (0 in a completed column).
    // A dropped card of a multiple selection brings every selected task on
    // the board, in board order with consecutive indexes; otherwise the one
    // task found in the column, or on the board, or else a new plain-text
    // task "Task <text>" (refused, with the user told, when it cannot be
    // stored). A drop that would leave the cell in the order it has (the card
    // back onto its own place) is taken and hands nothing on. Returns whether
    // the drop was taken (an empty id is refused).
    static bool perform(BoardState& board, const QString& taskId, qint64 targetIndex, const QUuid& columnId,
                        const std::optional<QUuid>& swimLaneId, const FindTask& findTask,
                        const Handler& onTaskDropped);

    // Whether moving `movedIds` (in this order) to `targetIndex` of the cell
    // `cellIds` leaves the cell's order as it is: every moved card is in the
    // cell and the drop points at the place they already hold.
    static bool keepsOrder(const QStringList& cellIds, const QStringList& movedIds, qint64 targetIndex);

    // The board's landing of a dropped item: the board's own task for a
    // stand-in at the given index (none for a bare task: the end of the
    // cell, or the top of a completed column).
    static void land(BoardState& board, const TaskDropPayload& payload, const QUuid& columnId,
                     const std::optional<QUuid>& swimLaneId);
    // The board's task for a stand-in "Task <id>"; none for any other task.
    static WorkItemPtr findRealTask(BoardState& board, const WorkItem& task);
};
