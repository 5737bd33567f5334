#pragma once

#include <QObject>
#include <QPoint>

class QAbstractScrollArea;
class QDropEvent;
class QWidget;

// Scrolls one scroll area while a card is dragged near an edge of its
// viewport, faster the nearer the pointer is to the edge, as item views do.
// The board, every lane row and every cell list has one. Drag positions come
// from the drop targets (a tiny hook in each) and, where a scroller watches
// its viewport, from the gaps between them; all scrollers under the pointer
// act together, the innermost first: an outer area scrolls along an axis
// only once the inner one can go no further that way. While the pointer
// rests the scrolling goes on in steps of the shared scheduler; after each
// step the window is told of the pointer again, so the drop target under it
// follows the content.
class DragAutoScroller : public QObject {
    Q_OBJECT
public:
    // `watchViewport`: the viewport takes part in card drags (it never takes
    // the drop), so a pointer over a lane header or a gap still scrolls.
    DragAutoScroller(QAbstractScrollArea* area, Qt::Orientations orientations, bool watchViewport);

    // The scroller of `area`, if it has one.
    static DragAutoScroller* of(const QWidget* area);

    // A card drag moved over `target` (the widget receiving the drag events).
    static void dragMoved(QWidget* target, const QDropEvent& event);
    // The drag left the window, was dropped or was cancelled.
    static void dragEnded();
    // One step of the scrolling the last drag position asks for; answers
    // whether anything scrolled (then the next step is scheduled).
    static bool step();
    static bool isActive();

    // Width of the band along an edge in which the area scrolls, the largest
    // step and the time between steps.
    static constexpr int edgeBand = 40;
    static constexpr int fastestStep = 20;
    static constexpr int stepIntervalMs = 16;

    // The step this area wants for a pointer at `globalPos` (signed pixels
    // per axis; 0 outside the bands or where the area is at its end).
    QPoint stepAt(const QPoint& globalPos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* m_area;
    Qt::Orientations m_orientations;
};
