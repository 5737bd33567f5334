#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>

// The board while the filter sidebar slides in or out, painted from two
// pictures of it: one with the sidebar open, one with it closed. The board's
// widgets lie under it laid out once, where the slide ends, and none of them
// is painted again while it slides; it paints opaquely over them.
//
// At a share of the way in it shows the sidebar's part that has come in and
// the veil over it, and the lanes moved along beside it: drawn as laid out
// open left of a seam and as laid out closed right of it, the seam going
// from the lanes' leading edge (closed) to their trailing edge (open), so
// that at either end it shows that end's picture alone, to the pixel. The
// lanes' scroll bar stays at the trailing edge, and so does a strip of the
// closed picture just before it (the lanes' trailing margin, the ends of
// their headers and scroll bars): the lanes give up the room the sidebar
// takes from the middle, as the live lanes do, not from those ends.
//
// Something centred in a lane (the grip of its height handle) lies in the
// open picture half the sidebar's width further on than in the closed one:
// either side of the seam both would show. Each is drawn once instead, where
// the live lane would have it, over its lane's bar drawn on from beside it.
//
// A resize or a palette change mid-slide leaves the board to its live
// widgets at once (`setDropped`).
class SidebarSlide : public QWidget {
public:
    enum End { closed, open };

    explicit SidebarSlide(QWidget* board);

    // Makes room for its pictures ahead, at the board's size and in the
    // format of the window's picture: the first slide then finds its memory
    // ready.
    void preparePictures();
    // Copies what the window shows of the board now as the picture of `end`;
    // false when the window's picture is not at hand.
    bool takeFromScreen(End end);
    // Draws the board's widgets as they are laid out now as the picture of
    // `end`; false when the window's picture is not at hand.
    bool drawBoard(End end);
    // Starts painting from the pictures: `sidebarWidth` is the slot's full
    // width (the sidebar and its divider), `scrollBar` the lanes' scroll bar
    // in board coordinates (none when it is hidden), `trailing` the strip
    // of the lanes that stays put before it (none to move all of them),
    // `veil` the colour of the veil over the sidebar.
    // The grips centred in the lanes, in board coordinates as the closed and
    // the open board have them (within the lanes' view); set before `begin`.
    struct Grip {
        QRect closed;
        QRect open;
    };
    void setGrips(QList<Grip> grips) { m_grips = std::move(grips); }
    void begin(int sidebarWidth, const QRect& scrollBar, const QRect& trailing, const QColor& veil, double share);
    void setShare(double share);
    // Draws the sidebar's slot, laid out open, into the open picture again:
    // it changed while the slide opens it (its search field takes the
    // keyboard).
    void redrawOpenSidebar(QWidget* slot);
    // Back to the live widgets.
    void end();
    bool isSliding() const { return m_sliding; }
    // Called when the slide leaves the board to its live widgets on its own.
    void setDropped(std::function<void()> dropped) { m_dropped = std::move(dropped); }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drop();

    QImage m_pictures[2];
    bool m_sliding = false;
    int m_sidebarWidth = 0;
    QRect m_scrollBar;
    QRect m_trailing;
    QList<Grip> m_grips;
    QColor m_veil;
    double m_share = 0.0;
    std::function<void()> m_dropped;
};
