#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

class QLabel;
class QPalette;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Fonts, colours and small builders shared by the settings panes, taken from
// the application font and palette so both light and dark palettes read well.
namespace SettingsStyle {

QFont titleFont();
QFont headlineFont();
QFont subheadlineFont();
QFont subheadlineMediumFont();
QFont captionFont();
QFont captionMediumFont();
QFont bodyFont();

// Text that recedes: the window text blended towards the window colour.
QColor secondaryText(const QPalette& palette);
// The card surface and its border.
QColor cardBackground(const QPalette& palette);
QColor separator(const QPalette& palette);
// The faint fill behind badges and stepper buttons.
QColor quaternaryFill(const QPalette& palette);

// A plain-text label (never rich text) in the given font; secondary ones
// follow palette changes through their own paint colour.
QLabel* label(const QString& text, const QFont& font, bool secondary, QWidget* parent = nullptr);

// The look of a keyboard-shortcut badge.
QString badgeStyleSheet(const QPalette& palette);

// Gives the receding labels and badges under `root` their colours from its
// palette again (after the desktop's theme changed).
void refreshColours(QWidget* root);

// The page of a settings pane and the column its sections go in.
struct PanePage {
    QWidget* page;
    QVBoxLayout* column;
};
// Names `pane` with the title and subtitle the settings window shows, sets
// it up to scroll vertically, its bar always shown, and makes the page it
// will show: the window colour, sections 24 px in and 32 px apart. The
// caller fills the column, then hands the page to pane->setWidget().
PanePage startPane(QScrollArea* pane, const QString& objectName, const QString& title, const QString& subtitle);

// The section header: the title at the leading edge.
QLabel* sectionHeader(const QString& title, QWidget* parent = nullptr);

// A section: header, one subtitle line, then the content, 16 px apart.
QWidget* section(const QString& title, const QString& subtitle, const QList<QWidget*>& content,
                 QWidget* parent = nullptr);

}  // namespace SettingsStyle
