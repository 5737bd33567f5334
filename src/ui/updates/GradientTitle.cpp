/*
 * Draws one line of text as a filled outline, so that a single gradient can span all its glyphs.
 * The size hints and the painting measure with the same font helper: the preferred width is that
 * of the full size, the minimum width that of the smallest scale, and painting picks the scale for
 * the width it really gets.
 */
#include "ui/updates/GradientTitle.h"

#include "core/model/ColorHex.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

GradientTitle::GradientTitle(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    // The text is painted by hand, so screen readers learn it from the accessible name.
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QColor GradientTitle::startColor() { return colorFromHex(QStringLiteral("3dd9fc")); }
QColor GradientTitle::endColor() { return colorFromHex(QStringLiteral("e272ff")); }

QFont GradientTitle::titleFont(qreal scale) const {
    QFont f = font();
    f.setPointSizeF(36.0 * scale);
    f.setBold(true);
    return f;
}

QSize GradientTitle::sizeHint() const {
    const QFontMetricsF metrics(titleFont());
    return QSizeF(metrics.horizontalAdvance(m_text) + 4, metrics.height()).toSize();
}

QSize GradientTitle::minimumSizeHint() const {
    const QFontMetricsF metrics(titleFont(0.7));
    // Width at the smallest scale but height at full size, so the line keeps its height when the
    // text shrinks.
    return QSizeF(metrics.horizontalAdvance(m_text) + 4, QFontMetricsF(titleFont()).height()).toSize();
}

void GradientTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal scale = 1.0;
    const qreal full = QFontMetricsF(titleFont()).horizontalAdvance(m_text);
    // A text 400 wide in a widget of 324 gets 320 / 400 = 0.8; in one of 204 the quotient 0.5 is
    // raised to 0.7.
    if (full > width() - 4) scale = qMax(0.7, (width() - 4) / full);
    const QFont f = titleFont(scale);
    const QFontMetricsF metrics(f);
    const qreal textWidth = metrics.horizontalAdvance(m_text);
    // addText() expects the baseline, hence the ascent on top of the centred line's upper edge.
    const QPointF origin((width() - textWidth) / 2.0, (height() - metrics.height()) / 2.0 + metrics.ascent());
    QPainterPath path;
    path.addText(origin, f, m_text);
    const QRectF box = path.boundingRect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QLinearGradient gradient(rtl ? box.topRight() : box.topLeft(), rtl ? box.bottomLeft() : box.bottomRight());
    gradient.setColorAt(0.0, startColor());
    gradient.setColorAt(1.0, endColor());
    painter.fillPath(path, gradient);
}
