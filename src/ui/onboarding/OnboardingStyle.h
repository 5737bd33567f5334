#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Fonts, colours and the two button styles shared by the first-run guide and
// the permissions help. Fonts are the system font scaled; colours come from
// the palette except the fixed status colours, which stay legible on light
// and dark palettes.
namespace onboarding {

enum class TextStyle { title, title2, title3, headline, body, subheadline, caption };

QFont font(TextStyle style, const QFont& base);
// The accent colour: the palette's highlight.
QColor accent(const QPalette& palette);
// Secondary text.
QColor secondary(const QPalette& palette);

// The fixed status colours.
QColor blue();
QColor green();
QColor orange();
QColor red();
QColor grey();

// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color, double opacity = 1.0);

// A label that shows its text as it stands (no markup), in a style.
QLabel* textLabel(const QString& text, TextStyle style, QWidget* parent, bool secondaryColour = false);
// A symbol as a pixmap label, tinted, in a square frame.
QLabel* symbolLabel(const QString& symbol, const QColor& colour, int pixelSize, int frame, QWidget* parent);
void setSymbol(QLabel* label, const QString& symbol, const QColor& colour, int pixelSize);

// The prominent, filled button (the accent behind the label).
void makeProminent(QPushButton* button);
// A button drawn as its text only, in the secondary or given colour.
void makePlain(QPushButton* button, const QColor& colour);

}  // namespace onboarding
