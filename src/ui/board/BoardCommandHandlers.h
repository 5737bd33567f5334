#pragma once

#include "core/model/WorkItem.h"
#include "core/services/Loggable.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class KanbanBoard;
class BoardState;
struct Notification;

// The board screen's answers to the menu commands and the board's own
// notices, posted on the default notification centre. They act only while
// the board screen is on screen. Commands about the board as a whole (zoom,
// settings refresh, tag sidebar, filters, focus) act even while the empty
// placeholder shows, so a filter that hides everything can always be turned
// off; commands about the one selected card act only while lanes show.
class BoardCommandHandlers : public QObject, public Loggable<BoardCommandHandlers> {
    Q_OBJECT
public:
    static QString wipAlertMessage() {
        return QStringLiteral("WIP limit exceeded! Consider completing tasks before starting new ones.");
    }

    explicit BoardCommandHandlers(KanbanBoard& view);
    ~BoardCommandHandlers() override;

    // The operations behind the commands, callable directly as well.
    void handleToggleTaskBlock();
    void handleToggleTaskFlag();
    void handleMoveTaskVertically(bool up);
    void handleMoveTaskHorizontally(bool right);
    void handleMoveTaskBetweenSwimLanes(bool down);
    void handleSwimLaneExpansion(const Notification& notification);
    void handleCmdShiftEnterToComplete();
    void playWIPAlertFeedback();

private:
    void listen(const QString& name, bool perTask, void (BoardCommandHandlers::*handler)(const Notification&));
    bool boardShown() const;
    bool lanesShown() const;
    struct SelectedPlace {
        QString id;
        QUuid columnId;
        QUuid laneId;
    };
    // The one selected id, or a warning "<prefix><n> tasks selected, need
    // exactly 1" and nothing.
    std::optional<QString> singleSelection(const QString& prefix) const;
    // The board's task of that id, or an error logged and null.
    WorkItemPtr taskOrError(const QString& id, const QString& logPrefix = {}) const;
    // The one selected task and its cell, or the reason logged and nothing.
    std::optional<SelectedPlace> selectedPlace(const QString& selectionPrefix, const QString& logPrefix = {}) const;
    // A keyboard move: the card moves, the board redraws and the keyboard
    // stays with the card.
    void moveAndKeepKeyboard(const WorkItemPtr& task, const QUuid& columnId, const QUuid& laneId,
                             std::optional<qint64> position = std::nullopt);
    // One column (or one lane) left or right (up or down), stopping at the ends.
    void moveToNeighbour(bool acrossLanes, bool onward);

    void onZoomIn(const Notification&);
    void onZoomOut(const Notification&);
    void onResetZoom(const Notification&);
    void onSettingsChange(const Notification& n);
    void onTagFilterUpdated(const Notification&);
    void onToggleTagSidebar(const Notification&);
    void onClearTagFilters(const Notification&);
    void onToggleFlaggedFilter(const Notification&);
    void onTaskFocusChanged(const Notification& n);
    void onToggleBlocked(const Notification&) { handleToggleTaskBlock(); }
    void onBlockingChanged(const Notification&);
    void onToggleFlag(const Notification&) { handleToggleTaskFlag(); }
    void onMoveUp(const Notification&) { handleMoveTaskVertically(true); }
    void onMoveDown(const Notification&) { handleMoveTaskVertically(false); }
    void onNextColumn(const Notification&) { handleMoveTaskHorizontally(true); }
    void onPreviousColumn(const Notification&) { handleMoveTaskHorizontally(false); }
    void onPreviousLane(const Notification&) { handleMoveTaskBetweenSwimLanes(false); }
    void onNextLane(const Notification&) { handleMoveTaskBetweenSwimLanes(true); }
    void onLaneExpansion(const Notification& n) { handleSwimLaneExpansion(n); }
    void onCompleteShortcut(const Notification&) { handleCmdShiftEnterToComplete(); }
    void onWipThresholdChanged(const Notification& n);
    void onShowColumnManagement(const Notification&);
    void onShowSwimLaneManagement(const Notification&);

    KanbanBoard& m_view;
    BoardState& m_board;
};
