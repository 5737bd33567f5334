/*
 * Keeps the ordered list of lanes in memory and stores it as a whole. An edit changes a copy of
 * the list, publishes it with setSwimLanes and then calls saveAndTriggerUpdates; the order
 * matters, because the save takes the published list. Moving or removing a lane renumbers the
 * positions to match the list indices. The default lane is recognised by its stable id, and it
 * takes over the stored places of a removed lane.
 */
#include "core/board/SwimLaneManager.h"

#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/services/NotificationNames.h"
#include "platform/DatabaseExecutor.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"

#include <QLocale>

#include <cmath>

namespace {
// Shortest exact form with at least one digit after the point ("300.0").
QString heightText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A text such as "412.5" stays as it is. One with an exponent does too, since ".0" behind the
    // exponent would not be a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}
}  // namespace

SwimLane SwimLaneManager::makeDefaultLane() {
    SwimLane lane;
    // The id differs at every call, so only the stable id can identify the default lane.
    lane.id = QUuid::createUuid();
    lane.name = QStringLiteral("Default");
    lane.icon = QStringLiteral("rectangle.3.group");
    lane.position = 0;
    lane.isExpanded = true;
    lane.stableId = defaultStableId();
    lane.height = 300.0;
    return lane;
}

SwimLaneManager::SwimLaneManager(PersistenceManager& persistenceManager, QObject* parent)
    : QObject(parent), m_persistenceManager(persistenceManager) {
    reload();
}

void SwimLaneManager::reload() {
    const DbResult<std::optional<QList<SwimLane>>> stored = m_persistenceManager.loadSwimLaneConfiguration();
    // A failed read, an absent configuration and an empty list all fall through to the default
    // lane. Success is tested first, before the value is looked at.
    if (stored.ok() && stored.value() && !stored.value()->isEmpty()) {
        setSwimLanes(*stored.value());
        return;
    }
    setSwimLanes({makeDefaultLane()});
    // A failed read is not an empty table: the user's stored lanes stay as
    // they are, and the board works with a default lane in memory only.
    if (stored.failed()) {
        warning(QStringLiteral("Swimlane configuration could not be read - using a default lane without storing it"));
        m_persistenceManager.holdStoredPlaces(QStringLiteral("swim lanes"));
        return;
    }
    // Reached only when the read succeeded and gave no lane. Without this save the next reload
    // would make another default lane with a different id.
    m_persistenceManager.saveSwimLaneConfiguration(m_swimLanes);
}

void SwimLaneManager::setSwimLanes(const QList<SwimLane>& lanes) {
    emit willChange();
    m_swimLanes = lanes;
    emit swimLanesChanged();
}

// Answers -1 for an unknown id; callers must test for that before they index the list.
qsizetype SwimLaneManager::indexOf(const QUuid& id) const {
    for (qsizetype i = 0; i < m_swimLanes.size(); ++i)
        if (m_swimLanes.at(i).id == id) return i;
    return -1;
}

std::optional<SwimLane> SwimLaneManager::defaultLane() const {
    for (const SwimLane& lane : m_swimLanes)
        if (lane.stableId == defaultStableId()) return lane;
    return std::nullopt;
}

void SwimLaneManager::saveAndTriggerUpdates(bool wait) {
    if (wait) {
        m_persistenceManager.saveSwimLaneConfiguration(m_swimLanes);
    } else {
        // The queue keeps the order of writes: a later save or read of the
        // lanes finds this one done.
        PersistenceManager* persistence = &m_persistenceManager;
        // The job holds its own copy of the lanes, so a later edit does not alter what this write
        // stores. It holds the persistence manager by pointer, which must therefore outlive the
        // job.
        persistence->dbQueue().async([persistence, lanes = m_swimLanes] { persistence->saveSwimLaneConfiguration(lanes); });
    }
    emit willChange();
    // The callback captures nothing, so it may run after this manager is gone.
    Scheduler::shared().schedule(0, [] {
        NotificationCenter::defaultCenter().post(NotificationNames::boardStateChanged);
    });
}

void SwimLaneManager::updateSwimLaneHeight(const QUuid& id, double height) {
    const qsizetype index = indexOf(id);
    if (index < 0) return;
    // Not a number has to be caught first, because its comparisons are all false and it would pass
    // through both min and max. Otherwise 900 becomes 800 and 100 becomes 150.
    const double clamped = std::isnan(height) ? minimumHeight : std::max(std::min(height, maximumHeight), minimumHeight);
    // Compared after clamping, so requests for 900 and then 950 store 800 just once.
    if (m_swimLanes.at(index).height == clamped) return;
    QList<SwimLane> lanes = m_swimLanes;
    lanes[index].height = clamped;
    setSwimLanes(lanes);
    saveAndTriggerUpdates(false);
    debug(QStringLiteral("Updated swimlane height to ") + heightText(clamped));
}

void SwimLaneManager::toggleSwimLaneExpanded(const QUuid& id) {
    const qsizetype index = indexOf(id);
    if (index < 0) return;
    QList<SwimLane> lanes = m_swimLanes;
    lanes[index].isExpanded = !lanes[index].isExpanded;
    const bool expanded = lanes[index].isExpanded;
    setSwimLanes(lanes);
    saveAndTriggerUpdates(false);
    debug(QStringLiteral("Toggled swimlane expanded state to ") +
          (expanded ? QStringLiteral("true") : QStringLiteral("false")));
}

bool SwimLaneManager::addSwimLane(const SwimLane& lane) {
    SwimLane copy = lane;
    copy.position = m_swimLanes.size();
    QList<SwimLane> lanes = m_swimLanes;
    lanes.append(copy);
    setSwimLanes(lanes);
    saveAndTriggerUpdates();
    return true;
}

void SwimLaneManager::updateSwimLane(const SwimLane& lane) {
    const qsizetype index = indexOf(lane.id);
    if (index < 0) return;
    SwimLane replacement = lane;
    replacement.position = m_swimLanes.at(index).position;
    // If the default lane lost its stable id, defaultLane would find nothing and removeSwimLane
    // would refuse every lane.
    if (m_swimLanes.at(index).stableId == defaultStableId()) replacement.stableId = defaultStableId();
    QList<SwimLane> lanes = m_swimLanes;
    lanes[index] = replacement;
    setSwimLanes(lanes);
    saveAndTriggerUpdates();
}

bool SwimLaneManager::moveSwimLane(int from, int to) {
    const int n = int(m_swimLanes.size());
    if (from < 0 || from >= n || to < 0 || to >= n) return false;
    QList<SwimLane> lanes = m_swimLanes;
    const SwimLane moved = lanes.takeAt(from);
    // `to` is the index in the finished list: moving 0 to 2 in A, B, C first leaves B, C and then
    // gives B, C, A. Equal indices still store and signal.
    lanes.insert(to, moved);
    for (qsizetype i = 0; i < lanes.size(); ++i) lanes[i].position = i;
    setSwimLanes(lanes);
    saveAndTriggerUpdates();
    return true;
}

QHash<QString, QUuid> SwimLaneManager::removeSwimLane(const QUuid& id) {
    const qsizetype index = indexOf(id);
    if (index < 0 || m_swimLanes.size() < 2) return {};
    if (m_swimLanes.at(index).stableId == defaultStableId()) return {};
    const std::optional<SwimLane> fallback = defaultLane();
    // Without a lane to take over the places nothing is removed.
    if (!fallback) return {};

    // Every stored place in the lane moves, found among all stored places
    // (not only through the stored columns, which a rebuilt board lacks); the
    // update keeps each place's block flag and reason.
    QHash<QString, QUuid> moved;
    PositionService& positions = m_persistenceManager.positionService();
    const DbResult<QList<PersistentTaskPosition>> rows = positions.loadAllPositions();
    for (const PersistentTaskPosition& row : rows.value()) {
        if (!row.swimLaneId || *row.swimLaneId != id) continue;
        // Runs before the lane leaves the list. Column and position are passed on unchanged, so a
        // card changes only its lane.
        positions.saveTaskPosition(row.id, row.columnId, row.position, fallback->id);
        moved.insert(row.id, fallback->id);
    }

    QList<SwimLane> lanes = m_swimLanes;
    lanes.removeAt(index);
    // Closes the gap: removing the middle one of positions 0, 1, 2 leaves 0 and 2, which become 0
    // and 1.
    for (qsizetype i = 0; i < lanes.size(); ++i) lanes[i].position = i;
    setSwimLanes(lanes);
    saveAndTriggerUpdates();
    return moved;
}

QString SwimLaneManager::getSwimLaneName(const QUuid& id) const {
    const qsizetype index = indexOf(id);
    return index < 0 ? QStringLiteral("unknown") : m_swimLanes.at(index).name;
}
