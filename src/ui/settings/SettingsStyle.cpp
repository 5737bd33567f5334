/*
 * Derives the settings panes' fonts and colours from the application font and the given palette,
 * and builds their common labels, sections and pages. Labels that must follow a theme change carry
 * a dynamic property, which refreshColours() later looks for to recolour them.
 */
#include "ui/settings/SettingsStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SettingsStyle {
namespace {
QFont scaled(double factor, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead, with
    // a floor of 8: 9 px at 0.85 gives 7, raised to 8.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    else font.setPixelSize(qMax(8, int(font.pixelSize() * factor)));
    font.setWeight(weight);
    return font;
}
// Mixes per channel: t = 0 gives a, t = 1 gives b. Black text on a white window at 0.4 becomes
// #666666.
QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }
}  // namespace

QFont titleFont() { return scaled(1.45, QFont::DemiBold); }
QFont headlineFont() { return scaled(1.1, QFont::DemiBold); }
QFont subheadlineFont() { return scaled(0.95); }
QFont subheadlineMediumFont() { return scaled(0.95, QFont::Medium); }
QFont captionFont() { return scaled(0.85); }
QFont captionMediumFont() { return scaled(0.85, QFont::Medium); }
QFont bodyFont() { return QApplication::font(); }

QColor secondaryText(const QPalette& palette) {
    // 0.4 towards the background keeps the contrast above 4.5:1 on both palettes.
    return blend(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.4);
}

QColor cardBackground(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    // Dark palettes lift the card above the window by raising its brightness by a quarter; light
    // ones use the Base colour.
    return isDark(palette) ? window.lighter(125) : palette.color(QPalette::Base);
}

QColor separator(const QPalette& palette) {
    return blend(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.82);
}

QColor quaternaryFill(const QPalette& palette) {
    return blend(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.88);
}

QLabel* label(const QString& text, const QFont& font, bool secondary, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    result->setWordWrap(true);
    if (secondary) {
        // The mark by which refreshColours() finds this label again.
        result->setProperty("secondaryText", true);
        QPalette palette = result->palette();
        palette.setColor(QPalette::WindowText, secondaryText(palette));
        result->setPalette(palette);
    }
    return result;
}

// Blends from the root's palette, not from each label's own, whose WindowText is already blended.
// Starting from the label would fade it further on each call: black on white would go from 0.4 to
// 0.64.
void refreshColours(QWidget* root) {
    const QPalette app = root->palette();
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->property("secondaryText").toBool()) {
            QPalette palette = app;
            palette.setColor(QPalette::WindowText, secondaryText(app));
            label->setPalette(palette);
        } else if (label->property("shortcutBadge").toBool()) {
            label->setStyleSheet(badgeStyleSheet(app));
        }
    }
}

QString badgeStyleSheet(const QPalette& palette) {
    return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 2px 6px; }")
        .arg(quaternaryFill(palette).name(), secondaryText(palette).name());
}

PanePage startPane(QScrollArea* pane, const QString& objectName, const QString& title, const QString& subtitle) {
    pane->setObjectName(objectName);
    // SettingsView reads these two properties for the heading above the pane.
    pane->setProperty("paneTitle", title);
    pane->setProperty("paneSubtitle", subtitle);
    pane->setWidgetResizable(true);
    pane->setFrameShape(QFrame::NoFrame);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(pane);
    page->setBackgroundRole(QPalette::Window);
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(32);
    return {page, column};
}

QLabel* sectionHeader(const QString& title, QWidget* parent) {
    QLabel* header = label(title, headlineFont(), false, parent);
    // label() turns wrapping on; a header stays on one line.
    header->setWordWrap(false);
    header->setObjectName(QStringLiteral("sectionHeader"));
    return header;
}

QWidget* section(const QString& title, const QString& subtitle, const QList<QWidget*>& content, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("section:") + title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(sectionHeader(title, box));
    layout->addWidget(label(subtitle, subheadlineFont(), true, box));
    auto* cards = new QVBoxLayout;
    cards->setSpacing(12);
    for (QWidget* widget : content) cards->addWidget(widget);
    // The cards layout belongs to no widget until this call, which also makes box the parent of
    // the content widgets.
    layout->addLayout(cards);
    return box;
}

}  // namespace SettingsStyle
