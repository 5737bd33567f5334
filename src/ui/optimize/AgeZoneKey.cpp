#include "ui/optimize/AgeZoneKey.h"

#include "ui/analytics/AnalyticsStyle.h"
#include "ui/optimize/AgeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
QPixmap swatch(const QColor& color, int size, qreal ratio) {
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

void AgeZoneKey::build(QHBoxLayout* row, QWidget* parent, int swatchSize, int spacing) {
    m_size = swatchSize;
    for (AgeZone zone : allAgeZones()) {
        auto* item = new QHBoxLayout;
        item->setSpacing(spacing);
        auto* sw = new QLabel(parent);
        sw->setFixedSize(swatchSize, swatchSize);
        m_swatches.append({sw, zone});
        item->addWidget(sw);
        item->addWidget(AnalyticsStyle::label(displayName(zone), AnalyticsStyle::TextStyle::caption, parent, true));
        row->addLayout(item);
    }
}

void AgeZoneKey::applyPalette(const QPalette& palette, qreal ratio) const {
    for (const auto& [label, zone] : m_swatches) label->setPixmap(swatch(AgeStyle::zoneColor(zone, palette), m_size, ratio));
}

QLabel* AgeZoneKey::addEmptyHeading(QVBoxLayout* box, QWidget* parent, const QString& title) {
    auto* symbol = new QLabel(parent);
    symbol->setFixedSize(40, 40);
    box->addWidget(symbol, 0, Qt::AlignHCenter);
    box->addWidget(AnalyticsStyle::label(title, AnalyticsStyle::TextStyle::headline, parent, true), 0, Qt::AlignHCenter);
    return symbol;
}
