#pragma once

#include <QBackingStore>
#include <QImage>
#include <QPaintDevice>
#include <QRect>
#include <QWidget>

#include <cmath>
#include <cstring>

// The board's fades and slides paint from pictures of the window: these are
// the pieces they share.
namespace WindowPicture {

// A rectangle of widget coordinates in device pixels.
inline QRect toDevice(const QRect& rect, qreal ratio) {
    if (ratio == 1.0)
        return rect;
    const int left = int(std::floor(rect.left() * ratio));
    const int top = int(std::floor(rect.top() * ratio));
    return QRect(left, top, int(std::ceil((rect.right() + 1) * ratio)) - left,
                 int(std::ceil((rect.bottom() + 1) * ratio)) - top);
}

// The window's picture as its backing store holds it, when that is an image.
inline const QImage* of(QWidget* window) {
    QBackingStore* store = window->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
}

// Copies the pixels of `from` at `source` into `to` at `at` (same format).
inline void copyPixels(const QImage& from, QRect source, QImage& to, QPoint at) {
    const QRect fits = source & from.rect() & to.rect().translated(source.topLeft() - at);
    if (fits.isEmpty())
        return;
    at += fits.topLeft() - source.topLeft();
    const int bytes = fits.width() * from.depth() / 8;
    const int offsetFrom = fits.left() * from.depth() / 8;
    const int offsetTo = at.x() * to.depth() / 8;
    for (int row = 0; row < fits.height(); ++row)
        std::memcpy(to.scanLine(at.y() + row) + offsetTo, from.constScanLine(fits.top() + row) + offsetFrom,
                    size_t(bytes));
}

// `picture` at `size` (widget pixels) in the format and pixel ratio of the
// window's picture `screen`; kept when it already is.
inline void fit(QImage& picture, const QSize& size, const QImage& screen) {
    const qreal ratio = screen.devicePixelRatio();
    const QSize device = toDevice(QRect(QPoint(), size), ratio).size();
    if (picture.size() == device && picture.format() == screen.format() && picture.devicePixelRatio() == ratio &&
        picture.isDetached())
        return;
    picture = QImage(device, screen.format());
    picture.setDevicePixelRatio(ratio);
}

}  // namespace WindowPicture
