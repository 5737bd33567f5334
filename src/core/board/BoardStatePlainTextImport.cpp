// Task operations: plain-text tasks brought onto the board without a reload
// of the sources (newly created, imported from pasted checkbox lines, or
// made from text dropped on the board).

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/DroppedText.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/UuidText.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/plaintext/ParsedPlainTextTask.h"
#include "core/plaintext/PlainTextTaskParser.h"
#include "core/sources/PlainTextTaskManager.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/Clock.h"

// Places plain-text tasks on the running board and writes their positions to storage. Dropped text
// is first made into a task and put in the plain-text store, then goes through the same import as
// a batch of tasks. The import settles the column and the position of each task from the cards
// already placed, then registers the tasks one by one. Registering puts the task and its place
// into the maps the board's lists derive from, and stores a matching row. Listeners hear of the
// batch once, after the last task.
int BoardState::importPlainTextTasks(const QList<std::shared_ptr<PlainTextWorkItem>>& tasks,
                                     const std::optional<QUuid>& columnId, const std::optional<QUuid>& swimLaneId) {
    // Without a given column the first queue column is taken, else the board's first column. A
    // given id is used as it is, with no check that the board has it.
    std::optional<QUuid> targetColumn = columnId;
    if (!targetColumn) {
        const QList<Column>& board = columns();
        const auto queue =
            std::find_if(board.begin(), board.end(), [](const Column& c) { return c.type == ColumnType::queue; });
        if (queue != board.end())
            targetColumn = queue->id;
        else if (!board.isEmpty())
            targetColumn = board.first().id;
    }
    if (!targetColumn) {
        debug(QStringLiteral("No columns available to import tasks"));
        return 0;
    }
    const std::optional<QUuid> targetLane = swimLaneId ? swimLaneId : defaultSwimLaneId();

    // Completed lines go where the next placement keeps completed tasks: the
    // first completed column.
    const QList<Column>& board = columns();
    const auto completed =
        std::find_if(board.begin(), board.end(), [](const Column& c) { return c.type == ColumnType::completed; });
    // The same fallback as in registerPlainTextTask. The two must agree, or the free places would
    // be measured in one lane and the cards put in another.
    std::optional<QUuid> lane = targetLane;
    if (!lane && !swimLanes().isEmpty()) lane = swimLanes().first().id;

    // The tasks of each cell go above what it holds, in the file's order,
    // each at a place of its own so no tie decides their order.
    constexpr qint64 gap = 1024;
    QHash<QUuid, qint64> nextInColumn;
    QHash<QUuid, int> countInColumn;
    // A completed task goes to the completed column even when the caller named another one;
    // without such a column it stays in the target.
    const auto columnFor = [&](const std::shared_ptr<PlainTextWorkItem>& task) {
        return task && task->isComplete() && completed != board.end() ? completed->id : *targetColumn;
    };
    // A task imported again may still have its old place. It is about to move, so that place must
    // not count as the top of the cell.
    QSet<QString> importedIds;
    for (const auto& task : tasks) {
        if (!task) continue;
        ++countInColumn[columnFor(task)];
        importedIds.insert(task->id());
    }
    // With three tasks and a topmost card at 2048, the start is 2048 - 3 * 1024 = -1024. The tasks
    // get -1024, 0 and 1024, the last one a full gap above the old top. Negative positions are
    // fine, since cards are only compared by value.
    for (auto it = countInColumn.cbegin(); it != countInColumn.cend(); ++it) {
        std::optional<qint64> top;
        for (const TaskPosition& place : std::as_const(m_taskPositions)) {
            if (place.columnId != it.key() || !lane || place.swimLaneId != *lane || importedIds.contains(place.taskId))
                continue;
            top = top ? std::min(*top, place.position) : place.position;
        }
        // An empty cell starts at 0.
        nextInColumn.insert(it.key(), top ? *top - gap * it.value() : 0);
    }
    QStringList registered;
    for (const auto& task : tasks) {
        const QUuid column = columnFor(task);
        const qint64 place = nextInColumn.value(column);
        nextInColumn[column] = place + gap;
        if (registerPlainTextTask(task, column, targetLane, place)) registered << task->id();
    }
    if (!registered.isEmpty()) emit plainTextTasksImported(registered);
    return int(registered.size());
}

// The result tells whether the card is on the board, not whether its row was stored: a failed
// write is only logged. A null task or a board without lanes gives false before any card is
// inserted.
bool BoardState::registerPlainTextTask(const std::shared_ptr<PlainTextWorkItem>& task, const QUuid& columnId,
                                       const std::optional<QUuid>& swimLaneId, const std::optional<qint64>& position) {
    if (!task) return false;
    // Only the first hashtag becomes the task's one tag.
    if (!task->hashtags().isEmpty())
        if (TagPtr tag = findOrCreateTag(task->hashtags().first())) task->setTag(tag);

    const QString taskId = task->id();
    debug(QStringLiteral("Registering plain text task: %1 - %2").arg(taskId, task->name()));

    std::optional<QUuid> lane = swimLaneId ? swimLaneId : defaultSwimLaneId();
    if (!lane && !swimLanes().isEmpty()) lane = swimLanes().first().id;
    if (!lane) {
        warning(QStringLiteral("No swimlanes available to place plain text task ") + taskId);
        return false;
    }

    // A task with the same id is replaced, so importing it again gives no second card.
    insertTask(task);
    // Callers that give no position share place 0, where cellLess orders the cards by task id.
    const qint64 place = position.value_or(0);
    setTaskPosition({taskId, columnId, *lane, place});
    refreshSearchableText(taskId);
    debug(QStringLiteral("Added plain text task to single source of truth: %1 in column %2")
              .arg(taskId, uuidText(columnId)));

    // The stored row gets the very place the card has, updated in place so a
    // block stored for the task survives its re-import.
    PositionService& positions = PersistenceManager::shared().positionService();
    PersistentTaskPosition row;
    row.id = taskId;
    row.columnId = columnId;
    row.position = place;
    row.swimLaneId = *lane;
    row.stableColumnId = positions.stableColumnId(columnId);
    row.stableSwimLaneId = positions.stableSwimLaneId(*lane);
    if (positions.batchSavePositions({row}, PositionRepository::StoredBlock::keep))
        debug(QStringLiteral("Saved task position to persistence"));
    else
        warning(QStringLiteral("Could not store the position of plain text task ") + taskId);

    emit willChange();
    return true;
}

BoardState::DroppedTextTask BoardState::addTaskFromDroppedText(const QString& text, const QUuid& columnId,
                                                               const std::optional<QUuid>& swimLaneId) {
    if (QString refusal = DroppedText::refusal(); !refusal.isEmpty()) {
        info(QStringLiteral("Dropped text refused: the plain text source is off"));
        return {nullptr, refusal};
    }
    // One message serves each failure below: an unknown column, a store that refuses the task, and
    // an import that does not place it.
    const QString unsaved = DroppedText::refusedPrefix() + QStringLiteral("it could not be saved in the board database");
    // Looked up before the task is made, so an unknown column leaves nothing behind in the store.
    const std::optional<Column> column = m_columnManager->findColumn(columnId);
    if (!column) return {nullptr, unsaved};
    const bool done = column->type == ColumnType::completed;
    // The text whole, its lines too: the card shows them as lines.
    const QString name = QStringLiteral("Task ") + text;
    // Dropping "buy milk" on an open column gives the name "Task buy milk" and the line "- [ ]
    // Task buy milk".
    const ParsedPlainTextTask parsed{name, done, {}, (done ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + name};
    const std::shared_ptr<PlainTextWorkItem> task = PlainTextTaskParser().createWorkItem(parsed);
    if (done) task->setCompletionDate(Clock::shared().now());
    // The store comes before the board, so a refused task never shows as a card.
    if (!TaskManagerFactory::plainTextManager().addTask(task)) {
        error(QStringLiteral("Could not store the task made from dropped text ") + task->id());
        return {nullptr, unsaved};
    }
    info(QStringLiteral("Dropped text became plain text task ") + task->id());
    if (importPlainTextTasks({task}, columnId, swimLaneId) != 1) return {nullptr, unsaved};
    return {task, {}};
}

// Nothing is registered here: a new tag is found by later calls only once a task carrying it is in
// m_tasks. Tasks of one batch are inserted in turn, so a second task with the same new hashtag
// gets the first one's tag.
TagPtr BoardState::findOrCreateTag(const QString& name) const {
    const QString key = name.trimmed().toLower();
    const QString tagId = QStringLiteral("tag-") + key;
    // Any source's tag of the same name is shared, so filters see one tag.
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it) {
        // setTasks takes its map unchecked, so an entry may be null.
        if (!*it) continue;
        if (const TagPtr tag = (*it)->tag(); tag && (tag->name().toLower() == key || tag->id() == tagId)) return tag;
    }
    // The id is built from the trimmed lower-case key while the name keeps its spelling: "Urgent"
    // gives the id "tag-urgent" and the name "Urgent".
    auto tag = std::make_shared<Tag>(tagId, name);
    debug(QStringLiteral("Created new tag: %1 with ID: %2").arg(name, tagId));
    return tag;
}
