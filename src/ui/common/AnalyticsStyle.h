#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// Colours, type sizes and symbols shared by the Analyze and Optimize screens,
// the state pages and the folder sheets. Colours of the sources, trends and
// state symbols are fixed hues, picked one shade lighter on a dark palette so
// they keep their contrast there.
namespace AnalyticsStyle {

enum class Hue { blue, orange, green, red, purple, gray };
QColor color(Hue hue, const QPalette& palette);
bool isDark(const QPalette& palette);
// Text of lesser weight: the text colour blended towards the window colour.
QColor secondaryText(const QPalette& palette);

enum class TextStyle { largeTitle, title, title2, headline, body, subheadline, caption };
// The system font scaled for the style, with the style's usual weight.
QFont font(TextStyle style, const QFont& base);
QFont font(TextStyle style, const QFont& base, QFont::Weight weight);

// A label showing data or fixed text: never interpreted as rich text.
QLabel* label(const QString& text, TextStyle style, QWidget* parent, bool secondary = false);
void setSecondary(QLabel* label, bool secondary);

// A symbol drawn at `size` logical pixels in `color`, sharp on the widget's screen.
QPixmap symbol(const QString& name, int size, const QColor& color, const QWidget* widget);

// printf-style numbers, always in the C locale ("%.1f" gives "2.0", never "2,0").
QString formatNumber(const char* format, double value);

}  // namespace AnalyticsStyle
