/*
 * Supplies the look and the keys shared by dialog sheets, as free functions that hold no state.
 * Some build widgets owned by the dialog or parent passed in, others return style sheet text for
 * the caller to apply. Colours worked out from a palette here are read at the moment of the call,
 * so a caller that wants to follow a theme change has to call again.
 */
#include "ui/importexport/SheetChrome.h"

#include "platform/IconMap.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

namespace sheetchrome {

// The returned layout has no parent, so the caller must add it to the dialog's layout; the label
// and button already belong to the dialog. closeButton may be null when the caller does not need
// the button.
QHBoxLayout* headerRow(QDialog* dialog, const QString& title, QToolButton** closeButton) {
    auto* row = new QHBoxLayout;
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setBold(true);
    // Needs a font sized in points: 10 pt becomes 11.5 pt.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    heading->setFont(font);
    heading->setAccessibleName(title);
    row->addWidget(heading);
    row->addStretch(1);
    auto* close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    // The icon colour is 55% text and 45% window background, channel by channel. Black on white
    // gives 0.45, a mid grey, and white on black gives 0.55.
    close->setIcon(IconMap::shared().icon(QStringLiteral("xmark.circle.fill"),
                                          [&] {
        const QPalette pal = dialog->palette();
        QColor c = pal.color(QPalette::WindowText);
        const QColor w = pal.color(QPalette::Window);
        return QColor::fromRgbF(c.redF() * 0.55 + w.redF() * 0.45, c.greenF() * 0.55 + w.greenF() * 0.45,
                                c.blueF() * 0.55 + w.blueF() * 0.45);
    }()));
    close->setIconSize(QSize(20, 20));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    if (closeButton) *closeButton = close;
    return row;
}

// The action is copied into the connections, so whatever it captures must live as long as the
// dialog. It runs whether or not a matching button is enabled; the caller checks that itself.
void addKeys(QDialog* dialog, const std::function<void()>& mainAction) {
    auto* cancelKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), dialog);
    QObject::connect(cancelKey, &QShortcut::activated, dialog, &QDialog::reject);
    // Qt reports the main Return key and the keypad's Enter as different keys, so both need a
    // shortcut.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* go = new QShortcut(QKeySequence(Qt::CTRL | key), dialog);
        QObject::connect(go, &QShortcut::activated, dialog, mainAction);
    }
}

namespace {
// A #202020 window has lightness 0.13 and counts as dark; #f0f0f0 has 0.94 and does not.
bool isDark(const QWidget* widget) { return widget->palette().color(QPalette::Window).lightnessF() < 0.5; }
}  // namespace

QString messageStyle(const QWidget* widget) {
    return isDark(widget) ? QStringLiteral("color: #ff6961;") : QStringLiteral("color: #c0000f;");
}

QString noteStyle(const QWidget* widget) {
    // The parentheses matter: + binds tighter than ?:, so without them just the light variant
    // would get the shared border and padding.
    return (isDark(widget) ? QStringLiteral("color: #ffb340; background-color: rgba(255,159,10,40);")
                           : QStringLiteral("color: #a03c00; background-color: rgba(255,149,0,26);")) +
           QStringLiteral(" border-radius: 4px; padding: 2px 6px;");
}

void makeProminent(QWidget* button) {
    // Replaces any style sheet the button already had, and the selectors match QPushButton only.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: palette(highlight); color: palette(highlighted-text);"
        " border: 1px solid palette(highlight); border-radius: 4px; padding: 4px 12px; }"
        "QPushButton:disabled { background-color: palette(button); color: palette(mid);"
        " border: 1px solid palette(mid); }"));
}

// Meant for the widget that holds the segments: the selectors reach the tool buttons inside it.
QString segmentStyle() {
    return QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); background-color: palette(button); padding: 3px 3px; }"
        "QToolButton:checked { background-color: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }");
}

QLabel* caption(const QString& text, QWidget* parent, bool small) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    // Changing the label's own palette instead of using a style sheet keeps the font free to be
    // set below, where 10 pt becomes 8.5 pt.
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    label->setPalette(pal);
    if (small) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    return label;
}

}  // namespace sheetchrome
