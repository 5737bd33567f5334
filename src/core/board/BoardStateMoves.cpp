// moveTask: reordering inside a cell and moves between cells.

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/HeldMoveFeedback.h"
#include "core/board/MovingCard.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"
#include "platform/Announcer.h"

#include <algorithm>

namespace {
// One handler serves the whole process, so every BoardState shares it. It is returned by
// reference, so setMoveFeedback and HeldMoveFeedback replace it for the next giveMoveFeedback
// call. While it is empty, announcements go to the Announcer instead.
BoardState::MoveFeedback& moveFeedbackHandler() {
    static BoardState::MoveFeedback handler;
    return handler;
}

// Midpoint truncated toward zero, without overflow.
qint64 midpoint(qint64 a, qint64 b) {
    // Two qint64 values can add up to more than 64 bits hold, hence the wider type. Truncation can
    // return one of the inputs: midpoint(-1, 0) is 0. Callers that need a value strictly between
    // two neighbours must first check that they differ by more than 1.
    const __int128 sum = __int128(a) + __int128(b);
    return qint64(sum / 2);
}
}  // namespace

void BoardState::setMoveFeedback(MoveFeedback feedback) { moveFeedbackHandler() = std::move(feedback); }

// While this object lives, a move's sound is recorded instead of played. A later move overwrites
// the sound of an earlier one, and the text is dropped because release() is given its own. The
// lambda shares ownership of m_kept, so it does not depend on this object's address.
HeldMoveFeedback::HeldMoveFeedback() : m_kept(std::make_shared<Kept>()) {
    // Must come before the handler is replaced. Read afterwards, this would keep the recording
    // lambda itself, and the destructor would have no real handler to put back.
    m_kept->feedback = moveFeedbackHandler();
    moveFeedbackHandler() = [kept = m_kept](BoardState::MoveSound sound, const QString&) { kept->sound = sound; };
}

// Restores what was installed at construction, discarding any handler set since. Nested holders
// must therefore end in reverse order, or an outer one's recording lambda would be put back after
// that holder is gone.
HeldMoveFeedback::~HeldMoveFeedback() { moveFeedbackHandler() = m_kept->feedback; }

void HeldMoveFeedback::release(const Kept& kept, const QString& announcement) {
    // A missing sound means no move reached the handler while it was held. The text is then still
    // announced, just without a sound.
    if (kept.feedback && kept.sound)
        kept.feedback(*kept.sound, announcement);
    else
        Announcer::shared().announce(announcement);
}

void BoardState::giveMoveFeedback(MoveSound sound, const QString& announcement) {
    // Emitted whether or not a handler is installed, so listeners to the signal still hear of
    // moves while a HeldMoveFeedback swallows the handler call.
    emit moveFeedbackGiven(sound, announcement);
    if (const MoveFeedback& handler = moveFeedbackHandler())
        handler(sound, announcement);
    else
        Announcer::shared().announce(announcement);
}

// Resolves the target column and lane, then takes one of three paths: a task without a place is
// given one, a move inside its cell becomes a reorder, and anything else is a move between cells.
// An empty swimLaneId keeps the card's lane. `position` is an index among the cell's cards, not
// the gapped number stored in TaskPosition.
void BoardState::moveTask(const WorkItemPtr& task, const QUuid& columnId, const std::optional<QUuid>& swimLaneId,
                          const std::optional<qint64>& position) {
    if (!task) return;
    const QString taskId = task->id();
    // The batches this move stores name the card as the one the user moved.
    const MovingCard moving(taskId);
    info(QStringLiteral("======= TASK MOVE OPERATION START ======="));
    QString request = QStringLiteral("Moving task '%1' (%2) to column %3").arg(task->name(), taskId, uuidText(columnId));
    if (swimLaneId) request += QStringLiteral(" and swimlane ") + uuidText(*swimLaneId);
    if (position) request += QStringLiteral(" at position ") + QString::number(*position);
    info(request);

    const std::optional<Column> targetColumn = m_columnManager->findColumn(columnId);
    // Checked before anything changes, so an unknown column leaves the board as it was.
    if (!targetColumn) {
        error(QStringLiteral("Target column not found: ") + uuidText(columnId));
        return;
    }
    // The count before the move, whatever changed it since it was last
    // taken: the threshold check after "TaskMoved" compares against it.
    recordWIPCount();
    if (!m_tasks.contains(taskId)) insertTask(task);

    // A lane id that names no lane would leave the card in no visible lane;
    // it falls back to the card's own lane, else the default lane.
    std::optional<QUuid> requestedLane = swimLaneId;
    if (requestedLane) {
        const QList<SwimLane>& lanes = swimLanes();
        const bool known =
            std::any_of(lanes.begin(), lanes.end(), [&](const SwimLane& l) { return l.id == *requestedLane; });
        // swimLaneId itself is left alone: the warnings further down compare the two to tell an
        // unknown lane from a lane that was not given.
        if (!known) requestedLane.reset();
    }

    const std::optional<TaskPosition> place = taskPosition(taskId);
    // Without a place there is no source cell to compare with, so neither the reorder nor the move
    // between cells applies.
    if (!place) {
        warning(QStringLiteral("Task not found in task positions: %1 - treating as new task").arg(taskId));
        std::optional<QUuid> lane = requestedLane;
        if (!lane && !swimLanes().isEmpty()) lane = swimLanes().first().id;
        if (!lane) {
            error(QStringLiteral("Default swimlane not found"));
            return;
        }
        if (swimLaneId && !requestedLane)
            warning(QStringLiteral("Specified swimlane %1 not found, using swimlane %2")
                        .arg(uuidText(*swimLaneId), uuidText(*lane)));
        insertTask(task);
        const qint64 p = positionForInsert(columnId, *lane, taskId, position);
        setTaskPosition({taskId, columnId, *lane, p});
        refreshSearchableText(taskId);
        return;
    }

    const std::optional<Column> sourceColumn = m_columnManager->findColumn(place->columnId);
    // Bites just for moves between cells, because in a reorder the source is the target column
    // already found above. Such a move needs the source column's name and type.
    if (!sourceColumn) {
        error(QStringLiteral("Source column not found: ") + uuidText(place->columnId));
        return;
    }
    if (swimLaneId && !requestedLane)
        warning(QStringLiteral("Specified swimlane %1 not found, using swimlane %2")
                    .arg(uuidText(*swimLaneId), uuidText(place->swimLaneId)));
    const QUuid targetLane = requestedLane.value_or(place->swimLaneId);

    // Both parts must match: changing the lane alone counts as a move between cells.
    if (columnId == place->columnId && targetLane == place->swimLaneId)
        handleReorderWithinLocation(task, place->columnId, place->swimLaneId, position);
    else
        handleMoveBetweenLocations(task, *sourceColumn, *targetColumn, place->columnId, columnId, place->swimLaneId,
                                   targetLane, position);
}

// Works out the position number for a card entering a cell; the caller sets it. As a side effect
// it may renumber the cell's other cards. `slot` counts those other cards, and no slot means the
// end.
qint64 BoardState::positionForInsert(const QUuid& columnId, const QUuid& swimLaneId, const QString& taskId,
                                     const std::optional<qint64>& slot) {
    // The cell lists are rebuilt lazily. Reading them while they are marked stale could pick the
    // wrong neighbours.
    if (m_needsRecalculation) rebuildDerivedCollections();
    if (!slot) {
        // At the end: the last card with a task, read from the end of the
        // cell without copying it (a cell may hold thousands).
        const QStringList cards = m_cells.value({swimLaneId, columnId});
        // Skips the moving card, so that it is not placed relative to itself, and ids without a
        // held task. The first match is taken as the end of the cell, which relies on the list
        // being in position order.
        for (auto it = cards.crbegin(); it != cards.crend(); ++it)
            if (*it != taskId && m_tasks.contains(*it)) return m_taskPositions.value(*it).position + positionGap;
        return 0;
    }
    QStringList cell = cellIds({swimLaneId, columnId});
    // With the card removed, slots number the remaining cards and it cannot become its own
    // neighbour.
    cell.removeAll(taskId);
    auto positionAt = [&](qsizetype i) { return m_taskPositions.value(cell.at(i)).position; };
    const qsizetype n = cell.size();
    if (n == 0) return 0;
    // With three other cards, slot 3 or higher lands one gap after the last of them.
    if (!slot || *slot >= n) return positionAt(n - 1) + positionGap;
    // Stepping below the first card leaves the others untouched, so positions can become negative.
    if (*slot <= 0) return positionAt(0) - positionGap;
    // Here the slot lies between 1 and n - 1, so the cards at k - 1 and k both exist.
    const qsizetype k = qsizetype(*slot);
    // An integer fits strictly between the neighbours when they differ by at least 2: 10 and 12
    // give 11, while 10 and 11 would give 10 again, a tie with the first.
    if (positionAt(k) - positionAt(k - 1) > 1) return midpoint(positionAt(k - 1), positionAt(k));
    // No room between the two neighbours: renumber the cell in memory (the
    // store is renumbered when the cell is stored) and take the new midpoint.
    for (qsizetype i = 0; i < n; ++i) {
        // Changes a copy of the card's whole place, so its column and lane are carried over with
        // the new number.
        TaskPosition p = m_taskPositions.value(cell.at(i));
        p.position = qint64(i) * positionGap;
        setTaskPosition(p);
    }
    // Must use the same numbering as the loop. For k = 2 the neighbours are now at one and two
    // gaps, so the card gets one and a half.
    return midpoint(qint64(k - 1) * positionGap, qint64(k) * positionGap);
}

// Expects the card's own cell. Without a target index, the first card steps down by one and any
// other steps up by one. Usually just this card's number changes; the rest of the cell is
// renumbered in memory when the neighbours leave no room.
void BoardState::handleReorderWithinLocation(const WorkItemPtr& task, const QUuid& columnId, const QUuid& swimLaneId,
                                             const std::optional<qint64>& targetPosition) {
    const QString taskId = task->id();
    info(QStringLiteral("Task is moving within the same column and swimlane - handling as reordering"));
    if (m_needsRecalculation) rebuildDerivedCollections();

    // Unlike in positionForInsert, the moving card stays in this list, so every index below counts
    // it.
    QStringList cell = cellIds({swimLaneId, columnId});
    const qsizetype n = cell.size();
    const qsizetype i = cell.indexOf(taskId);
    if (i < 0) {
        error(QStringLiteral("Task not found in position tracking: ") + taskId);
        return;
    }
    info(QStringLiteral("REORDERING: Task %1 is at index %2 of %3 tasks").arg(logging::argText(taskId),
                                                                              logging::argText(i), logging::argText(n)));
    if (n == 1) {
        info(QStringLiteral("Single card in location - no movement possible"));
        return;
    }

    // Where the card goes: before the first card, after the last, or between
    // the cards at `between` and `between + 1`.
    enum class Spot { first, last, between };
    Spot spot = Spot::between;
    qsizetype between = 0;
    qsizetype t = 0;
    if (targetPosition) {
        // The inner clamp runs in 64 bits before the conversion, so a huge index cannot wrap where
        // qsizetype is narrower.
        t = std::clamp<qsizetype>(qsizetype(std::clamp<qint64>(*targetPosition, 0, n - 1)), 0, n - 1);
        info(QStringLiteral("Using explicit target index %1 from drag & drop").arg(t));
        if (t == i) {
            info(QStringLiteral("Target index is same as current - no change needed"));
            return;
        }
        if (t == 0)
            spot = Spot::first;
        else if (t == n - 1)
            spot = Spot::last;
        else
            between = t - 1;
    } else if (i == 0) {
        info(QStringLiteral("First position card - moving down"));
        t = 1;
        // With two cards there is no third to stop before, so the card goes after the last. With A
        // B C, moving A takes the gap between indexes 1 and 2, giving B A C.
        if (n == 2)
            spot = Spot::last;
        else
            between = 1;
    } else {
        info(i == n - 1 ? QStringLiteral("Last position card - moving up")
                        : QStringLiteral("Middle position card - moving up"));
        // In A B C D, moving C (index 2) gives t = 1 and between = 0, so it lands between A and B:
        // A C B D. Moving B gives t = 0, which has no card before it and so becomes Spot::first.
        t = i - 1;
        if (t == 0)
            spot = Spot::first;
        else
            between = t - 1;
    }

    auto positionAt = [&](qsizetype k) { return m_taskPositions.value(cell.at(k)).position; };
    qint64 newPosition = 0;
    switch (spot) {
    case Spot::first:
        newPosition = positionAt(0) - positionGap;
        break;
    case Spot::last:
        newPosition = positionAt(n - 1) + positionGap;
        break;
    case Spot::between:
        // The same minimum difference of 2 as in positionForInsert.
        if (positionAt(between + 1) - positionAt(between) > 1) {
            newPosition = midpoint(positionAt(between), positionAt(between + 1));
        } else {
            info(QStringLiteral("Gap exhausted, reindexing column/swimlane"));
            updateTaskPositions(columnId, swimLaneId);
            // The store now holds index * gap; memory follows so that the
            // midpoint between the two neighbours exists.
            for (qsizetype k = 0; k < n; ++k) {
                // `cell` still has the order from before the move, with the card at its old index,
                // so `between` keeps pointing at the same two neighbours.
                TaskPosition p = m_taskPositions.value(cell.at(k));
                p.position = qint64(k) * positionGap;
                setTaskPosition(p);
            }
            newPosition = midpoint(qint64(between) * positionGap, qint64(between + 1) * positionGap);
        }
        break;
    }

    info(QStringLiteral("REORDERING: Setting new gapped position to %1 for index %2").arg(logging::argText(newPosition),
                                                                                          logging::argText(t)));
    // Comes before updateTaskPositions, which is told the cell but not the new number and so
    // depends on the board already having it.
    setTaskPosition({taskId, columnId, swimLaneId, newPosition});
    updateTaskPositions(columnId, swimLaneId);
    markTaskOperationSuccessful(taskId);
    info(QStringLiteral("Reordered task '%1' to position %2 in column '%3' and swimlane '%4'")
             .arg(task->name(), logging::argText(newPosition), uuidText(columnId), uuidText(swimLaneId)));
}

// Carries out a move that changes column, lane or both. The old place is captured first, then the
// new one is set and the affected cells updated; feedback and notifications follow, so listeners
// that read the board find the card in its new cell. A write-back to OmniFocus, if due, is
// scheduled last.
void BoardState::handleMoveBetweenLocations(const WorkItemPtr& task, const Column& sourceColumn,
                                            const Column& targetColumn, const QUuid& sourceColumnId,
                                            const QUuid& targetColumnId, const QUuid& sourceSwimLaneId,
                                            const QUuid& targetSwimLaneId,
                                            const std::optional<qint64>& targetPosition) {
    const QString taskId = task->id();
    const QString sourceLaneName = m_swimLaneManager->getSwimLaneName(sourceSwimLaneId);
    const QString targetLaneName = m_swimLaneManager->getSwimLaneName(targetSwimLaneId);
    info(QStringLiteral("BEFORE MOVE: Task '%1' is currently in column '%2' (%3) and swimlane '%4'")
             .arg(task->name(), sourceColumn.name, uuidText(sourceColumnId), sourceLaneName));

    setTaskOperationStatus(taskId, TaskMoveStatus::doing());
    // Must run before setTaskPosition below: afterwards the card's old index and place could no
    // longer be read from the board.
    if (shouldUpdateOmniFocus(sourceColumn, targetColumn)) {
        if (m_needsRecalculation) rebuildDerivedCollections();
        // indexOf answers -1 when the card is not listed in its cell; the max below turns that
        // into 0, so the kept index is a valid one.
        const qsizetype index = cellIds({sourceSwimLaneId, sourceColumnId}).indexOf(taskId);
        if (const std::optional<TaskPosition> place = taskPosition(taskId))
            m_placesBeforeWriteBack.insert(taskId, {*place, std::max<qsizetype>(index, 0)});
    }

    // A copy taken before the place is overwritten, since the write-back runs later and is handed
    // the place the card came from.
    const std::optional<TaskPosition> previousPlace = taskPosition(taskId);
    const qint64 newPosition = positionForInsert(targetColumnId, targetSwimLaneId, taskId, targetPosition);
    setTaskPosition({taskId, targetColumnId, targetSwimLaneId, newPosition});

    info(QStringLiteral("MOVE COMPLETED: Task '%1' (%2) moved from '%3'/'%4' to '%5'/'%6' in position %7")
             .arg(task->name(), logging::argText(taskId), sourceColumn.name, logging::argText(sourceLaneName),
                  targetColumn.name, logging::argText(targetLaneName), logging::argText(newPosition)));

    updatePositionsAfterMove(sourceColumn, sourceColumnId, sourceSwimLaneId, targetColumnId, targetSwimLaneId,
                             sourceColumnId == targetColumnId, sourceSwimLaneId == targetSwimLaneId);

    info(QStringLiteral("======= TASK MOVE OPERATION COMPLETE ======="));

    // One feedback per move, by precedence: a card dropped into a completed column of another lane
    // is announced as complete, not as a lane change.
    if (targetColumn.type == ColumnType::completed)
        giveMoveFeedback(MoveSound::completion, QStringLiteral("Task marked complete"));
    else if (targetSwimLaneId != sourceSwimLaneId)
        giveMoveFeedback(MoveSound::swimlaneMove,
                         QStringLiteral("Task moved to %1 swimlane")
                             .arg(m_swimLaneManager->getSwimLaneName(targetSwimLaneId)));
    else
        giveMoveFeedback(MoveSound::columnMove, QStringLiteral("Task moved to %1 column").arg(targetColumn.name));

    NotificationCenter::defaultCenter().post(NotificationNames::taskMoved, taskId);
    NotificationCenter::defaultCenter().post(swimLaneWIPCountsChanged(), QVariant::fromValue<QObject*>(this));

    refreshSearchableText(taskId);

    // Asks the same question of the same two columns as before the move, so that a place kept in
    // m_placesBeforeWriteBack goes with a scheduled write-back. The lambda copies the task and
    // columns because it runs after the references passed in here may have ended.
    if (shouldUpdateOmniFocus(sourceColumn, targetColumn)) {
        // The status stays `doing` until the write-back settles it.
        Scheduler::shared().schedule(0, this, [this, task, sourceColumn, targetColumn, targetColumnId, previousPlace] {
            updateTaskManagerForTaskMove(task, sourceColumn, targetColumn, targetColumnId, previousPlace);
        });
    } else {
        // With no write-back to wait for, the `doing` status set at the start is settled here.
        markTaskOperationSuccessful(taskId);
    }
}

// Updates the cells a move touched, after the card has its new place. The counts therefore show
// the source without the card and the target with it.
void BoardState::updatePositionsAfterMove(const Column& sourceColumn, const QUuid& sourceColumnId,
                                          const QUuid& sourceSwimLaneId, const QUuid& targetColumnId,
                                          const QUuid& targetSwimLaneId, bool isSameColumn, bool isSameSwimLane) {
    qsizetype sourceCount = 0;
    qsizetype targetCount = 0;
    // The cell left behind is updated when the column changed and is not a completed one. A change
    // of lane alone updates just the target cell.
    if (!isSameColumn && sourceColumn.type != ColumnType::completed) {
        if (m_needsRecalculation) rebuildDerivedCollections();
        // For the record only: the cell's entries, without looking up each task.
        sourceCount = m_cells.value({sourceSwimLaneId, sourceColumnId}).size();
        updateTaskPositions(sourceColumnId, sourceSwimLaneId);
    }
    if (!isSameColumn || !isSameSwimLane) {
        // Asked again because the source cell's update ran since the first check, and the target
        // count should come from current lists.
        if (m_needsRecalculation) rebuildDerivedCollections();
        targetCount = m_cells.value({targetSwimLaneId, targetColumnId}).size();
        updateTaskPositions(targetColumnId, targetSwimLaneId);
    }
    // The counts serve this log line alone, so the name look-ups are skipped when both are zero.
    if (sourceCount != 0 || targetCount != 0) {
        const std::optional<Column> target = m_columnManager->findColumn(targetColumnId);
        info(QStringLiteral("Reindexed positions: source '%1'/'%2' (%3 tasks), target '%4'/'%5' (%6 tasks)")
                 .arg(sourceColumn.name, logging::argText(m_swimLaneManager->getSwimLaneName(sourceSwimLaneId)),
                      logging::argText(sourceCount),
                      logging::argText(target ? target->name : QStringLiteral("unknown")),
                      logging::argText(m_swimLaneManager->getSwimLaneName(targetSwimLaneId)),
                      logging::argText(targetCount)));
    }
}
