/*
 * Turns a few style names and palette roles into the fonts, colours, labels and button looks of
 * the guide. The label helpers build on font() and setSymbol(), and makePlain() on css(), so a
 * change in one of these shows wherever it is used. Nothing is cached here: values are worked out
 * from the font, palette or colour passed in at the time of the call.
 */
#include "ui/onboarding/OnboardingStyle.h"

#include "platform/IconMap.h"

#include <QLabel>
#include <QPushButton>

namespace onboarding {

QFont font(TextStyle style, const QFont& base) {
    QFont f = base;
    // A font sized in pixels reports a point size of -1, so 10 stands in for it. From a 10 pt base
    // a title comes to 17 pt and a caption to 8.5 pt. Headline and body leave the base's size
    // alone.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
    case TextStyle::title:
        f.setPointSizeF(size * 1.7);
        f.setWeight(QFont::DemiBold);
        break;
    case TextStyle::title2:
        f.setPointSizeF(size * 1.45);
        f.setWeight(QFont::DemiBold);
        break;
    case TextStyle::title3: f.setPointSizeF(size * 1.25); break;
    case TextStyle::headline: f.setWeight(QFont::DemiBold); break;
    case TextStyle::body: break;
    case TextStyle::subheadline: f.setPointSizeF(size * 0.92); break;
    case TextStyle::caption: f.setPointSizeF(size * 0.85); break;
    }
    return f;
}

QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }
QColor secondary(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

QColor blue() { return QColor(0x1E, 0x88, 0xE5); }
QColor green() { return QColor(0x2E, 0xA0, 0x43); }
QColor orange() { return QColor(0xF0, 0x8C, 0x00); }
QColor red() { return QColor(0xE5, 0x39, 0x35); }
QColor grey() { return QColor(0x8E, 0x8E, 0x93); }

// The opacity multiplies the colour's own alpha. For blue() at 0.5 the result is "rgba(30, 136,
// 229, 0.500)"; QString::number writes a decimal point whatever the locale, as style sheets need.
QString css(const QColor& color, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(QString::number(color.red()), QString::number(color.green()), QString::number(color.blue()),
             QString::number(color.alphaF() * opacity, 'f', 3));
}

QLabel* textLabel(const QString& text, TextStyle style, QWidget* parent, bool secondaryColour) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font(style, parent ? parent->font() : label->font()));
    // Setting a role rather than a colour lets the label follow later palette changes.
    if (secondaryColour) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The tint and the pixel ratio are fixed into the pixmap, so call this again when either changes.
void setSymbol(QLabel* label, const QString& symbol, const QColor& colour, int pixelSize) {
    label->setPixmap(IconMap::shared().pixmap(symbol, QSize(pixelSize, pixelSize), colour, label->devicePixelRatioF()));
}

QLabel* symbolLabel(const QString& symbol, const QColor& colour, int pixelSize, int frame, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(frame, frame);
    label->setAlignment(Qt::AlignCenter);
    setSymbol(label, symbol, colour, pixelSize);
    return label;
}

void makeProminent(QPushButton* button) {
    button->setMinimumHeight(32);
    // The palette() entries take the colours from the button's palette. The focus rule draws its
    // own ring, since the sheet removes the normal border and outline.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); border: none;"
        " border-radius: 6px; padding: 6px 16px; font-weight: 600; }"
        "QPushButton:hover { background: palette(highlight); }"
        "QPushButton:pressed { background: palette(dark); }"
        "QPushButton:focus { outline: none; border: 2px solid rgba(255, 255, 255, 0.75); }"));
}

void makePlain(QPushButton* button, const QColor& colour) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Both %1 marks, text and focus border, are filled by the single arg call. The colour is
    // written into the sheet, so a palette change doesn't reach it.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 4px 8px; }"
                                         "QPushButton:focus { outline: none; border: 1px dashed %1; border-radius: 4px; }")
                              .arg(css(colour)));
}

}  // namespace onboarding
