#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QPalette;
class QWidget;

// Fonts and colours of the structure editors, taken from the application
// font and palette; the fixed colours are chosen to read on light and dark.
namespace EditorStyle {

QFont semibold(const QFont& base);
QFont caption(const QFont& base);
QFont headline(const QFont& base);
QColor secondaryText(const QPalette& palette);
QColor errorRed(const QPalette& palette);
// The default tint of a column's type symbol when it has no colour of its own.
QColor typeColour(int columnType, const QPalette& palette);
bool isDark(const QPalette& palette);
// The blue of the lane editors' symbols and buttons.
QColor accentBlue(const QPalette& palette);

// A plain-text label: names the user typed are never read as markup.
QLabel* label(const QString& text, QWidget* parent = nullptr);

// The "Done" button row that closes a sheet (Escape closes it as well).
QDialogButtonBox* doneButtons(QDialog* sheet);

}  // namespace EditorStyle
