#include "ui/app/ToolbarIconButton.h"

#include "platform/IconMap.h"

#include <QEvent>

ToolbarIconButton::ToolbarIconButton(const QString& icon, const QString& label, const QString& helpText, QWidget* parent)
    : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    setIconSize(QSize(18, 18));
    setText(label);
    setToolTip(helpText);
    setCursor(Qt::PointingHandCursor);
    setIconName(icon);
}

void ToolbarIconButton::setIconName(const QString& icon) {
    m_icon = icon;
    setIcon(IconMap::shared().icon(icon, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                          QPalette::ButtonText)));
}

void ToolbarIconButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) setIconName(m_icon);
    QToolButton::changeEvent(event);
}
