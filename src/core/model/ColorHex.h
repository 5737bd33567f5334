#pragma once

#include <QColor>
#include <QString>

// Columns and swim lanes keep their colours as hex text.

// Reads "#RGB", "#RRGGBB" or "#AARRGGBB" (alpha first); the "#" and anything
// else that is not a letter or digit at either end is ignored. Any other
// length gives opaque black.
QColor colorFromHex(const QString& hex);

// "#" and six upper-case hex digits of the colour in sRGB; opacity is not
// written. An invalid colour gives "#000000".
QString colorToHex(const QColor& color);
