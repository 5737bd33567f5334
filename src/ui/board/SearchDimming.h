#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QWidget>

class BoardState;

// The dimming behind the board's search panel: black at 35 % times the
// share of its fade done; a click on it closes the panel and keeps the
// query.
//
// At rest it lies translucent over the live widgets. While it fades it can
// paint opaquely from a picture of what lies under it (`setFromPicture`):
// coming in, what the window showed at the start; going out, the widgets
// under it as the fade leaves them. No widget under it is then painted again
// at each frame; the board's dimming also draws the lanes moved down by the
// room the panel takes (`setLanes`, `setRoom`). A resize or a palette change
// mid-fade puts it back over the live widgets.
class SearchDimming : public QWidget {
public:
    SearchDimming(BoardState& board, QWidget* parent);

    void setShare(double share);

    // Makes room for its picture ahead, at the size and in the format of
    // the window's picture: the first fade then finds its memory ready.
    void preparePicture();
    // Takes what the window shows under it now as its picture; false when
    // the window's picture is not at hand (not on screen, not in memory).
    bool takePictureFromScreen();
    // Draws its parent and the parent's children but `leaveOut` as they
    // stand now into its picture, as the window would paint them; false when
    // the window's picture is not at hand.
    bool drawPictureOfParent(const QList<const QWidget*>& leaveOut);
    // Its picture, to be drawn into while it fades from it.
    QImage& picture() { return m_picture; }
    void setFromPicture(bool fromPicture);
    bool isFromPicture() const { return m_fromPicture; }
    // The lanes' band: `area` is where the lanes lie with no room above
    // them, to the bottom; the picture shows them there. `gap` is the
    // colour of the room.
    void setLanes(const QRect& area, const QColor& gap);
    // The room above the lanes, drawn while it paints from its picture.
    void setRoom(int room);

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintFromPicture(QPainter& painter, const QRect& rect);
    void dropPictures();
    // Its picture at its size in the window picture's format, kept when it is.
    void fitPicture(const QImage& screen);

    BoardState& m_board;
    double m_share = 1.0;
    bool m_fromPicture = false;
    QImage m_picture;
    QRect m_lanesArea;
    QColor m_gap;
    int m_room = 0;
};

// The dimming over the rest of the window while the search panel is open:
// the toolbar, the rail and whatever else lies around the board (which
// dims itself under the panel). The menu bar stays as it is.
class WindowSearchDimming : public SearchDimming {
public:
    WindowSearchDimming(BoardState& board, QWidget* boardView);
    void place();
    // False when the board fills the window: there is nothing else to dim.
    bool coversSomething() const { return !m_area.isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_boardView;
    QRegion m_area;
};
