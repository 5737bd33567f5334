#include "ui/board/BoardCellModels.h"

#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "core/board/SelectionManager.h"
#include "ui/board/BoardCellModel.h"
#include "ui/card/CardRoles.h"
#include "ui/common/FrameClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

BoardCellModels::BoardCellModels(BoardState& board, QObject* parent) : QObject(parent), m_board(board) {
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &BoardCellModels::passWhenItFits);

    connect(&board, &BoardState::taskPlaceChanged, this, &BoardCellModels::placeChanged);
    connect(&board, &BoardState::taskPositionsReset, this, &BoardCellModels::markAllDirty);
    connect(&board, &BoardState::taskUpdated, this, [this](const QString& taskId) {
        if (const auto place = m_board.findTaskLocation(taskId))
            markDirty({place->first, place->second});
    });
    connect(&board, &BoardState::normalizedSearchTokensChanged, this, &BoardCellModels::markAllDirty);
    connect(&board, &BoardState::searchResultTaskIdsChanged, this, [this] {
        if (m_board.isBoardSearchActive())
            markAllDirty();
    });
    FilterManager& filters = board.filterManager();
    for (auto signal : {&FilterManager::selectedTagIDsChanged, &FilterManager::selectedPrioritiesChanged,
                        &FilterManager::selectedSourceIDsChanged})
        connect(&filters, signal, this, &BoardCellModels::markAllDirty);
    connect(&filters, &FilterManager::isFlaggedFilterActiveChanged, this, &BoardCellModels::markAllDirty);
    connect(&filters, &FilterManager::isFilterActiveChanged, this, &BoardCellModels::markAllDirty);
    connect(&filters, &FilterManager::excludeDoneTasksChanged, this, &BoardCellModels::markAllDirty);
    connect(&board.selectionManager(), &SelectionManager::selectedTaskIdsChanged, this,
            &BoardCellModels::selectionChanged);
    connect(&board, &BoardState::selectionVersionChanged, this, &BoardCellModels::selectionChanged);
    m_shownSelection = board.selectionManager().selectedTaskIds();
}

BoardCellModels::~BoardCellModels() = default;

BoardCellModel* BoardCellModels::model(const QUuid& columnId, const QUuid& swimLaneId) {
    const Key key{columnId, swimLaneId};
    if (BoardCellModel* existing = m_models.value(key))
        return existing;
    auto* created = new BoardCellModel(m_board, columnId, swimLaneId, this);
    created->setFocusedTaskId(m_focusedTaskId);
    created->setPartFocus(m_partFocus);
    // An edited field can change whether a filtered or searched card shows.
    connect(created, &BoardCellModel::taskFieldChanged, this, [this, key] {
        if (m_board.filterManager().isFilterActive() || m_board.isBoardSearchActive())
            markDirty(key);
    });
    m_models.insert(key, created);
    return created;
}

BoardCellModel* BoardCellModels::existingModel(const QUuid& columnId, const QUuid& swimLaneId) const {
    return m_models.value({columnId, swimLaneId});
}

void BoardCellModels::pruneTo(const QSet<QUuid>& columnIds, const QSet<QUuid>& swimLaneIds) {
    for (auto it = m_models.begin(); it != m_models.end();) {
        if (!columnIds.contains(it.key().first) || !swimLaneIds.contains(it.key().second)) {
            m_dirty.remove(it.key());
            it.value()->deleteLater();
            it = m_models.erase(it);
        } else {
            ++it;
        }
    }
}

void BoardCellModels::setFocusedTaskId(const std::optional<QString>& taskId) {
    m_focusedTaskId = taskId;
    for (BoardCellModel* model : std::as_const(m_models))
        model->setFocusedTaskId(taskId);
}

void BoardCellModels::setPartFocus(const std::optional<std::pair<QString, CardPart>>& focus) {
    m_partFocus = focus;
    for (BoardCellModel* model : std::as_const(m_models))
        model->setPartFocus(focus);
}

void BoardCellModels::markDirty(const Key& key) {
    if (!m_models.contains(key))
        return;
    m_dirty.insert(key);
    schedule();
}

void BoardCellModels::markAllDirty() {
    m_allDirty = true;
    schedule();
}

void BoardCellModels::schedule() {
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void BoardCellModels::placeChanged(const TaskPlaceChange& change) {
    if (change.from)
        markDirty({change.from->columnId, change.from->swimLaneId});
    if (change.to)
        markDirty({change.to->columnId, change.to->swimLaneId});
}

void BoardCellModels::flush() { sync(false); }

namespace {

// Posted below the window's own update request, so that they are handled
// after the paint the tick or the pass asked for: a pass waiting for the
// frame due next; the end of a pass's paint, which ends its measure.
const QEvent::Type kPassAfterFrame = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kPassPainted = QEvent::Type(QEvent::registerEventType());
constexpr int kAfterPaintPriority = Qt::LowEventPriority - 1;
// Room left for the frame's own start beyond a pass's measured time.
constexpr double kPassMarginMs = 1.0;

}  // namespace

void BoardCellModels::passWhenItFits() {
    if (m_waitingForFrame)
        return;
    FrameClock* clock = FrameClock::current();
    const double left = clock ? clock->msToNextFrame() : -1.0;
    if (left < 0.0 || left >= m_lastPassMs + kPassMarginMs) {
        sync(true);
        return;
    }
    // A pass begun now would make the next frame of the move late: it runs
    // once that frame is painted, with the whole frame's time before it.
    m_waitingForFrame = true;
    const auto afterFrame = [this] {
        QCoreApplication::postEvent(this, new QEvent(kPassAfterFrame), kAfterPaintPriority);
    };
    m_onTick = connect(clock, &FrameClock::ticked, this, afterFrame, Qt::SingleShotConnection);
    // A clock that stops instead (the move ended) or goes ticks no more.
    m_onStop = connect(clock, &QAnimationDriver::stopped, this, afterFrame, Qt::SingleShotConnection);
    m_onGone = connect(clock, &QObject::destroyed, this, afterFrame, Qt::SingleShotConnection);
}

bool BoardCellModels::event(QEvent* event) {
    if (event->type() == kPassPainted) {
        // Unless another pass has begun since.
        if (std::exchange(m_measuringPaint, false))
            m_lastPassMs = double(m_passTime.nsecsElapsed()) / 1e6;
        return true;
    }
    if (event->type() != kPassAfterFrame)
        return QObject::event(event);
    // The first of the tick, the stop and the clock's end posts it; the
    // others' connections go with it.
    if (m_waitingForFrame) {
        m_waitingForFrame = false;
        disconnect(m_onTick);
        disconnect(m_onStop);
        disconnect(m_onGone);
        sync(true);
    }
    return true;
}

void BoardCellModels::sync(bool inPasses) {
    m_flushTimer.stop();
    if (!hasPendingChanges())
        return;
    // A reload's placement clears every place while it reads the stored
    // ones: the cells keep their cards until it sets them again (its reset
    // brings the next flush), rather than emptying and filling, which
    // flashed the empty board and told the screen reader every card gone and
    // back, and left the keyboard without its card.
    if (m_board.arePlacesBeingRead())
        return;
    QList<BoardCellModel*> targets;
    if (m_allDirty)
        targets = m_models.values();
    else
        for (const Key& key : std::as_const(m_dirty))
            if (BoardCellModel* model = m_models.value(key))
                targets.append(model);
    m_allDirty = false;
    m_dirty.clear();
    if (inPasses) {
        QHash<QUuid, int> laneAt;
        const QList<SwimLane>& boardLanes = m_board.swimLanes();
        for (int i = 0; i < boardLanes.size(); ++i)
            laneAt.insert(boardLanes.at(i).id, i);
        QHash<QUuid, int> columnAt;
        const QList<Column>& columns = m_board.columns();
        for (int i = 0; i < columns.size(); ++i)
            columnAt.insert(columns.at(i).id, i);
        const auto place = [&](const BoardCellModel* model) {
            return std::pair(laneAt.value(model->swimLaneId(), INT_MAX), columnAt.value(model->columnId(), INT_MAX));
        };
        std::sort(targets.begin(), targets.end(),
                  [&](const BoardCellModel* a, const BoardCellModel* b) { return place(a) < place(b); });
    }
    // Rows that came, went or took a reload's new object in one pass before
    // the rest waits for the next.
    constexpr int rowsPerPass = 1000;
    if (inPasses) {
        m_passTime.start();
        m_measuringPaint = false;
    }
    int rowsMoved = 0;
    QSet<QUuid> lanes;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        BoardCellModel* model = targets.at(i);
        const int before = model->rowCount();
        model->sync();
        lanes.insert(model->swimLaneId());
        rowsMoved += std::abs(model->rowCount() - before) + model->swappedInLastSync();
        if (inPasses && rowsMoved >= rowsPerPass && i + 1 < targets.size()) {
            for (qsizetype k = i + 1; k < targets.size(); ++k)
                m_dirty.insert({targets.at(k)->columnId(), targets.at(k)->swimLaneId()});
            schedule();
            break;
        }
    }
    if (inPasses) {
        // What the pass costs the next frame is its own time and the paint
        // of what it changed: the measure ends after that paint.
        m_lastPassMs = double(m_passTime.nsecsElapsed()) / 1e6;
        m_measuringPaint = true;
        QCoreApplication::postEvent(this, new QEvent(kPassPainted), kAfterPaintPriority);
    }
    emit cellsSynced(lanes);
}

void BoardCellModels::selectionChanged() {
    const QSet<QString> now = m_board.selectionManager().selectedTaskIds();
    if (now == m_shownSelection)
        return;
    QSet<QString> changed = now;
    changed.unite(m_shownSelection);
    changed.subtract(QSet<QString>(now).intersect(m_shownSelection));
    m_shownSelection = now;
    for (const QString& id : std::as_const(changed)) {
        const auto place = m_board.findTaskLocation(id);
        if (!place)
            continue;
        if (BoardCellModel* model = m_models.value({place->first, place->second}))
            model->refreshRow(id, {CardRoles::selected});
    }
}
