// Work in progress: open cards per lane, per column and on the whole board,
// the gauge's thresholds and the notice when a threshold is crossed.
//
// The counts read the derived cells and the tasks they last looked up for
// them (no task lists are built), so they stay cheap enough to run after
// every move.

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/WIPGaugeSettings.h"
#include "core/model/CompletionRevision.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"

#include <QSet>

#include <algorithm>

int BoardState::openInCell(const CellKey& key, const QStringList& ids) {
    auto counted = m_countedCells.find(key);
    if (counted == m_countedCells.end()) {
        CountedTasks cell;
        cell.tasks.reserve(ids.size());
        for (const QString& id : ids) {
            const auto task = m_tasks.constFind(id);
            if (task != m_tasks.cend() && *task) cell.tasks.append(task->get());
        }
        counted = m_countedCells.insert(key, std::move(cell));
    }
    return countOpen(*counted);
}

int BoardState::openOnBoard() {
    if (!m_countedTasks) {
        CountedTasks board;
        board.tasks.reserve(m_tasks.size());
        for (const WorkItemPtr& task : std::as_const(m_tasks))
            if (task) board.tasks.append(task.get());
        m_countedTasks = std::move(board);
    }
    return countOpen(*m_countedTasks);
}

int BoardState::countOpen(CountedTasks& counted) {
    const quint64 revision = completion_revision::current();
    if (counted.open >= 0 && counted.completionRevision == revision) return counted.open;
    int open = 0;
    for (const WorkItem* task : std::as_const(counted.tasks))
        if (!task->isComplete()) ++open;
    counted.open = open;
    counted.completionRevision = revision;
    return open;
}

int BoardState::calculateSwimLaneIncompleteWorkItems(const QUuid& swimLaneId) {
    // Only the board's lanes have lists; cards naming another lane show nowhere.
    const QList<SwimLane>& lanes = swimLanes();
    if (std::none_of(lanes.begin(), lanes.end(), [&](const SwimLane& l) { return l.id == swimLaneId; })) {
        debug(QStringLiteral("No tasks found for swimlane: ") + uuidText(swimLaneId));
        return 0;
    }
    if (m_needsRecalculation) rebuildDerivedCollections();
    int open = 0;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        if (it.key().first == swimLaneId) open += openInCell(it.key(), *it);
    return open;
}

int BoardState::calculateTotalIncompleteWorkItems() {
    if (m_needsRecalculation) rebuildDerivedCollections();
    const int open = openOnBoard();
    if (open == 0 && !m_tasks.isEmpty())
        warning(QStringLiteral("No incomplete tasks found, but there are %1 total tasks - might be a calculation issue")
                    .arg(m_tasks.size()));
    return open;
}

QString BoardState::calculateSwimLaneIncompletePercentage(const QUuid& swimLaneId) {
    const int lane = calculateSwimLaneIncompleteWorkItems(swimLaneId);
    const int board = calculateTotalIncompleteWorkItems();
    if (board < 1) return QStringLiteral("0%");
    const double share = double(lane) / double(board) * 100.0;
    return QString::number(qint64(share)) + QLatin1Char('%');
}

int BoardState::calculateColumnTaskCount(const QUuid& columnId) {
    if (m_needsRecalculation) rebuildDerivedCollections();
    int open = 0;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        if (it.key().second == columnId) open += openInCell(it.key(), *it);
    return open;
}

int BoardState::calculateTotalWIP() {
    if (m_needsRecalculation) rebuildDerivedCollections();
    const bool includeQueue = m_wipGaugeSettings->includeQueueColumns();
    QSet<QUuid> counted;
    for (const Column& column : columns())
        if (column.type == ColumnType::active || (includeQueue && column.type == ColumnType::queue))
            counted.insert(column.id);
    if (counted.isEmpty()) return 0;
    int open = 0;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        if (counted.contains(it.key().second)) open += openInCell(it.key(), *it);
    return open;
}

BoardState::WIPStatus BoardState::getWIPStatus() {
    const int count = calculateTotalWIP();
    return {count, m_wipGaugeSettings->isWarning(count), m_wipGaugeSettings->isOverLimit(count)};
}

void BoardState::notifyWIPThresholdChanges(int previousWIPCount) {
    const WIPStatus status = getWIPStatus();
    m_lastWIPCount = status.count;
    ++m_wipChecks;
    const int warn = m_wipGaugeSettings->warnThreshold();
    const int max = m_wipGaugeSettings->maxThreshold();
    const int p = previousWIPCount;
    const int count = status.count;
    const bool warningCrossed = (p < warn && warn <= count) || (count < warn && warn <= p);
    const bool maximumCrossed = (p <= max && max < count) || (count <= max && max < p);
    if (!warningCrossed && !maximumCrossed) return;

    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    NotificationCenter::defaultCenter().post(NotificationNames::wipThresholdChanged,
                                             QVariant::fromValue<QObject*>(this),
                                             {{QStringLiteral("wipCount"), count},
                                              {QStringLiteral("isWarning"), status.isWarning},
                                              {QStringLiteral("isOverLimit"), status.isOverLimit}});
    info(QStringLiteral("WIP threshold crossed: count=%1, warning=%2, overLimit=%3")
             .arg(logging::argText(count), logging::argText(flag(status.isWarning)),
                  logging::argText(flag(status.isOverLimit))));
}

void BoardState::trackWIPCounts() {
    // Loading, placement and moves end with this board's lane-recount notice;
    // completions in place, column type changes and the gauge's settings
    // change the count without one. Each takes the count again so it stays
    // the "before" of the next move.
    NotificationCenter::defaultCenter().addObserver(swimLaneWIPCountsChanged(), this, [this](const Notification& n) {
        if (n.object.value<QObject*>() == this) scheduleWIPRecount();
    });
    const auto recount = [this] { scheduleWIPRecount(); };
    connect(m_wipGaugeSettings, &WIPGaugeSettings::includeQueueColumnsChanged, this, recount);
    connect(m_wipGaugeSettings, &WIPGaugeSettings::warnThresholdChanged, this, recount);
    connect(m_wipGaugeSettings, &WIPGaugeSettings::maxThresholdChanged, this, recount);
}

void BoardState::scheduleWIPRecount() {
    // Taken on the next turn of the loop, once for any number of changes,
    // and not at all when a threshold check has counted since (as the
    // listeners of "TaskMoved" do on every move).
    if (m_wipRecountPending) return;
    m_wipRecountPending = true;
    const quint64 checksBefore = m_wipChecks;
    Scheduler::shared().schedule(0, this, [this, checksBefore] {
        m_wipRecountPending = false;
        if (m_wipChecks == checksBefore) recordWIPCount();
    });
}
