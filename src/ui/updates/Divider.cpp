/*
 * Paints a thin rule whose colour is mixed from the current palette at each repaint, so nothing
 * stored can go stale when the theme changes.
 */
#include "ui/updates/Divider.h"

#include <QPainter>

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    const QColor text = palette().color(QPalette::WindowText);
    const QColor back = palette().color(QPalette::Window);
    const qreal t = 0.22;
    // Black text on a white window gives 1 + (0 - 1) * 0.22 = 0.78 per channel, a light grey.
    const QColor line = QColor::fromRgbF(back.redF() + (text.redF() - back.redF()) * t,
                                         back.greenF() + (text.greenF() - back.greenF()) * t,
                                         back.blueF() + (text.blueF() - back.blueF()) * t);
    QPainter(this).fillRect(rect(), line);
}
