/*
 * Lays out and paints the rounded settings card; the border is drawn after the fill so the fill
 * cannot cover it.
 */
#include "ui/settings/SettingCard.h"

#include "ui/settings/SettingsStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingCard::SettingCard(QWidget* parent) : QFrame(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void SettingCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in puts the 1 px pen on pixel centres: a 100 px wide card strokes from 0.5 to
    // 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, SettingsStyle::cardBackground(palette()));
    painter.setPen(QPen(SettingsStyle::separator(palette()), 1));
    painter.drawPath(path);
}
