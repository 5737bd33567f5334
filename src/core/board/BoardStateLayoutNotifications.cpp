// The board's side of the layout traffic between windows ("BoardStateChanged",
// "ColumnsUpdated", "SwimlanesUpdated") and the direct move of one card to an
// index in its cell ("TaskDirectMoveRequested").
//
// Every board in the process observes every post. The update guard
// `isUpdating` keeps a board from reacting to its own "BoardStateChanged" and
// drops requests that arrive while a refresh or a direct move settles.

#include "core/board/BoardState.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"

#include <QMetaType>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <limits>

namespace {
constexpr qint64 triggerGuardMs = 500;
constexpr qint64 handlerGuardMs = 100;
constexpr double directMoveStatusSeconds = 1.0;

// The four values of a direct-move request, each of its exact kind: a text
// or a number standing for an id or an index is refused like a missing key.
struct DirectMoveRequest {
    WorkItemPtr task;
    QUuid columnId;
    QUuid swimLaneId;
    qint64 position = 0;
};

std::optional<qint64> integerValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong v = value.toULongLong();
        if (v > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(v);
    }
    default:
        return std::nullopt;
    }
}

std::optional<DirectMoveRequest> readDirectMoveRequest(const QVariant& object) {
    if (object.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap payload = object.toMap();
    const QVariant task = payload.value(QStringLiteral("task"));
    const QVariant column = payload.value(QStringLiteral("columnId"));
    const QVariant lane = payload.value(QStringLiteral("swimLaneId"));
    if (task.metaType() != QMetaType::fromType<WorkItemPtr>()) return std::nullopt;
    if (column.typeId() != QMetaType::QUuid || lane.typeId() != QMetaType::QUuid) return std::nullopt;
    const std::optional<qint64> position = integerValue(payload.value(QStringLiteral("position")));
    if (!position) return std::nullopt;
    DirectMoveRequest request{task.value<WorkItemPtr>(), column.toUuid(), lane.toUuid(), *position};
    if (!request.task) return std::nullopt;
    return request;
}
}  // namespace

void BoardState::triggerUIUpdate() {
    if (m_isUpdating) {
        info(QStringLiteral("UI update already in progress, skipping to avoid loops"));
        return;
    }
    m_isUpdating = true;
    emit willChange();
    // Delivered at once: this board's own observer finds the guard set.
    NotificationCenter::defaultCenter().post(NotificationNames::boardStateChanged,
                                             QString(NotificationNames::fromSettings));
    info(QStringLiteral("Triggered UI update after external board state change"));
    Scheduler::shared().schedule(triggerGuardMs, this, [this] { m_isUpdating = false; });
}

void BoardState::handleSwimLaneChangedNotification(const Notification& /*notification*/) {
    if (m_isUpdating) {
        debug(QStringLiteral("Ignoring swimlane change notification during update"));
        return;
    }
    m_isUpdating = true;
    info(QStringLiteral("Received swimlane change notification - triggering UI update"));
    Scheduler::shared().schedule(0, this, [this] {
        // Only a renamed (or added, removed, reordered) column or lane can
        // change the cards' texts here; a lane folding or resizing leaves
        // them be, and a large board is not walked for it.
        if (searchedPlaceNames() == m_searchedPlaceNames) return;
        emit willChange();
        rebuildSearchableTextCache(m_tasks.values());
    });
    Scheduler::shared().schedule(handlerGuardMs, this, [this] { m_isUpdating = false; });
}

void BoardState::handleColumnsUpdatedNotification(const Notification& /*notification*/) {
    rebuildSearchableTextCache(m_tasks.values());
}

void BoardState::handleSwimlanesUpdatedNotification(const Notification& notification) {
    handleColumnsUpdatedNotification(notification);
}

void BoardState::handleDirectTaskMoveNotification(const Notification& notification) {
    if (m_isUpdating) {
        debug(QStringLiteral("Ignoring direct task move notification during update"));
        return;
    }
    const std::optional<DirectMoveRequest> request = readDirectMoveRequest(notification.object);
    if (!request) {
        error(QStringLiteral("Direct task move notification had invalid data"));
        return;
    }
    const WorkItemPtr& task = request->task;
    const QString taskId = task->id();
    // Every board receives the request; only a board holding the card moves
    // it. Another board would take the task in and store its cell.
    if (!m_tasks.contains(taskId)) {
        debug(QStringLiteral("Ignoring direct task move of a task this board does not hold: ") + taskId);
        return;
    }
    const QString columnText = uuidText(request->columnId);
    info(QStringLiteral("======= DIRECT TASK MOVE OPERATION START ======="));
    info(QStringLiteral("Directly moving task '%1' (%2) to position %3 in column %4")
             .arg(task->name(), logging::argText(taskId), logging::argText(request->position),
                  logging::argText(columnText)));
    m_isUpdating = true;

    // The card's index in the lane's list, for the last message; 0 when the
    // lane is not on the board or the card is not in that cell.
    qsizetype oldIndex = 0;
    const QList<SwimLane>& lanes = swimLanes();
    if (std::any_of(lanes.begin(), lanes.end(), [&](const SwimLane& l) { return l.id == request->swimLaneId; }))
        oldIndex = std::max<qsizetype>(0, cellTaskIds(request->columnId, request->swimLaneId).indexOf(taskId));

    removeTaskFromColumn(taskId, request->columnId, request->swimLaneId);
    // The cell without the card decides the value that puts it at the index.
    const qint64 value = positionForInsert(request->columnId, request->swimLaneId, taskId, request->position);
    addTaskToColumn(task, request->columnId, request->swimLaneId, value);
    updateTaskPositions(request->columnId, request->swimLaneId);

    markTaskOperationSuccessful(taskId, directMoveStatusSeconds);

    info(QStringLiteral("Directly moved task '%1' from position %2 to %3 in column %4")
             .arg(task->name(), logging::argText(oldIndex), logging::argText(request->position),
                  logging::argText(columnText)));
    info(QStringLiteral("======= DIRECT TASK MOVE OPERATION COMPLETE ======="));
    Scheduler::shared().schedule(0, this, [this] { emit willChange(); });
    Scheduler::shared().schedule(handlerGuardMs, this, [this] { m_isUpdating = false; });
}
