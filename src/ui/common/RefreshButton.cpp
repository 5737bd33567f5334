/*
 * Builds a push button whose click runs the refresh directly, while its key action first asks
 * whether the screen is busy and declines if so.
 */
#include "ui/common/RefreshButton.h"

#include "platform/IconMap.h"

#include <QEvent>

RefreshButton::RefreshButton(const QString& name, const QString& accessibleName, std::function<bool()> busy,
                             std::function<void()> refresh, QWidget* parent)
    : KeyActionButton(
          tr("Refresh"),
          [busy, refresh] {
              if (busy()) return false;
              refresh();
              return true;
          },
          parent) {
    setObjectName(name);
    setAccessibleName(accessibleName);
    connect(this, &QPushButton::clicked, this, refresh);
    tint();
}

void RefreshButton::changeEvent(QEvent* event) {
    KeyActionButton::changeEvent(event);
    // The icon is made in one colour taken from the palette, so a new palette needs a new icon.
    if (event->type() == QEvent::PaletteChange) tint();
}

void RefreshButton::tint() {
    setIcon(IconMap::shared().icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
}
