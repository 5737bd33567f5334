#pragma once

#include "core/model/WorkItem.h"
#include "core/services/Loggable.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class BoardState;

// The one service through which the user's commands block a task, unblock it
// and change its reason. It changes the task object held by the board it
// works on, stores the flag and reason in the task's stored position row and
// posts "TaskBlockingStatusChanged" (object: the task id) after each change
// that took. A completed task cannot be blocked; Reminders tasks cannot be
// blocked at all. Main thread only.
//
// Which board: boards hand themselves over after each placement; only a board
// that was given the user's tasks is taken over (not the settings window's,
// nor this service's own), so commands keep working on the main board.
class TaskBlockingManager : public QObject, public Loggable<TaskBlockingManager> {
    Q_OBJECT
public:
    // Created on first use.
    static TaskBlockingManager& shared();
    // Tests drop the shared instance; the next shared() makes a new one.
    static void resetShared();

    TaskBlockingManager();
    ~TaskBlockingManager() override;

    // The board the service works on now.
    BoardState* boardState() const;
    // Takes the board over when it holds the user's tasks.
    void setBoardState(BoardState* board);

    // Blocks an unblocked task (with the reason, when given) or unblocks a
    // blocked one (its reason cleared). True when the change was made and stored.
    bool toggleBlockedStatus(const WorkItem& task, const std::optional<QString>& reason = std::nullopt);
    // True when the task is in the asked state afterwards.
    bool setBlockedStatus(const WorkItem& task, bool blocked, const std::optional<QString>& reason = std::nullopt);
    // Only for a blocked task; an absent reason clears it.
    bool setBlockReason(const WorkItem& task, const std::optional<QString>& reason);

private:
    WorkItemPtr findTask(const QString& taskId) const;
    void loadBlockedTasksFromPersistence();
    // Writes the task's flag and reason to its stored row, creating the row
    // from the card's place when it has none. False when nothing was stored.
    bool saveBlockedStatusToPersistence(const WorkItem& task);
    struct Snapshot {
        bool blocked = false;
        std::optional<QString> reason;
    };
    // The flag and reason of the board's task before a change.
    Snapshot snapshot(const QString& taskId) const;
    void applyReason(const QString& taskId, bool blocked, const std::optional<QString>& reason);
    // Stores the changed task; when that fails, puts the snapshot back.
    bool storeOrRestore(const WorkItem& changed, const Snapshot& before);
    BoardState& board() const;

    mutable std::unique_ptr<BoardState> m_ownBoard;
    QPointer<BoardState> m_boardState;
    bool m_isInitialBoardState = true;
};
