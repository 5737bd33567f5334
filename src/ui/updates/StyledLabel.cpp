/*
 * Turns a text style into a font scaled from the inherited one and, for a secondary label, a
 * dimmed text colour. The font is set once at construction; the colour is worked out again when
 * the palette or the parent changes.
 */
#include "ui/updates/StyledLabel.h"

#include <QEvent>

StyledLabel::StyledLabel(const QString& text, Style style, bool secondary, QWidget* parent)
    : QLabel(text, parent), m_style(style), m_secondary(secondary) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Qualified because the static font(style, base) hides the inherited getter.
    QLabel::setFont(font(style, QLabel::font()));
    applyColor();
}

QFont StyledLabel::font(Style style, const QFont& base) {
    QFont f = base;
    // A font sized in pixels reports a point size of -1, so 10 takes its place. From a base of 13
    // the styles come out at 11, 10 and 9.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
    case Style::body: break;
    case Style::headline: f.setBold(true); break;
    case Style::subheadline: f.setPointSizeF(size * 11.0 / 13.0); break;
    case Style::caption: f.setPointSizeF(size * 10.0 / 13.0); break;
    case Style::caption2: f.setPointSizeF(size * 9.0 / 13.0); break;
    }
    return f;
}

QColor StyledLabel::secondaryColor(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor back = palette.color(QPalette::Active, QPalette::Window);
    const qreal t = 0.7;
    return QColor::fromRgbF(back.redF() + (text.redF() - back.redF()) * t,
                            back.greenF() + (text.greenF() - back.greenF()) * t,
                            back.blueF() + (text.blueF() - back.blueF()) * t);
}

void StyledLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // setPalette() in applyColor() sends a PaletteChange back here; m_applying breaks that loop. A
    // new parent counts too, since the colour comes from its palette.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_applying)
        applyColor();
}

void StyledLabel::applyColor() {
    if (!m_secondary) return;
    // Derived from the inherited palette, not from the one set here last.
    m_applying = true;
    // Starting from the label's own palette would fade it further each time: black on white gives
    // 0.3, then 0.51.
    QPalette inherited = parentWidget() ? parentWidget()->palette() : QPalette();
    QPalette own = palette();
    own.setColor(QPalette::WindowText, secondaryColor(inherited));
    setPalette(own);
    m_applying = false;
}
