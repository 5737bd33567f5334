#pragma once

#include "core/model/Column.h"
#include "core/model/SwimLane.h"
#include "ui/board/BoardColumnCell.h"

#include <QHash>
#include <QList>
#include <QWidget>

class BoardCellModels;
class MotionCurve;
class MotionValue;
class BoardState;
class QHBoxLayout;
class QKeyEvent;
class QScrollArea;
class SwimLaneHeaderView;
class SwimLaneResizer;
class TaskCardDelegate;

// One swim lane of the board: its header, and while expanded its columns in a
// horizontally scrolling row with the height resizer under them. The
// isolated lane (focus mode) is outlined and tinted in the accent colour.
// Columns and lane values are updated in place.
class BoardLaneRow : public QWidget {
    Q_OBJECT
public:
    BoardLaneRow(BoardState& board, BoardCellModels& models, TaskCardDelegate* delegate, const SwimLane& lane,
                 BoardColumnCell::MoveHandler moveTask, QWidget* parent = nullptr);

    const SwimLane& lane() const { return m_lane; }
    QUuid laneId() const { return m_lane.id; }
    void setLane(const SwimLane& lane);
    // Adds, removes, reorders and updates the column cells to follow `columns`.
    void setColumns(const QList<Column>& columns);
    void setZoomLevel(double zoom);
    double zoomLevel() const { return m_zoom; }
    // Re-reads the height and the isolation state.
    void refreshGeometry();
    // Recounts headers and banners (a move may change a column-wide count).
    void refreshCells();
    // Recounts only the cells of columns with a column-wide limit.
    void refreshColumnWideCells();

    BoardColumnCell* cell(const QUuid& columnId) const { return m_cells.value(columnId); }
    QList<BoardColumnCell*> cells() const;
    QWidget* columnsArea() const;
    SwimLaneResizer* resizer() const { return m_resizer; }
    SwimLaneHeaderView* header() const { return m_header; }
    // The columns area's height: L × z, or for the isolated lane H − 100 and
    // at least L × z.
    int columnsHeight() const;
    // The height of the lane's part under its header (the gap, the columns
    // area at columnsHeight() plus its scroll bar, the gap and the resizer)
    // on its way to its full height, or to nothing for a collapsed lane.
    MotionValue* heightMotion() const { return m_heightMotion; }
    bool isHeightSettled() const;
    // A change of the lane's height springs in 0.15 s (damping 0.85); opening,
    // closing and focus mode on the isolation's spring of 0.5 s (damping 0.7).
    static MotionCurve laneHeightCurve();
    static MotionCurve isolationCurve();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyHeight(double height);
    // Places the columns area and the resizer in the part under the header
    // for its current height.
    void placeBody();
    // What a key on the focused header does: Space or Return toggle the
    // lane, with Ctrl they isolate it.
    enum class HeaderKey { none, toggle, isolate };
    static HeaderKey headerKey(const QKeyEvent& event);

    // What decides the columns area's height, as last applied.
    struct Shape {
        bool expanded = false;
        bool isolationActive = false;
        bool isolated = false;
        double zoom = 0.0;
    };

    BoardState& m_board;
    BoardCellModels& m_models;
    TaskCardDelegate* m_delegate;
    SwimLane m_lane;
    BoardColumnCell::MoveHandler m_moveTask;
    double m_zoom = 1.0;
    QHash<QUuid, BoardColumnCell*> m_cells;
    QList<QUuid> m_order;
    SwimLaneHeaderView* m_header;
    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_columnsHost;
    QHBoxLayout* m_columnsLayout;
    SwimLaneResizer* m_resizer = nullptr;
    MotionValue* m_heightMotion = nullptr;
    Shape m_shape;
    // The gap above the columns and under them, and the isolated lane's
    // padding above its columns: where the current move started, where it
    // ends, and what is shown now.
    int m_gap = 18;
    int m_padFrom = 0;
    int m_padTo = 0;
    int m_pad = 0;
    double m_bodyFrom = 0.0;
};
