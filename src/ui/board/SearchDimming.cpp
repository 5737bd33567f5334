/*
 * Darkens what lies behind the search panel, either as translucent black over live widgets or
 * opaquely, from a stored picture with the same black on top. A fade from the picture has to fill
 * it first, by copying the window's picture or rendering the parent, and go on to
 * `setFromPicture(true)` only if that succeeded. `paintEvent` then combines the picture, the
 * lanes' band, the room and the share. Leaving picture mode clears the band and the room, so each
 * such fade sets them anew. The window variant shares this painting and adds a mask that spares
 * the board.
 */
#include "ui/board/SearchDimming.h"

#include "core/board/BoardState.h"
#include "ui/board/WindowPicture.h"
#include "ui/common/PaintBands.h"

#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>


SearchDimming::SearchDimming(BoardState& board, QWidget* parent) : QWidget(parent), m_board(board) {
    setObjectName(QStringLiteral("boardSearchDimming"));
    setAccessibleName(QStringLiteral("Close board search"));
}

void SearchDimming::setShare(double share) {
    m_share = share;
    update();
}

// Clears the picture's pixels, so it must not run while a fade paints from them.
void SearchDimming::preparePicture() {
    const QImage* screen = WindowPicture::of(window());
    if (!screen)
        return;
    fitPicture(*screen);
    // Touched once, its pages are in memory before the first fade.
    m_picture.fill(0);
}

void SearchDimming::fitPicture(const QImage& screen) {
    WindowPicture::fit(m_picture, size(), screen);
}

bool SearchDimming::takePictureFromScreen() {
    QWidget* window = this->window();
    const QImage* screen = window->isVisible() ? WindowPicture::of(window) : nullptr;
    if (!screen)
        return false;
    const QRect source =
        WindowPicture::toDevice(QRect(mapTo(window, QPoint(0, 0)), size()), screen->devicePixelRatio());
    // Refused before the picture is touched: whatever it held earlier stays intact.
    if (!screen->rect().contains(source))
        return false;
    fitPicture(*screen);
    WindowPicture::copyPixels(*screen, source, m_picture, QPoint(0, 0));
    return true;
}

bool SearchDimming::drawPictureOfParent(const QList<const QWidget*>& leaveOut) {
    QWidget* parent = parentWidget();
    // The window's picture only gives the format here; the pixels come from rendering the widgets
    // below.
    const QImage* screen = parent && window()->isVisible() ? WindowPicture::of(window()) : nullptr;
    if (!screen)
        return false;
    fitPicture(*screen);
    QPainter painter(&m_picture);
    // In the order the window paints them: the parent's background and its
    // own paint, then its children from the bottom up.
    parent->render(&painter, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    // Where the parent's top-left falls in the picture. With this widget at (0, 40), a child at
    // (10, 50) is drawn at (10, 10).
    const QPoint origin = -pos();
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden() || child == this || leaveOut.contains(child))
            continue;
        child->render(&painter, origin + child->pos(), QRegion(), QWidget::DrawChildren);
    }
    return true;
}

void SearchDimming::setFromPicture(bool fromPicture) {
    if (fromPicture == m_fromPicture)
        return;
    m_fromPicture = fromPicture;
    // Opaque, nothing under it is painted with it.
    setAttribute(Qt::WA_OpaquePaintEvent, fromPicture);
    if (!fromPicture) {
        m_lanesArea = QRect();
        m_room = 0;
    }
    update();
}

void SearchDimming::setLanes(const QRect& area, const QColor& gap) {
    m_lanesArea = area;
    m_gap = gap;
    update();
}

void SearchDimming::setRoom(int room) {
    if (room == m_room)
        return;
    m_room = room;
    update();
}

// Only the mode ends; `m_picture` keeps its memory for the next fade.
void SearchDimming::dropPictures() {
    setFromPicture(false);
}

void SearchDimming::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A picture in the old colours no longer shows what lies behind.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        dropPictures();
}

void SearchDimming::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A picture of another size no longer fits (a resize put off while it
    // was hidden, sent as it shows, leaves it be).
    if (!m_picture.isNull() && m_picture.size() != WindowPicture::toDevice(rect(), m_picture.devicePixelRatio()).size())
        dropPictures();
}

void SearchDimming::mousePressEvent(QMouseEvent* event) {
    event->accept();
    m_board.setIsBoardSearchVisible(false);
}

void SearchDimming::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // 89 of 255 is about 35 %. A share of 0.5 gives 44.5, rounded to 45; the clamp keeps a share
    // outside 0 to 1 from giving an alpha out of range.
    const QColor dim(0, 0, 0, int(std::lround(89 * std::clamp(m_share, 0.0, 1.0))));
    forEachPaintBand(event->region(), devicePixelRatioF(), [&](const QRect& band) {
        if (m_fromPicture)
            paintFromPicture(painter, band);
        painter.fillRect(band, dim);
    });
}

void SearchDimming::paintFromPicture(QPainter& painter, const QRect& rect) {
    const qreal ratio = m_picture.devicePixelRatio();
    // `origin`: where the image's top-left lies in this widget.
    const auto draw = [&](const QImage& image, const QRect& target, QPoint origin) {
        // The source rectangle is in image pixels, hence the ratio. At ratio 2 with origin (0,
        // 50), a target at y 150 reads from pixel row 200.
        painter.drawImage(QRectF(target), image,
                          QRectF(QPointF(target.topLeft() - origin) * ratio, QSizeF(target.size()) * ratio));
    };
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!m_lanesArea.intersects(rect)) {
        draw(m_picture, rect, QPoint());
    } else {
        for (const QRect& part : QRegion(rect).subtracted(m_lanesArea))
            draw(m_picture, part, QPoint());
        // With the area at top 100, height 400 and a room of 50, rows 100 to 149 take the gap
        // colour and rows 150 to 499 show the picture's rows 100 to 449. The lowest 50 rows of the
        // lanes drop out.
        const QRect inside = rect & m_lanesArea;
        const QRect gap = QRect(m_lanesArea.left(), m_lanesArea.top(), m_lanesArea.width(), m_room) & inside;
        if (!gap.isEmpty())
            painter.fillRect(gap, m_gap);
        const QPoint lanesAt(m_lanesArea.left(), m_lanesArea.top() + m_room);
        const QRect lanes = QRect(lanesAt, QSize(m_lanesArea.width(), m_lanesArea.height() - m_room)) & inside;
        if (!lanes.isEmpty())
            draw(m_picture, lanes, QPoint(0, m_room));
    }
    // The caller lays translucent black over this next; left in Source mode, that fill would
    // replace the picture instead of darkening it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

WindowSearchDimming::WindowSearchDimming(BoardState& board, QWidget* boardView)
    : SearchDimming(board, boardView->window()), m_boardView(boardView) {
    setObjectName(QStringLiteral("boardSearchWindowDimming"));
    parentWidget()->installEventFilter(this);
}

void WindowSearchDimming::place() {
    QWidget* window = parentWidget();
    QRect area = window->rect();
    // `bottom()` is the last row inside the menu bar: one of 24 rows at the top ends at 23, so the
    // dimming starts at 24.
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuWidget() && main->menuWidget()->isVisible())
        area.setTop(main->menuWidget()->geometry().bottom() + 1);
    setGeometry(area);
    // The board in this widget's own coordinates, as the mask needs it: at (60, 100) in the window
    // with the area starting at y 24, it lies at (60, 76). The mask also leaves clicks there to
    // the board.
    const QRect board(m_boardView->mapTo(window, QPoint(0, 0)) - area.topLeft(), m_boardView->size());
    m_area = QRegion(rect()).subtracted(board);
    // An empty mask is none: it would dim the board a second time.
    if (!m_area.isEmpty() && m_area != mask())
        setMask(m_area);
    raise();
}

// Returns false in either case, so the window still handles its own events.
bool WindowSearchDimming::eventFilter(QObject* watched, QEvent* event) {
    // Hidden, it is placed as it is shown.
    if (watched == parentWidget() && isVisible() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return false;
}
