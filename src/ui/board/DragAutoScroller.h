#pragma once

#include <QObject>
#include <QPoint>

class QAbstractScrollArea;
class QDropEvent;
class QScrollBar;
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
//
// A band starts scrolling only once the pointer has rested in it for
// restBeforeScrollMs, or has moved towards its edge by approachDistance
// (coming in from outside counts from the band's inner side), so a small
// nudge of a card that starts near an edge does not scroll it away. A
// scroll bar that nothing else takes drags on (the board's, at the window's
// edge) can be covered: its strip belongs to the band beside it, and a drop
// there lands where the band lies.
class DragAutoScroller : public QObject {
    Q_OBJECT
public:
    // `watchViewport`: the viewport takes part in card drags (it never takes
    // the drop), so a pointer over a lane header or a gap still scrolls.
    DragAutoScroller(QAbstractScrollArea* area, Qt::Orientations orientations, bool watchViewport);

    // Drags over `bar`, one of the area's scroll bars, count as beside it.
    void coverScrollBar(QScrollBar* bar);

    // The scroller of `area`, if it has one.
    static DragAutoScroller* of(const QWidget* area);

    // A card drag moved over `target` (the widget receiving the drag events).
    static void dragMoved(QWidget* target, const QDropEvent& event);
    // The drag left the widget that had it; where it goes next tells on.
    static void dragLeft();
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
    static constexpr int restBeforeScrollMs = 500;
    static constexpr int approachDistance = 12;

    // The step this area wants for a pointer at `globalPos` (signed pixels
    // per axis; 0 outside the bands or where the area is at its end), the
    // rest or approach aside.
    QPoint stepAt(const QPoint& globalPos) const;

    // Where the pointer is in one band of the area.
    struct BandHit {
        int direction = 0;  // -1 towards the low edge, 1 towards the high edge, 0 outside the bands
        int distance = 0;   // from the edge
        int width = 1;      // of the band
        // Pixels into the band from its inner side.
        int depth() const { return direction ? width - distance : 0; }
    };
    BandHit bandAt(const QPoint& globalPos, Qt::Orientation axis) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A card drag over one of the area's scroll bars.
    bool barEvent(QScrollBar* bar, QEvent* event);
    // `globalPos`: where the bands are read; `pointer`: where the pointer is
    // (over a covered scroll bar, the bands are read beside it).
    static void movedTo(QWidget* target, const QPoint& globalPos, const QPoint& pointer, const QDropEvent& event);

    QAbstractScrollArea* m_area;
    Qt::Orientations m_orientations;
};
