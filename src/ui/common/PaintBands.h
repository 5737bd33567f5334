#pragma once

#include <QRect>
#include <QRegion>

#include <algorithm>

// Calls `paint` for each band of at most 64 device rows of `region`. Qt
// hands a blend of more than 96 rows to its thread pool, and waking it for
// each frame of a move costs more than the blend.
template <typename Paint>
void forEachPaintBand(const QRegion& region, qreal devicePixelRatio, Paint&& paint) {
    constexpr int bandDevicePixels = 64;
    const int band = std::max(1, int(bandDevicePixels / devicePixelRatio));
    for (const QRect& rect : region)
        for (int top = rect.top(); top <= rect.bottom(); top += band)
            paint(QRect(rect.left(), top, rect.width(), std::min(band, rect.bottom() + 1 - top)));
}
