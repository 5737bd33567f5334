// Lane isolation (one lane expanded and tall, the rest collapsed) and the
// height each lane row is drawn at.

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/UuidText.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {
// Works out which lanes are open and how tall each is while one lane is isolated. isolateSwimLane
// records the lanes' current state, raises the isolation flag and flips lanes through the lane
// manager; clearSwimLaneIsolation uses the recorded flags to flip them back. heightForSwimLane
// reads the same flag and isolated id, and takes the base for the tall lane from the main screen
// or from a provider set in its place.
constexpr double unknownLaneHeight = 300.0;
constexpr double isolatedScreenShare = 0.9;
constexpr double isolatedMinimumBase = 800.0;
constexpr double isolatedBaseWithoutScreen = 900.0;
constexpr double heightPerOtherLane = 80.0;
constexpr double collapsedLaneHeight = 60.0;

BoardState::MainScreenHeightProvider& screenHeightProvider() {
    static BoardState::MainScreenHeightProvider provider;
    return provider;
}

std::optional<double> mainScreenHeight() {
    // A provider that is set has the last word: its answer is returned without asking the screen.
    if (const auto& provider = screenHeightProvider()) return provider();
    // The cast is null both for a non-GUI application and for none at all, so the screen is
    // queried only when a GUI application exists.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return double(screen->geometry().height());
}
}  // namespace

void BoardState::setMainScreenHeightProvider(MainScreenHeightProvider provider) {
    screenHeightProvider() = std::move(provider);
}

void BoardState::isolateSwimLane(const QUuid& id) {
    // Isolating the lane that is already isolated works as a toggle and ends the isolation.
    if (m_isSwimLaneIsolationActive && m_isolatedSwimLaneId == id) {
        clearSwimLaneIsolation();
        return;
    }
    // This has to come before the flips below, which change the very flags it records.
    storeCurrentSwimLaneStates();
    setIsSwimLaneIsolationActive(true);
    setIsolatedSwimLaneId(id);

    // The views animate the flips; each one stores the lane list.
    const QList<SwimLane> lanes = swimLanes();
    // Only lanes whose flag differs from the wanted one are flipped. With A and B open and C
    // closed, isolating A flips just B, while isolating C flips all three.
    for (const SwimLane& lane : lanes)
        if (lane.isExpanded != (lane.id == id)) m_swimLaneManager->toggleSwimLaneExpanded(lane.id);

    debug(QStringLiteral("Isolated swimlane: ") + uuidText(id));
}

void BoardState::storeCurrentSwimLaneStates() {
    m_preIsolationExpansionStates.clear();
    m_preIsolationHeights.clear();
    for (const SwimLane& lane : swimLanes()) {
        m_preIsolationExpansionStates.insert(lane.id, lane.isExpanded);
        m_preIsolationHeights.insert(lane.id, lane.height);
    }
}

void BoardState::clearSwimLaneIsolation() {
    if (!m_isSwimLaneIsolationActive) return;
    // Lanes added meanwhile keep their flag; removed ones are skipped.
    for (auto it = m_preIsolationExpansionStates.cbegin(); it != m_preIsolationExpansionStates.cend(); ++it) {
        // The list is looked up again on each pass because the toggle of an earlier pass may have
        // changed it.
        const QList<SwimLane>& lanes = swimLanes();
        const auto lane = std::find_if(lanes.begin(), lanes.end(), [&](const SwimLane& l) { return l.id == it.key(); });
        if (lane != lanes.end() && lane->isExpanded != it.value()) m_swimLaneManager->toggleSwimLaneExpanded(it.key());
    }
    setIsSwimLaneIsolationActive(false);
    setIsolatedSwimLaneId(std::nullopt);
    // The stored flags can go only now, since the loop above iterates over them.
    m_preIsolationExpansionStates.clear();
    m_preIsolationHeights.clear();
    debug(QStringLiteral("Cleared swimlane isolation"));
}

double BoardState::heightForSwimLane(const QUuid& id) const {
    const QList<SwimLane>& lanes = swimLanes();
    const auto lane = std::find_if(lanes.begin(), lanes.end(), [&](const SwimLane& l) { return l.id == id; });
    if (lane == lanes.end()) return unknownLaneHeight;
    if (!m_isSwimLaneIsolationActive) return lane->height;
    if (!m_isolatedSwimLaneId || *m_isolatedSwimLaneId != id) return collapsedLaneHeight;

    const std::optional<double> screen = mainScreenHeight();
    // A 1080-high screen gives a base of 972; an 800-high one would give 720 and is raised to 800.
    const double base = screen ? std::max(*screen * isolatedScreenShare, isolatedMinimumBase) : isolatedBaseWithoutScreen;
    const qsizetype n = lanes.size();
    // Each other lane takes 80 off the base: with three lanes and a base of 972 the isolated lane
    // gets 972 - 160 = 812.
    const double height = n > 1 ? base - double(n - 1) * heightPerOtherLane : base;
    // Many lanes would leave the isolated lane no room at all; it keeps at
    // least the smallest height a lane can be given.
    return std::max(height, SwimLaneManager::minimumHeight);
}

bool BoardState::isSwimLaneIsolated(const QUuid& id) const {
    return m_isSwimLaneIsolationActive && m_isolatedSwimLaneId == id;
}
