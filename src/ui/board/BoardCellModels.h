#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include "ui/card/CardPart.h"

#include <optional>
#include <utility>

class BoardCellModel;
class BoardState;
struct TaskPlaceChange;

// The card models of every board cell, kept in step with the board's change
// signals. A place change marks the cell it left and the cell it entered; a
// replaced place map, a filter or a search marks every cell; the marked cells
// are synced together once control returns to the event loop (or at flush()),
// so a re-gapped cell of hundreds of cards costs one pass; thousands of cards
// coming or going are spread over a few passes. While something on screen
// moves, a pass that would not end before the next frame is due waits until
// that frame is painted, so the passes never hold up a frame of the move.
// Selection and focus changes repaint only the rows whose state changed.
class BoardCellModels : public QObject {
    Q_OBJECT
public:
    explicit BoardCellModels(BoardState& board, QObject* parent = nullptr);
    ~BoardCellModels() override;

    BoardState& board() const { return m_board; }
    // The model of a cell, made on first use.
    BoardCellModel* model(const QUuid& columnId, const QUuid& swimLaneId);
    // The model of a cell if one exists.
    BoardCellModel* existingModel(const QUuid& columnId, const QUuid& swimLaneId) const;
    QList<BoardCellModel*> models() const { return m_models.values(); }
    // Drops the models of cells whose column or lane is gone.
    void pruneTo(const QSet<QUuid>& columnIds, const QSet<QUuid>& swimLaneIds);

    // The card that holds the board's keyboard focus (drawn by its cell).
    void setFocusedTaskId(const std::optional<QString>& taskId);
    // The card part that holds part focus (drawn by its card), or none.
    void setPartFocus(const std::optional<std::pair<QString, CardPart>>& focus);

    // Syncs the marked cells now.
    void flush();
    bool hasPendingChanges() const { return m_allDirty || !m_dirty.isEmpty(); }

signals:
    // After a flush that synced at least one cell; the lanes of the synced
    // cells.
    void cellsSynced(const QSet<QUuid>& swimLaneIds);

private:
    using Key = std::pair<QUuid, QUuid>;  // (column id, lane id)
    // Syncs the marked cells; `inPasses`, as the timer does: in the board's
    // order, ending the pass once the rows that came or went in it reach a
    // thousand, the rest marked for the next pass. A refill of
    // thousands of cards then lays out and paints a part at a time, and the
    // window answers between the parts.
    void sync(bool inPasses);
    void markDirty(const Key& key);
    void markAllDirty();
    void schedule();
    // The timer's pass, or, when the animation clock runs and its next frame
    // is due before a pass like the last one would end, the same pass once
    // that frame has been painted.
    void passWhenItFits();
    bool event(QEvent* event) override;
    void placeChanged(const TaskPlaceChange& change);
    void selectionChanged();

    BoardState& m_board;
    QHash<Key, BoardCellModel*> m_models;
    QSet<Key> m_dirty;
    bool m_allDirty = false;
    QTimer m_flushTimer;
    // How long the last pass took, in ms, with the paint it brought once
    // that has run.
    double m_lastPassMs = 0.0;
    QElapsedTimer m_passTime;
    bool m_measuringPaint = false;
    // A pass waits for the frame due next to be painted.
    bool m_waitingForFrame = false;
    QMetaObject::Connection m_onTick;
    QMetaObject::Connection m_onStop;
    QMetaObject::Connection m_onGone;
    QSet<QString> m_shownSelection;
    std::optional<QString> m_focusedTaskId;
    std::optional<std::pair<QString, CardPart>> m_partFocus;
};
