/*
 * Draws a checkable button as a sliding switch; state, clicks and keys come from QAbstractButton,
 * and paintEvent derives the whole picture from checked, enabled and focus.
 */
#include "ui/settings/ToggleSwitch.h"

#include "ui/common/ClickingButtonAccessible.h"
#include "ui/settings/SettingsStyle.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    // The owners act on clicks, so a screen reader's toggle clicks too.
    useClickingAccessible("ToggleSwitch");
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return {38, 22}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF track = QRectF(rect()).adjusted(2, 2, -2, -2);
    const qreal radius = track.height() / 2;
    // The off track is a mid grey that stands out from the card on light and dark palettes.
    QColor fill = isChecked() ? pal.color(QPalette::Highlight) : SettingsStyle::secondaryText(pal);
    if (!isChecked()) fill.setAlphaF(0.55f);
    // Comes after the off-state alpha so that a disabled switch gets 0.4 whether it is on or off.
    if (!isEnabled()) fill.setAlphaF(0.4f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    // At the hint size of 38 by 22 the track is 34 by 18 and the knob 14, so its left edge sits at
    // 4 when off and at 20 when on.
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(QColor(Qt::white));
    painter.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1.5));
        // The ring lies in the 2-pixel margin left around the track: inset by 0.75 with a 1.5 pen,
        // it covers 0 to 1.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius + 1, radius + 1);
    }
}
