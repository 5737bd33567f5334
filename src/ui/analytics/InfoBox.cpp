/*
 * Paints a rounded panel in palette colours, with a shadow and border when outlined.
 */
#include "ui/analytics/InfoBox.h"

#include <QPainter>

InfoBox::InfoBox(bool outlined, QWidget* parent) : QWidget(parent), m_outlined(outlined) {}

void InfoBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels, keeping it sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_outlined) {
        QColor shade(0, 0, 0);
        shade.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        // Drawn first, so the box covers all but its lower edge.
        painter.drawRoundedRect(box.translated(0, 1.5), 8, 8);
    }
    QColor separator = palette().color(QPalette::Mid);
    painter.setPen(m_outlined ? QPen(separator, 1) : QPen(Qt::NoPen));
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.drawRoundedRect(box, 8, 8);
}
