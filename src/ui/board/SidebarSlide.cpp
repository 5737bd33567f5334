#include "ui/board/SidebarSlide.h"

#include "ui/board/WindowPicture.h"
#include "ui/common/PaintBands.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

SidebarSlide::SidebarSlide(QWidget* board) : QWidget(board) {
    setObjectName(QStringLiteral("filterSidebarSlide"));
    // Opaque: nothing under it is painted with it. Clicks go to the widgets
    // under it, laid out where the slide ends.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void SidebarSlide::preparePictures() {
    const QImage* screen = WindowPicture::of(window());
    if (!screen)
        return;
    for (QImage& picture : m_pictures) {
        WindowPicture::fit(picture, parentWidget()->size(), *screen);
        // Touched once, its pages are in memory before the first slide.
        picture.fill(0);
    }
}

bool SidebarSlide::takeFromScreen(End end) {
    QWidget* board = parentWidget();
    QWidget* window = this->window();
    const QImage* screen = window->isVisible() ? WindowPicture::of(window) : nullptr;
    if (!screen)
        return false;
    const QRect source =
        WindowPicture::toDevice(QRect(board->mapTo(window, QPoint(0, 0)), board->size()), screen->devicePixelRatio());
    if (!screen->rect().contains(source))
        return false;
    WindowPicture::fit(m_pictures[end], board->size(), *screen);
    WindowPicture::copyPixels(*screen, source, m_pictures[end], QPoint(0, 0));
    return true;
}

bool SidebarSlide::drawBoard(End end) {
    QWidget* board = parentWidget();
    const QImage* screen = window()->isVisible() ? WindowPicture::of(window()) : nullptr;
    if (!screen)
        return false;
    WindowPicture::fit(m_pictures[end], board->size(), *screen);
    QPainter painter(&m_pictures[end]);
    // In the order the window paints them: the board's background and its
    // own paint, then its children from the bottom up.
    board->render(&painter, QPoint(), QRegion(board->rect()), QWidget::DrawWindowBackground);
    for (QObject* object : board->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden() || child == this)
            continue;
        child->render(&painter, child->pos(), QRegion(), QWidget::DrawChildren);
    }
    return true;
}

void SidebarSlide::begin(int sidebarWidth, const QRect& scrollBar, const QRect& trailing, const QColor& veil,
                         double share) {
    m_sliding = true;
    m_sidebarWidth = sidebarWidth;
    m_scrollBar = scrollBar;
    m_trailing = trailing;
    m_veil = veil;
    setGeometry(parentWidget()->rect());
    setShare(share);
    show();
    raise();
}

void SidebarSlide::setShare(double share) {
    m_share = share;
    update();
}

void SidebarSlide::redrawOpenSidebar(QWidget* slot) {
    if (!m_sliding)
        return;
    // The slot starts at the board's leading edge.
    const QRect area = slot->geometry();
    // No clip on the painter: through a painter that clips, render() keeps
    // a widget only within that clip, not within its own bounds, and the
    // sidebar's scroll bar paints a column past its edge.
    QPainter painter(&m_pictures[open]);
    parentWidget()->render(&painter, area.topLeft(), QRegion(area), QWidget::DrawWindowBackground);
    slot->render(&painter, area.topLeft(), QRegion(), QWidget::DrawChildren);
    update();
}

void SidebarSlide::end() {
    m_sliding = false;
    hide();
}

void SidebarSlide::drop() {
    if (!m_sliding)
        return;
    end();
    if (m_dropped)
        m_dropped();
}

void SidebarSlide::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Pictures in the old colours no longer show the board.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        drop();
}

void SidebarSlide::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Pictures of another size no longer fit.
    if (m_sliding && m_pictures[open].size() != WindowPicture::toDevice(rect(), devicePixelRatioF()).size())
        drop();
}

void SidebarSlide::paintEvent(QPaintEvent* event) {
    const int full = m_sidebarWidth;
    // As the sidebar's slot lays itself out: the part of the sidebar in view.
    const int in = std::clamp(int(std::lround(full * std::min(m_share, 1.0))), 0, full);
    const int lanes = width() - full;
    const int trailing = m_scrollBar.isEmpty() ? 0 : m_scrollBar.width();
    // The seam, from the lanes' leading edge, short of their scroll bar
    // until the end.
    const int seam =
        in >= full ? lanes : int(std::lround(double(std::max(0, lanes - trailing)) * in / std::max(1, full)));
    const QRect openPart(0, 0, in + seam, height());
    const QRect closedPart(in + seam, 0, width() - in - seam, height());
    const QImage& opened = m_pictures[open];
    const QImage& shut = m_pictures[closed];
    const QImage& bar = 2 * in >= full ? opened : shut;
    const qreal ratio = opened.devicePixelRatio();
    QPainter painter(this);
    // `shift`: how far right of where the picture has it a point is drawn.
    const auto draw = [&](const QImage& image, const QRect& target, int shift) {
        if (target.isEmpty())
            return;
        painter.drawImage(QRectF(target), image,
                          QRectF(QPointF(target.x() - shift, target.y()) * ratio, QSizeF(target.size()) * ratio));
    };
    QColor veil = m_veil;
    veil.setAlphaF(float(1.0 - std::clamp(m_share, 0.0, 1.0)));
    const QRect veiled(0, 0, in, height());
    int lanesEnd = width();
    for (const QRect& still : {m_trailing, m_scrollBar})
        if (!still.isEmpty())
            lanesEnd = std::min(lanesEnd, still.left());
    forEachPaintBand(event->region(), devicePixelRatioF(), [&](const QRect& band) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& part : QRegion(band).subtracted(m_scrollBar)) {
            draw(opened, part & openPart, in - full);
            for (const QRect& moved : QRegion(part & closedPart).subtracted(m_trailing))
                draw(shut, moved, in);
            draw(shut, part & closedPart & m_trailing, 0);
        }
        draw(bar, band & m_scrollBar, 0);
        for (const Grip& grip : m_grips) {
            // Where each picture has it now, and where the live lane would:
            // as far from one as from the other, as its lane has come.
            const int closedAt = grip.closed.x() + in;
            const int openAt = grip.open.x() + in - full;
            const int at = closedAt + int(std::lround(double(openAt - closedAt) * in / std::max(1, full)));
            const QRect lane = band & QRect(QPoint(in, grip.closed.y()), QPoint(lanesEnd - 1, grip.closed.bottom()));
            const QRect both =
                lane & QRect(QPoint(std::min(closedAt, openAt), grip.closed.y()),
                             QPoint(std::max(closedAt, openAt) + grip.closed.width() - 1, grip.closed.bottom()));
            if (both.isEmpty() || grip.closed.x() < 1)
                continue;
            // The bar under them is alike along the lane: the column beside
            // the grip, drawn on over both.
            painter.drawImage(QRectF(both), shut,
                              QRectF(QPointF(grip.closed.x() - 1, both.y()) * ratio, QSizeF(1, both.height()) * ratio));
            draw(shut, lane & QRect(QPoint(at, grip.closed.y()), grip.closed.size()), at - grip.closed.x());
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (veil.alpha() > 0 && band.intersects(veiled))
            painter.fillRect(band & veiled, veil);
    });
}
