#include "ui/common/CardColors.h"

namespace CardColors {

QColor red() { return QColor(0xE5, 0x39, 0x35); }
QColor orange() { return QColor(0xF5, 0x7C, 0x00); }
QColor yellow() { return QColor(0xF9, 0xC2, 0x1A); }
QColor blue() { return QColor(0x1E, 0x88, 0xE5); }

QColor secondary(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    // Two thirds of the way from the base to the text keeps a 4.5:1 contrast
    // on the usual light and dark bases.
    const double t = 0.68;
    return QColor::fromRgbF(float(base.redF() + (text.redF() - base.redF()) * t),
                            float(base.greenF() + (text.greenF() - base.greenF()) * t),
                            float(base.blueF() + (text.blueF() - base.blueF()) * t));
}

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

}  // namespace CardColors
