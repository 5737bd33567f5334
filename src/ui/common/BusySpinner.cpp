/*
 * Paints twelve fading spokes and moves the darkest one on every 80 ms, a full turn in 0.96 s,
 * with the timer running only between the show and hide events so that a hidden spinner asks for
 * no repaints.
 */
#include "ui/common/BusySpinner.h"

#include <QPainter>

BusySpinner::BusySpinner(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double outer = m_diameter / 2.0;
    QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        // The spoke at the head of the turn is the darkest.
        const int age = (m_step - i + 12) % 12;
        // Age 0 is opaque and age 11 keeps 1 - 11/13, about 0.15, so the oldest spoke stays
        // faintly visible.
        color.setAlphaF(float(1.0 - age / 13.0));
        painter.setPen(QPen(color, qMax(2.0, outer / 6.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.9));
        painter.rotate(30);
    }
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}
