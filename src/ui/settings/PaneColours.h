#pragma once

#include <QColor>
#include <QPalette>

// The fixed accent colours of the Task Manager and WIP Gauge panes, each in a
// shade that keeps text on it (or it on the window) legible on a light and a
// dark palette.
namespace PaneColours {
inline bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }
inline QColor blue(const QPalette& p) { return isDark(p) ? QColor(0x4d, 0xa3, 0xff) : QColor(0x00, 0x5f, 0xcc); }
inline QColor orange(const QPalette& p) { return isDark(p) ? QColor(0xff, 0xa9, 0x40) : QColor(0xb3, 0x54, 0x00); }
inline QColor red(const QPalette& p) { return isDark(p) ? QColor(0xff, 0x6b, 0x61) : QColor(0xc4, 0x1e, 0x16); }
// Fills behind white text.
inline QColor badgeGreen() { return QColor(0x1b, 0x7a, 0x35); }
inline QColor badgeRed() { return QColor(0xc4, 0x1e, 0x16); }
inline QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}
}  // namespace PaneColours
