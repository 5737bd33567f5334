/*
 * Fills a row with one swatch and name per age zone, in the order allAgeZones gives. The swatches
 * are drawn by a callback from the label's own palette and pixel ratio, not from colours fixed at
 * build time.
 */
#include "ui/optimize/AgeZoneKey.h"

#include "core/analytics/AgeZone.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/PaletteLabel.h"
#include "ui/optimize/AgeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
QPixmap swatch(const QColor& color, int size, qreal ratio) {
    // Size 16 at ratio 2 gives 32 by 32 device pixels, while the painter below still works in 16
    // by 16 units.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(0, 0, size, size), 3, 3);
    return pixmap;
}
}  // namespace

namespace AgeZoneKey {

void build(QHBoxLayout* row, QWidget* parent, int swatchSize, int spacing) {
    for (AgeZone zone : allAgeZones()) {
        auto* item = new QHBoxLayout;
        item->setSpacing(spacing);
        // Zone and size are captured by value because the callback outlives this loop.
        auto* sw = new PaletteLabel(
            [zone, swatchSize](const QWidget& label) {
                return swatch(AgeStyle::zoneColor(zone, label.palette()), swatchSize, label.devicePixelRatioF());
            },
            parent);
        sw->setFixedSize(swatchSize, swatchSize);
        item->addWidget(sw);
        item->addWidget(AnalyticsStyle::label(displayName(zone), AnalyticsStyle::TextStyle::caption, parent, true));
        row->addLayout(item);
    }
}

}  // namespace AgeZoneKey
