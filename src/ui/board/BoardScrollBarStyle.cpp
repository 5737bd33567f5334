#include "ui/board/BoardScrollBarStyle.h"

#include <QApplication>
#include <QHashFunctions>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

// The look without its alpha channel when the bar covers every pixel, as the
// usual styles' bars do: an opaque pixmap is copied onto the window row by
// row, where one with alpha is blended, again in slices on the thread pool.
QPixmap opaqueWhereCovered(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return QPixmap::fromImage(image);
        }
    }
    return QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB32));
}

// Qt blends more than 96 rows at once on its thread pool.
constexpr int kBandDevicePixels = 64;

// Looks kept at most of each orientation; a window's bars take a few, so
// more means old sizes, which go first.
constexpr qsizetype kMaximumLooks = 64;

}  // namespace

size_t qHash(const BoardScrollBarStyle::Look& look, size_t seed) {
    return qHashMulti(seed, look.width, look.height, look.ratio, look.state, look.subControls,
                      look.activeSubControls, look.orientation, look.sliderX, look.sliderY, look.sliderWidth,
                      look.sliderHeight, look.atMinimum, look.atMaximum, look.direction, look.colorGroup,
                      qHashRange(look.colors.begin(), look.colors.end()));
}

BoardScrollBarStyle::BoardScrollBarStyle(QStyle* base) : QProxyStyle(base) {}

BoardScrollBarStyle* BoardScrollBarStyle::instance() {
    static QPointer<BoardScrollBarStyle> style;
    if (!style) {
        // A style of the application's own kind: the proxy owns its base, so
        // it cannot wrap the application's instance.
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        style = new BoardScrollBarStyle(base);
        style->setParent(qApp);
    }
    return style;
}

QPixmap BoardScrollBarStyle::drawnLook(ComplexControl control, const QStyleOptionSlider& bar, qreal ratio,
                                       const QWidget* widget) const {
    // A standing bar is drawn band by band, each on an image too short for
    // Qt to split its blends across threads (the style sets clips of its own,
    // so a clip on one tall image would not hold it). Cut across its length,
    // a lying bar's slider ends come out a shade off, so it is drawn whole.
    const QSize size = bar.rect.size();
    const int band =
        bar.orientation == Qt::Vertical ? std::max(1, int(kBandDevicePixels / ratio)) : size.height();
    QImage look(size * ratio, QImage::Format_ARGB32_Premultiplied);
    look.setDevicePixelRatio(ratio);
    QImage piece(QSize(size.width(), band) * ratio, QImage::Format_ARGB32_Premultiplied);
    piece.setDevicePixelRatio(ratio);
    QPainter lookPainter(&look);
    lookPainter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int top = 0; top < size.height(); top += band) {
        piece.fill(Qt::transparent);
        QPainter piecePainter(&piece);
        piecePainter.translate(0, -top);
        QProxyStyle::drawComplexControl(control, &bar, &piecePainter, widget);
        piecePainter.end();
        lookPainter.drawImage(QPoint(0, top), piece);
    }
    lookPainter.end();
    return opaqueWhereCovered(look);
}

void BoardScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                             QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || option->rect.isEmpty() ||
        proxy()->styleHint(SH_ScrollBar_Transient, option, widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect slider = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget)
                             .translated(-option->rect.topLeft());
    Look key;
    key.width = option->rect.width();
    key.height = option->rect.height();
    key.ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    key.state = uint(option->state);
    key.subControls = uint(bar->subControls);
    key.activeSubControls = uint(bar->activeSubControls);
    key.orientation = int(bar->orientation);
    key.sliderX = slider.x();
    key.sliderY = slider.y();
    key.sliderWidth = slider.width();
    key.sliderHeight = slider.height();
    key.atMinimum = bar->sliderValue == bar->minimum;
    key.atMaximum = bar->sliderValue == bar->maximum;
    key.direction = int(option->direction);
    key.colorGroup = int(option->palette.currentColorGroup());
    auto color = key.colors.begin();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            *color++ = option->palette.color(group, QPalette::ColorRole(role)).rgba();
    auto kept = m_looks.find(key);
    if (kept == m_looks.end()) {
        QStyleOptionSlider local(*bar);
        local.rect = QRect(QPoint(0, 0), option->rect.size());
        qsizetype sameWay = 0;
        auto oldest = m_looks.end();
        for (auto it = m_looks.begin(); it != m_looks.end(); ++it) {
            if (it.key().orientation != key.orientation)
                continue;
            ++sameWay;
            if (oldest == m_looks.end() || it->used < oldest->used)
                oldest = it;
        }
        if (sameWay >= kMaximumLooks)
            m_looks.erase(oldest);
        kept = m_looks.insert(key, {drawnLook(control, local, key.ratio, widget)});
        ++m_made;
    }
    kept->used = ++m_paints;
    painter->drawPixmap(option->rect.topLeft(), kept->pixmap);
}
