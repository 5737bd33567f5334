#pragma once

#include "core/model/ColumnType.h"

#include <QColor>
#include <QString>

struct Column;

// Fixed colours of the board's views (the rest comes from the palette).
namespace BoardColors {
inline QColor gray() { return QColor(0x8E, 0x8E, 0x93); }
inline QColor blue() { return QColor(0x1E, 0x88, 0xE5); }
inline QColor green() { return QColor(0x34, 0xA8, 0x53); }
inline QColor red() { return QColor(0xE5, 0x39, 0x35); }
inline QColor orange() { return QColor(0xF5, 0x7C, 0x00); }
// A column's colour: its own hex colour when set, else by type (queue gray,
// active blue, completed green).
QColor columnColor(const Column& column);
// The symbol that stands for a column's type.
QString columnTypeSymbol(ColumnType type);
// A colour with an opacity.
inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}
// `over` at opacity `alpha` laid on the opaque `under`, as one opaque colour.
// Large areas are filled with the result, which costs far less than blending.
QColor over(const QColor& under, const QColor& over, double alpha);
}  // namespace BoardColors
