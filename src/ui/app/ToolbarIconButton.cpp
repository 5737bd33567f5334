/*
 * Draws a flat tool button with its label under the icon and a tile that fades in behind the icon
 * on hover. Enter and leave events only set the target of one animated value; each change of that
 * value requests a repaint, and painting turns it into the tile's opacity. The icon is coloured
 * from the palette, so the button keeps the icon's name to make it again.
 */
#include "ui/app/ToolbarIconButton.h"

#include "platform/IconMap.h"
#include "ui/common/Motion.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>

ToolbarIconButton::ToolbarIconButton(const QString& icon, const QString& label, const QString& helpText, QWidget* parent)
    : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    setIconSize(QSize(18, 18));
    setText(label);
    setToolTip(helpText);
    setCursor(Qt::PointingHandCursor);
    setIconName(icon);
    m_hoverMotion = new MotionValue(0.0, MotionCurve::easeInOut(150), this);
    connect(m_hoverMotion, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void ToolbarIconButton::setIconName(const QString& icon) {
    m_icon = icon;
    setIcon(IconMap::shared().icon(icon, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                          QPalette::ButtonText)));
}

// The colour is fixed when the icon is made, so a change of palette or enabled state has to make
// it again from the stored name.
void ToolbarIconButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) setIconName(m_icon);
    QToolButton::changeEvent(event);
}

void ToolbarIconButton::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    m_hoverMotion->animateTo(1.0);
}

void ToolbarIconButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    m_hoverMotion->animateTo(0.0);
}

void ToolbarIconButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The style's hover panel would come at once: the tile below fades instead.
    option.state &= ~QStyle::State_MouseOver;
    if (!(option.state & (QStyle::State_Sunken | QStyle::State_On)))
        option.state &= ~QStyle::State_Raised;
    // A disabled button shows no tile, even if the fade is still part way. Halfway through, 0.5
    // gives an alpha of 0.05.
    const double hover = isEnabled() ? std::min(1.0, m_hoverMotion->value()) : 0.0;
    if (hover > 0.0) {
        // A 24-point tile with rounded corners behind the icon, in the text
        // colour at 10 %.
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        QRect tile(0, 0, 24, 24);
        // With a frame of 2 and an 18-pixel icon the centre is at y = 2 + 22 / 2 = 13.
        tile.moveCenter(QPoint(width() / 2, frame + (iconSize().height() + 4) / 2));
        QColor fill = palette().color(QPalette::ButtonText);
        fill.setAlphaF(float(0.1 * hover));
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(QRectF(tile), 4, 4);
        painter.fillPath(path, fill);
    }
    // Drawn last, so the icon and label lie over the tile.
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
