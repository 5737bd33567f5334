#include "ui/board/TaskDrop.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/DroppedText.h"
#include "core/board/SelectionManager.h"
#include "core/model/Column.h"
#include "core/model/ColumnType.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/TaskTransferable.h"
#include "ui/common/SourceWrite.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Whether the refusal of the drag under way has been told.
bool refusalTold = false;

// Watches a window refused drags hover, for as long as the window lives:
// when a drag leaves it or is dropped, the next refused drag is told again.
// Queued, so the drop's own handling, which comes after, still sees this
// drag's refusal as told.
class RefusalWatch : public QObject {
public:
    using QObject::QObject;
    // Gone with its window: nothing of that drag is left to tell.
    ~RefusalWatch() override { refusalTold = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragLeave || event->type() == QEvent::Drop)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &TaskDrop::dragEnded, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

std::optional<QString> TaskDrop::draggedTaskId(const QMimeData& mime) {
    const std::optional<TaskTransferable> payload = TaskTransferable::readFrom(mime);
    if (!payload || payload->id().isEmpty())
        return std::nullopt;
    return payload->id();
}

TaskDrop::DragAnswer TaskDrop::answerDrag(BoardState& board, const QDropEvent& event) {
    const QMimeData* mime = event.mimeData();
    const std::optional<QString> id = mime ? draggedTaskId(*mime) : std::nullopt;
    if (!id)
        return {};
    const Qt::DropAction action = TaskTransferable::dropActionFor(event);
    if (action == Qt::CopyAction && !board.task(*id))
        if (QString refusal = DroppedText::refusal(); !refusal.isEmpty())
            return {Qt::IgnoreAction, refusal, *id};
    return {action, {}, *id};
}

void TaskDrop::tellRefusal(QWidget& over, const QString& refusal) {
    if (refusalTold)
        return;
    refusalTold = true;
    SourceWrite::showError(refusal);
    QWindow* window = over.window()->windowHandle();
    if (window && !window->findChild<RefusalWatch*>(QString(), Qt::FindDirectChildrenOnly))
        window->installEventFilter(new RefusalWatch(window));
}

void TaskDrop::dragEnded() { refusalTold = false; }

qint64 TaskDrop::fullIndexForVisibleSlot(const QStringList& visibleIds, const QStringList& fullIds, int slot) {
    if (visibleIds.isEmpty() || slot <= 0) {
        if (visibleIds.isEmpty())
            return 0;
        const qsizetype first = fullIds.indexOf(visibleIds.first());
        return first < 0 ? 0 : first;
    }
    if (slot < visibleIds.size()) {
        const qsizetype at = fullIds.indexOf(visibleIds.at(slot));
        if (at >= 0)
            return at;
    }
    const qsizetype last = fullIds.indexOf(visibleIds.last());
    return last < 0 ? fullIds.size() : last + 1;
}

bool TaskDrop::keepsOrder(const QStringList& cellIds, const QStringList& movedIds, qint64 targetIndex) {
    if (movedIds.isEmpty())
        return false;
    QStringList rest = cellIds;
    qint64 slot = std::clamp<qint64>(targetIndex, 0, cellIds.size());
    for (const QString& id : movedIds) {
        const qsizetype at = cellIds.indexOf(id);
        if (at < 0)
            return false;
        // Cards taken out above the slot move the slot up with them.
        if (at < targetIndex)
            --slot;
        rest.removeOne(id);
    }
    QStringList result = rest;
    for (qsizetype i = 0; i < movedIds.size(); ++i)
        result.insert(qsizetype(slot) + i, movedIds.at(i));
    return result == cellIds;
}

bool TaskDrop::perform(BoardState& board, const QString& taskId, qint64 targetIndex, const QUuid& columnId,
                       const std::optional<QUuid>& swimLaneId, const FindTask& findTask,
                       const Handler& onTaskDropped) {
    if (taskId.isEmpty())
        return false;
    debug(QStringLiteral("Received drop with task ID: ") + taskId);

    // A card put back where it lies changes nothing, so nothing is moved or
    // stored (the board would read some of those slots as a step down).
    const auto unchanged = [&](const QStringList& movedIds) {
        if (!swimLaneId)
            return false;
        if (!keepsOrder(board.cellTaskIds(columnId, *swimLaneId), movedIds, targetIndex))
            return false;
        debug(QStringLiteral("Drop onto the card's own place, nothing to move"));
        return true;
    };

    // A completed column takes dropped cards on top, a group in its order.
    if (const std::optional<Column> column = board.columnManager().findColumn(columnId);
        column && column->type == ColumnType::completed)
        targetIndex = 0;

    const QSet<QString>& selected = board.selectionManager().selectedTaskIds();
    if (selected.contains(taskId) && selected.size() >= 2) {
        debug(QStringLiteral("Multi-selection drag detected with %1 tasks").arg(selected.size()));
        // Board order, so the group lands in the order it had.
        const QSet<QString> ids = selected;
        QStringList ordered;
        for (const WorkItemPtr& task : board.tasksInBoardOrder())
            if (task && ids.contains(task->id()))
                ordered.append(task->id());
        for (const QString& id : ids)
            if (!ordered.contains(id))
                ordered.append(id);
        QStringList onBoard;
        for (const QString& id : std::as_const(ordered))
            if (board.task(id))
                onBoard.append(id);
        if (unchanged(onBoard))
            return true;
        int handed = 0;
        for (const QString& id : std::as_const(ordered)) {
            const WorkItemPtr task = board.task(id);
            if (!task)
                continue;
            onTaskDropped(TaskDropWrapper{task, targetIndex + handed}, columnId);
            ++handed;
        }
        debug(QStringLiteral("Successfully processed %1 tasks in multi-selection").arg(handed));
        return handed > 0;
    }
    if (unchanged({taskId}))
        return true;
    if (const WorkItemPtr task = findTask ? findTask(taskId) : nullptr) {
        debug(QStringLiteral("Found task in this column, performing drop"));
        onTaskDropped(TaskDropWrapper{task, targetIndex}, columnId);
        return true;
    }
    if (const WorkItemPtr task = board.task(taskId)) {
        debug(QStringLiteral("Found task in board state, performing drop"));
        onTaskDropped(TaskDropWrapper{task, targetIndex}, columnId);
        return true;
    }
    // Text from another application: a task of its own, stored and known to
    // the plain-text source, so it can be changed at once like any other.
    const BoardState::DroppedTextTask made = board.addTaskFromDroppedText(taskId, columnId, swimLaneId);
    if (!made.task) {
        SourceWrite::showError(made.refusal);
        return false;
    }
    onTaskDropped(TaskDropWrapper{made.task, targetIndex}, columnId);
    return true;
}

WorkItemPtr TaskDrop::findRealTask(BoardState& board, const WorkItem& task) {
    if (task.name() == QStringLiteral("Task ") + task.id())
        return board.task(task.id());
    return nullptr;
}

void TaskDrop::land(BoardState& board, const TaskDropPayload& payload, const QUuid& columnId,
                    const std::optional<QUuid>& swimLaneId) {
    WorkItemPtr task;
    std::optional<qint64> position;
    if (const auto* wrapper = std::get_if<TaskDropWrapper>(&payload)) {
        task = wrapper->task;
        position = wrapper->targetPosition;
    } else if (const auto* bare = std::get_if<WorkItemPtr>(&payload)) {
        task = *bare;
    }
    if (!task)
        return;
    if (WorkItemPtr real = findRealTask(board, *task))
        task = real;
    const std::optional<Column> column = board.columnManager().findColumn(columnId);
    if (column && column->type == ColumnType::completed) {
        board.moveTask(task, columnId, swimLaneId, position.value_or(0));
        return;
    }
    // Within its own cell the board reads the last index as "after the last
    // card", so a card dropped just above the last card would land below it.
    // It goes to the end, and the card that was last follows it.
    if (position && swimLaneId) {
        const auto place = board.findTaskLocation(task->id());
        if (place && place->first == columnId && place->second == *swimLaneId) {
            const QStringList cell = board.cellTaskIds(columnId, *swimLaneId);
            const qsizetype n = cell.size();
            const qsizetype from = cell.indexOf(task->id());
            if (n >= 3 && *position == n - 1 && from >= 0 && from < n - 2) {
                const WorkItemPtr last = board.task(cell.last());
                board.moveTask(task, columnId, swimLaneId, n - 1);
                if (last)
                    board.moveTask(last, columnId, swimLaneId, n - 1);
                return;
            }
        }
    }
    board.moveTask(task, columnId, swimLaneId, position);
}
