/*
 * Paints a rounded card with a shadow under it, all in one paint event: the shadow rings first,
 * then the filled and outlined card over them. The content margins set in the constructor define
 * the card's rectangle, so layout and painting agree on where it lies.
 */
#include "ui/common/CardFrame.h"

#include <QPainter>
#include <QPainterPath>

CardFrame::CardFrame(Shadow shadow, QWidget* parent) : QWidget(parent), m_shadow(shadow) {
    setContentsMargins(shadowRoom, shadowRoom / 2, shadowRoom, shadowRoom + shadowRoom / 2);
}

void CardFrame::setShadow(Shadow shadow) {
    m_shadow = shadow;
    update();
}

void CardFrame::setRaised(bool raised) {
    if (m_raised == raised) return;
    m_raised = raised;
    update();
}

QRectF CardFrame::cardRect() const { return QRectF(contentsRect()); }

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // A blurred shadow approximated by rings of falling opacity.
    painter.setPen(Qt::NoPen);
    const int steps = qMax(1, m_shadow.radius);
    for (int i = steps; i >= 1; --i) {
        const double grow = double(i);
        QColor shade(0, 0, 0);
        // The ring weights add up to the shadow's opacity: for 0.1 and radius 4 they are 0.01,
        // 0.02, 0.03 and 0.04 from the outermost in.
        shade.setAlphaF(float(m_shadow.opacity * 2.0 / (steps + 1) * (1.0 - double(i - 1) / steps)));
        painter.setBrush(shade);
        painter.drawRoundedRect(card.adjusted(-grow / 2, -grow / 2 + m_shadow.offsetY, grow / 2,
                                              grow / 2 + m_shadow.offsetY),
                                cornerRadius + grow / 2, cornerRadius + grow / 2);
    }
    painter.setBrush(palette().color(m_raised ? QPalette::AlternateBase : QPalette::Base));
    QColor outline = palette().color(QPalette::Mid);
    outline.setAlphaF(0.5f);
    painter.setPen(QPen(outline, 1));
    // Half a pixel inward keeps the one-pixel outline within the card.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}
