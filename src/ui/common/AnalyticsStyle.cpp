/*
 * Supplies the colours, fonts, labels and symbols of a shared look, worked out from the palette,
 * font or widget passed in. Nothing is cached, so callers ask again after a palette change.
 * Secondary labels are the exception: one shared event filter recolours them.
 */
#include "ui/common/AnalyticsStyle.h"

#include "platform/IconMap.h"

#include <QLabel>
#include <QWidget>

#include <QEvent>

namespace AnalyticsStyle {

// The window colour's lightness decides, so a custom palette counts as dark or light without any
// theme setting.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QColor color(Hue hue, const QPalette& palette) {
    const bool dark = isDark(palette);
    switch (hue) {
    case Hue::blue: return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case Hue::orange: return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xF0, 0x8A, 0x00);
    case Hue::green: return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x24, 0xA1, 0x48);
    case Hue::red: return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xE0, 0x30, 0x26);
    case Hue::purple: return dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xA0, 0x46, 0xCF);
    case Hue::gray: return dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x8E, 0x8E, 0x93);
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return palette.color(QPalette::Text);
}

QColor secondaryText(const QPalette& palette) {
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // 65 % text keeps well above 4.5:1 on both palettes of the Fusion style.
    const double t = 0.65;
    // Each channel is mixed separately: black text on a white window gives 0 * 0.65 + 1 * 0.35 =
    // 0.35, a dark grey.
    return QColor::fromRgbF(float(text.redF() * t + window.redF() * (1 - t)),
                            float(text.greenF() * t + window.greenF() * (1 - t)),
                            float(text.blueF() * t + window.blueF() * (1 - t)));
}

QFont font(TextStyle style, const QFont& base) {
    switch (style) {
    case TextStyle::largeTitle: return font(style, base, QFont::Bold);
    case TextStyle::headline: return font(style, base, QFont::DemiBold);
    default: return font(style, base, QFont::Normal);
    }
}

QFont font(TextStyle style, const QFont& base, QFont::Weight weight) {
    // Relative sizes of the desktop's text styles, body being the system font.
    double factor = 1.0;
    switch (style) {
    case TextStyle::largeTitle: factor = 2.0; break;
    case TextStyle::title: factor = 1.7; break;
    case TextStyle::title2: factor = 1.3; break;
    case TextStyle::headline: factor = 1.0; break;
    case TextStyle::body: factor = 1.0; break;
    case TextStyle::subheadline: factor = 0.92; break;
    case TextStyle::caption: factor = 0.85; break;
    }
    QFont f = base;
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead.
    // Caption turns 10 pt into 8.5 pt; title2 turns 20 px into 26 px.
    if (base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF() * factor);
    else
        f.setPixelSize(qRound(base.pixelSize() * factor));
    f.setWeight(weight);
    return f;
}

QLabel* label(const QString& text, TextStyle style, QWidget* parent, bool secondary) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    // The size is taken from the parent's font at this moment; a later change of that font does
    // not rescale the label.
    l->setFont(font(style, parent ? parent->font() : QFont()));
    setSecondary(l, secondary);
    return l;
}

namespace {
// Keeps a label's secondary colour in step when the palette around it changes.
class SecondaryColor : public QObject {
public:
    using QObject::QObject;
    static SecondaryColor& shared() {
        static SecondaryColor instance;
        return instance;
    }
    // The blend starts from the parent's palette because the label's own already holds a blended
    // text colour, and blending that again would fade it further with each change.
    static void apply(QLabel* label) {
        const QPalette around = label->parentWidget() ? label->parentWidget()->palette() : QPalette();
        const QColor wanted = secondaryText(around);
        // setPalette() below raises another PaletteChange, which comes back here through the
        // filter; finding the wanted colour already set ends that round.
        if (label->palette().color(QPalette::WindowText) == wanted) return;
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, wanted);
        label->setPalette(p);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
            if (auto* l = qobject_cast<QLabel*>(watched)) apply(l);
        // The event is only observed: false lets the label handle it as usual.
        return false;
    }
};
}  // namespace

void setSecondary(QLabel* label, bool secondary) {
    if (!secondary) {
        // Harmless for a label that never had the filter, as with each plain one made by label().
        label->removeEventFilter(&SecondaryColor::shared());
        return;
    }
    SecondaryColor::apply(label);
    // Qt keeps a filter object once per watched object, so repeated calls do not stack up.
    label->installEventFilter(&SecondaryColor::shared());
}

QPixmap symbol(const QString& name, int size, const QColor& color, const QWidget* widget) {
    // The screen's pixel ratio goes along with the logical size; without a widget, 1.0 is assumed.
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    return IconMap::shared().pixmap(name, QSize(size, size), color, ratio);
}

// The format must take exactly one double, since nothing checks it against the argument.
QString formatNumber(const char* format, double value) { return QString::asprintf(format, value); }

}  // namespace AnalyticsStyle
