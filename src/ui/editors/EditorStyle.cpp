/*
 * Computes fonts and colours from the font or palette passed in and keeps no state, so callers
 * must ask again after a palette change. isDark picks between the light and dark variants of the
 * fixed colours. The two widget helpers build the labels and the Done row that the editors share.
 */
#include "ui/editors/EditorStyle.h"

#include "ui/editors/EditorAccessibility.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QPalette>

namespace EditorStyle {

QFont semibold(const QFont& base) {
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}

// Needs a font sized in points, as pointSizeF is -1 for one sized in pixels. A 10 point base gives
// 8.5.
QFont caption(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.85);
    return f;
}

QFont headline(const QFont& base) {
    QFont f = semibold(base);
    f.setPointSizeF(base.pointSizeF() * 1.1);
    return f;
}

// Judged by the window background: #202020 has a lightness of about 0.13 and is dark, #f0f0f0
// about 0.94 and is light. Exactly 0.5 counts as light.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QColor accentBlue(const QPalette& palette) { return isDark(palette) ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff); }

QColor secondaryText(const QPalette& palette) {
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Blends 60% text with 40% window, so black on white gives 0.4 in each channel. The result is
    // opaque, whatever the alpha of the two inputs.
    return QColor::fromRgbF(text.redF() * 0.6 + window.redF() * 0.4, text.greenF() * 0.6 + window.greenF() * 0.4,
                            text.blueF() * 0.6 + window.blueF() * 0.4);
}

QColor errorRed(const QPalette& palette) { return isDark(palette) ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc6, 0x28, 0x28); }

QColor typeColour(int columnType, const QPalette& palette) {
    const bool dark = isDark(palette);
    switch (columnType) {
    case 1: return dark ? QColor(0x4d, 0xa3, 0xff) : QColor(0x1a, 0x6f, 0xd8);  // active: blue
    case 2: return dark ? QColor(0x4c, 0xd9, 0x64) : QColor(0x24, 0x9a, 0x3e);  // completed: green
    default: return QColor(0x8e, 0x8e, 0x93);                                   // queue: gray
    }
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new EditorLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The accept role makes a click emit accepted, which closes the sheet through QDialog::accept. The
// caller still has to place the box in a layout.
QDialogButtonBox* doneButtons(QDialog* sheet) {
    auto* box = new QDialogButtonBox(sheet);
    box->setObjectName(QStringLiteral("doneButtons"));
    QPushButton* done = box->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("doneButton"));
    QObject::connect(box, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    return box;
}

}  // namespace EditorStyle
