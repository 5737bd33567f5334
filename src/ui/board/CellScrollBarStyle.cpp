#include "ui/board/CellScrollBarStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace {

// The look without its alpha channel when the bar covers every pixel, as the
// usual styles' bars do: an opaque pixmap is copied onto the window row by
// row, where one with alpha is blended, again in slices on the thread pool.
QPixmap opaqueWhereCovered(const QPixmap& look) {
    QImage image = look.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return look;
        }
    }
    QPixmap opaque = QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB32));
    opaque.setDevicePixelRatio(look.devicePixelRatio());
    return opaque;
}

}  // namespace

CellScrollBarStyle::CellScrollBarStyle(QStyle* base) : QProxyStyle(base) {}

CellScrollBarStyle* CellScrollBarStyle::instance() {
    static QPointer<CellScrollBarStyle> style;
    if (!style) {
        // A style of the application's own kind: the proxy owns its base, so
        // it cannot wrap the application's instance.
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        style = new CellScrollBarStyle(base);
        style->setParent(qApp);
    }
    return style;
}

void CellScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || option->rect.isEmpty() ||
        proxy()->styleHint(SH_ScrollBar_Transient, option, widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // What the bar's look depends on: its size and states, where its slider
    // is drawn (not the values behind it, which change with every card added
    // while the slider stays put), whether it sits at an end, and the colours.
    const QRect slider = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget)
                             .translated(-option->rect.topLeft());
    const QString key = QStringLiteral("brevant-cell-bar:%1x%2@%3:%4:%5:%6:%7:%8,%9,%10,%11:%12%13%14:%15")
                            .arg(option->rect.width())
                            .arg(option->rect.height())
                            .arg(ratio)
                            .arg(uint(option->state))
                            .arg(uint(bar->subControls))
                            .arg(uint(bar->activeSubControls))
                            .arg(int(bar->orientation))
                            .arg(slider.x())
                            .arg(slider.y())
                            .arg(slider.width())
                            .arg(slider.height())
                            .arg(int(bar->sliderValue == bar->minimum))
                            .arg(int(bar->sliderValue == bar->maximum))
                            .arg(int(option->direction))
                            .arg(option->palette.cacheKey());
    QPixmap look;
    if (!QPixmapCache::find(key, &look)) {
        look = QPixmap(option->rect.size() * ratio);
        look.setDevicePixelRatio(ratio);
        look.fill(Qt::transparent);
        QStyleOptionSlider local(*bar);
        local.rect = QRect(QPoint(0, 0), option->rect.size());
        QPainter lookPainter(&look);
        QProxyStyle::drawComplexControl(control, &local, &lookPainter, widget);
        lookPainter.end();
        look = opaqueWhereCovered(look);
        QPixmapCache::insert(key, look);
    }
    painter->drawPixmap(option->rect.topLeft(), look);
}
