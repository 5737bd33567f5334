#pragma once

#include <QColor>
#include <QPalette>

// The fixed colours the card design names, which the priorities' colours
// share; each stays legible as a tint or a symbol on a light and on a dark
// base.
namespace CardColors {

QColor red();
QColor orange();
QColor yellow();
QColor blue();
// The palette's secondary text: the text colour blended toward the base.
QColor secondary(const QPalette& palette);
// `color` at `opacity`.
QColor withAlpha(QColor color, double opacity);

}  // namespace CardColors
