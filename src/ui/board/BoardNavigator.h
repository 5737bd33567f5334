#pragma once

#include "core/services/Loggable.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class BoardState;

// The board's keyboard focus (one task id or none) and the card-to-card walk
// over it: within a lane each column top to bottom, columns left to right,
// then on to the next expanded lane; no wrap-around. Every step focuses one
// card, makes it the only selected card and raises the selection version.
// No widgets: the board screen drives it from the arrow keys and commands.
class BoardNavigator : public QObject, public Loggable<BoardNavigator> {
    Q_OBJECT
public:
    explicit BoardNavigator(BoardState& board, QObject* parent = nullptr);

    std::optional<QString> focusedTaskId() const { return m_focusedTaskId; }
    void setFocusedTaskId(const std::optional<QString>& taskId);

    // One step: forward (down, right) or backward (up, left).
    void handleTabNavigation(bool forward);
    // Focuses the first card of the expanded lanes, column by column, without
    // selecting it.
    void checkForInitialFocusableTask();
    void focusFirstTaskInBoard();
    void focusLastTaskInBoard();
    void navigateToNextColumn(int fromColumnIndex, const QUuid& swimLaneId);
    void navigateToPreviousColumn(int fromColumnIndex, const QUuid& swimLaneId);
    void navigateToNextSwimLane(const QUuid& fromSwimLaneId);
    void navigateToPreviousSwimLane(const QUuid& fromSwimLaneId);

signals:
    void focusedTaskIdChanged(const std::optional<QString>& taskId);

private:
    struct Way;
    // The walks, each in either direction.
    void navigateColumns(const Way& way, int fromColumnIndex, const QUuid& swimLaneId);
    void navigateSwimLanes(const Way& way, const QUuid& fromSwimLaneId);
    void focusBoardEnd(const Way& way);
    void focusStep(const QString& taskId);
    bool boardIsEmpty() const;

    BoardState& m_board;
    std::optional<QString> m_focusedTaskId;
};
