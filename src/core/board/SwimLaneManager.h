#pragma once

#include "core/model/SwimLane.h"
#include "core/services/Loggable.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class PersistenceManager;

// The board's swim lanes, top to bottom, and their storage. Creates the
// default lane (stable id "default_swimlane") on a board that has no stored
// lane. Every edit stores the whole list and posts "BoardStateChanged" on a
// later turn of the main loop.
class SwimLaneManager : public QObject, public Loggable<SwimLaneManager> {
    Q_OBJECT
public:
    static constexpr double minimumHeight = 150.0;
    static constexpr double maximumHeight = 800.0;
    static QString defaultStableId() { return QStringLiteral("default_swimlane"); }
    // "Default", icon "rectangle.3.group", height 300, expanded, a new id.
    static SwimLane makeDefaultLane();

    explicit SwimLaneManager(PersistenceManager& persistenceManager, QObject* parent = nullptr);

    const QList<SwimLane>& swimLanes() const { return m_swimLanes; }
    // Reads the stored lanes again (the database could not be read before).
    void reload();
    void setSwimLanes(const QList<SwimLane>& lanes);

    // Clamped to 150...800 (not a number: 150); an unchanged height stores nothing.
    void updateSwimLaneHeight(const QUuid& id, double height);
    void toggleSwimLaneExpanded(const QUuid& id);
    // Appends with position = number of lanes before it; always true.
    bool addSwimLane(const SwimLane& lane);
    // Replaces the lane of the same id, keeping its position (and the default
    // lane's stable id).
    void updateSwimLane(const SwimLane& lane);
    // False when either index is outside the list.
    bool moveSwimLane(int from, int to);
    // Refuses the default lane, the last lane and unknown ids (empty answer).
    // Otherwise moves the lane's stored card places to the default lane and
    // answers those task ids, each mapped to the default lane's id.
    QHash<QString, QUuid> removeSwimLane(const QUuid& id);
    // "unknown" for an id that names no lane.
    QString getSwimLaneName(const QUuid& id) const;

    // The first lane whose stable id is "default_swimlane", if any.
    std::optional<SwimLane> defaultLane() const;

signals:
    void willChange();
    void swimLanesChanged();

private:
    // Stores the lanes and posts the board's change. `wait`: whether the
    // caller waits for the database; a lane folding, unfolding or taking a
    // new height does not, so its motion never stalls behind another write
    // on the queue.
    void saveAndTriggerUpdates(bool wait = true);
    qsizetype indexOf(const QUuid& id) const;

    PersistenceManager& m_persistenceManager;
    QList<SwimLane> m_swimLanes;
};
