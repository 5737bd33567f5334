/*
 * Paints the small stepper button by hand from the current palette, font and button state.
 */
#include "ui/settings/StepperButton.h"

#include "ui/settings/SettingsStyle.h"

#include <QPainter>

StepperButton::StepperButton(const QString& text, QWidget* parent) : PressActionButton(text, parent) {
    setFixedSize(24, 24);
    setFont(SettingsStyle::captionMediumFont());
    setFocusPolicy(Qt::StrongFocus);
}

void StepperButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Scales about the centre rather than the top-left corner: 24 px is drawn as 21.6 px, with
    // equal gaps on each side. The clickable area stays the same.
    if (isDown()) {
        painter.translate(centre);
        painter.scale(0.9, 0.9);
        painter.translate(-centre);
    }
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 1.5) : Qt::NoPen);
    painter.setBrush(SettingsStyle::quaternaryFill(palette()));
    painter.drawRoundedRect(box, 4, 4);
    QColor ink = palette().color(QPalette::WindowText);
    // Disabled text uses the receding colour at half opacity.
    if (!isEnabled()) ink = SettingsStyle::secondaryText(palette()), ink.setAlphaF(0.5f);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
