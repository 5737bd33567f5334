#pragma once

#include "core/model/EisenhowerPriority.h"
#include "core/model/WorkItem.h"
#include "ui/card/CardAccessibility.h"

#include <QString>

class BoardState;

// What a matrix card does for the user: select, flag, complete and move its
// task. Flag and completion go to the task's source first and reach the
// board only once the source has applied them; a refusal is told to the
// user. Each action speaks its result.
class MatrixCardActions {
public:
    // The selection becomes this task alone; selectionVersion goes up by one.
    static void selectAlone(BoardState& board, const QString& taskId);
    // Deselects a selected task, else selects it alone; speaks the result.
    static void toggleSelection(BoardState& board, const WorkItem& task);
    // Flags or unflags the task in its source, then on the board.
    static void toggleFlag(BoardState& board, const WorkItemPtr& task);
    // Completes the task: through the board's move to its first completed
    // column when the task is placed (the move writes the source once), else
    // in the source and then on the board. Completing drops the priority.
    static void markComplete(BoardState& board, const WorkItemPtr& task);
    // Gives the task a quadrant's priority and speaks it.
    static void moveTo(BoardState& board, const WorkItem& task, EisenhowerPriority priority);
    // What a card offers, in order: a move to each quadrant, select or
    // deselect, flag, complete; nothing for a completed task. Its context
    // menu and its accessibility actions are this list.
    static QList<CardAccessibility::CardAction> offered(BoardState& board, const WorkItemPtr& task);

    // How a refusal reaches the user; unset: an error toast (spoken too).
    using FailureReporter = std::function<void(const QString& message)>;
    static void setFailureReporter(FailureReporter reporter);
    static void reportFailure(const QString& message);
};
